#!/usr/bin/env python3
"""Prints the version resource of a Windows .exe or .dll, one NAME=VALUE a line:
the fixed part's FileVersion, ProductVersion and FileType (app, dll), then
every string of its string tables. Exits 1 when the binary has none.
    pe_version_info.py BINARY"""
import struct
import sys

RT_VERSION = 16


def sections(image):
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE image")
    count, optional_size = struct.unpack_from("<2xH12xH", image, pe + 4)
    optional = pe + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    resource_rva, _ = struct.unpack_from("<II", image, directories + 2 * 8)
    table = optional + optional_size
    found = []
    for i in range(count):
        _, virtual_size, rva, raw_size, raw = struct.unpack_from("<8sIIII", image, table + 40 * i)
        found.append((rva, max(virtual_size, raw_size), raw))
    return resource_rva, found


def offset_of(rva, found):
    for start, size, raw in found:
        if start <= rva < start + size:
            return raw + rva - start
    raise ValueError(f"RVA {rva:#x} is in no section")


def version_resource(image):
    root_rva, found = sections(image)
    if root_rva == 0:
        return None
    root = offset_of(root_rva, found)

    def entries(directory):
        named, ids = struct.unpack_from("<12xHH", image, directory)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", image, directory + 16 + 8 * i)
            yield name, target

    # Type, then name, then language: the first of each below RT_VERSION.
    node = None
    for name, target in entries(root):
        if name == RT_VERSION:
            node = target
    if node is None:
        return None
    while node & 0x80000000:
        node = next(entries(root + (node & 0x7FFFFFFF)))[1]
    data_rva, size = struct.unpack_from("<II", image, root + node)
    start = offset_of(data_rva, found)
    return image[start:start + size]


def read_block(data, at):
    """One VS_VERSIONINFO-style block: (length, value length, type, key, value offset, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value = (key_end + 2 + 3) & ~3
    return length, value_length, kind, key, value, at + length


def children(data, start, end):
    at = (start + 3) & ~3
    while at < end:
        block = read_block(data, at)
        if block[0] == 0:
            break
        yield block
        at = (block[5] + 3) & ~3


def main():
    image = open(sys.argv[1], "rb").read()
    data = version_resource(image)
    if data is None:
        print("no version resource", file=sys.stderr)
        return 1
    length, value_length, _, key, value, end = read_block(data, 0)
    if key != "VS_VERSION_INFO" or value_length < 52:
        print(f"the version resource starts with {key!r}", file=sys.stderr)
        return 1
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", data, value)
    file_type = struct.unpack_from("<I", data, value + 36)[0]
    if signature != 0xFEEF04BD:
        print("the fixed file information has no signature", file=sys.stderr)
        return 1

    def dotted(ms, ls):
        return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"

    print(f"FIXED FileVersion={dotted(file_ms, file_ls)}")
    print(f"FIXED ProductVersion={dotted(product_ms, product_ls)}")
    print(f"FIXED FileType={ {1: 'app', 2: 'dll'}.get(file_type, file_type) }")
    for _, _, _, info_key, info_value, info_end in children(data, value + value_length, end):
        if info_key != "StringFileInfo":
            continue
        for _, _, _, _, table_value, table_end in children(data, info_value, info_end):
            for _, string_length, _, name, text, _ in children(data, table_value, table_end):
                # The value's length counts UTF-16 units, its terminating zero among them.
                print(f"{name}={data[text:text + 2 * string_length].decode('utf-16-le').rstrip(chr(0))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
