#!/usr/bin/env bash
# Boots the fetched Debian kernel in qemu with an initramfs whose /init is
# the static test program, and passes when qemu's exit status says so
# (isa-debug-exit) and the program's summary line shows no failure.
# The scanner API's cases, a program of their own, go into /bin beside the
# simulator; the test program runs them.
#   run_vm_test.sh TEST_PROGRAM SIMULATOR KERNEL_DIR WORK_DIR SCANNER_API_CASES
set -euo pipefail
program=$1 simulator=$2 kernel_dir=$3 work=$4 scanner_api_cases=$5

if [[ ! -f $kernel_dir/vmlinuz ]]; then
  echo "no kernel in $kernel_dir: run scripts/fetch-vm-kernel.sh (the test command does)"
  exit 77
fi
command -v qemu-system-x86_64 >/dev/null && command -v cpio >/dev/null ||
  { echo "qemu-system-x86_64 and cpio are needed: run scripts/install-deps.sh"; exit 1; }

rm -rf "$work" && mkdir -p "$work/root/"{modules,bin,dev,proc,sys}
cp "$program" "$work/root/init"
cp "$simulator" "$work/root/bin/scanwire-sim"
cp "$scanner_api_cases" "$work/root/bin/scanner-api-cases"
cp "$kernel_dir"/{hid,hid-generic,uhid,evdev}.ko "$work/root/modules/"
(cd "$work/root" && find . -mindepth 1 | LC_ALL=C sort | cpio -o -H newc --quiet -R 0:0) >"$work/initramfs.cpio"

# Software emulation: KVM is not there, or hangs, on the machines this runs on.
start=$(date +%s%N)
status=0
timeout --kill-after=10 300 qemu-system-x86_64 -accel tcg -nic none -m 512 -nographic -no-reboot \
  -kernel "$kernel_dir/vmlinuz" -initrd "$work/initramfs.cpio" \
  -append "console=ttyS0 panic=-1 quiet" \
  -device isa-debug-exit,iobase=0xf4,iosize=0x04 </dev/null >"$work/console.log" 2>&1 || status=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
# The firmware's screen control codes and carriage returns only clutter the log.
sed 's/\x1bc//g; s/\x1b\[[0-9;?]*[a-zA-Z]//g; s/\r//g' "$work/console.log"
echo "vm run: qemu status $status after $elapsed_ms ms"

# The program writes 0 to the exit port on success, which qemu reports as 1;
# any other status is a failure, a time-out (124) or a machine that died.
summary=$(tr -d '\r' <"$work/console.log" | grep -E '^vm-test summary: [0-9]+ passed, [0-9]+ failed$' | tail -n1 || true)
if [[ $status -eq 1 && $summary =~ ^vm-test\ summary:\ [1-9][0-9]*\ passed,\ 0\ failed$ ]]; then
  exit 0
fi
echo "vm test failed: status $status, summary '${summary:-none}'"
exit 1
