"""Runs the bodies of the T-SQL server part's procedures on an SQLite database, for the
TDS test endpoint (tdsendpoint.py, script key "bodies").

The part of T-SQL the converter's procedures use: DECLARE, SET @v = expression,
SELECT [TOP n] @v = expression, ... FROM ... (the last row found assigns; no row leaves
the variables as they were), SELECT that returns rows, INSERT, UPDATE, DELETE, IF / ELSE,
BEGIN ... END, RETURN, RAISERROR, and BEGIN / COMMIT TRANSACTION, SET NOCOUNT and SET
XACT_ABORT, which the caller's transaction stands for. Expressions go to SQLite with
ISNULL as IFNULL, SCOPE_IDENTITY() as the row id of the last INSERT and TOP n as LIMIT n;
tables and columns are SQLite's. A construct outside this part raises BodyFault.
"""

import re
import sqlite3

TOKEN = re.compile(r"""
    (?P<space>\s+|--[^\n]*|/\*.*?\*/)
  | (?P<string>N?'(?:[^']|'')*')
  | (?P<bracket>\[[^\]]*\])
  | (?P<var>@@?\w+)
  | (?P<number>\d+(?:\.\d+)?)
  | (?P<word>\w+)
  | (?P<op><=|>=|<>|!=|[(),.=<>+\-*/%;])
""", re.VERBOSE | re.DOTALL)

QUOTE_CLOSING = {"'": "'", '"': '"', '[': ']'}


def quoted_end(text, i):
    """Where the string literal, bracketed or double-quoted identifier or comment
    that starts at i ends (a line comment before its newline); None when none starts
    there. One left open runs to the end of the text."""
    n = len(text)
    c = text[i]
    if c in QUOTE_CLOSING:
        end = text.find(QUOTE_CLOSING[c], i + 1)
        while end != -1 and text[end + 1:end + 2] == QUOTE_CLOSING[c]:
            end = text.find(QUOTE_CLOSING[c], end + 2)
        return n if end == -1 else end + 1
    if text.startswith('--', i):
        end = text.find('\n', i)
        return n if end == -1 else end
    if text.startswith('/*', i):
        end = text.find('*/', i + 2)
        return n if end == -1 else end + 2
    return None


STARTS = {'SET', 'SELECT', 'INSERT', 'DELETE', 'UPDATE', 'RETURN', 'BEGIN', 'END', 'DECLARE',
          'RAISERROR', 'IF', 'ELSE', 'COMMIT', 'ROLLBACK', 'EXEC', 'EXECUTE', 'WHILE'}
SESSION_OPTIONS = {'NOCOUNT', 'XACT_ABORT', 'ANSI_NULLS', 'QUOTED_IDENTIFIER', 'ANSI_WARNINGS'}


class BodyFault(Exception):
    """A procedure body uses T-SQL this runner does not know."""


class RaisedError(Exception):
    """RAISERROR of a body: its message, severity and state."""

    def __init__(self, message, severity, state):
        super().__init__(message)
        self.message, self.severity, self.state = message, severity, state


class _Return(Exception):
    pass


def tokens_of(text):
    out, pos = [], 0
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise BodyFault('cannot read %r' % text[pos:pos + 20])
        pos = m.end()
        if m.lastgroup != 'space':
            out.append((m.lastgroup, m.group()))
    return out


def upper(token):
    return token[1].upper() if token and token[0] == 'word' else None


class Parser:
    def __init__(self, tokens):
        self.t, self.i = tokens, 0

    def peek(self, k=0):
        return self.t[self.i + k] if self.i + k < len(self.t) else None

    def take(self):
        token = self.t[self.i]
        self.i += 1
        return token

    def statements(self, until_end):
        out = []
        while self.peek() is not None:
            if self.peek()[1] == ';':
                self.i += 1
                continue
            if until_end and upper(self.peek()) == 'END':
                self.i += 1
                return out
            out.append(self.statement())
        if until_end:
            raise BodyFault('BEGIN without END')
        return out

    def until_start(self, allow=()):
        """Tokens up to the next statement start outside parentheses and CASE."""
        out, depth, cases = [], 0, 0
        allowed = set(allow)
        while self.peek() is not None:
            token = self.peek()
            word = upper(token)
            if depth == 0 and cases == 0 and (token[1] == ';' or (word in STARTS and word not in allowed)):
                break
            if word in allowed:
                allowed.discard(word)
            if token[1] == '(':
                depth += 1
            elif token[1] == ')':
                depth -= 1
            elif word == 'CASE':
                cases += 1
            elif word == 'END' and cases:
                cases -= 1
            out.append(self.take())
        return out

    def statement(self):
        word = upper(self.peek())
        self.i += 1
        if word == 'BEGIN':
            if upper(self.peek()) in ('TRAN', 'TRANSACTION'):
                self.i += 1
                return ('nop',)
            return ('block', self.statements(True))
        if word in ('COMMIT', 'ROLLBACK'):
            if upper(self.peek()) in ('TRAN', 'TRANSACTION'):
                self.i += 1
            return ('nop',)
        if word == 'IF':
            condition = self.until_start()
            then = self.statement()
            otherwise = None
            if upper(self.peek()) == 'ELSE':
                self.i += 1
                otherwise = self.statement()
            return ('if', condition, then, otherwise)
        if word == 'RETURN':
            if self.peek() is not None and self.peek()[0] == 'number':
                self.i += 1
            return ('return',)
        if word == 'DECLARE':
            parts = self.until_start()
            return ('declare', [tok[1] for tok in parts if tok[0] == 'var'])
        if word == 'SET':
            if upper(self.peek()) in SESSION_OPTIONS:
                self.until_start()
                return ('nop',)
            var = self.take()
            if var[0] != 'var' or self.take()[1] != '=':
                raise BodyFault('SET of something other than a variable')
            return ('set', var[1], self.until_start())
        if word == 'SELECT':
            return ('select', self.until_start())
        if word == 'INSERT':
            return ('write', [('word', 'INSERT')] + self.until_start({'SELECT'}))
        if word == 'UPDATE':
            return ('write', [('word', 'UPDATE')] + self.until_start({'SET'}))
        if word == 'DELETE':
            return ('write', [('word', 'DELETE')] + self.until_start())
        if word == 'RAISERROR':
            return ('raise', self.until_start())
        raise BodyFault('statement %s' % word)


def split_top(tokens, separator=','):
    """Items of a list at parenthesis depth 0."""
    items, current, depth = [], [], 0
    for token in tokens:
        if token[1] == '(':
            depth += 1
        elif token[1] == ')':
            depth -= 1
        if depth == 0 and token[1] == separator:
            items.append(current)
            current = []
            continue
        current.append(token)
    return items + [current]


def sql_of(tokens):
    """SQLite text of T-SQL tokens; variables become named parameters."""
    out = []
    limits = []  # per open parenthesis (and the outside): a TOP to append as LIMIT
    limits.append(None)
    i = 0
    while i < len(tokens):
        kind, text = tokens[i]
        word = text.upper() if kind == 'word' else None
        nxt = tokens[i + 1] if i + 1 < len(tokens) else None
        if word == 'TOP' and nxt and nxt[0] == 'number':
            limits[-1] = nxt[1]
            i += 2
            continue
        if word == 'DBO' and nxt and nxt[1] == '.':
            i += 2
            continue
        if text == '(':
            limits.append(None)
        elif text == ')':
            limit = limits.pop()
            if limit:
                out.append('LIMIT ' + limit)
        if kind == 'var':
            out.append(':' + text.lstrip('@').upper())
        elif word == 'ISNULL':
            out.append('IFNULL')
        elif word == 'SCOPE_IDENTITY':
            out.append('last_insert_rowid')
        elif kind == 'string' and text.startswith('N'):
            out.append(text[1:])
        else:
            out.append(text)
        i += 1
    if limits[-1]:
        out.append('LIMIT ' + limits[-1])
    return ' '.join(out)


class Body:
    """One procedure: its parameter names in order and its parsed statements."""

    def __init__(self, name, parameters, text):
        self.name = name
        self.parameters = parameters
        self.statements = Parser(tokens_of(text)).statements(False)


def read_bodies(path):
    """{procedure (lower case): Body} of the CREATE PROCEDURE batches of a T-SQL script."""
    with open(path, encoding='utf-8') as f:
        text = f.read()
    bodies = {}
    for batch in re.split(r'^[ \t]*GO[ \t]*\r?$', text, flags=re.MULTILINE | re.IGNORECASE):
        code = re.sub(r'/\*.*?\*/|--[^\n]*', ' ', batch, flags=re.DOTALL)
        m = re.search(r'\bCREATE\s+PROCEDURE\s+(?:dbo\.)?(\w+)(.*?)\bAS\b(.*)', code,
                      re.IGNORECASE | re.DOTALL)
        if not m:
            continue
        names = [p.group(1) for p in re.finditer(r'@(\w+)\s+\w+', m.group(2))]
        try:
            bodies[m.group(1).lower()] = Body(m.group(1), names, m.group(3))
        except BodyFault:
            pass  # a body outside the known part cannot be run, only answered
    return bodies


class Run:
    """One execution of a body: variables, result sets."""

    def __init__(self, db, body, values):
        self.db = db
        self.vars = {name.upper(): value for name, value in zip(body.parameters, values)}
        self.results = []
        self.changed = 0  # rows the writes changed

    def query(self, tokens):
        return self.db.execute(sql_of(tokens), self.vars)

    def value(self, tokens):
        row = self.query([('word', 'SELECT')] + tokens).fetchone()
        return row[0] if row else None

    def execute(self, statements):
        for statement in statements:
            self.one(statement)

    def one(self, statement):
        kind = statement[0]
        if kind == 'nop':
            return
        if kind == 'block':
            self.execute(statement[1])
        elif kind == 'declare':
            for name in statement[1]:
                self.vars[name.lstrip('@').upper()] = None
        elif kind == 'set':
            self.vars[statement[1].lstrip('@').upper()] = self.value(statement[2])
        elif kind == 'if':
            test = [('word', 'CASE'), ('word', 'WHEN'), ('op', '(')] + statement[1] + [
                ('op', ')'), ('word', 'THEN'), ('number', '1'), ('word', 'ELSE'),
                ('number', '0'), ('word', 'END')]
            branch = statement[2] if self.value(test) == 1 else statement[3]
            if branch is not None:
                self.one(branch)
        elif kind == 'return':
            raise _Return()
        elif kind == 'select':
            self.select(statement[1])
        elif kind == 'write':
            self.changed += self.query(statement[1]).rowcount
        elif kind == 'raise':
            inner = statement[1]
            if inner and inner[0][1] == '(' and inner[-1][1] == ')':
                inner = inner[1:-1]
            args = [self.value(item) for item in split_top(inner)]
            message = str(args[0])
            for arg in args[3:]:
                message = re.sub(r'%[sd]', lambda _m, a=arg: str(a), message, count=1)
            raise RaisedError(message, int(args[1] or 16), int(args[2] or 1))

    def select(self, tokens):
        rest = tokens
        top = []
        if rest and upper(rest[0]) == 'TOP':
            top, rest = rest[:2], rest[2:]
        if len(rest) > 1 and rest[0][0] == 'var' and rest[1][1] == '=':
            # Assignment: the list up to FROM at depth 0.
            depth, end = 0, len(rest)
            for k, token in enumerate(rest):
                depth += {'(': 1, ')': -1}.get(token[1], 0)
                if depth == 0 and upper(token) == 'FROM':
                    end = k
                    break
            targets, expressions = [], []
            for item in split_top(rest[:end]):
                targets.append(item[0][1].lstrip('@').upper())
                expressions.append(item[2:])
            listed = []
            for k, expression in enumerate(expressions):
                listed += ([('op', ',')] if k else []) + expression
            rows = self.query([('word', 'SELECT')] + top + listed + rest[end:]).fetchall()
            if rows:
                for name, value in zip(targets, rows[-1]):
                    self.vars[name] = value
            return
        cursor = self.query([('word', 'SELECT')] + tokens)
        names = [d[0] for d in cursor.description]
        self.results.append((names, cursor.fetchall()))


class Bodies:
    """The runnable bodies of a T-SQL script on one SQLite database file."""

    def __init__(self, catalogue, database):
        self.bodies = read_bodies(catalogue)
        self.database = database

    def knows(self, procedure):
        return procedure.lower() in self.bodies

    def connect(self):
        db = sqlite3.connect(self.database, timeout=10, isolation_level=None,
                             check_same_thread=False)
        return db

    def tables(self, db):
        """The names (lower case) of the database's tables."""
        return {row[0].lower() for row in
                db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}

    def run_text(self, db, text, values):
        """Runs the statements of a statement text sent by a client, its @names taken
        from values {NAME: value}, inside a savepoint that an error undoes: the result
        sets [(names, rows)] and the number of rows its writes changed."""
        body = Body('text', [], '')
        body.statements = Parser(tokens_of(text)).statements(False)
        run = Run(db, body, [])
        run.vars.update(values)
        db.execute('SAVEPOINT body')
        try:
            run.execute(body.statements)
        except _Return:
            pass
        except Exception:
            db.execute('ROLLBACK TO body')
            db.execute('RELEASE body')
            raise
        db.execute('RELEASE body')
        return run.results, run.changed

    def run(self, db, procedure, values):
        """Runs a body inside a savepoint that an error undoes: the variables at the end
        (by upper-case name) and the result sets [(names, rows)]. Raises RaisedError,
        sqlite3.Error or BodyFault."""
        body = self.bodies[procedure.lower()]
        run = Run(db, body, values)
        db.execute('SAVEPOINT body')
        try:
            run.execute(body.statements)
        except _Return:
            pass
        except Exception:
            db.execute('ROLLBACK TO body')
            db.execute('RELEASE body')
            raise
        db.execute('RELEASE body')
        return run.vars, run.results, body.parameters
