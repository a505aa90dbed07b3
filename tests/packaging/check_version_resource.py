#!/usr/bin/env python3
"""Reads a DLL's version resource from its bytes and checks it against the
expected driver name and version: the fixed file and product versions, and
the FileDescription, FileVersion, ProductVersion and OriginalFilename texts.
Usage: check_version_resource.py DLL NAME VERSION"""
import struct
import sys


def text_value(data: bytes, key: str) -> str:
    """The UTF-16 value stored after `key` in a StringFileInfo block."""
    needle = (key + "\0").encode("utf-16-le")
    at = data.find(needle)
    if at < 0:
        raise SystemExit(f"no {key} in the version resource")
    at += len(needle)
    while at % 4:  # values start on a 32-bit boundary
        at += 1
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


def main() -> int:
    path, name, version = sys.argv[1:4]
    data = open(path, "rb").read()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        print(f"{path}: no VS_FIXEDFILEINFO")
        return 1
    fields = struct.unpack_from("<IIIIII", data, at)
    major, minor, patch = (int(p) for p in version.split("."))
    want_ms, want_ls = (major << 16) | minor, patch << 16
    failures = []
    if fields[2:4] != (want_ms, want_ls):
        failures.append(f"file version {fields[2]:#x},{fields[3]:#x}")
    if fields[4:6] != (want_ms, want_ls):
        failures.append(f"product version {fields[4]:#x},{fields[5]:#x}")
    for key, want in (("FileDescription", f"{name} spectrophotometer driver plug-in"),
                      ("FileVersion", version), ("ProductVersion", version),
                      ("OriginalFilename", f"{name}.dll")):
        got = text_value(data, key)
        if got != want:
            failures.append(f"{key} is {got!r}, not {want!r}")
    for f in failures:
        print(f"{path}: {f}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
