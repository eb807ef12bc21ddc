#!/usr/bin/env python3
"""Unpacks a WOFF 1.0 font into the plain TrueType/OpenType file it wraps (standard library only).

Usage: woff-to-ttf.py INPUT.woff OUTPUT.ttf
"""
import struct
import sys
import zlib


def convert(data: bytes) -> bytes:
    if data[:4] != b"wOFF":
        raise ValueError("not a WOFF 1.0 file")
    flavor, _length, num_tables = struct.unpack(">IIH", data[4:14])
    entries = []
    for i in range(num_tables):
        tag, offset, comp_len, orig_len, checksum = struct.unpack(">4sIIII", data[44 + 20 * i:64 + 20 * i])
        chunk = data[offset:offset + comp_len]
        table = zlib.decompress(chunk) if comp_len < orig_len else chunk
        if len(table) != orig_len:
            raise ValueError(f"table {tag!r} has {len(table)} bytes, expected {orig_len}")
        entries.append((tag, checksum, table))
    entries.sort(key=lambda e: e[0])
    power = 1
    entry_selector = 0
    while power * 2 <= num_tables:
        power *= 2
        entry_selector += 1
    search_range = power * 16
    out = bytearray(struct.pack(">IHHHH", flavor, num_tables, search_range, entry_selector,
                                num_tables * 16 - search_range))
    offset = 12 + 16 * num_tables
    body = bytearray()
    for tag, checksum, table in entries:
        out += struct.pack(">4sIII", tag, checksum, offset + len(body), len(table))
        body += table
        body += b"\0" * (-len(table) % 4)
    return bytes(out + body)


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        sfnt = convert(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(sfnt)
    return 0


if __name__ == "__main__":
    sys.exit(main())
