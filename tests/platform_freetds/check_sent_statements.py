#!/usr/bin/env python3
"""Every statement text the program sends on the SQL Server dialect parses as T-SQL.

    check_sent_statements.py TEST_BINARY

Runs the FreeTDS tests (TEST_BINARY) once with TDS_STATEMENTS_LOG set, so that every
test endpoint appends the statement texts it receives (batches and the texts of
sp_executesql, sp_prepexec, sp_prepare), and parses each distinct text with sqlfluff's
T-SQL dialect, as the server-part check parses the scripts. Prints one line per fault
and exits 1 when there is any.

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
    """The distinct statement texts the test endpoints received, or None and a reason."""
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, 'statements.jsonl')
        env = dict(os.environ, TDS_STATEMENTS_LOG=log, QT_QPA_PLATFORM='offscreen')
        run = subprocess.run([binary], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, check=False)
        if run.returncode != 0:
            return None, 'the FreeTDS tests failed:\n' + run.stdout[-4000:]
        if not os.path.exists(log):
            return None, 'no statement was recorded (is the FreeTDS driver installed?)'
        with open(log, encoding='utf-8') as f:
            return sorted({json.loads(line)['text'] for line in f if line.strip()}), None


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
    texts, reason = recorded_statements(sys.argv[1])
    if texts is None:
        print(reason)
        return 1
    from sqlfluff.core import FluffConfig, Linter
    linter = Linter(config=FluffConfig(overrides={'dialect': 'tsql', 'templater': 'raw'}))
    faults = [fault for text in texts for fault in faults_of(linter, text)]
    for fault in faults:
        print(fault)
    print('%d statement texts checked' % len(texts))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
