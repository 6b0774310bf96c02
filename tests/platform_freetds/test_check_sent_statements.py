#!/usr/bin/env python3
"""The T-SQL parse check (check_sent_statements.py) refuses what a server would refuse:
statement texts the program sends pass it, and the same texts changed into PostgreSQL
forms, which sqlfluff's T-SQL dialect lets pass, each fail it with the form named.

    test_check_sent_statements.py
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_sent_statements as check  # noqa: E402

# Statement texts as the routines send them.
LOOKUP = 'SELECT [LINK] FROM [NAMES] WHERE CAST([CODE] AS varchar(8000)) = @P1'
OPERATION = 'SELECT LINK FROM PAYS WHERE CODE = @P1'
INSERT = ('INSERT INTO [NAMES] ([LINK], [TITLE]) '
          'VALUES (@P1, CAST(CAST(@P2 AS varbinary(max)) AS nvarchar(max)))')

# (label, text changed from a routine's, the form the check must name)
CHANGED = [
    ('cast', LOOKUP.replace('CAST([CODE] AS varchar(8000))', '[CODE]::varchar(8000)'), '"::" cast'),
    ('numbered parameter', OPERATION.replace('@P1', '$1'), '"$n" parameter'),
    ('null-safe comparison', OPERATION.replace('CODE = @P1', 'CODE IS NOT DISTINCT FROM @P1'),
     'DISTINCT FROM'),
    ('case-blind match', OPERATION.replace('CODE = @P1', 'CODE ILIKE @P1'), 'ILIKE'),
    ('row limit', OPERATION + ' LIMIT 1', '"LIMIT" clause'),
    ('returned key', INSERT + ' RETURNING LINK', '"RETURNING" clause'),
    ('upsert', INSERT + ' ON CONFLICT DO NOTHING', 'ON CONFLICT'),
    ('concatenation', "SELECT CODE || 'x' FROM PAYS", '"||" concatenation'),
    ('escape string', "SELECT LINK FROM PAYS WHERE CODE = E'a\\nb'", "E'...'"),
    ('boolean', 'SELECT LINK FROM PAYS WHERE TRUE', 'boolean literal'),
]

# Texts that keep the same characters inside strings, names and comments: no fault.
KEPT = [
    LOOKUP, OPERATION, INSERT,
    "SELECT LINK FROM PAYS WHERE CODE = '::$1 || TRUE'",
    'SELECT [a::b], [LIMIT 1] FROM PAYS -- IS NOT DISTINCT FROM',
    "SELECT LINK FROM PAYS WHERE CODE = N'E'",
]


class PostgresFormsRefused(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from sqlfluff.core import FluffConfig, Linter
        cls.linter = Linter(config=FluffConfig(overrides={'dialect': 'tsql',
                                                          'templater': 'raw'}))

    def test_changed_routine_texts_fail(self):
        for label, text, form in CHANGED:
            with self.subTest(label):
                faults = check.faults_of(self.linter, text)
                self.assertTrue(any(form in fault for fault in faults), faults)

    def test_sent_texts_pass(self):
        for text in KEPT:
            with self.subTest(text):
                self.assertEqual(check.faults_of(self.linter, text), [])


if __name__ == '__main__':
    unittest.main()
