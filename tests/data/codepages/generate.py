#!/usr/bin/env python3
"""Writes the reference tables that the code page tests compare against.

cp1250, cp1252, cp852 and cp850 come from Python's codecs, which are generated from the
published vendor mappings, so they do not depend on the C library's converters. Bytes that
the 1250 and 1252 mappings leave undefined are listed as the C1 control with the same number,
which is what Windows converts them to. Kamenicky (895) is code page 437 with the Czech and
Slovak letters in 0x80..0xAD, written here from the published table.

Run from this folder: python3 generate.py
"""
import codecs

KAMENICKY_80_AF = [
    0x010C, 0x00FC, 0x00E9, 0x010F, 0x00E4, 0x010E, 0x0164, 0x010D,  # 80 Č ü é ď ä Ď Ť č
    0x011B, 0x011A, 0x0139, 0x00CD, 0x013E, 0x013A, 0x00C4, 0x00C1,  # 88 ě Ě Ĺ Í ľ ĺ Ä Á
    0x00C9, 0x017E, 0x017D, 0x00F4, 0x00F6, 0x00D3, 0x016F, 0x00DA,  # 90 É ž Ž ô ö Ó ů Ú
    0x00FD, 0x00D6, 0x00DC, 0x0160, 0x013D, 0x00DD, 0x0158, 0x0165,  # 98 ý Ö Ü Š Ľ Ý Ř ť
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0148, 0x0147, 0x016E, 0x00D4,  # A0 á í ó ú ň Ň Ů Ô
    0x0161, 0x0159, 0x0155, 0x0154, 0x00BC, 0x00A7, 0x00AB, 0x00BB,  # A8 š ř ŕ Ŕ ¼ § « »
]


def python_table(codec):
    table = []
    for b in range(256):
        try:
            table.append(ord(bytes([b]).decode(codec)))
        except UnicodeDecodeError:
            table.append(b)  # undefined in the published mapping: Windows gives U+00xx
    return table


def kamenicky_table():
    table = list(range(0x80))
    table += KAMENICKY_80_AF
    table += [ord(bytes([b]).decode("cp437")) for b in range(0xB0, 0x100)]
    return table


def write(name, table):
    with open(name, "w", encoding="ascii") as out:
        for b, u in enumerate(table):
            out.write("0x%02X 0x%04X\n" % (b, u))


for cp in (1250, 1252, 852, 850):
    write("cp%d.txt" % cp, python_table("cp%d" % cp))
write("cp895.txt", kamenicky_table())
