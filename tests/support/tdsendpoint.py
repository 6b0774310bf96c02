#!/usr/bin/env python3
"""A small TDS 7.3 server for tests of the SQL Server path through the FreeTDS driver.

    tdsendpoint.py --script ANSWERS.json --log RECEIVED.jsonl
                   [--catalogue all.sql] [--statements TEXTS.jsonl]

Listens on 127.0.0.1 on a free port and prints the port on the first line of its
standard output. Answers PRELOGIN without encryption and LOGIN7 with LOGINACK and
the ENVCHANGEs of a database with the Cyrillic_General_CI_AS collation; answers SQL
batches and RPC requests from the canned answers of the script file, and writes one
JSON line per request it received into the log file before it answers, so a test
that got its answer can read what was sent.

Transactions are kept as a server keeps them: transaction manager requests (and the
statements BEGIN TRANSACTION, COMMIT, ROLLBACK) begin, commit and roll back with the
descriptors of ENVCHANGE 8, 9 and 10; a commit or rollback with no open transaction is
refused with error 3902 / 3903; while a transaction is open every request must carry
its descriptor in ALL_HEADERS (else error 3910). A transaction that an error left
uncommittable refuses every write (error 3930; reads pass) and is rolled back when its
batch ends, with error 3998 (a request is a batch; a batch's statements are its text cut
at the semicolons). SAVE TRANSACTION keeps a savepoint and ROLLBACK TRANSACTION name undoes
the work after it (error 628 without a transaction, 6401 for a name never saved, 3931 in
an uncommittable transaction), rows of the kept tables included. SET XACT_ABORT ON|OFF
and SET DATEFORMAT hold for the session; the
procedures of the catalogue whose body sets it run under it too, so that their errors
end the transaction. SELECT @@TRANCOUNT, SELECT XACT_STATE()
and the code-page query of the database collation (COLLATIONPROPERTY(...,
'CodePage')) are answered truthfully; sp_datatype_info_100 (what SQLGetTypeInfo sends)
gets the server's types. With --catalogue, a call of a procedure that the
T-SQL script declares must pass as many parameters as it declares, each with its
direction, a type the declared one takes (texts for texts, whole numbers for int,
smallint and bit, dates or a text the server reads as one (else error 8114) for
datetime, decimal text or numbers for numeric) and a text no longer than the declared
length, in UTF-16 units for nchar and nvarchar (else error 206). With --statements, every
statement text received (batches and the texts of sp_executesql, sp_prepexec and
sp_prepare) is appended as a JSON line.

Script file (every key optional):
    {"database": "BUDGET", "code_page": 1251,
     "batches": [{"match": "REGEX", "results": [RESULT, ...], "count": N,
                  "error": "TEXT", "number": N, "severity": N, "state": N, "ends": ENDS}],
     "procedures": {"NAME": {"outputs": {"3": VALUE}, "status": 0,
                             "results": [RESULT, ...],
                             "fail": {"calls": [N, ...], "number": N, "severity": N,
                                      "state": N, "message": "TEXT", "ends": ENDS}}},
     "transactions": {"refuse_commits": [N, ...]},
     "tables": {"NAME": [["COLUMN", "TYPE"], ...] or
                        {"columns": [["COLUMN", "TYPE"], ...], "rows": [[VALUE, ...], ...]}}}
    RESULT = {"columns": [["NAME", "TYPE"], ...], "rows": [[VALUE, ...], ...]}
    ENDS = "statement" (the transaction stays open; the default outside XACT_ABORT),
           "transaction" (the error rolls the transaction back, as XACT_ABORT, a
           conversion error or a deadlock do; the default under XACT_ABORT) or "doom"
           (the transaction stays, uncommittable: XACT_STATE -1, until its batch ends)
TYPE is one of int, smallint, float, real, char(N), varchar(N), varchar(max), text,
nchar(N), nvarchar(N), nvarchar(max), ntext, uniqueidentifier, datetime, smalldatetime,
datetime2 (datetime2(7)), datetime2(N), date, time (time(7)), time(N); date values are
ISO texts "yyyy-mm-dd[ hh:mm:ss[.fffffff]]".
Texts of varchar and text columns travel in CP1251, as the collation says.
Result columns may also be bit, money, decimal(P,S) and numeric(P,S) (values as
decimal texts); time values are texts "hh:mm:ss[.fffffff]".
    {"stalls": ["REGEX", ...]}
A batch that matches one of "stalls", or an RPC request whose procedure name or
statement text matches one, gets no answer until the client's attention, which is answered as a server does
(DONE with the attention bit), and under XACT_ABORT also rolls the transaction back. With
"deaf": true the attention for a stalled request goes unanswered, as from a server that is
gone; other attentions (FreeTDS sends one while the connection opens) are answered. Log
line {"kind": "attention", "during": TEXT of the stalled request or null, "answered"}.
    {"hangups": ["REGEX", ...]}
A batch or RPC request that matches one of "hangups" gets no answer: the endpoint closes
the connection, as a server that went away (log line {"kind": "hangup"}).
Decimals and money keep all their digits (38 for decimal(38, s)).
A batch that matches no entry, and statements sent through sp_executesql or
sp_prepexec, are matched against "batches" by their text; no match answers DONE.
Output parameters of a procedure get the value of their 1-based position in
"outputs" (Null when absent), typed as the client declared them. "fail" makes the
N-th calls of the procedure (counted over the endpoint, from 1) fail with that error.
"tables": tables the endpoint keeps (columns of the types above): it answers
"SELECT * FROM [NAME] WHERE 1 = 0", "SELECT COUNT(*) | * | [COLUMN], ... FROM [NAME]"
(with "WHERE KEY = VALUE", KEY a column [C] or CAST([C] AS varchar(N) | nvarchar(max)),
compared as the collation compares: letter case and trailing blanks aside),
"DELETE FROM [NAME]", and INSERT and UPDATE ... WHERE [LINK] = @Pn whose values are
parameters or CAST(CAST(@Pn AS varbinary(max)) AS nvarchar(max)) (an odd byte count padded
with a zero byte), storing them as a server does: a varchar column keeps its text in CP1251
("?" for a character it cannot hold), a text longer than its column is refused (error
8152; nvarchar counts UTF-16 units), a date text is read in the session's DATEFORMAT order
(error 241 when it names no date, 242 out of the column's range; a two-digit year up to 49
is of this century), a datetime is rounded to 1/300 s, a smalldatetime to the minute (29.998
s down, 29.999 s up), a datetime2(N) to N digits; rows written in a
transaction are kept only when it commits.
"refuse_commits": the N-th commit requests (counted from 1) find the transaction
already lost, as a server that ended it without a word, and are refused with 3902.
"lost_answers": the N-th commits are done but their answers never arrive; "lost_commits":
the N-th commit requests never reach the server (nothing is committed). Either way the
connection goes silent: its later requests are logged ({"kind": "unanswered"}) and get
no answer.
Sessions are isolated as READ COMMITTED with row versions isolates them: a session reads
a kept table as committed while another holds uncommitted writes of it, and its own write
waits for them (error 1222 after 10 s). A session that ends (its connection gone, or
KILLed) has its open transaction rolled back. The engine's session questions are
answered: its own id and start (sys.dm_exec_sessions with @@SPID), whether a session of
that id and start runs a request or is there, and the KILL of one ({"kind": "killed"});
"SELECT max(LINK) FROM" a table gives NULL for a table the endpoint does not keep.
    {"bodies": "PATH"}
With --catalogue, a procedure of the catalogue that "procedures" does not answer runs its
own body (tsqlbody.py) on the SQLite database file PATH: its output parameters and result
sets are the body's, a RAISERROR or a database error is its error. A SELECT, INSERT, UPDATE
or DELETE that "batches" does not answer and whose first table is one of that database runs
there too (parameters @P1, ... by position). Its writes belong to
the session's open transaction (kept when it commits, undone when it ends otherwise) or,
outside one, are kept at once.

Every log line carries "session", the number of its connection (from 1, in the order
the connections came). Log lines: {"kind": "login", ...}, {"kind": "batch", "text", "header",
"transaction"} ("stalled": true when it waits for an attention),
{"kind": "rpc", "procedure", "parameters": [{"name", "type", "output", "value"}],
"header", "transaction", "call" or "statement"}, {"kind": "transaction", "request",
"header", "begin_after"} for a transaction manager request, and {"kind": "transaction",
"name": "begin" | "commit" | "rollback" | "end" | "doom" | "save" | "write", "descriptor",
"result", "work", ...} for what became of a transaction. "header" is the descriptor the request
carried, "transaction" the one it ran in (0: none, committed by itself); "work" lists
the procedures and statements a committed or rolled back transaction held.
"""

import argparse
import datetime
import decimal
import json
import re
import socket
import sqlite3
import struct
import sys
import threading
import time
import uuid

import tsqlbody

PACKET_SIZE = 4096
COLLATION = struct.pack('<IB', 0x419 | (0x0D << 20), 0)  # Cyrillic_General_CI_AS
SERVER_CHARSET = 'cp1251'

PROC_IDS = {1: 'sp_cursor', 2: 'sp_cursoropen', 3: 'sp_cursorprepare', 4: 'sp_cursorexecute',
            5: 'sp_cursorprepexec', 6: 'sp_cursorunprepare', 7: 'sp_cursorfetch',
            8: 'sp_cursoroption', 9: 'sp_cursorclose', 10: 'sp_executesql', 11: 'sp_prepare',
            12: 'sp_execute', 13: 'sp_prepexec', 14: 'sp_prepexecrpc', 15: 'sp_unprepare'}

# Data types of the protocol.
INT1, BIT, INT2, INT4, DATETIM4, FLT4, MONEY, DATETIME, FLT8, MONEY4, INT8 = (
    0x30, 0x32, 0x34, 0x38, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x7A, 0x7F)
GUID, INTN, BITN, DECIMALN, NUMERICN, FLTN, MONEYN, DATETIMN = (
    0x24, 0x26, 0x68, 0x6A, 0x6C, 0x6D, 0x6E, 0x6F)
DATEN, TIMEN, DATETIME2N, DATETIMEOFFSETN = 0x28, 0x29, 0x2A, 0x2B
BIGVARBINARY, BIGVARCHAR, BIGBINARY, BIGCHAR, NVARCHAR, NCHAR = (
    0xA5, 0xA7, 0xAD, 0xAF, 0xE7, 0xEF)
TEXT, IMAGE, NTEXT = 0x23, 0x22, 0x63
FIXED_SIZES = {INT1: 1, BIT: 1, INT2: 2, INT4: 4, DATETIM4: 4, FLT4: 4, MONEY: 8,
               DATETIME: 8, FLT8: 8, MONEY4: 4, INT8: 8}
CHAR_TYPES = {BIGVARCHAR: 'varchar', BIGCHAR: 'char', NVARCHAR: 'nvarchar', NCHAR: 'nchar'}
BINARY_TYPES = {BIGVARBINARY: 'varbinary', BIGBINARY: 'binary'}
EPOCH_1900 = datetime.datetime(1900, 1, 1)
# Exact arithmetic for decimal(38, s) and money: Python's default context keeps 28 digits.
EXACT = decimal.Context(prec=80)
DAY_ONE = datetime.date(1, 1, 1)


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        chunk = self.data[self.pos:self.pos + n]
        if len(chunk) != n:
            raise ValueError('message ends early')
        self.pos += n
        return chunk

    def unpack(self, fmt):
        return struct.unpack(fmt, self.take(struct.calcsize(fmt)))[0]

    def b_varchar(self):
        return self.take(self.unpack('<B') * 2).decode('utf-16-le')

    def at_end(self):
        return self.pos >= len(self.data)


# ---- types: reading parameters, writing values ----

def read_type_info(r):
    t = r.unpack('<B')
    info = {'id': t}
    if t in FIXED_SIZES:
        info['size'] = FIXED_SIZES[t]
    elif t in (GUID, INTN, BITN, FLTN, MONEYN, DATETIMN):
        info['size'] = r.unpack('<B')
    elif t in (DECIMALN, NUMERICN):
        info['size'] = r.unpack('<B')
        info['precision'] = r.unpack('<B')
        info['scale'] = r.unpack('<B')
    elif t == DATEN:
        pass
    elif t in (TIMEN, DATETIME2N, DATETIMEOFFSETN):
        info['scale'] = r.unpack('<B')
    elif t in CHAR_TYPES:
        info['size'] = r.unpack('<H')
        info['collation'] = r.take(5)
    elif t in BINARY_TYPES:
        info['size'] = r.unpack('<H')
    elif t in (TEXT, NTEXT, IMAGE):
        info['size'] = r.unpack('<I')
        if t != IMAGE:
            info['collation'] = r.take(5)
    else:
        raise ValueError('type 0x%02X is not known here' % t)
    return info


def type_name(info):
    t = info['id']
    names = {INT1: 'tinyint', BIT: 'bit', INT2: 'smallint', INT4: 'int', INT8: 'bigint',
             DATETIM4: 'smalldatetime', DATETIME: 'datetime', FLT4: 'real', FLT8: 'float',
             MONEY: 'money', MONEY4: 'smallmoney', GUID: 'uniqueidentifier', DATEN: 'date',
             TEXT: 'text', NTEXT: 'ntext', IMAGE: 'image'}
    if t in names:
        return names[t]
    size = info.get('size')
    if t == INTN:
        return {1: 'tinyint', 2: 'smallint', 4: 'int', 8: 'bigint'}[size]
    if t == BITN:
        return 'bit'
    if t == FLTN:
        return 'real' if size == 4 else 'float'
    if t == MONEYN:
        return 'smallmoney' if size == 4 else 'money'
    if t == DATETIMN:
        return 'smalldatetime' if size == 4 else 'datetime'
    if t in (DECIMALN, NUMERICN):
        return '%s(%d,%d)' % ('decimal' if t == DECIMALN else 'numeric',
                              info['precision'], info['scale'])
    if t in (TIMEN, DATETIME2N, DATETIMEOFFSETN):
        return '%s(%d)' % ({TIMEN: 'time', DATETIME2N: 'datetime2',
                            DATETIMEOFFSETN: 'datetimeoffset'}[t], info['scale'])
    base = CHAR_TYPES.get(t) or BINARY_TYPES.get(t)
    return '%s(%s)' % (base, 'max' if size == 0xFFFF else size)


def read_plp(r):
    total = r.unpack('<Q')
    if total == 0xFFFFFFFFFFFFFFFF:
        return None
    parts = []
    while True:
        n = r.unpack('<I')
        if n == 0:
            break
        parts.append(r.take(n))
    return b''.join(parts)


def time_of(raw, scale):
    ticks = int.from_bytes(raw, 'little')
    micro = ticks * 10 ** 6 // 10 ** scale
    return (datetime.datetime.min + datetime.timedelta(microseconds=micro)).time()


def time_bytes(scale):
    return 3 if scale <= 2 else 4 if scale <= 4 else 5


def read_value(r, info):
    """A parameter value as JSON: numbers, texts, ISO date texts, hex for binary."""
    t = info['id']
    if t in FIXED_SIZES or t in (INTN, BITN, FLTN, MONEYN, DATETIMN, GUID):
        size = info['size'] if t in FIXED_SIZES else r.unpack('<B')
        if size == 0:
            return None
        raw = r.take(size)
        if t in (INT1, INT2, INT4, INT8, INTN):
            return int.from_bytes(raw, 'little', signed=size > 1)
        if t in (BIT, BITN):
            return bool(raw[0])
        if t in (FLT4, FLT8, FLTN):
            return struct.unpack('<f' if size == 4 else '<d', raw)[0]
        if t in (DATETIME, DATETIM4, DATETIMN):
            if size == 8:
                days, ticks = struct.unpack('<iI', raw)
                # 1/300 s as a server shows it: .000, .003, .007
                return moment_text(EPOCH_1900.date() + datetime.timedelta(days=days),
                                   (ticks * 100000 + 15000) // 30000 * 10000, 3)
            days, minutes = struct.unpack('<HH', raw)
            return moment_text(EPOCH_1900.date() + datetime.timedelta(days=days),
                               minutes * 60 * 10 ** 7, 0)
        if t == GUID:
            return str(uuid.UUID(bytes_le=raw)).upper()
        if t in (MONEY, MONEY4, MONEYN):
            if size == 8:
                high, low = struct.unpack('<iI', raw)
                cents = (high << 32) | low
            else:
                cents = struct.unpack('<i', raw)[0]
            return str(EXACT.divide(decimal.Decimal(cents), 10000))
        return raw.hex()
    if t in (DECIMALN, NUMERICN):
        size = r.unpack('<B')
        if size == 0:
            return None
        raw = r.take(size)
        number = EXACT.scaleb(decimal.Decimal(int.from_bytes(raw[1:], 'little')), -info['scale'])
        return str(number if raw[0] == 1 else EXACT.minus(number))
    if t == DATEN:
        size = r.unpack('<B')
        if size == 0:
            return None
        return (DAY_ONE + datetime.timedelta(days=int.from_bytes(r.take(3), 'little'))).isoformat()
    if t in (TIMEN, DATETIME2N, DATETIMEOFFSETN):
        size = r.unpack('<B')
        if size == 0:
            return None
        raw = r.take(size)
        scale = info['scale']
        n = time_bytes(scale)
        if t == TIMEN:
            return time_of(raw[:n], scale).isoformat()
        ticks = int.from_bytes(raw[:n], 'little') * 10 ** (7 - scale)
        day = DAY_ONE + datetime.timedelta(days=int.from_bytes(raw[n:n + 3], 'little'))
        return moment_text(day, ticks, scale)
    if t in CHAR_TYPES or t in BINARY_TYPES:
        if info['size'] == 0xFFFF:
            raw = read_plp(r)
        else:
            size = r.unpack('<H')
            raw = None if size == 0xFFFF else r.take(size)
        if raw is None:
            return None
        if t in BINARY_TYPES:
            return raw.hex()
        return raw.decode('utf-16-le' if t in (NVARCHAR, NCHAR) else SERVER_CHARSET)
    if t in (TEXT, NTEXT, IMAGE):
        size = r.unpack('<I')
        if size == 0xFFFFFFFF:
            return None
        raw = r.take(size)
        if t == IMAGE:
            return raw.hex()
        return raw.decode('utf-16-le' if t == NTEXT else SERVER_CHARSET)
    raise ValueError('type 0x%02X is not known here' % t)


# ---- dates and times as a server reads and keeps them ----

TICKS_PER_DAY = 86400 * 10 ** 7  # 100 ns units
NOT_A_DATE = 'Conversion failed when converting date and/or time from character string.'
# first day, last day and the last moment of that day (100 ns ticks) of each type
DATE_RANGES = {'datetime': (datetime.date(1753, 1, 1), datetime.date(9999, 12, 31),
                            TICKS_PER_DAY - 30000),
               'smalldatetime': (datetime.date(1900, 1, 1), datetime.date(2079, 6, 6),
                                 TICKS_PER_DAY - 60 * 10 ** 7),
               'datetime2': (DAY_ONE, datetime.date(9999, 12, 31), TICKS_PER_DAY - 1),
               'date': (DAY_ONE, datetime.date(9999, 12, 31), 0)}
MOMENT_TEXT = re.compile(
    r'^\s*(?:(?P<packed>\d{8})|(?P<a>\d{1,4})(?P<sep>[-/.])(?P<b>\d{1,2})(?P=sep)(?P<c>\d{1,4}))'
    r'(?:(?P<t>[T ]\s*)(?P<h>\d{1,2}):(?P<mi>\d{2})(?::(?P<s>\d{2})(?:\.(?P<f>\d*))?)?)?\s*$',
    re.IGNORECASE)


def date_type(type_text):
    """(kind, scale) of a date or time type text, or None."""
    t = type_text.lower().replace(' ', '')
    if t in ('datetime', 'smalldatetime', 'date'):
        return t, {'datetime': 3, 'smalldatetime': 0, 'date': 0}[t]
    m = re.fullmatch(r'datetime2(?:\(([0-7])\))?', t)
    return ('datetime2', int(m.group(1) or 7)) if m else None


def read_moment(text, order, kind='datetime2'):
    """(date, ticks of the day, fraction digits) of a date text as a server reads it for a
    value of kind: YYYYMMDD and YYYY-MM-DDThh:mm:ss always year-month-day; other numeric
    forms in the session's DATEFORMAT order ('dmy', 'mdy', ...), where a leading year of
    a datetime or smalldatetime keeps the order of the other two ('dmy': year-day-month),
    of a datetime2 or date reads year-month-day. order 'iso': year-month-day always.
    Raises Failure 241 for a text that names no moment."""
    m = MOMENT_TEXT.match(text)
    if not m:
        raise Failure(241, NOT_A_DATE)
    if m.group('packed'):
        y, mo, d = int(text.strip()[:4]), int(text.strip()[4:6]), int(text.strip()[6:8])
    else:
        a, b, c = m.group('a'), m.group('b'), m.group('c')
        if order == 'iso' or (len(a) == 4 and (m.group('t') or '').upper() == 'T'):
            y, mo, d = int(a), int(b), int(c)
        elif len(a) == 4:
            rest = order.replace('y', '')
            y = int(a)
            if kind in ('datetime2', 'date') or rest == 'md':
                mo, d = int(b), int(c)
            else:
                d, mo = int(b), int(c)
        else:
            parts = dict(zip(order if len(c) == 4 and order.endswith('y') else 'dmy', (a, b, c)))
            y, mo, d = int(parts['y']), int(parts['m']), int(parts['d'])
            if len(parts['y']) <= 2:  # two digit year cutoff 2049
                y += 2000 if y <= 49 else 1900
    try:
        day = datetime.date(y, mo, d)
    except ValueError:
        raise Failure(241, NOT_A_DATE)
    fraction = m.group('f') or ''
    h, mi, sec = int(m.group('h') or 0), int(m.group('mi') or 0), int(m.group('s') or 0)
    if h > 23 or mi > 59 or sec > 59 or len(fraction) > 7:
        raise Failure(241, NOT_A_DATE)
    ticks = ((h * 60 + mi) * 60 + sec) * 10 ** 7 + int(fraction.ljust(7, '0') or 0)
    return day, ticks, len(fraction)


def moment_text(day, ticks, scale):
    """The ISO text of a moment with scale fraction digits."""
    seconds, rest = divmod(ticks, 10 ** 7)
    text = '%04d-%02d-%02d %02d:%02d:%02d' % (day.year, day.month, day.day, seconds // 3600,
                                             seconds // 60 % 60, seconds % 60)
    return text + ('.' + ('%07d' % rest)[:scale] if scale else '')


def server_moment(value, type_text, order, source='varchar'):
    """A value of a date type as a server keeps it (ISO text: a datetime rounded to 1/300
    s, a smalldatetime to the minute, a datetime2 to its scale, a date without its
    time), or Failure: 241 for a text that names no moment or has more fraction digits
    than the type reads (3 for datetime and smalldatetime), 242 out of the type's range."""
    kind, scale = date_type(type_text)
    day, ticks, digits = read_moment(str(value), order, kind)
    if kind in ('datetime', 'smalldatetime') and digits > 3 and source == 'varchar':
        raise Failure(241, NOT_A_DATE)
    if kind == 'datetime':
        units = (ticks * 3 + 50000) // 100000  # 1/300 s, shown to the millisecond
        ticks = (units * 100000 + 15000) // 30000 * 10000
    elif kind == 'smalldatetime':
        minute = 60 * 10 ** 7
        ticks = (ticks + minute - 299990000) // minute * minute  # 29.999 s rounds up
    elif kind == 'date':
        ticks = 0
    else:
        unit = 10 ** (7 - scale)
        ticks = (ticks + unit // 2) // unit * unit
    if ticks >= TICKS_PER_DAY:
        ticks -= TICKS_PER_DAY
        day = day + datetime.timedelta(days=1) if day < datetime.date.max else None
    first, last, latest = DATE_RANGES[kind]
    if day is None or day < first or day > last or (day == last and ticks > latest):
        raise Failure(242, 'The conversion of a %s data type to a %s data type resulted in an '
                           'out-of-range value.' % (source, kind))
    if kind == 'date':
        return day.isoformat()
    return moment_text(day, ticks, scale if kind == 'datetime2' else 3 if kind == 'datetime' else 0)


def us_varchar(text):
    raw = text.encode('utf-16-le')
    return struct.pack('<H', len(text)) + raw


def b_varchar(text):
    return struct.pack('<B', len(text)) + text.encode('utf-16-le')


def column_info(type_text):
    """TYPE_INFO of a column named by a type text of the script file."""
    type_text = type_text.lower().replace(' ', '')
    if type_text == 'int':
        return {'id': INTN, 'size': 4}
    if type_text == 'smallint':
        return {'id': INTN, 'size': 2}
    if type_text == 'bigint':
        return {'id': INTN, 'size': 8}
    if type_text == 'float':
        return {'id': FLTN, 'size': 8}
    if type_text == 'real':
        return {'id': FLTN, 'size': 4}
    if type_text == 'uniqueidentifier':
        return {'id': GUID, 'size': 16}
    if type_text == 'time':
        return {'id': TIMEN, 'scale': 7}
    m = re.fullmatch(r'time\(([0-7])\)', type_text)
    if m:
        return {'id': TIMEN, 'scale': int(m.group(1))}
    m = re.fullmatch(r'datetime2(?:\(([0-7])\))?', type_text)
    if m:
        return {'id': DATETIME2N, 'scale': int(m.group(1) or 7)}
    if type_text == 'datetime':
        return {'id': DATETIMN, 'size': 8}
    if type_text == 'smalldatetime':
        return {'id': DATETIMN, 'size': 4}
    if type_text == 'date':
        return {'id': DATEN}
    if type_text in ('text', 'ntext'):
        return {'id': TEXT if type_text == 'text' else NTEXT, 'size': 0x7FFFFFFF,
                'collation': COLLATION}
    m = re.fullmatch(r'(n?(?:var)?char)\((\d+|max)\)', type_text)
    if m:
        kind = m.group(1)
        wide = kind.startswith('n')
        size = 0xFFFF if m.group(2) == 'max' else int(m.group(2)) * (2 if wide else 1)
        ids = {'varchar': BIGVARCHAR, 'char': BIGCHAR, 'nvarchar': NVARCHAR, 'nchar': NCHAR}
        return {'id': ids[kind], 'size': size, 'collation': COLLATION}
    raise ValueError('column type %s is not known here' % type_text)


def result_column_info(type_text):
    """TYPE_INFO of a result column: the types of column_info and a few more."""
    text = type_text.lower()
    if text == 'bit':
        return {'id': BITN, 'size': 1}
    if text == 'money':
        return {'id': MONEYN, 'size': 8}
    m = re.fullmatch(r'(decimal|numeric)\((\d+),\s*(\d+)\)', text)
    if m:
        precision = int(m.group(2))
        size = 5 if precision <= 9 else 9 if precision <= 19 else 13 if precision <= 28 else 17
        return {'id': DECIMALN if m.group(1) == 'decimal' else NUMERICN, 'size': size,
                'precision': precision, 'scale': int(m.group(3))}
    return column_info(type_text)


def write_cell(info, value):
    """A value of a result row: the types write_value writes and a few more."""
    t = info['id']
    if t == MONEYN:
        if value is None:
            return b'\x00'
        units = int(EXACT.multiply(decimal.Decimal(str(value)), 10000))
        return b'\x08' + struct.pack('<iI', units >> 32, units & 0xFFFFFFFF)
    if t == TIMEN:
        if value is None:
            return b'\x00'
        scale = info['scale']
        hours, minutes, rest = str(value).split(':')
        seconds, _, fraction = rest.partition('.')
        ticks = ((int(hours) * 60 + int(minutes)) * 60 + int(seconds)) * 10 ** scale \
            + int(fraction.ljust(scale, '0')[:scale] or '0')
        size = time_bytes(scale)
        return struct.pack('<B', size) + ticks.to_bytes(size, 'little')
    return write_value(info, value)


def write_type_info(info):
    t = info['id']
    out = struct.pack('<B', t)
    if t in (GUID, INTN, BITN, FLTN, MONEYN, DATETIMN):
        out += struct.pack('<B', info['size'])
    elif t in (DECIMALN, NUMERICN):
        out += struct.pack('<BBB', info['size'], info['precision'], info['scale'])
    elif t in (TIMEN, DATETIME2N, DATETIMEOFFSETN):
        out += struct.pack('<B', info['scale'])
    elif t in CHAR_TYPES:
        out += struct.pack('<H', info['size']) + info['collation']
    elif t in BINARY_TYPES:
        out += struct.pack('<H', info['size'])
    elif t in (TEXT, NTEXT):
        out += struct.pack('<I', info['size']) + info['collation']
    elif t == IMAGE:
        out += struct.pack('<I', info['size'])
    return out


def plp(raw, chunk=1000):
    if raw is None:
        return struct.pack('<Q', 0xFFFFFFFFFFFFFFFF)
    out = struct.pack('<Q', len(raw))
    for i in range(0, len(raw), chunk):
        part = raw[i:i + chunk]
        out += struct.pack('<I', len(part)) + part
    return out + struct.pack('<I', 0)


def write_value(info, value):
    t = info['id']
    if t in (INTN, BITN, FLTN, DATETIMN, MONEYN, GUID, INT4, INT2, INT1, INT8, BIT, FLT8, DATETIME):
        size = info['size'] if t not in FIXED_SIZES else FIXED_SIZES[t]
        fixed = t in FIXED_SIZES
        if value is None:
            return b'' if fixed else b'\x00'
        if t in (INTN, INT1, INT2, INT4, INT8):
            raw = int(value).to_bytes(size, 'little', signed=size > 1)
        elif t in (BITN, BIT):
            raw = b'\x01' if value else b'\x00'
        elif t in (FLTN, FLT8):
            raw = struct.pack('<f' if size == 4 else '<d', float(value))
        elif t in (DATETIMN, DATETIME) and size == 4:
            day, ticks, _ = read_moment(str(value), 'iso')
            minutes = ticks // (60 * 10 ** 7)
            raw = struct.pack('<HH', (day - EPOCH_1900.date()).days, minutes)
        elif t in (DATETIMN, DATETIME):
            day, ticks, _ = read_moment(str(value), 'iso')
            raw = struct.pack('<iI', (day - EPOCH_1900.date()).days, (ticks * 3 + 50000) // 100000)
        elif t == GUID:
            raw = uuid.UUID(str(value)).bytes_le
        else:
            raise ValueError('no output of this type here')
        return raw if fixed else struct.pack('<B', size) + raw
    if t in (DECIMALN, NUMERICN):
        if value is None:
            return b'\x00'
        number = EXACT.scaleb(decimal.Decimal(str(value)), info['scale'])
        whole = int(EXACT.to_integral_value(number))
        raw = struct.pack('<B', 1 if whole >= 0 else 0) + abs(whole).to_bytes(info['size'] - 1, 'little')
        return struct.pack('<B', info['size']) + raw
    if t == DATEN:
        if value is None:
            return b'\x00'
        days = (read_moment(str(value), 'iso')[0] - DAY_ONE).days
        return b'\x03' + days.to_bytes(3, 'little')
    if t == DATETIME2N:
        if value is None:
            return b'\x00'
        day, ticks, _ = read_moment(str(value), 'iso')
        scale, n = info['scale'], time_bytes(info['scale'])
        raw = (ticks // 10 ** (7 - scale)).to_bytes(n, 'little') \
            + (day - DAY_ONE).days.to_bytes(3, 'little')
        return struct.pack('<B', len(raw)) + raw
    if t in CHAR_TYPES:
        raw = None if value is None else str(value).encode(
            'utf-16-le' if t in (NVARCHAR, NCHAR) else SERVER_CHARSET,
            errors='surrogatepass' if t in (NVARCHAR, NCHAR) else 'replace')
        if info['size'] == 0xFFFF:
            return plp(raw)
        if raw is None:
            return struct.pack('<H', 0xFFFF)
        if t in (BIGCHAR, NCHAR):
            blank = ' '.encode('utf-16-le' if t == NCHAR else 'ascii')
            raw += blank * ((info['size'] - len(raw)) // len(blank))
        return struct.pack('<H', len(raw)) + raw
    if t in (TEXT, NTEXT):
        if value is None:
            return b'\x00'
        raw = str(value).encode('utf-16-le' if t == NTEXT else SERVER_CHARSET)
        return b'\x10' + b'\x00' * 16 + b'\x00' * 8 + struct.pack('<I', len(raw)) + raw
    raise ValueError('no value of type 0x%02X here' % t)


# ---- tokens ----

def done(token=0xFD, status=0, count=0):
    return struct.pack('<BHHQ', token, status, 0xC1 if token == 0xFE else 0, count)


def envchange(kind, new, old):
    body = struct.pack('<B', kind) + new + old
    return struct.pack('<BH', 0xE3, len(body)) + body


def descriptor_bytes(descriptor):
    """A transaction descriptor as a B_VARBYTE."""
    return struct.pack('<BQ', 8, descriptor)


def error_token(text, number=50000, severity=16, state=1, procedure=''):
    body = (struct.pack('<iBB', number, state, severity) + us_varchar(text) + b_varchar('TDSTEST')
            + b_varchar(procedure) + struct.pack('<i', 1))
    return struct.pack('<BH', 0xAA, len(body)) + body


def result_tokens(result, more, token=0xFD):
    infos = [result_column_info(type_text) for _, type_text in result['columns']]
    out = struct.pack('<BH', 0x81, len(infos))
    for (name, _), info in zip(result['columns'], infos):
        out += struct.pack('<IH', 0, 0x09) + write_type_info(info)
        if info['id'] in (TEXT, NTEXT, IMAGE):
            out += struct.pack('<B', 1) + us_varchar('T')
        out += b_varchar(name)
    for row in result.get('rows', []):
        out += b'\xD1'
        for info, value in zip(infos, row):
            out += write_cell(info, value)
    return out + done(token, status=0x10 | (0x01 if more else 0), count=len(result.get('rows', [])))


def one_number(value):
    return {'columns': [['', 'int']], 'rows': [[value]]}


# The rows a server's sp_datatype_info_100 gives (ODBC 3 names): name, ODBC type, column
# size, literal prefix and suffix, create parameters, minimum and maximum scale, the
# type's SQL_DATA_TYPE and SQL_DATETIME_SUB.
DATATYPES = [
    ('uniqueidentifier', -11, 36, "'", "'", None, None, None, -11, None),
    ('ntext', -10, 1073741823, "N'", "'", None, None, None, -10, None),
    ('nvarchar', -9, 4000, "N'", "'", 'max length', None, None, -9, None),
    ('nchar', -8, 4000, "N'", "'", 'length', None, None, -8, None),
    ('bit', -7, 1, None, None, None, 0, 0, -7, None),
    ('text', -1, 2147483647, "'", "'", None, None, None, -1, None),
    ('char', 1, 8000, "'", "'", 'length', None, None, 1, None),
    ('numeric', 2, 38, None, None, 'precision,scale', 0, 38, 2, None),
    ('decimal', 3, 38, None, None, 'precision,scale', 0, 38, 3, None),
    ('money', 3, 19, '$', None, None, 4, 4, 3, None),
    ('int', 4, 10, None, None, None, 0, 0, 4, None),
    ('smallint', 5, 5, None, None, None, 0, 0, 5, None),
    ('float', 6, 53, None, None, None, None, None, 6, None),
    ('real', 7, 24, None, None, None, None, None, 7, None),
    ('varchar', 12, 8000, "'", "'", 'max length', None, None, 12, None),
    ('date', 91, 10, "'", "'", None, None, None, 9, 1),
    ('datetime2', 93, 27, "'", "'", 'scale', 0, 7, 9, 3),
    ('datetime', 93, 23, "'", "'", None, 3, 3, 9, 3),
    ('smalldatetime', 93, 16, "'", "'", None, 0, 0, 9, 3),
    ('time', -154, 16, "'", "'", 'scale', 0, 7, -154, 0),
]


def datatype_info(wanted):
    """The answer of sp_datatype_info_100 for one ODBC type (0: all of them)."""
    columns = [('TYPE_NAME', 'varchar(128)'), ('DATA_TYPE', 'smallint'), ('COLUMN_SIZE', 'int'),
               ('LITERAL_PREFIX', 'varchar(32)'), ('LITERAL_SUFFIX', 'varchar(32)'),
               ('CREATE_PARAMS', 'varchar(32)'), ('NULLABLE', 'smallint'),
               ('CASE_SENSITIVE', 'smallint'), ('SEARCHABLE', 'smallint'),
               ('UNSIGNED_ATTRIBUTE', 'smallint'), ('FIXED_PREC_SCALE', 'smallint'),
               ('AUTO_UNIQUE_VALUE', 'smallint'), ('LOCAL_TYPE_NAME', 'varchar(128)'),
               ('MINIMUM_SCALE', 'smallint'), ('MAXIMUM_SCALE', 'smallint'),
               ('SQL_DATA_TYPE', 'smallint'), ('SQL_DATETIME_SUB', 'smallint'),
               ('NUM_PREC_RADIX', 'int'), ('INTERVAL_PRECISION', 'smallint'),
               ('USERTYPE', 'smallint')]
    rows = []
    for name, odbc, size, prefix, suffix, params, low, high, sql, sub in DATATYPES:
        if wanted and odbc != wanted:
            continue
        number = low is not None and prefix is None
        rows.append([name, odbc, size, prefix, suffix, params, 1, 0, 3,
                     0 if number else None, 1 if name == 'money' else 0, 0 if number else None,
                     name, low, high, sql, sub, 10 if number else None, None, 0])
    return {'columns': columns, 'rows': rows}


# ---- the procedure catalogue ----

def read_catalogue(path):
    """{procedure (lower case): [(name, type, output)]} of the CREATE PROCEDURE batches, and
    the set of the procedures whose body sets XACT_ABORT ON."""
    with open(path, encoding='utf-8') as f:
        text = f.read()
    text = re.sub(r'/\*.*?\*/|--[^\n]*', ' ', text, flags=re.DOTALL)
    found = {}
    xact_abort = set()
    for batch in re.split(r'^[ \t]*GO[ \t]*\r?$', text, flags=re.MULTILINE | re.IGNORECASE):
        m = re.search(r'\bCREATE\s+PROCEDURE\s+(?:dbo\.)?(\w+)(.*?)\bAS\b', batch,
                      re.IGNORECASE | re.DOTALL)
        if not m:
            continue
        found[m.group(1).lower()] = [
            (p.group(1), re.sub(r'\s+', '', p.group(2)).lower(), bool(p.group(3)))
            for p in re.finditer(r'@(\w+)\s+(\w+(?:\s*\([^)]*\))?)(\s+OUTPUT)?', m.group(2),
                                 re.IGNORECASE)]
        if XACT_ABORT_ON.search(batch[m.end():]):
            xact_abort.add(m.group(1).lower())
    return found, xact_abort


TYPE_FAMILIES = {'char': 'text', 'varchar': 'text', 'text': 'text', 'nchar': 'text',
                 'nvarchar': 'text', 'ntext': 'text', 'tinyint': 'integer',
                 'smallint': 'integer', 'int': 'integer', 'bigint': 'integer', 'bit': 'integer',
                 'numeric': 'number', 'decimal': 'number', 'float': 'number', 'real': 'number',
                 'money': 'number', 'smallmoney': 'number', 'datetime': 'date',
                 'smalldatetime': 'date', 'date': 'date', 'datetime2': 'date'}
# What a parameter of a declared family takes from a call: the driver declares a text by
# the length of its value, and exact numbers travel as decimal text.
# A date parameter takes a text that the server reads as a date in the session's order.
ACCEPTED = {'text': {'text'}, 'integer': {'integer'}, 'number': {'number', 'integer', 'text'},
            'date': {'date', 'text'}}


def family(type_text):
    return TYPE_FAMILIES.get(re.sub(r'\(.*', '', type_text))


def catalogue_fault(procedure, declared, parameters, order='dmy'):
    """Why a call does not fit the procedure's declaration, or None. A text for a date
    parameter that the server cannot read as one raises its Failure (8114)."""
    if len(parameters) != len(declared):
        return ('Procedure or function %s has %d parameters, %d were specified.'
                % (procedure, len(declared), len(parameters)))
    for (name, type_text, output), p in zip(declared, parameters):
        # A server takes a value for an output parameter the call does not ask back.
        if p['output'] and not output:
            return ('Parameter @%s of %s is an input, the call passes it as an output.'
                    % (name, procedure))
        if family(p['type']) not in ACCEPTED.get(family(type_text), {family(type_text)}):
            return ('Operand type clash: parameter @%s of %s is %s, the call declares %s.'
                    % (name, procedure, type_text, p['type']))
        size = re.fullmatch(r'(n?)(?:var)?char\((\d+)\)', type_text)
        value = p['value']
        if size and not output and isinstance(value, str):
            length = utf16_units(value) if size.group(1) else len(value)
            if length > int(size.group(2)):
                return ('String or binary data would be truncated: parameter @%s of %s is %s, '
                        'the value has %d characters.' % (name, procedure, type_text, length))
        if family(type_text) == 'date' and family(p['type']) == 'text' and value is not None:
            try:
                server_moment(value, type_text, order)
            except Failure:
                raise Failure(8114, 'Error converting data type %s to %s.'
                              % (p['type'].split('(')[0], type_text), procedure=procedure)
    return None


# ---- T-SQL the endpoint understands itself ----

TRANCOUNT = re.compile(r'^\s*SELECT\s+@@TRANCOUNT\s*;?\s*$', re.IGNORECASE)
XACT_STATE = re.compile(r'^\s*SELECT\s+XACT_STATE\s*\(\s*\)\s*;?\s*$', re.IGNORECASE)
CODE_PAGE = re.compile(r'^\s*SELECT\b.*\bCOLLATIONPROPERTY\s*\(.*\bDATABASEPROPERTYEX\s*\(\s*DB_NAME'
                       r'\s*\(\s*\)\s*,\s*\'Collation\'\s*\).*\'CodePage\'\s*\)+\s*;?\s*$',
                       re.IGNORECASE | re.DOTALL)
# The engine's questions about sessions (id and start, login_time in milliseconds since
# 2000-01-01): its own, whether one runs a request, whether one is there, and ending one.
SESSION_KEY = re.compile(r'^\s*SELECT\s+s\.session_id\s*,.*\bFROM\s+sys\.dm_exec_sessions\s+s\s+'
                         r'WHERE\s+s\.session_id\s*=\s*@@SPID\s*;?\s*$', re.IGNORECASE | re.DOTALL)
SESSION_BUSY = re.compile(r'^\s*SELECT\s+COUNT\(\*\)\s+FROM\s+sys\.dm_exec_requests\b.*'
                          r'=\s*(@P\d+)\s+AND\b.*=\s*(@P\d+)\s*;?\s*$', re.IGNORECASE | re.DOTALL)
SESSION_PRESENT = re.compile(r'^\s*SELECT\s+COUNT\(\*\)\s+FROM\s+sys\.dm_exec_sessions\s+s\s+WHERE\s+'
                             r's\.session_id\s*=\s*(@P\d+)\s+AND\b.*=\s*(@P\d+)\s*;?\s*$',
                             re.IGNORECASE | re.DOTALL)
END_SESSION = re.compile(r'^\s*DECLARE\s+@s\s+int\s*=\s*(@P\d+)\s*;\s*DECLARE\s+@t\s+bigint\s*=\s*'
                         r'(@P\d+)\s*;.*\bKILL\b.*$', re.IGNORECASE | re.DOTALL)
# The greatest LINK of a table (of the rows a condition takes): NULL unless it is kept.
MAX_LINK = re.compile(r'^\s*SELECT\s+max\s*\(\s*\[?LINK\]?\s*\)\s+FROM\s+\[?(?P<table>\w+)\]?'
                      r'(?P<rest>.*?)\s*;?\s*$', re.IGNORECASE | re.DOTALL)
BEGIN_TRAN = re.compile(r'^\s*BEGIN\s+TRAN(?:SACTION)?(?:\s+(\w+))?\s*;?\s*$', re.IGNORECASE)
COMMIT_TRAN = re.compile(r'^\s*COMMIT(\s+TRAN(SACTION)?)?\s*;?\s*$', re.IGNORECASE)
ROLLBACK_TRAN = re.compile(r'^\s*ROLLBACK(\s+TRAN(SACTION)?)?\s*;?\s*$', re.IGNORECASE)
SAVE_TRAN = re.compile(r'^\s*SAVE\s+TRAN(?:SACTION)?\s+(\w+|\[[^\]]+\])\s*;?\s*$', re.IGNORECASE)
ROLLBACK_TO = re.compile(r'^\s*ROLLBACK\s+TRAN(?:SACTION)?\s+(\w+|\[[^\]]+\])\s*;?\s*$',
                         re.IGNORECASE)
SET_DATEFORMAT = re.compile(r'^\s*SET\s+DATEFORMAT\s+(mdy|dmy|ymd|ydm|myd|dym)\s*;?\s*$',
                            re.IGNORECASE)
# The catalogue procedure behind SQLGetTypeInfo: EXEC sp_datatype_info_100 TYPE[, @ODBCVer = 3]
DATATYPE_INFO = re.compile(r'^\s*(?:EXEC(?:UTE)?\s+)?(?:sys\.)?sp_datatype_info(?:_\d+)?\b\s*'
                           r'(-?\d+)?\s*(?:,.*)?;?\s*$', re.IGNORECASE | re.DOTALL)
SET_XACT_ABORT = re.compile(r'^\s*SET\s+XACT_ABORT\s+(ON|OFF)\s*;?\s*$', re.IGNORECASE)
XACT_ABORT_ON = re.compile(r'\bSET\s+XACT_ABORT\s+ON\b', re.IGNORECASE)
# Statements that write (to the log): refused in an uncommittable transaction.
WRITES = re.compile(r'^\s*(INSERT|UPDATE|DELETE|MERGE|TRUNCATE|EXEC(UTE)?|CREATE|ALTER|DROP|'
                    r'SAVE|BEGIN\s+TRAN)\b|^\s*SELECT\b.*\bINTO\b', re.IGNORECASE | re.DOTALL)

NO_BEGIN = 'The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.'
NO_BEGIN_ROLLBACK = 'The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.'
UNCOMMITTABLE = ('The current transaction cannot be committed and cannot support operations '
                 'that write to the log file. Roll back the transaction.')
ROLLED_BACK_AT_END = ('Uncommittable transaction is detected at the end of the batch. '
                      'The transaction is rolled back.')
NO_SAVE = 'Cannot issue SAVE TRANSACTION when there is no active transaction.'
NO_SAVEPOINT = 'Cannot roll back %s. No transaction or savepoint of that name was found.'
NO_PARTIAL_ROLLBACK = ('The current transaction cannot be committed and cannot be rolled back '
                       'to a savepoint. Roll back the entire transaction.')


def split_statements(text):
    """The statements of a batch: its text cut at the semicolons outside quotes,
    brackets and comments; empty pieces dropped."""
    pieces, start, i, n = [], 0, 0, len(text)
    while i < n:
        end = tsqlbody.quoted_end(text, i)
        if end is not None:
            i = end
            continue
        if text[i] == ';':
            pieces.append(text[start:i])
            start = i + 1
        i += 1
    pieces.append(text[start:])
    return [p for p in pieces if p.strip()] or [text]


# A statement on a table, by the first table it names.
BODY_STATEMENT = re.compile(
    r'^\s*(?:SELECT\b.*?\bFROM|DELETE\s+FROM|INSERT\s+INTO|UPDATE)\s+(?:dbo\.)?\[?(\w+)\]?',
    re.IGNORECASE | re.DOTALL)
TABLE_STATEMENT = re.compile(
    r'^\s*(?:(?P<select>SELECT)\s+(?P<what>.*?)\s+FROM|(?P<delete>DELETE)\s+FROM|'
    r'(?P<insert>INSERT)\s+INTO|(?P<update>UPDATE))\s*'
    r'\[(?P<table>[^\]]+)\]\s*(?P<rest>.*?)\s*;?\s*$', re.IGNORECASE | re.DOTALL)
# The condition of a look-up: a column, as it is or cast to a text type, equal to a value.
KEY_CONDITION = re.compile(
    r'WHERE\s+(?:CAST\s*\(\s*\[(?P<cast>[^\]]+)\]\s+AS\s+(?P<to>n?varchar)\s*\(\s*(?:\d+|max)\s*\)'
    r'\s*\)|\[(?P<column>[^\]]+)\])\s*=\s*(?P<value>@P\d+|CAST\s*\(.*\))', re.IGNORECASE | re.DOTALL)
UNICODE_CAST = re.compile(r'CAST\s*\(\s*CAST\s*\(\s*(@P\d+)\s+AS\s+varbinary\s*\(\s*max\s*\)\s*\)'
                          r'\s+AS\s+nvarchar\s*\(\s*max\s*\)\s*\)', re.IGNORECASE)


def split_values(text):
    """The comma-separated items of a list, commas inside parentheses aside."""
    items, depth, current = [], 0, ''
    for c in text:
        if c == ',' and depth == 0:
            items.append(current)
            current = ''
            continue
        depth += {'(': 1, ')': -1}.get(c, 0)
        current += c
    return items + [current]


def utf16_units(text):
    return len(text.encode('utf-16-le', errors='surrogatepass')) // 2


def stored_value(column, value, order='dmy'):
    """A value as a column of a kept table stores it, or a Failure. A text is measured as
    the column counts: bytes of the code page for char and varchar, UTF-16 units for nchar
    and nvarchar; char and nchar are padded with blanks. A date text is read in the
    session's DATEFORMAT order, a typed date parameter (Moment) as it is."""
    name, type_text = column
    kind = type_text.lower().replace(' ', '')
    if value is None:
        return None
    m = re.fullmatch(r'(n?)(var)?char\((\d+)\)', kind)
    if m:
        text = str(value)
        if not m.group(1):
            text = text.encode(SERVER_CHARSET, errors='replace').decode(SERVER_CHARSET)
        length = utf16_units(text) if m.group(1) else len(text.encode(SERVER_CHARSET))
        if length > int(m.group(3)):
            raise Failure(8152, 'String or binary data would be truncated.')
        if not m.group(2):
            text += ' ' * (int(m.group(3)) - length)
        return text
    if kind in ('text', 'varchar(max)'):
        return str(value).encode(SERVER_CHARSET, errors='replace').decode(SERVER_CHARSET)
    if kind in ('ntext', 'nvarchar(max)'):
        return str(value)
    if kind in ('int', 'smallint'):
        try:
            return int(value)
        except ValueError:
            raise Failure(245, "Conversion failed when converting the varchar value '%s' to "
                               "data type %s." % (value, kind))
    if kind == 'uniqueidentifier':
        try:
            return str(uuid.UUID(str(value).strip('{}'))).upper()
        except ValueError:
            raise Failure(8169, 'Conversion failed when converting from a character string '
                                'to uniqueidentifier.')
    if date_type(kind):
        if isinstance(value, Moment):
            return server_moment(value, kind, 'iso', value.source)
        return server_moment(value, kind, order)
    return value


class Moment(str):
    """A date parameter the client sent typed (not as text): its ISO text and its type."""

    def __new__(cls, text, source):
        self = super().__new__(cls, text)
        self.source = source
        return self


def server_equal(left, right):
    """Two values compared as the database's Cyrillic_General_CI_AS collation compares
    them: trailing blanks and letter case aside."""
    if isinstance(left, str) and isinstance(right, str):
        return left.rstrip(' ').casefold() == right.rstrip(' ').casefold()
    return left == right


class Unanswered(Exception):
    """The request gets no answer: the connection goes silent (see "lost_answers")."""


# How long a write waits for another session's uncommitted writes of its table to end.
LOCK_WAIT_SECONDS = 10


class Failure(Exception):
    """A request the endpoint refuses as a server would: error number and text."""

    def __init__(self, number, text, severity=16, state=1, procedure=''):
        super().__init__(text)
        self.number, self.text = number, text
        self.severity, self.state, self.procedure = severity, state, procedure

    def tokens(self):
        return error_token(self.text, self.number, self.severity, self.state, self.procedure)


# ---- what the sessions of one endpoint share ----

class Shared:
    def __init__(self, script, log, statements, catalogue, xact_abort=frozenset(),
                 bodies=None):
        self.script = script
        self.bodies = bodies
        self.log = log
        self.statements = statements
        self.catalogue = catalogue
        self.xact_abort = xact_abort
        self.sessions = 0
        self.lock = threading.Lock()
        self.calls = {}
        self.commits = 0
        self.last_descriptor = 0
        # The sessions connected now, by number; a table's uncommitted writes are one
        # session's at a time, and table_released wakes who waits for them.
        self.live = {}
        self.table_released = threading.Condition()
        self.tables = {}
        for name, table in script.get('tables', {}).items():
            columns = table['columns'] if isinstance(table, dict) else table
            rows = table.get('rows', []) if isinstance(table, dict) else []
            self.tables[name.lower()] = {'name': name, 'columns': columns, 'rows': rows}

    def count_call(self, procedure):
        with self.lock:
            self.calls[procedure] = self.calls.get(procedure, 0) + 1
            return self.calls[procedure]

    def count_commit(self):
        with self.lock:
            self.commits += 1
            return self.commits

    def new_session(self, session):
        with self.lock:
            self.sessions += 1
            self.live[self.sessions] = session
            return self.sessions

    def holder_of(self, table_key, asking):
        """The other session that holds uncommitted writes of the table, or None."""
        for session in list(self.live.values()):
            if session is not asking and table_key in session.table_undo:
                return session
        return None

    def new_descriptor(self):
        with self.lock:
            self.last_descriptor += 1
            return self.last_descriptor

    def note_statement(self, text):
        if self.statements is None or not text:
            return
        with self.lock:
            self.statements.write(json.dumps({'text': text}, ensure_ascii=False) + '\n')
            self.statements.flush()


# ---- the connection ----

class Session:
    def __init__(self, sock, shared):
        self.sock = sock
        self.shared = shared
        self.script = shared.script
        self.prepared = {}
        # Rows of the kept tables as they were before the open transaction changed them.
        self.table_undo = {}
        self.statement_params = []
        # The open transaction: its descriptor (0: none), nesting, whether an error
        # left it uncommittable, and what it did so far.
        self.tran = 0
        self.trancount = 0
        self.doomed = False
        self.work = []
        self.tran_name = ''
        self.savepoints = []
        # SET XACT_ABORT of the session; the request that waits for an attention.
        self.xact_abort = False
        # SET DATEFORMAT of the session: the order of a numeric date text (us_english).
        self.dateformat = 'mdy'
        self.stalled = None
        # A request being answered; an answer withheld (the connection's later requests
        # go unanswered too); the moment the session began.
        self.busy = False
        self.deaf = False
        self.number = shared.new_session(self)
        self.started = int((datetime.datetime.now() - datetime.datetime(2000, 1, 1))
                           .total_seconds() * 1000)
        # The session's connection to the database of the procedure bodies.
        self.body_db = None

    def record(self, entry):
        log = self.shared.log
        entry = dict(entry, session=self.number)
        with log['lock']:
            log['file'].write(json.dumps(entry, ensure_ascii=False) + '\n')
            log['file'].flush()

    def receive(self):
        """One whole message: (type, payload), or None when the client is gone."""
        payload = b''
        kind = None
        while True:
            header = self.recv_exact(8)
            if header is None:
                return None
            kind, status, length = struct.unpack('>BBH', header[:4])
            body = self.recv_exact(length - 8)
            if body is None:
                return None
            payload += body
            if status & 0x01:
                return kind, payload

    def recv_exact(self, n):
        data = b''
        while len(data) < n:
            try:
                chunk = self.sock.recv(n - len(data))
            except OSError:  # reset, or ended by a KILL
                return None
            if not chunk:
                return None
            data += chunk
        return data

    def send(self, payload, kind=0x04):
        room = PACKET_SIZE - 8
        parts = [payload[i:i + room] for i in range(0, len(payload), room)] or [b'']
        for i, part in enumerate(parts):
            last = i == len(parts) - 1
            self.sock.sendall(struct.pack('>BBHHBB', kind, 1 if last else 0, len(part) + 8, 0,
                                          (i + 1) % 256, 0) + part)

    def serve(self):
        try:
            self.serve_requests()
        finally:
            self.end_session()

    def end_session(self):
        """The connection is gone (or the session was killed): as a server, the open
        transaction is rolled back, and the session is no longer there."""
        if self.tran:
            self.close_transaction('end', 0, 'rolled back', reason='session ended')
        with self.shared.lock:
            self.shared.live.pop(self.number, None)
        with self.shared.table_released:
            self.shared.table_released.notify_all()

    def kill(self):
        """Ends the session from another one, as KILL does."""
        self.record({'kind': 'killed'})
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def serve_requests(self):
        while True:
            message = self.receive()
            if message is None:
                return
            kind, payload = message
            if self.deaf:
                self.record({'kind': 'unanswered', 'type': kind})
                continue
            self.busy = True
            try:
                self.answer_request(kind, payload)
            except Unanswered:
                pass
            finally:
                self.busy = False

    def answer_request(self, kind, payload):
        if True:
            if kind == 0x12:
                self.prelogin()
            elif kind == 0x10:
                self.login(payload)
            elif kind == 0x01:
                self.batch(payload)
            elif kind == 0x03:
                self.rpc(payload)
            elif kind == 0x0E:
                self.transaction(payload)
            elif kind == 0x06:
                self.attention()
            else:
                self.record({'kind': 'unknown', 'type': kind})
                self.send(error_token('unsupported request') + done(status=0x02))

    def prelogin(self):
        options = [(0, bytes([10, 50, 0x06, 0x40, 0, 0])), (1, b'\x02'), (2, b'\x00'),
                   (3, b''), (4, b'\x00')]
        offset = 5 * len(options) + 1
        head = b''
        data = b''
        for token, value in options:
            head += struct.pack('>BHH', token, offset + len(data), len(value))
            data += value
        self.send(head + b'\xFF' + data)

    def login(self, payload):
        fields = {}
        version = struct.unpack('<I', payload[4:8])[0]
        packet_size = struct.unpack('<I', payload[8:12])[0]
        flags2 = payload[25]
        names = ['hostname', 'username', 'password', 'appname', 'servername', 'extension',
                 'library', 'language', 'database']
        for i, name in enumerate(names):
            offset, length = struct.unpack('<HH', payload[36 + 4 * i:40 + 4 * i])
            if name in ('password', 'extension'):
                continue
            fields[name] = payload[offset:offset + 2 * length].decode('utf-16-le')
        database = fields['database'] or self.script.get('database', 'master')
        self.record({'kind': 'login', 'tds_version': '%08X' % version,
                     'packet_size': packet_size, 'integrated': bool(flags2 & 0x80), **fields})
        tokens = envchange(1, b_varchar(database), b_varchar('master'))
        tokens += envchange(7, struct.pack('<B', 5) + COLLATION, b'\x00')
        language = fields['language'] or 'us_english'
        tokens += envchange(2, b_varchar(language), b_varchar(''))
        tokens += envchange(4, b_varchar(str(PACKET_SIZE)), b_varchar(str(PACKET_SIZE)))
        ack = struct.pack('<B', 1) + bytes([0x73, 0x0B, 0x00, 0x03]) + b_varchar('Microsoft SQL Server') \
            + bytes([10, 50, 0x06, 0x40])
        tokens += struct.pack('<BH', 0xAD, len(ack)) + ack
        self.send(tokens + done())

    @staticmethod
    def read_headers(r):
        """Reads ALL_HEADERS; the transaction descriptor they carry (0 when none)."""
        total = r.unpack('<I')
        end = r.pos + total - 4
        descriptor = 0
        while r.pos < end:
            length = r.unpack('<I')
            kind = r.unpack('<H')
            data = r.take(length - 6)
            if kind == 2 and len(data) >= 8:
                descriptor = struct.unpack('<Q', data[:8])[0]
        r.pos = end
        return descriptor

    def check_descriptor(self, descriptor):
        """A request inside the open transaction must carry its descriptor."""
        if self.tran and descriptor != self.tran:
            raise Failure(3910, 'The request carries transaction descriptor %d; the session\'s '
                                'transaction is %d.' % (descriptor, self.tran))

    # -- transactions --

    def transaction_entry(self, name, request=0, **more):
        entry = {'kind': 'transaction', 'request': request, 'name': name,
                 'descriptor': self.tran}
        entry.update(more)
        return entry

    def begin(self, request=0):
        """Tokens of a transaction begun (or nested into the open one)."""
        if self.tran:
            self.trancount += 1
            self.record(self.transaction_entry('begin', request, result='nested',
                                               trancount=self.trancount))
            return b''
        self.tran = self.shared.new_descriptor()
        self.trancount = 1
        self.doomed = False
        self.work = []
        self.tran_name = ''
        self.savepoints = []
        self.record(self.transaction_entry('begin', request, result='begun'))
        return envchange(8, descriptor_bytes(self.tran), b'\x00')

    def close_transaction(self, name, request, result, **more):
        """Ends the open transaction; the ENVCHANGE that says so."""
        if result != 'committed':
            for table, rows in self.table_undo.items():
                self.shared.tables[table]['rows'] = rows
        self.table_undo = {}
        if self.body_db is not None and self.body_db.in_transaction:
            self.body_db.execute('COMMIT' if result == 'committed' else 'ROLLBACK')
        old = self.tran
        with self.shared.table_released:
            self.shared.table_released.notify_all()
        self.record(self.transaction_entry(name, request, result=result, work=self.work, **more))
        self.tran = 0
        self.trancount = 0
        self.doomed = False
        self.work = []
        self.tran_name = ''
        self.savepoints = []
        return envchange(9 if result == 'committed' else 10, b'\x00', descriptor_bytes(old))

    def commit(self, request=0):
        number = self.shared.count_commit()
        lost = self.script.get('transactions', {})
        if number in lost.get('lost_commits', []) and self.tran:
            # The request never reaches the server: nothing is committed, nothing answered.
            self.record(self.transaction_entry('commit', request, result='lost on the way',
                                               commit=number))
            self.deaf = True
            raise Unanswered()
        if number in lost.get('lost_answers', []) and self.tran and not self.doomed \
                and self.trancount == 1:
            # The server commits; its answer never arrives.
            self.close_transaction('commit', request, 'committed', commit=number,
                                   answer='lost')
            self.deaf = True
            raise Unanswered()
        refused = number in self.script.get('transactions', {}).get('refuse_commits', [])
        if refused and self.tran:
            # The server lost the transaction before the commit and says nothing of it.
            self.record(self.transaction_entry('end', request, result='rolled back',
                                               work=self.work, reason='lost before commit'))
            self.tran, self.trancount, self.doomed, self.work = 0, 0, False, []
            for table, rows in self.table_undo.items():
                self.shared.tables[table]['rows'] = rows
            self.table_undo = {}
            self.tran_name, self.savepoints = '', []
        if not self.tran:
            self.record(self.transaction_entry('commit', request, result='refused', error=3902,
                                               commit=number))
            raise Failure(3902, NO_BEGIN)
        if self.doomed:
            self.record(self.transaction_entry('commit', request, result='refused', error=3930,
                                               commit=number))
            raise Failure(3930, UNCOMMITTABLE)
        if self.trancount > 1:
            self.trancount -= 1
            self.record(self.transaction_entry('commit', request, result='nested',
                                               trancount=self.trancount, commit=number))
            return b''
        return self.close_transaction('commit', request, 'committed', commit=number)

    def rollback(self, request=0):
        if not self.tran:
            self.record(self.transaction_entry('rollback', request, result='refused', error=3903))
            raise Failure(3903, NO_BEGIN_ROLLBACK)
        return self.close_transaction('rollback', request, 'rolled back')

    def transaction(self, payload):
        """A transaction manager request: begin, commit or roll back."""
        r = Reader(payload)
        descriptor = self.read_headers(r)
        request = r.unpack('<H')
        begin_after = False
        if request == 5:
            r.unpack('<B')  # isolation level
            r.b_varchar()   # name
        elif request in (7, 8):
            r.b_varchar()
            if not r.at_end():
                begin_after = bool(r.unpack('<B') & 0x01)
                if begin_after and not r.at_end():
                    r.unpack('<B')
                    r.b_varchar()
        self.record({'kind': 'transaction', 'request': request, 'header': descriptor,
                     'begin_after': begin_after})
        try:
            if request != 5 or self.tran:
                self.check_descriptor(descriptor)
            if request == 5:
                tokens = self.begin(request)
            elif request == 7:
                tokens = self.commit(request)
            elif request == 8:
                tokens = self.rollback(request)
            else:
                raise Failure(50000, 'transaction request %d is not supported here' % request)
            if begin_after:
                tokens += self.begin(request)
            self.send(tokens + done())
        except Failure as failure:
            self.send(failure.tokens() + done(status=0x02))

    def end_by_error(self, how, reason):
        """An error ends the open transaction ('transaction') or leaves it uncommittable
        ('doom'); tokens that say so."""
        if not self.tran:
            return b''
        if how == 'doom':
            self.doomed = True
            self.record(self.transaction_entry('doom', 0, result='uncommittable', reason=reason))
            return b''
        if how == 'transaction':
            return self.close_transaction('end', 0, 'rolled back', reason=reason)
        return b''

    # -- statements --

    def param_value(self, marker):
        index = int(marker[2:]) - 1
        params = self.statement_params
        return params[index]['value'] if 0 <= index < len(params) else None

    def session_named(self, id_marker, started_marker):
        """The live session of that id that began at that moment, or None."""
        number, started = self.param_value(id_marker), self.param_value(started_marker)
        with self.shared.lock:
            session = self.shared.live.get(int(number)) if number is not None else None
        if session is None or started is None or session.started != int(started):
            return None
        return session

    def builtin(self, text, token):
        """(tokens, status, count) of the statements the endpoint answers itself, or None.
        Raises Failure where a server refuses the statement."""
        if SESSION_KEY.match(text):
            result = {'columns': [['session_id', 'smallint'], ['started', 'bigint']],
                      'rows': [[self.number, self.started]]}
            return result_tokens(result, True, token), 0x10, 0
        m = SESSION_BUSY.match(text)
        if m:
            session = self.session_named(m.group(1), m.group(2))
            busy = 1 if session is not None and session.busy else 0
            return result_tokens(one_number(busy), True, token), 0x10, 0
        m = SESSION_PRESENT.match(text)
        if m:
            present = 1 if self.session_named(m.group(1), m.group(2)) is not None else 0
            return result_tokens(one_number(present), True, token), 0x10, 0
        m = MAX_LINK.match(text)
        if m:
            table = self.shared.tables.get(m.group('table').lower())
            links = []
            if table is not None:
                i = self.column_index(table, 'LINK')
                links = [row[i] for row in self.visible_rows(table) if row[i] is not None]
            result = {'columns': [['', 'int']], 'rows': [[max(links) if links else None]]}
            return result_tokens(result, True, token), 0x10, 0
        if TRANCOUNT.match(text):
            return result_tokens(one_number(self.trancount), True, token), 0x10, 0
        if XACT_STATE.match(text):
            state = -1 if self.doomed else 1 if self.tran else 0
            return result_tokens(one_number(state), True, token), 0x10, 0
        if CODE_PAGE.match(text):
            page = self.script.get('code_page', 1251)
            return result_tokens(one_number(page), True, token), 0x10, 0
        m = SET_DATEFORMAT.match(text)
        if m:
            self.dateformat = m.group(1).lower()
            return b'', 0, 0
        m = DATATYPE_INFO.match(text)
        if m:
            return result_tokens(datatype_info(int(m.group(1) or 0)), True, token), 0x10, 0
        m = SET_XACT_ABORT.match(text)
        if m:
            self.xact_abort = m.group(1).upper() == 'ON'
            return b'', 0, 0
        m = BEGIN_TRAN.match(text)
        if m:
            tokens = self.begin()
            if m.group(1) and self.trancount == 1:
                self.tran_name = m.group(1)
            return tokens, 0, 0
        if COMMIT_TRAN.match(text):
            return self.commit(), 0, 0
        if ROLLBACK_TRAN.match(text):
            return self.rollback(), 0, 0
        m = SAVE_TRAN.match(text)
        if m:
            return self.save(m.group(1)), 0, 0
        m = ROLLBACK_TO.match(text)
        if m:
            if self.tran and self.tran_name and m.group(1).lower() == self.tran_name.lower():
                return self.rollback(), 0, 0
            return self.rollback_to(m.group(1)), 0, 0
        return None

    def save(self, name):
        """SAVE TRANSACTION: a savepoint at the work done so far."""
        if not self.tran:
            raise Failure(628, NO_SAVE)
        # The work so far and the rows of the kept tables (written tables get new row
        # lists, so the lists of now are what a rollback to here restores).
        rows = {key: table['rows'] for key, table in self.shared.tables.items()}
        self.savepoints.append((name, len(self.work), rows))
        self.record(self.transaction_entry('save', result='saved', savepoint=name))
        return b''

    def rollback_to(self, name):
        """ROLLBACK TRANSACTION savepoint: the work after the savepoint is undone; the
        transaction and the savepoint stay."""
        if not self.tran:
            self.record(self.transaction_entry('rollback', result='refused', error=3903))
            raise Failure(3903, NO_BEGIN_ROLLBACK)
        if self.doomed:
            raise Failure(3931, NO_PARTIAL_ROLLBACK)
        marks = [i for i, (saved, _, _) in enumerate(self.savepoints)
                 if saved.lower() == name.lower()]
        if not marks:
            raise Failure(6401, NO_SAVEPOINT % name)
        _, keep, rows = self.savepoints[marks[-1]]
        for key, kept in rows.items():
            self.shared.tables[key]['rows'] = kept
        undone = self.work[keep:]
        self.work = self.work[:keep]
        self.savepoints = self.savepoints[:marks[-1] + 1]
        self.record(self.transaction_entry('rollback', result='rolled back to savepoint',
                                           savepoint=name, undone=undone))
        return b''

    def answer_statement(self, text, token):
        """(tokens, status, count) of one statement of a batch, without its DONE."""
        try:
            if self.doomed and WRITES.match(text):
                self.record(self.transaction_entry('write', result='refused', error=3930,
                                                   statement=text.strip()))
                raise Failure(3930, UNCOMMITTABLE)
            for entry in self.script.get('batches', []):
                if re.search(entry['match'], text, re.IGNORECASE | re.DOTALL):
                    if 'error' in entry:
                        out = error_token(entry['error'], entry.get('number', 50000),
                                          entry.get('severity', 16), entry.get('state', 1))
                        ends = entry.get('ends', 'transaction' if self.xact_abort else 'statement')
                        out += self.end_by_error(ends, entry['error'])
                        return out, 0x02, 0
                    results = entry.get('results', [])
                    out = b''.join(result_tokens(res, True, token) for res in results)
                    if self.tran:
                        self.work.append(text.strip())
                    return out, 0x10, entry.get('count', 0)
            kept = self.table_statement(text, self.statement_params, token)
            if kept is not None:
                if self.tran:
                    self.work.append(text.strip())
                return kept
            builtin = self.builtin(text, token)
            if builtin is not None:
                return builtin
            ran = self.body_statement(text, token)
            if ran is not None:
                if self.tran:
                    self.work.append(text.strip())
                return ran
        except Failure as failure:
            return failure.tokens(), 0x02, 0
        if self.tran:
            self.work.append(text.strip())
        return b'', 0, 0

    def end_of_batch(self):
        """A transaction still uncommittable when its batch ends is rolled back, and the
        server says so (3998): the tokens and the DONE status bits."""
        if not (self.tran and self.doomed):
            return b'', 0
        tokens = error_token(ROLLED_BACK_AT_END, 3998, 16, 1)
        tokens += self.close_transaction('end', 0, 'rolled back', error=3998,
                                         reason='uncommittable at the end of the batch')
        return tokens, 0x02

    def answer_text(self, text, token=0xFD, last=True, params=None):
        """Tokens of a batch's statements, each answered by the canned answer whose pattern
        matches it, else as the endpoint knows it. Inside a procedure (token DONEINPROC)
        every DONE says that more follows; a batch that ends (last) ends as a server ends
        it, rolling back a transaction left uncommittable."""
        self.shared.note_statement(text)
        self.statement_params = params or []
        m = END_SESSION.match(text)
        if m:
            session = self.session_named(m.group(1), m.group(2))
            if session is not None and session is not self:
                session.kill()
            return done(token, status=0x01 if token == 0xFF or not last else 0)
        pieces = split_statements(text)
        out = b''
        for i, piece in enumerate(pieces):
            tokens, status, count = self.answer_statement(piece, token)
            final = last and i == len(pieces) - 1
            if final:
                tail, bits = self.end_of_batch()
                tokens += tail
                status |= bits
            more = 0 if final and token != 0xFF else 0x01
            out += tokens + done(token, status=status | more, count=count)
        return out

    def hangup(self, texts):
        """True when the request matches "hangups": the connection is closed unanswered."""
        for pattern in self.script.get('hangups', []):
            if any(text and re.search(pattern, text, re.IGNORECASE | re.DOTALL) for text in texts):
                self.record({'kind': 'hangup'})
                self.sock.shutdown(socket.SHUT_RDWR)
                return True
        return False

    def stall_of(self, texts, xact_abort):
        """The request as it stalls when one of its texts matches "stalls", else None."""
        for pattern in self.script.get('stalls', []):
            for text in texts:
                if text and re.search(pattern, text, re.IGNORECASE | re.DOTALL):
                    return {'text': texts[0], 'xact_abort': xact_abort}
        return None

    # -- kept tables --

    def table_statement(self, text, params, token):
        """(tokens, status, count) of a statement on a kept table, without its DONE, or
        None."""
        m = TABLE_STATEMENT.match(text)
        if not m or m.group('table').lower() not in self.shared.tables:
            return None
        table = self.shared.tables[m.group('table').lower()]
        verb = next(v for v in ('select', 'delete', 'insert', 'update') if m.group(v)).upper()
        rest = m.group('rest').strip()
        names = [name for name, _ in table['columns']]
        # The statement's parameters by their markers (@P1, ...), in order.
        values = {'@P%d' % (i + 1): p for i, p in enumerate(params)}

        def value_of(expression):
            expression = expression.strip()
            cast = UNICODE_CAST.fullmatch(expression)
            p = values.get(cast.group(1) if cast else expression)
            if p is None:
                raise Failure(137, 'Must declare the scalar variable "%s".' % expression)
            raw = p['value']
            if raw is not None and p['type'].startswith('varbinary'):
                raw = bytes.fromhex(raw)
                if cast:
                    # An odd byte count is padded, as a server pads it.
                    raw = (raw + b'\x00' * (len(raw) % 2)).decode('utf-16-le',
                                                                 errors='surrogatepass')
            elif raw is not None and date_type(p['type']):
                raw = Moment(raw, p['type'].split('(')[0])
            return raw

        def rows_result(rows, columns=None):
            columns = columns or table['columns']
            picked = [[row[names.index(name)] for name, _ in columns] for row in rows]
            result = {'columns': columns, 'rows': picked}
            return result_tokens(result, True, token), 0x10, len(rows)

        def visible():
            return self.visible_rows(table)

        def matching(condition):
            """The rows whose key column equals the condition's value, as a server
            compares them (a column cast to varchar turns what the code page cannot
            hold into '?')."""
            key = KEY_CONDITION.fullmatch(condition)
            if not key:
                return None
            column = key.group('cast') or key.group('column')
            i = self.column_index(table, column)
            column_type = table['columns'][i][1].lower()
            wanted = value_of(key.group('value'))
            found = []
            for row in visible():
                have = row[i]
                if have is not None and key.group('cast'):
                    have = str(have)
                    if key.group('to').lower() == 'varchar':
                        have = have.encode(SERVER_CHARSET, errors='replace').decode(SERVER_CHARSET)
                elif have is not None and column_type in ('int', 'smallint'):
                    wanted = stored_value(table['columns'][i], wanted)
                if have is not None and wanted is not None and server_equal(have, wanted):
                    found.append(row)
            return found

        if verb == 'SELECT':
            what = m.group('what').strip()
            if re.fullmatch(r'WHERE\s+1\s*=\s*0', rest, re.IGNORECASE):
                return rows_result([])
            rows = visible() if not rest else matching(rest)
            if rows is None:
                return None
            if what.upper().replace(' ', '') == 'COUNT(*)':
                return result_tokens(one_number(len(rows)), True, token), 0x10, 0
            if re.fullmatch(r'max\s*\(\s*\[?LINK\]?\s*\)', what, re.IGNORECASE):
                i = self.column_index(table, 'LINK')
                links = [row[i] for row in rows if row[i] is not None]
                result = {'columns': [['', 'int']], 'rows': [[max(links) if links else None]]}
                return result_tokens(result, True, token), 0x10, 0
            if what == '*':
                return rows_result(rows)
            picked = [table['columns'][self.column_index(table, c.strip().strip('[]'))]
                      for c in split_values(what)]
            return rows_result(rows, picked)
        self.wait_for_writers(table)
        self.keep_undo(table)
        if verb == 'DELETE':
            count = len(table['rows'])
            table['rows'] = []
            return b'', 0x10, count
        if verb == 'INSERT':
            insert = re.fullmatch(r'\((.*)\)\s*VALUES\s*\((.*)\)', rest, re.IGNORECASE | re.DOTALL)
            if not insert:
                return None
            columns = [c.strip().strip('[]') for c in insert.group(1).split(',')]
            row = [None] * len(names)
            for column, expression in zip(columns, split_values(insert.group(2))):
                i = self.column_index(table, column)
                row[i] = stored_value(table['columns'][i], value_of(expression), self.dateformat)
            table['rows'] = table['rows'] + [row]
            return b'', 0x10, 1
        if verb == 'UPDATE':
            update = re.fullmatch(r'SET\s+(.*)\s+WHERE\s+\[LINK\]\s*=\s*(@P\d+)', rest,
                                  re.IGNORECASE | re.DOTALL)
            if not update:
                return None
            wanted = value_of(update.group(2))
            changes = []
            for assignment in split_values(update.group(1)):
                column, expression = assignment.split('=', 1)
                i = self.column_index(table, column.strip().strip('[]'))
                changes.append((i, stored_value(table['columns'][i], value_of(expression),
                                                self.dateformat)))
            rows = [list(row) for row in table['rows']]
            count = 0
            for row in rows:
                if row[names.index('LINK')] == wanted:
                    count += 1
                    for i, value in changes:
                        row[i] = value
            table['rows'] = rows
            return b'', 0x10, count
        return None

    def visible_rows(self, table):
        """The table's rows as this session reads them: its own writes, but not another
        session's uncommitted ones (the rows as they were committed), as READ COMMITTED
        with row versions reads them."""
        holder = self.shared.holder_of(table['name'].lower(), self)
        if holder is not None:
            rows = holder.table_undo.get(table['name'].lower())
            if rows is not None:
                return rows
        return table['rows']

    def wait_for_writers(self, table):
        """A write waits while another session holds uncommitted writes of the table, as
        for its locks; error 1222 when they are not let go in time."""
        key = table['name'].lower()
        deadline = time.monotonic() + LOCK_WAIT_SECONDS
        with self.shared.table_released:
            while self.shared.holder_of(key, self) is not None:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Failure(1222, 'Lock request time out period exceeded.')
                self.shared.table_released.wait(min(left, 0.2))

    def keep_undo(self, table):
        key = table['name'].lower()
        if self.tran and key not in self.table_undo:
            self.table_undo[key] = table['rows']

    @staticmethod
    def column_index(table, column):
        for i, (name, _) in enumerate(table['columns']):
            if name.lower() == column.lower():
                return i
        raise Failure(207, "Invalid column name '%s'." % column)

    def batch(self, payload):
        r = Reader(payload)
        descriptor = self.read_headers(r)
        text = r.data[r.pos:].decode('utf-16-le')
        stalled = self.stall_of([text], self.xact_abort)
        self.record({'kind': 'batch', 'text': text, 'header': descriptor,
                     'transaction': self.tran, **({'stalled': True} if stalled else {})})
        if self.hangup([text]):
            return
        try:
            self.check_descriptor(descriptor)
            if stalled:
                self.stalled = stalled  # the answer is the attention's
                return
            self.send(self.answer_text(text))
        except Failure as failure:
            self.send(failure.tokens() + done(status=0x02))

    def attention(self):
        """An attention: the stalled request (if any) is cancelled and the cancel answered
        with DONE and its attention bit; a transaction the request ran in under XACT_ABORT
        is rolled back. With "deaf", the attention for a stalled request goes unanswered."""
        stalled, self.stalled = self.stalled, None
        deaf = bool(stalled and self.script.get('deaf'))
        self.record({'kind': 'attention', 'during': stalled['text'] if stalled else None,
                     'answered': not deaf})
        if deaf:
            return
        tokens = b''
        if stalled and stalled['xact_abort'] and self.tran:
            tokens = self.close_transaction('end', 0, 'rolled back',
                                            reason='attention under XACT_ABORT')
        self.send(tokens + done(status=0x20))

    def rpc(self, payload):
        r = Reader(payload)
        descriptor = self.read_headers(r)
        length = r.unpack('<H')
        if length == 0xFFFF:
            procedure = PROC_IDS.get(r.unpack('<H'), 'unknown')
        else:
            procedure = r.take(length * 2).decode('utf-16-le')
        r.unpack('<H')  # option flags
        parameters = []
        infos = []
        while not r.at_end():
            name = r.b_varchar()
            status = r.unpack('<B')
            info = read_type_info(r)
            value = read_value(r, info)
            parameters.append({'name': name, 'type': type_name(info),
                               'output': bool(status & 0x01), 'value': value})
            infos.append(info)
        short = procedure.split('.')[-1].lower()
        entry = {'kind': 'rpc', 'procedure': procedure, 'parameters': parameters,
                 'header': descriptor, 'transaction': self.tran}
        statement = self.statement_of(short, parameters)
        if statement is not None:
            entry['statement'] = statement
            if short.startswith('sp_cursor'):
                self.shared.note_statement(statement)
        else:
            entry['call'] = self.shared.count_call(short)
        stalled = self.stall_of([procedure, statement],
                                self.xact_abort or short in self.shared.xact_abort)
        if stalled:
            entry['stalled'] = True
        self.record(entry)
        if self.hangup([procedure, statement]):
            return
        try:
            self.check_descriptor(descriptor)
            declared = self.shared.catalogue.get(short) if statement is None else None
            fault = catalogue_fault(short, declared, parameters, self.dateformat) \
                if declared is not None else None
            if fault:
                raise Failure(206, fault, procedure=short)
            if stalled:
                self.stalled = stalled  # the answer is the attention's
                return
            self.send(self.rpc_answer(procedure, parameters, infos, entry.get('call', 0)))
        except Failure as failure:
            self.send(failure.tokens() + done(0xFE, status=0x02))

    def statement_of(self, short, parameters):
        """The statement text of a call of the server's statement procedures, else None."""
        def text_at(i):
            value = parameters[i]['value'] if len(parameters) > i else None
            return value if isinstance(value, str) else ''
        if short == 'sp_executesql':
            return text_at(0)
        if short in ('sp_prepexec', 'sp_prepare', 'sp_cursorprepare'):
            return text_at(2)
        if short == 'sp_cursoropen':
            return text_at(1)
        if short == 'sp_cursorprepexec':
            return text_at(3)
        if short == 'sp_execute':
            handle = parameters[0]['value'] if parameters else None
            return self.prepared.get(handle, '')
        return None

    def rpc_answer(self, procedure, parameters, infos, call):
        short = procedure.split('.')[-1].lower()
        out = b''
        outputs = {}
        status = 0
        if short in ('sp_executesql', 'sp_prepexec', 'sp_execute', 'sp_prepare'):
            text = self.statement_of(short, parameters)
            if short in ('sp_prepexec', 'sp_prepare'):
                handle = len(self.prepared) + 1
                self.prepared[handle] = text
                outputs[1] = handle
            if short != 'sp_prepare':
                first = 3 if short == 'sp_prepexec' else 2 if short == 'sp_executesql' else 1
                out += self.answer_text(text, token=0xFF, last=False, params=parameters[first:])
            elif text:
                self.shared.note_statement(text)
        else:
            canned = {k.lower(): v for k, v in self.script.get('procedures', {}).items()}
            entry = canned.get(short, {})
            fail = entry.get('fail')
            if fail and call in fail.get('calls', []):
                text = fail.get('message', 'scripted failure of %s' % short)
                failure = Failure(fail.get('number', 50000), text, fail.get('severity', 16),
                                  fail.get('state', 1), short)
                # Under XACT_ABORT (the procedure's own or the session's) an error ends
                # the transaction.
                under = self.xact_abort or short in self.shared.xact_abort
                ends = fail.get('ends', 'transaction' if under else 'statement')
                out = failure.tokens() + self.end_by_error(ends, text)
                return out + self.end_of_batch()[0] + done(0xFE, status=0x02)
            for res in entry.get('results', []):
                out += result_tokens(res, True, 0xFF)
            outputs = {int(k): v for k, v in entry.get('outputs', {}).items()}
            status = entry.get('status', 0)
            if short not in canned and self.shared.bodies and self.shared.bodies.knows(short):
                try:
                    out, outputs = self.run_body(short, parameters)
                except Failure as failure:
                    under = self.xact_abort or short in self.shared.xact_abort
                    out = failure.tokens() + self.end_by_error(
                        'transaction' if under else 'statement', failure.text)
                    return out + self.end_of_batch()[0] + done(0xFE, status=0x02)
            if self.tran:
                self.work.append(short)
        out += struct.pack('<Bi', 0x79, status)
        for i, (p, info) in enumerate(zip(parameters, infos)):
            if not p['output']:
                continue
            body = struct.pack('<H', i) + b_varchar(p['name']) + b'\x01' + struct.pack('<IH', 0, 0x09)
            out += b'\xAC' + body + write_type_info(info) + write_value(info, outputs.get(i + 1))
        tail, bits = self.end_of_batch()
        return out + tail + done(0xFE, status=bits)


    def body_statement(self, text, token):
        """(tokens, status, count) of a SELECT, INSERT, UPDATE or DELETE on a table of the
        procedure bodies' database, run there as the bodies run, or None."""
        if not self.shared.bodies:
            return None
        m = BODY_STATEMENT.match(text)
        if not m:
            return None
        if self.body_db is None:
            self.body_db = self.shared.bodies.connect()
        if m.group(1).lower() not in self.shared.bodies.tables(self.body_db):
            return None
        if self.tran and not self.body_db.in_transaction:
            self.body_db.execute('BEGIN')
        values = {'P%d' % (i + 1): body_value(p['value'])
                  for i, p in enumerate(self.statement_params)}
        try:
            results, changed = self.shared.bodies.run_text(self.body_db, text, values)
        except tsqlbody.RaisedError as error:
            raise Failure(50000, error.message, error.severity, error.state)
        except (sqlite3.Error, tsqlbody.BodyFault) as error:
            raise Failure(50000, '%s: %s' % (text.strip(), error))
        out = b''.join(result_tokens(body_result(n, rows), True, token) for n, rows in results)
        return out, 0x10, len(results[-1][1]) if results else changed

    def run_body(self, short, parameters):
        """Tokens of the result sets and the output values (by position) of a body run."""
        if self.body_db is None:
            self.body_db = self.shared.bodies.connect()
        if self.tran and not self.body_db.in_transaction:
            self.body_db.execute('BEGIN')
        try:
            values, results, names = self.shared.bodies.run(
                self.body_db, short, [body_value(p['value']) for p in parameters])
        except tsqlbody.RaisedError as error:
            raise Failure(50000, error.message, error.severity, error.state, short)
        except (sqlite3.Error, tsqlbody.BodyFault) as error:
            raise Failure(50000, '%s: %s' % (short, error), procedure=short)
        out = b''.join(result_tokens(body_result(n, rows), True, 0xFF) for n, rows in results)
        outputs = {i + 1: values.get(name.upper()) for i, name in enumerate(names)}
        return out, outputs


def body_value(value):
    """A parameter value as SQLite binds it."""
    if isinstance(value, decimal.Decimal):
        return float(value)
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        return value.isoformat(' ') if isinstance(value, datetime.datetime) else value.isoformat()
    return value


def body_result(names, rows):
    """A result set of a body as the endpoint sends one: whole-number columns as int."""
    columns = []
    for k, name in enumerate(names):
        whole = all(row[k] is None or isinstance(row[k], int) for row in rows)
        columns.append([name, 'int' if whole else 'varchar(8000)'])
    return {'columns': columns,
            'rows': [[v if v is None or isinstance(v, int) else str(v) for v in row]
                     for row in rows]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--script', required=True)
    parser.add_argument('--log', required=True)
    parser.add_argument('--catalogue')
    parser.add_argument('--statements')
    args = parser.parse_args()
    with open(args.script, encoding='utf-8') as f:
        script = json.load(f)
    log = {'lock': threading.Lock(), 'file': open(args.log, 'a', encoding='utf-8')}
    statements = open(args.statements, 'a', encoding='utf-8') if args.statements else None
    catalogue, xact_abort = read_catalogue(args.catalogue) if args.catalogue else ({}, set())
    bodies = None
    if script.get('bodies') and args.catalogue:
        bodies = tsqlbody.Bodies(args.catalogue, script['bodies'])
    shared = Shared(script, log, statements, catalogue, xact_abort, bodies)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(('127.0.0.1', 0))
    server.listen(8)
    print(server.getsockname()[1], flush=True)

    def run(sock):
        try:
            Session(sock, shared).serve()
        except Exception as error:  # a fault of this endpoint shows in the log
            log_entry = {'kind': 'fault', 'error': repr(error)}
            with log['lock']:
                log['file'].write(json.dumps(log_entry) + '\n')
                log['file'].flush()
        finally:
            sock.close()

    while True:
        sock, _ = server.accept()
        threading.Thread(target=run, args=(sock,), daemon=True).start()


if __name__ == '__main__':
    sys.exit(main())
