#!/usr/bin/env bash
# Says whether this machine runs 32-bit x86 programs, by running one: a
# kernel may refuse 32-bit code (IA-32 emulation off) whatever its name says.
#   scripts/probe-32-bit.sh          a 32-bit Linux program runs here
#   scripts/probe-32-bit.sh --wine   and so does a 32-bit Windows program,
#                                    through 32-bit Wine (wine32:i386)
# Exits 0 when they run; otherwise 1, with the reason on standard output.
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v as >/dev/null && command -v ld >/dev/null ||
  { echo "there is no assembler and linker to make the 32-bit probe (apt-get install binutils)"; exit 1; }
# exit(42) through the 32-bit system call gate, with no library at all.
printf '.globl _start\n_start:\n movl $1, %%eax\n movl $42, %%ebx\n int $0x80\n' >"$work/probe.s"
as --32 "$work/probe.s" -o "$work/probe.o" && ld -m elf_i386 -o "$work/probe" "$work/probe.o" ||
  { echo "the 32-bit probe could not be made"; exit 1; }
"$work/probe" 2>/dev/null
(($? == 42)) || { echo "this machine's kernel does not run 32-bit programs (its IA-32 emulation is off), which Wine needs for them"; exit 1; }

[[ ${1:-} == --wine ]] || exit 0
[[ -x /usr/lib/wine/wine ]] ||
  { echo "32-bit Wine is not installed (dpkg --add-architecture i386; apt-get install wine32:i386)"; exit 1; }
