#!/usr/bin/env python3
"""Packs Scanwire.Net.VERSION.nupkg into a scratch directory with the command
after `--` (pack.cmake, given OUT=DIR first), then checks what it holds: the
build's assembly files, the build targets, the readme and its native
libraries (stripped: checked by their exports, soname and machine) at the
paths NuGet reads, nothing else; the Open Packaging parts NuGet 2 reads a
package by; and a nuspec that says licence, repository, readme, release
notes and project URL, and names in its description each platform it
carries. Each Windows scanwire.dll (x64, x86) must be in it when the file
exists, and beside each library of the seven exports the scanner API's
(libscanwire-scanners.so.0, scanwire-scanners.dll)."""

import argparse
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile
from pathlib import Path

NUSPEC = "{http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd}"
RELATIONSHIPS = "{http://schemas.openxmlformats.org/package/2006/relationships}"
CONTENT_TYPES = "{http://schemas.openxmlformats.org/package/2006/content-types}"
MANIFEST = "http://schemas.microsoft.com/packaging/2010/07/manifest"
CORE_PROPERTIES = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"
ID = "Scanwire.Net"
PE_MACHINE = {"x64": 0x8664, "x86": 0x14C}


def pe_machine(data: bytes) -> int:
    """The machine field of a PE file's COFF header."""
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if data[:2] != b"MZ" or data[header:header + 4] != b"PE\0\0":
        return -1
    return struct.unpack_from("<H", data, header + 4)[0]


def main() -> int:
    parser = argparse.ArgumentParser()
    for option in ("--version", "--assembly-dir", "--source-dir", "--linux-rid", "--windows-dll", "--windows-x86-dll", "--check-exports", "--objdump"):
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
        package = Path(work) / f"{ID}.{args.version}.nupkg"
        with zipfile.ZipFile(package) as archive:
            entries = {name: archive.read(name) for name in archive.namelist()}
            archive.extractall(work)

        # The assembly's files, the targets and the readme: the build's and
        # the source's own, byte for byte.
        assembly = {f"lib/net462/{name}": Path(args.assembly_dir, name)
                    for name in (f"{ID}.dll", f"{ID}.dll.config", f"{ID}.xml", f"{ID}.dll.mdb")}
        assembly |= {f"{folder}/{ID}.targets": Path(args.source_dir, "package", f"{ID}.targets")
                     for folder in ("build", "buildTransitive")}
        assembly["README.md"] = Path(args.source_dir, "package/README.md")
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

        # The scanner API's library beside each: its soname, and its functions.
        linux_scanners = f"runtimes/{args.linux_rid}/native/libscanwire-scanners.so.0"
        scanners = {linux_scanners}
        scanners |= {name.replace("/scanwire.dll", "/scanwire-scanners.dll") for name in native if name.endswith(".dll")}
        for name in sorted(scanners):
            if name not in entries:
                failures.append(f"no {name} beside the seven exports' library")
                continue
            table = subprocess.run([args.objdump, "-p", "-T", Path(work, name)], capture_output=True, text=True).stdout
            if "sws_list" not in table or "sws_open_path" not in table:
                failures.append(f"{name} does not export the scanner API: {table[-400:]}")
        dynamic = subprocess.run(["readelf", "-d", Path(work, linux_scanners)], capture_output=True, text=True).stdout
        if "Library soname: [libscanwire-scanners.so.0]" not in dynamic:
            failures.append("libscanwire-scanners.so.0 has no soname libscanwire-scanners.so.0")

    parts = {"[Content_Types].xml", "_rels/.rels", f"{ID}.nuspec"}
    properties = [name for name in entries if name.startswith("package/services/metadata/core-properties/")]
    wanted = set(assembly) | set(native) | scanners | parts | set(properties[:1])
    if set(entries) != wanted or len(properties) != 1:
        failures.append(f"entries {sorted(entries)}, not {sorted(wanted)} and one core-properties part")
    for arch, machine in PE_MACHINE.items():
        for file in ("scanwire.dll", "scanwire-scanners.dll"):
            dll = entries.get(f"runtimes/win-{arch}/native/{file}")
            if dll is not None and pe_machine(dll) != machine:
                failures.append(f"runtimes/win-{arch}/native/{file} is for machine {pe_machine(dll):#x}, not {arch}")

    # The parts NuGet 2 reads: the relationship to the manifest (without it,
    # "Package does not contain a manifest") and a content type for every part.
    try:
        relationships = ET.fromstring(entries.get("_rels/.rels", b""))
        targets = {r.get("Type"): r.get("Target", "").lstrip("/") for r in relationships.iter(f"{RELATIONSHIPS}Relationship")}
        if targets.get(MANIFEST) != f"{ID}.nuspec":
            failures.append(f"_rels/.rels gives the manifest as {targets.get(MANIFEST)}")
        if targets.get(CORE_PROPERTIES) not in entries:
            failures.append(f"_rels/.rels gives the core properties as {targets.get(CORE_PROPERTIES)}, not a part")
        types = ET.fromstring(entries.get("[Content_Types].xml", b""))
        extensions = {d.get("Extension") for d in types.iter(f"{CONTENT_TYPES}Default")}
        untyped = sorted(name for name in entries if name != "[Content_Types].xml" and name.rsplit(".", 1)[-1] not in extensions)
        if untyped:
            failures.append(f"no content type for {untyped}")
    except ET.ParseError as error:
        failures.append(f"packaging parts: {error}")

    try:
        root = ET.fromstring(entries.get(f"{ID}.nuspec", b""))
        metadata = root.find(f"{NUSPEC}metadata")
        fields = {child.tag.removeprefix(NUSPEC): (child.text or "").strip() for child in metadata}
        if root.tag != f"{NUSPEC}package":
            failures.append(f"nuspec root {root.tag}")
        if fields.get("id") != ID or fields.get("version") != args.version:
            failures.append(f"nuspec says {fields.get('id')} {fields.get('version')}, not {ID} {args.version}")
        failures += [f"nuspec has no {name}" for name in ("authors", "description", "releaseNotes", "projectUrl") if not fields.get(name)]
        license = metadata.find(f"{NUSPEC}license")
        if license is None or license.get("type") != "expression" or license.text != "MIT":
            failures.append("nuspec has no licence expression MIT")
        repository = metadata.find(f"{NUSPEC}repository")
        if repository is None or not repository.get("url") or repository.get("type") != "git":
            failures.append("nuspec has no git repository URL")
        if fields.get("readme") not in entries:
            failures.append(f"nuspec's readme {fields.get('readme')} is not in the package")
        description = fields.get("description", "")
        platforms = {"Linux " + args.linux_rid.removeprefix("linux-"): f"runtimes/{args.linux_rid}/native/libscanwire.so.0",
                     "Windows x64": "runtimes/win-x64/native/scanwire.dll", "Windows x86": "runtimes/win-x86/native/scanwire.dll"}
        for platform, entry in platforms.items():
            if (platform in description) != (entry in entries):
                failures.append(f"the description {'names' if platform in description else 'omits'} {platform}: {description}")
    except (ET.ParseError, TypeError, AttributeError) as error:
        failures.append(f"nuspec: {error}")

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"{package.name}: " + ", ".join(sorted(entries)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
