#!/usr/bin/env python3
"""Every statement text the program sends on the SQL Server dialect parses as T-SQL.

    check_sent_statements.py TEST_BINARY

Runs the FreeTDS statement tests of TEST_BINARY (FreeTdsStatements.*: every routine
of the dispatch table once per mode, the look-ups, the relations and the database
list, with nothing sent by the tests themselves) with TDS_ROUTINES_LOG set, so that
they record the statement texts each routine sent (batches and the texts of
sp_executesql, sp_prepexec, sp_prepare), and parses each distinct text with
sqlfluff's T-SQL dialect, as the server-part check parses the scripts. Prints one
line per fault and exits 1 when there is any, and when a routine of the dispatch
table sent no statement.

sqlfluff's T-SQL dialect shares its grammar with other dialects and lets PostgreSQL forms
pass ("::" casts, "$1" parameters, IS NOT DISTINCT FROM, ...): those are refused here by
name. sqlfluff 1.4.5 (Debian 12) has no rule for two statements of the T-SQL grammar that
the program sends; they are checked against that grammar here instead, strictly:
    SET DATEFORMAT { mdy | dmy | ymd | ydm | myd | dym }
    ALTER TABLE table_name { ENABLE | DISABLE } TRIGGER ALL
"""

import json
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import tsqlbody  # noqa: E402

IDENTIFIER = r'(?:\[[^\]]+\]|[A-Za-z_][A-Za-z0-9_]*)'
GRAMMAR_GAPS = [
    re.compile(r'SET\s+DATEFORMAT\s+(?:mdy|dmy|ymd|ydm|myd|dym)\s*;?', re.IGNORECASE),
    re.compile(r'ALTER\s+TABLE\s+(?:%s\.)?%s\s+(?:ENABLE|DISABLE)\s+TRIGGER\s+ALL\s*;?'
               % (IDENTIFIER, IDENTIFIER), re.IGNORECASE),
]


# Forms of PostgreSQL that T-SQL does not have, which sqlfluff's T-SQL dialect lets pass
# (its grammar is shared with other dialects): each refused by name, outside string
# literals, quoted identifiers and comments.
POSTGRES_FORMS = [
    ('a "::" cast', re.compile(r'::')),
    ('a "$n" parameter', re.compile(r'\$\d+')),
    ('a "$$" quoted body', re.compile(r'\$\$')),
    ('"IS [NOT] DISTINCT FROM"', re.compile(r'\bIS\s+(?:NOT\s+)?DISTINCT\s+FROM\b', re.IGNORECASE)),
    ('"ILIKE"', re.compile(r'\bILIKE\b', re.IGNORECASE)),
    ('"SIMILAR TO"', re.compile(r'\bSIMILAR\s+TO\b', re.IGNORECASE)),
    ('a "LIMIT" clause', re.compile(r'\bLIMIT\s+(?:\d|@|\?|ALL\b)', re.IGNORECASE)),
    ('a "RETURNING" clause', re.compile(r'\bRETURNING\b', re.IGNORECASE)),
    ('"ON CONFLICT"', re.compile(r'\bON\s+CONFLICT\b', re.IGNORECASE)),
    ('a "||" concatenation', re.compile(r'\|\|')),
    ('an "E\'...\'" string', re.compile(r"(?<![\w@#$])E'", re.IGNORECASE)),
    ('"NULLS FIRST/LAST"', re.compile(r'\bNULLS\s+(?:FIRST|LAST)\b', re.IGNORECASE)),
    ('a boolean literal', re.compile(r'(?<![\w@#.\[])(?:TRUE|FALSE)(?![\w\]])', re.IGNORECASE)),
]


def without_quoted(text):
    """The text with string literals, bracketed and double-quoted identifiers and
    comments blanked, so that only the statement's own words remain."""
    out, i, n = [], 0, len(text)
    while i < n:
        end = tsqlbody.quoted_end(text, i)
        if end is None:
            out.append(text[i])
            i += 1
            continue
        # A string keeps its opening quote, so that a prefix before it shows.
        kept = text[i] if text[i] in tsqlbody.QUOTE_CLOSING else ' '
        out.append(kept + ' ' * (end - i - 1))
        i = end
    return ''.join(out)


def postgres_faults(text):
    bare = without_quoted(text)
    return ['%r: %s is PostgreSQL, not T-SQL' % (text, name)
            for name, form in POSTGRES_FORMS if form.search(bare)]


def recorded_statements(binary):
    """The distinct statement texts the program sent and the routines that sent none,
    or None and a reason."""
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, 'routines.jsonl')
        env = dict(os.environ, TDS_ROUTINES_LOG=log, QT_QPA_PLATFORM='offscreen')
        run = subprocess.run([binary, '--gtest_filter=FreeTdsStatements.*'], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             check=False)
        if run.returncode != 0:
            return None, 'the FreeTDS statement tests failed:\n' + run.stdout[-4000:]
        if not os.path.exists(log):
            return None, 'no statement was recorded (is the FreeTDS driver installed?)'
        with open(log, encoding='utf-8') as f:
            lines = [json.loads(line) for line in f if line.strip()]
    texts = {text for line in lines for text in line.get('texts', [])}
    sent = {}
    for line in lines:
        if 'routine' in line:
            sent[line['routine']] = sent.get(line['routine'], 0) + len(line.get('texts', []))
    dispatch = [name for line in lines for name in line.get('dispatch', [])]
    if not dispatch:
        return None, 'the dispatch table\'s routines were not listed'
    silent = [name for name in dispatch if not sent.get(name)]
    return (sorted(texts), silent), None


def faults_of(linter, text):
    faults = postgres_faults(text)
    if any(rule.fullmatch(text.strip()) for rule in GRAMMAR_GAPS):
        return faults
    parsed = linter.parse_string(text + '\nGO\n')
    faults += ['%r: %s' % (text, v.desc()) for v in parsed.violations]
    if parsed.tree is None:
        faults.append('%r: does not parse' % text)
    else:
        for segment in parsed.tree.recursive_crawl('unparsable'):
            faults.append('%r: cannot parse "%s"' % (text, ' '.join(segment.raw.split())[:80]))
    return faults


def main():
    recorded, reason = recorded_statements(sys.argv[1])
    if recorded is None:
        print(reason)
        return 1
    texts, silent = recorded
    from sqlfluff.core import FluffConfig, Linter
    linter = Linter(config=FluffConfig(overrides={'dialect': 'tsql', 'templater': 'raw'}))
    faults = [fault for text in texts for fault in faults_of(linter, text)]
    faults += ['routine %s sent no statement' % name for name in silent]
    for fault in faults:
        print(fault)
    print('%d statement texts checked' % len(texts))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
