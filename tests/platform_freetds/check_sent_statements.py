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

sqlfluff 1.4.5 (Debian 12) has no rule for two statements of the T-SQL grammar that the
program sends; they are checked against that grammar here instead, strictly:
    SET DATEFORMAT { mdy | dmy | ymd | ydm | myd | dym }
    ALTER TABLE table_name { ENABLE | DISABLE } TRIGGER ALL
"""

import json
import os
import re
import subprocess
import sys
import tempfile

IDENTIFIER = r'(?:\[[^\]]+\]|[A-Za-z_][A-Za-z0-9_]*)'
GRAMMAR_GAPS = [
    re.compile(r'SET\s+DATEFORMAT\s+(?:mdy|dmy|ymd|ydm|myd|dym)\s*;?', re.IGNORECASE),
    re.compile(r'ALTER\s+TABLE\s+(?:%s\.)?%s\s+(?:ENABLE|DISABLE)\s+TRIGGER\s+ALL\s*;?'
               % (IDENTIFIER, IDENTIFIER), re.IGNORECASE),
]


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
    if any(rule.fullmatch(text.strip()) for rule in GRAMMAR_GAPS):
        return []
    parsed = linter.parse_string(text + '\nGO\n')
    faults = ['%r: %s' % (text, v.desc()) for v in parsed.violations]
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
