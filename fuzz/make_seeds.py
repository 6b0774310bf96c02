#!/usr/bin/env python3
"""Writes the seed inputs of the DBF fuzz target into fuzz/corpus: the fixture
layouts of tests/dbf_file (dBASE III with .dbt, FoxPro 2 with .fpt, Visual FoxPro with
_NullFlags and binary types), framed as the target reads them.

With --large DIR it writes multi-megabyte seeds into DIR instead (shell/fuzz makes
them for each run rather than keeping them in the repository): a CP866 table of
60,000 records and a FoxPro table whose memo file holds 4,000 blocks."""
import os, struct, sys

def table(version, fields, records, codepage=0xC9):
    vfp = 0x30 <= version <= 0x32
    header_len = 32 + 32 * len(fields) + 1 + (263 if vfp else 0)
    rec_len = 1 + sum(f[2] for f in fields)
    h = bytearray(header_len)
    h[0] = version; h[1:4] = bytes([124, 1, 2])
    h[4:8] = struct.pack('<I', len(records))
    h[8:10] = struct.pack('<H', header_len); h[10:12] = struct.pack('<H', rec_len)
    h[29] = codepage
    for i, (name, typ, length, dec, flags) in enumerate(fields):
        d = 32 + 32 * i
        h[d:d + len(name)] = name.encode()
        h[d + 11] = ord(typ); h[d + 16] = length; h[d + 17] = dec; h[d + 18] = flags
    h[32 + 32 * len(fields)] = 0x0D
    body = b''.join(b' ' + r for r in records)
    return bytes(h) + body + b'\x1a'

def frame(kind, tbl, memo=b''):
    return bytes([kind]) + struct.pack('<I', len(tbl)) + tbl + memo

if len(sys.argv) == 3 and sys.argv[1] == '--large':
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    records = [('%07d' % i).encode() + b'\x88\xa2\xa0\xad\xae\xa2'.ljust(12)
               + ('%10.2f' % (i / 7)).encode() + b'2024%02d%02d' % (i % 12 + 1, i % 28 + 1)
               + (b'T' if i % 3 else b' ') for i in range(60000)]
    big = frame(0, table(0x03, [('CODE', 'C', 7, 0, 0), ('NAME', 'C', 12, 0, 0),
                                ('SUM', 'N', 10, 2, 0), ('D', 'D', 8, 0, 0), ('L', 'L', 1, 0, 0)],
                         records, 0x65))
    memo = bytearray(bytes(6) + b'\x00\x40' + bytes(504))
    refs = []
    for i in range(4000):
        refs.append(b'%10d' % (len(memo) // 64))
        text = (b'\xcf\xf0\xe8\xec\xe5\xf0 %d ' % i) * 40
        block = struct.pack('>II', 1, len(text)) + text
        memo += block + bytes(-len(block) % 64)
    memos = frame(1, table(0xF5, [('NOTE', 'M', 10, 0, 0)], refs), bytes(memo))
    for name, data in (('large-dbase3', big), ('large-fpt', memos)):
        with open(os.path.join(out, name + '.bin'), 'wb') as f:
            f.write(data)
    sys.exit(0)

here = os.path.join(os.path.dirname(__file__), 'corpus')
os.makedirs(here, exist_ok=True)
seeds = {
    'dbase3': frame(0, table(0x03, [('NAME', 'C', 10, 0, 0), ('SUM', 'N', 8, 2, 0),
                                    ('D', 'D', 8, 0, 0), ('L', 'L', 1, 0, 0)],
                             [b'\x88\xa2\xa0\xad\xae\xa2'.ljust(10) + b'   12.50' + b'20240131' + b'T',
                              b'abc'.ljust(10) + b'        ' + b'        ' + b'?'], 0x65)),
    'dbt': frame(2, table(0x83, [('ID', 'N', 2, 0, 0), ('NOTE', 'M', 10, 0, 0)],
                          [b' 1         1', b' 2          ']),
                 bytes(512) + b'Memo text\x1a\x1a'),
    'fpt': frame(1, table(0xF5, [('NOTE', 'M', 10, 0, 0)], [b'         8']),
                 bytes(6) + b'\x00\x40' + bytes(504) + struct.pack('>II', 1, 6) + b'\xcf\xf0\xe8\xec\xe5\xf0'),
    'vfp': frame(1, table(0x30, [('ID', 'I', 4, 0, 0), ('PRICE', 'Y', 8, 0, 0), ('R', 'B', 8, 0, 0),
                                 ('T', 'T', 8, 0, 0), ('NAME', 'C', 4, 0, 2), ('M', 'M', 4, 0, 0),
                                 ('_NullFlags', '0', 1, 0, 5)],
                          [struct.pack('<i', -5) + struct.pack('<q', 123456) + struct.pack('<d', 2.5)
                           + struct.pack('<II', 2460375, 3723000) + b'ab  ' + struct.pack('<I', 8) + b'\x00',
                           bytes(4 + 8 + 8 + 8) + b'    ' + bytes(4) + b'\x01']),
                 bytes(6) + b'\x00\x40' + bytes(504) + struct.pack('>II', 1, 3) + b'abc'),
}

def damaged(tbl, at, value):
    out = bytearray(tbl)
    out[at:at + len(value)] = value
    return bytes(out)

# Damaged headers and values the reader refuses: the header length a byte more or less,
# no end mark after the field descriptors, a bad deleted flag, numeric and date text
# that is no value, a memo reference into the .fpt header.
plain = table(0x03, [('CODE', 'C', 10, 0, 0), ('SUM', 'N', 6, 2, 0), ('D', 'D', 8, 0, 0)],
              [b'         1' + b'  1.50' + b'20240131', b'         2' + b' 12.00' + b'20240229'])
plain_len = 32 + 32 * 3 + 1
seeds.update({
    'header-plus-one': frame(0, damaged(plain, 8, struct.pack('<H', plain_len + 1))),
    'header-minus-one': frame(0, damaged(plain, 8, struct.pack('<H', plain_len - 1))),
    'no-end-mark': frame(0, damaged(plain, plain_len - 1, b'\x00')),
    'bad-deleted-flag': frame(0, damaged(plain, plain_len + 25, b'X')),
    'bad-values': frame(0, table(0x03, [('SUM', 'N', 10, 2, 0), ('D', 'D', 8, 0, 0)],
                                 [b'12a.5xyz!!' + b'20241399', b'**********' + b'00000000'])),
    'fpt-header-ref': frame(1, table(0xF5, [('NOTE', 'M', 10, 0, 0)], [b'         1']),
                            bytes(6) + b'\x00\x40' + bytes(504) + struct.pack('>II', 1, 2) + b'ok'),
})
for name, data in seeds.items():
    with open(os.path.join(here, name + '.bin'), 'wb') as f:
        f.write(data)
