#!/usr/bin/env python3
"""Prints a Windows executable's version resource, one "Name=value" a line: its numbers as
FixedFileVersion and FixedProductVersion (a.b.c.d), then each string of its string tables.
    version_resource.py PROGRAM.exe"""
import struct
import sys


def section_table(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    start = pe + 24 + optional_size
    for i in range(count):
        name, _, virtual, size, raw = struct.unpack_from("<8sIIII", data, start + 40 * i)
        yield name.rstrip(b"\0"), virtual, size, raw


def resource_entries(data, base, offset, depth, path):
    """Yields (type, name, language, data rva, size) for each leaf of the resource tree."""
    named, numbered = struct.unpack_from("<HH", data, base + offset + 12)
    for i in range(named + numbered):
        ident, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * i)
        if target & 0x80000000:
            yield from resource_entries(data, base, target & 0x7FFFFFFF, depth + 1, path + [ident])
        else:
            rva, size = struct.unpack_from("<II", data, base + target)
            yield path + [ident], rva, size


def blocks(data, start, end):
    """Walks the VS_VERSIONINFO tree: yields (key, value bytes, is text, children span)."""
    while start + 6 <= end:
        length, value_length, kind = struct.unpack_from("<HHH", data, start)
        if length == 0:
            return
        key_end = start + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[start + 6:key_end].decode("utf-16-le")
        value_start = (key_end + 2 + 3) & ~3
        value_size = value_length * 2 if kind == 1 else value_length
        children = (value_start + value_size + 3) & ~3
        yield key, data[value_start:value_start + value_size], kind == 1, (children, start + length)
        start = (start + length + 3) & ~3


def main():
    data = open(sys.argv[1], "rb").read()
    sections = list(section_table(data))
    rsrc = next(s for s in sections if s[0] == b".rsrc")
    _, virtual, _, raw = rsrc
    for path, rva, size in resource_entries(data, raw, 0, 0, []):
        if path[0] != 16:  # RT_VERSION
            continue
        start = raw + rva - virtual
        for key, value, _, (child_start, child_end) in blocks(data, start, start + size):
            ms_file, ls_file, ms_product, ls_product = struct.unpack_from("<IIII", value, 8)
            version = lambda ms, ls: f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
            print(f"FixedFileVersion={version(ms_file, ls_file)}")
            print(f"FixedProductVersion={version(ms_product, ls_product)}")
            for name, _, _, (table_start, table_end) in blocks(data, child_start, child_end):
                if name != "StringFileInfo":
                    continue
                for _, _, _, (strings_start, strings_end) in blocks(data, table_start, table_end):
                    for string, text, _, _ in blocks(data, strings_start, strings_end):
                        print(f"{string}={text.decode('utf-16-le').rstrip(chr(0))}")
        return 0
    print("no version resource", file=sys.stderr)
    return 1


sys.exit(main())
