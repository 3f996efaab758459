#!/usr/bin/env python3
"""Packs Scanwire.VERSION.nupkg into a scratch directory with the command
after `--` (pack.cmake, given OUT=DIR first), then checks what it holds: the
build's assembly files and its native libraries (stripped: checked by their
exports, soname and machine) at the paths NuGet reads, nothing else, and a
nuspec NuGet accepts. Each Windows scanwire.dll (x64, x86) must be in it when
the file exists."""

import argparse
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile
from pathlib import Path

NUSPEC = "{http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd}"
PE_MACHINE = {"x64": 0x8664, "x86": 0x14C}


def pe_machine(data: bytes) -> int:
    """The machine field of a PE file's COFF header."""
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if data[:2] != b"MZ" or data[header:header + 4] != b"PE\0\0":
        return -1
    return struct.unpack_from("<H", data, header + 4)[0]


def main() -> int:
    parser = argparse.ArgumentParser()
    for option in ("--version", "--assembly-dir", "--linux-rid", "--windows-dll", "--windows-x86-dll", "--check-exports", "--objdump"):
        parser.add_argument(option, required=True)
    parser.add_argument("pack", nargs="+", help="the pack command, after --")
    args = parser.parse_args()
    failures = []

    with tempfile.TemporaryDirectory() as work:
        command = [args.pack[0], f"-DOUT={work}", *args.pack[1:]]
        packed = subprocess.run(command, capture_output=True, text=True)
        print(packed.stdout, end="")
        if packed.returncode != 0:
            print(packed.stderr, end="")
            print("FAIL: packing")
            return 1
        package = Path(work) / f"Scanwire.{args.version}.nupkg"
        with zipfile.ZipFile(package) as archive:
            entries = {name: archive.read(name) for name in archive.namelist()}
            archive.extractall(work)

        # The assembly's files: the build's own, byte for byte.
        assembly = {f"lib/net462/{name}": Path(args.assembly_dir, name)
                    for name in ("Scanwire.dll", "Scanwire.dll.config", "Scanwire.xml")}
        for name, source in assembly.items():
            if name in entries and entries[name] != source.read_bytes():
                failures.append(f"{name} is not {source}")

        # The native libraries: the seven exports (and, for the DLL, no
        # runtime DLLs), as the exports test checks the build's own.
        native = {f"runtimes/{args.linux_rid}/native/libscanwire.so.0": []}
        for arch, windows_dll in (("x64", Path(args.windows_dll)), ("x86", Path(args.windows_x86_dll))):
            if windows_dll.exists():
                native[f"runtimes/win-{arch}/native/scanwire.dll"] = [f"-DOBJDUMP={args.objdump}"]
            else:
                print(f"note: no {windows_dll}, so no runtimes/win-{arch} to check")
        for name, options in native.items():
            if name not in entries:
                continue
            check = subprocess.run([args.pack[0], f"-DLIBRARY={Path(work, name)}", *options, "-P", args.check_exports],
                                   capture_output=True, text=True)
            if check.returncode != 0:
                failures.append(f"{name}: {check.stderr.strip()}")
        so = Path(work, f"runtimes/{args.linux_rid}/native/libscanwire.so.0")
        dynamic = subprocess.run(["readelf", "-d", so], capture_output=True, text=True).stdout
        if "Library soname: [libscanwire.so.0]" not in dynamic:
            failures.append(f"{so.name} has no soname libscanwire.so.0")

    wanted = set(assembly) | set(native) | {"Scanwire.nuspec", "[Content_Types].xml"}
    if set(entries) != wanted:
        failures.append(f"entries {sorted(entries)}, not {sorted(wanted)}")
    for arch, machine in PE_MACHINE.items():
        dll = entries.get(f"runtimes/win-{arch}/native/scanwire.dll")
        if dll is not None and pe_machine(dll) != machine:
            failures.append(f"runtimes/win-{arch}/native/scanwire.dll is for machine {pe_machine(dll):#x}, not {arch}")

    try:
        root = ET.fromstring(entries.get("Scanwire.nuspec", b""))
        metadata = root.find(f"{NUSPEC}metadata")
        fields = {child.tag.removeprefix(NUSPEC): (child.text or "").strip() for child in metadata}
        if root.tag != f"{NUSPEC}package":
            failures.append(f"nuspec root {root.tag}")
        if fields.get("id") != "Scanwire" or fields.get("version") != args.version:
            failures.append(f"nuspec says {fields.get('id')} {fields.get('version')}, not Scanwire {args.version}")
        failures += [f"nuspec has no {name}" for name in ("authors", "description") if not fields.get(name)]
    except (ET.ParseError, TypeError) as error:
        failures.append(f"nuspec: {error}")

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"{package.name}: " + ", ".join(sorted(entries)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
