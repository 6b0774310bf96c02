#!/usr/bin/env python3
"""Checks of the T-SQL server part (Scripts/table.tab, Scripts/all.sql) that need no server.

    check_server_part.py REPO parse    every batch parses with sqlfluff's tsql dialect
    check_server_part.py REPO static   batch rule, SET NOCOUNT ON, parameters equal to the
                                       command catalogue and the PostgreSQL twin, nothing
                                       newer than SQL Server 2008, atomic multi-row
                                       procedures, marker procedure last, index checks
                                       that name their table

Prints one line per fault and exits 1 when there is any.
"""

import os
import re
import sys

SCRIPTS = ('Scripts/table.tab', 'Scripts/all.sql')
MARKER = 'os_AddDictionRef'

# Syntax that SQL Server 2008 does not know, by the version that brought it.
NEWER_SYNTAX = [
    (r'\bTRY_(CAST|CONVERT|PARSE)\s*\(', '2012'), (r'\bTHROW\b', '2012'),
    (r'\bIIF\s*\(', '2012'), (r'\bCHOOSE\s*\(', '2012'), (r'\bCONCAT\s*\(', '2012'),
    (r'\bFORMAT\s*\(', '2012'), (r'\bEOMONTH\s*\(', '2012'), (r'\bDATEFROMPARTS\s*\(', '2012'),
    (r'\bPARSE\s*\(', '2012'), (r'\bOFFSET\b[^;]*\bROWS?\b', '2012'),
    (r'\bFETCH\s+(NEXT|FIRST)\b', '2012'), (r'\bSEQUENCE\b', '2012'),
    (r'\bNEXT\s+VALUE\s+FOR\b', '2012'), (r'\b(LAG|LEAD|FIRST_VALUE|LAST_VALUE)\s*\(', '2012'),
    (r'\bCREATE\s+OR\s+ALTER\b', '2016 SP1'), (r'\bDROP\s+\w+\s+IF\s+EXISTS\b', '2016'),
    (r'\bSTRING_(SPLIT|AGG|ESCAPE)\s*\(', '2016'), (r'\bJSON_\w+\s*\(', '2016'),
    (r'\bOPENJSON\b', '2016'), (r'\bAT\s+TIME\s+ZONE\b', '2016'),
    (r'\bCOMPRESS\s*\(', '2016'), (r'\bTRIM\s*\(', '2017'), (r'\bCONCAT_WS\s*\(', '2017'),
    (r'\bTRANSLATE\s*\(', '2017'), (r'\b(GREATEST|LEAST)\s*\(', '2022'),
]

# Catalogue types as the T-SQL and the PostgreSQL parameters declare them.
TSQL_TYPES = {'adChar': 'char({size})', 'adVarChar': 'varchar({size})', 'adInteger': 'int',
              'adSmallInt': 'smallint', 'adBoolean': 'bit', 'adDate': 'datetime',
              'adNumeric': 'numeric({precision},{scale})'}
PG_TYPES = {'adChar': 'character', 'adVarChar': 'varchar', 'adInteger': 'integer',
            'adSmallInt': 'smallint', 'adBoolean': 'boolean', 'adDate': 'timestamp',
            'adNumeric': 'numeric'}


# The PostgreSQL twin takes these procedures' output parameters as inputs: the caller
# reads their rows, not the parameter (a function with an OUT parameter and no row fails).
PG_INPUT_ONLY = {'os_GetPrimaryLink'}


def read(repo, path):
    with open(os.path.join(repo, path), encoding='utf-8') as f:
        return f.read()


def batches(text):
    """The batches of a script cut at lines holding only GO, and the text after the last."""
    parts = re.split(r'^[ \t]*GO[ \t]*\r?$\n?', text, flags=re.MULTILINE)
    return parts[:-1], parts[-1]


def code_only(text):
    """The text without comments and string literals (kept as empty quotes)."""
    def blank(m):
        return "''" if m.group(0).endswith("'") and not m.group(0).startswith('-') else ' '
    return re.sub(r"/\*.*?\*/|--[^\n]*|N?'(?:[^']|'')*'", blank, text, flags=re.DOTALL)


def catalogue(repo):
    """{procedure: [(name, type, size, precision, scale, output)]} of the command catalogue."""
    text = read(repo, 'src/engine/commandcatalogue.cpp')
    commands = {}
    current = None
    for line in text.splitlines():
        head = re.match(r'\s*\{"(os_\w+)", "cmd\w+", \{', line)
        if head:
            current = commands.setdefault(head.group(1), [])
            continue
        param = re.match(r'\s*\{"(\w+)", (ad\w+), (\d+), (\d+), (\d+), (in|out)\},', line)
        if param and current is not None:
            name, kind, size, precision, scale, direction = param.groups()
            current.append((name, kind, int(size), int(precision), int(scale), direction == 'out'))
    return commands


def tsql_procedures(text):
    """{name: (parameters [(name, type, output)], body)} of CREATE PROCEDURE batches."""
    found = {}
    for batch in batches(text)[0]:
        code = code_only(batch)
        m = re.search(r'\bCREATE\s+PROCEDURE\s+(?:dbo\.)?(\w+)(.*?)\bAS\b(.*)', code,
                      re.IGNORECASE | re.DOTALL)
        if not m:
            continue
        params = []
        for p in re.finditer(r'@(\w+)\s+(\w+(?:\s*\([^)]*\))?)(\s+OUTPUT)?', m.group(2),
                             re.IGNORECASE):
            params.append((p.group(1), re.sub(r'\s+', '', p.group(2)).lower(), bool(p.group(3))))
        found[m.group(1)] = (params, m.group(3))
    return found


def pg_functions(text):
    """{lower-case name: [(name, type, output)]} of the PostgreSQL twin."""
    found = {}
    for m in re.finditer(r'CREATE\s+OR\s+REPLACE\s+FUNCTION\s+(\w+)\s*\((.*?)\)\s*'
                         r'(?:RETURNS|LANGUAGE)', text, re.IGNORECASE | re.DOTALL):
        params = []
        for part in [x.strip() for x in m.group(2).split(',') if x.strip()]:
            words = part.split()
            output = words[0].upper() == 'OUT'
            if output:
                words = words[1:]
            params.append((words[0], words[1].lower(), output))
        found[m.group(1).lower()] = params
    return found


def check_static(repo):
    faults = []
    texts = {path: read(repo, path) for path in SCRIPTS}
    for path, text in texts.items():
        done, rest = batches(text)
        if rest.strip():
            faults.append('%s: text after the last GO is never run' % path)
        for i, batch in enumerate(done, 1):
            code = code_only(batch)
            for pattern, version in NEWER_SYNTAX:
                m = re.search(pattern, code, re.IGNORECASE)
                if m:
                    faults.append('%s batch %d: "%s" needs SQL Server %s'
                                  % (path, i, m.group(0).strip(), version))
            if re.search(r'\bFROM\s+sysindexes\b', code, re.IGNORECASE) \
                    and not re.search(r'\bid\s*=\s*OBJECT_ID\s*\(', code, re.IGNORECASE):
                faults.append('%s batch %d: index check does not name its table' % (path, i))

    procedures = tsql_procedures(texts['Scripts/all.sql'])
    for name, (params, body) in procedures.items():
        if not re.search(r'\bSET\s+NOCOUNT\s+ON\b', body, re.IGNORECASE):
            faults.append('%s: no SET NOCOUNT ON' % name)
        writes = len(re.findall(r'\b(INSERT\s+INTO|UPDATE\s+\w+\s+SET|DELETE\s+FROM)\b', body,
                                re.IGNORECASE))
        if writes > 1 and not (re.search(r'\bSET\s+XACT_ABORT\s+ON\b', body, re.IGNORECASE)
                               and re.search(r'\bBEGIN\s+TRAN(SACTION)?\b', body, re.IGNORECASE)):
            faults.append('%s: %d writes without SET XACT_ABORT ON and a transaction'
                          % (name, writes))
        begins = len(re.findall(r'\bBEGIN\s+TRAN(SACTION)?\b', body, re.IGNORECASE))
        commits = len(re.findall(r'\bCOMMIT(\s+TRAN(SACTION)?)?\b', body, re.IGNORECASE))
        if begins and commits < begins:
            faults.append('%s: a transaction is begun and not committed' % name)

    # The marker is dropped before anything is created and created after everything else.
    code = code_only(texts['Scripts/all.sql'])
    creates = re.findall(r'\bCREATE\s+PROCEDURE\s+(?:dbo\.)?(\w+)', code, re.IGNORECASE)
    if not creates or creates[-1] != MARKER:
        faults.append('all.sql: %s is not the last procedure created' % MARKER)
    drop = re.search(r'\bDROP\s+PROCEDURE\s+(?:dbo\.)?%s\b' % MARKER, code, re.IGNORECASE)
    first_create = re.search(r'\bCREATE\s+PROCEDURE\b', code, re.IGNORECASE)
    if not drop or not first_create or drop.start() > first_create.start():
        faults.append('all.sql: %s is not dropped before the other procedures are made' % MARKER)
    if not re.search(r'\bGRANT\s+EXECUTE\b', texts['Scripts/all.sql'], re.IGNORECASE):
        faults.append('all.sql: no GRANT EXECUTE')
    # The procedures write: by default they go to a role of their own, made when missing
    # in the first batch, before anything is dropped or created.
    grantee = re.search(r"INSERT\s+INTO\s+#os_setup\s*\(GRANTEE\)\s*VALUES\s*\(N'([^']*)'\)",
                        texts['Scripts/all.sql'], re.IGNORECASE)
    if not grantee or grantee.group(1).lower() == 'public':
        faults.append('all.sql: the procedures are granted to %s by default'
                      % (grantee.group(1) if grantee else 'nobody'))
    first_batch = (batches(texts['Scripts/all.sql'])[0] or [''])[0]
    if not re.search(r'DATABASE_PRINCIPAL_ID\s*\(\s*@ROLE\s*\)\s+IS\s+NULL',
                     code_only(first_batch), re.IGNORECASE) \
            or not re.search(r"N'CREATE ROLE '", first_batch):
        faults.append('all.sql: the first batch does not make the grantee role when it is missing')

    twins = pg_functions(read(repo, 'Scripts/postgres/all.sql'))
    for name, declared in catalogue(repo).items():
        if name not in procedures:
            faults.append('all.sql: catalogue procedure %s is missing' % name)
            continue
        params = procedures[name][0]
        expected = [('@' + p[0], TSQL_TYPES[p[1]].format(size=p[2], precision=p[3], scale=p[4]),
                     p[5]) for p in declared]
        actual = [('@' + p[0], p[1], p[2]) for p in params]
        if [(n.lower(), t, o) for n, t, o in expected] != [(n.lower(), t, o) for n, t, o in actual]:
            faults.append('all.sql: %s declares %s, the catalogue %s' % (name, actual, expected))
        twin = twins.get(name.lower())
        if twin is None:
            faults.append('postgres/all.sql: catalogue procedure %s is missing' % name)
            continue
        expected = [('p_' + p[0].lower(), PG_TYPES[p[1]], p[5]) for p in declared]
        actual = [(n.lower(), t, o) for n, t, o in twin]
        if name in PG_INPUT_ONLY:
            expected = [(n, t, False) for n, t, _ in expected]
        if expected != actual:
            faults.append('postgres/all.sql: %s declares %s, the catalogue %s'
                          % (name, actual, expected))
    return faults


def parse_batch(job):
    """Faults of one batch: (script, batch number, text) -> [fault]."""
    from sqlfluff.core import FluffConfig, Linter
    path, number, text = job
    linter = Linter(config=FluffConfig(overrides={'dialect': 'tsql', 'templater': 'raw'}))
    parsed = linter.parse_string(text + '\nGO\n')
    faults = ['%s batch %d: %s' % (path, number, v.desc()) for v in parsed.violations]
    if parsed.tree is None:
        faults.append('%s batch %d: does not parse' % (path, number))
    else:
        for segment in parsed.tree.recursive_crawl('unparsable'):
            faults.append('%s batch %d: cannot parse "%s"'
                          % (path, number, ' '.join(segment.raw.split())[:80]))
    return faults


def check_parse(repo):
    import multiprocessing
    jobs = []
    for path in SCRIPTS:
        done, _ = batches(read(repo, path))
        jobs += [(path, i, batch) for i, batch in enumerate(done, 1) if code_only(batch).strip()]
    with multiprocessing.Pool(min(4, os.cpu_count() or 1)) as pool:
        return [fault for faults in pool.map(parse_batch, jobs, chunksize=1) for fault in faults]


def main():
    repo, what = sys.argv[1], sys.argv[2]
    faults = check_parse(repo) if what == 'parse' else check_static(repo)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
