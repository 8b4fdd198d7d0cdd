#!/usr/bin/env python3
"""Prints what a Windows shortcut (.lnk) starts: "target=PATH", "icon=PATH" and "icon index=N".
    shortcut_target.py SHORTCUT.lnk"""
import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, IS_UNICODE = 0x1, 0x2, 0x80
# The string fields in the order they follow the link information, by their flag.
STRINGS = [(0x4, "name"), (0x8, "relative path"), (0x10, "working folder"), (0x20, "arguments"),
           (0x40, "icon")]


def main():
    data = open(sys.argv[1], "rb").read()
    if struct.unpack_from("<I", data, 0)[0] != 0x4C:
        print("not a shortcut", file=sys.stderr)
        return 1
    flags = struct.unpack_from("<I", data, 0x14)[0]
    icon_index = struct.unpack_from("<i", data, 0x38)[0]
    at = 0x4C
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if flags & HAS_LINK_INFO:
        size, header = struct.unpack_from("<II", data, at)
        base_path_at = struct.unpack_from("<I", data, at + 16)[0]
        if header >= 0x24:
            unicode_at = struct.unpack_from("<I", data, at + 28)[0]
            end = data.index(b"\0\0", at + unicode_at)
            end += (end - at - unicode_at) % 2
            target = data[at + unicode_at:end].decode("utf-16-le")
        else:
            start = at + base_path_at
            target = data[start:data.index(b"\0", start)].decode("latin-1")
        print(f"target={target}")
        at += size
    for flag, name in STRINGS:
        if not flags & flag:
            continue
        count = struct.unpack_from("<H", data, at)[0]
        width = 2 if flags & IS_UNICODE else 1
        text = data[at + 2:at + 2 + count * width]
        at += 2 + count * width
        if name == "icon":
            print(f"icon={text.decode('utf-16-le' if width == 2 else 'latin-1').rstrip(chr(0))}")
    print(f"icon index={icon_index}")
    return 0


sys.exit(main())
