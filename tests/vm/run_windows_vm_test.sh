#!/usr/bin/env bash
# Boots the fetched Debian kernel in qemu with the host's root shared
# read-only over virtio-9p (an overlay on tmpfs above it in the machine) and
# a static /init, windows_vm_test.cpp, that runs the Windows builds under
# Wine against uhid scanners through the kernel's HID stack. Passes when the
# summary the machine writes back shows no failure.
#   run_windows_vm_test.sh TEST_PROGRAM KERNEL_DIR WORK_DIR X64_BIN X86_BIN
set -euo pipefail
program=$(realpath "$1") kernel_dir=$(realpath -m "$2") work=$(realpath -m "$3")
x64_bin=$(realpath -m "$4") x86_bin=$(realpath -m "$5")
programs=(scanwire.exe scanwire-scanners.dll scanwire.dll vm_windows_exports_host.exe)
modules=(hid hid-generic uhid virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci
  9pnet 9pnet_virtio netfs fscache 9p overlay)

skip() { echo "skipped: $*"; exit 77; }
has_build() {
  local name
  for name in "${programs[@]}"; do [[ -f $1/$name ]] || return 1; done
}
[[ -f $kernel_dir/vmlinuz && -x $kernel_dir/udevadm && -f $kernel_dir/overlay.ko ]] ||
  skip "no kernel, modules or udevadm in $kernel_dir: run scripts/fetch-vm-kernel.sh (the test command does)"
has_build "$x64_bin" || skip "no Windows build in $x64_bin: build the windows preset first (the test command does)"
wine64=$(command -v wine64 || true)
[[ -n $wine64 ]] || wine64=/usr/lib/wine/wine64
[[ -x $wine64 ]] || skip "Wine is not installed (scripts/install-deps.sh)"
command -v qemu-system-x86_64 >/dev/null && command -v cpio >/dev/null ||
  { echo "qemu-system-x86_64 and cpio are needed: run scripts/install-deps.sh"; exit 1; }

# x86 where Wine runs 32-bit programs: the loader of Debian's wine32 takes
# PE machine 0x014c, which wine64 refuses.
wine32=/usr/lib/wine/wine
targets=("target x64 $wine64 $x64_bin")
if [[ ! -x $wine32 ]]; then
  echo "x86: skipped: no 32-bit Wine here ($wine32 missing: Debian's wine32:i386)"
elif ! has_build "$x86_bin"; then
  echo "x86: skipped: no x86 build in $x86_bin (the windows-x86 preset)"
else
  targets+=("target x86 $wine32 $x86_bin")
fi

# A prefix of the test's own, made here where it is quick, with the HID bus
# told not to try SDL first: Wine 8 then never falls back to udev and
# hidraw. Made again when Wine's 32-bit half came or went since.
prefix=$(dirname "$work")/windows-machine-prefix
kind="wine32=$([[ -x $wine32 ]] && echo yes || echo no)"
if [[ ! -f $prefix/made || $(cat "$prefix/made") != "$kind" ]]; then
  start=$(date +%s%N)
  rm -rf "$prefix"
  mkdir -p "$prefix"
  (
    export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    "$wine64" wineboot --init
    "$wine64" reg add 'HKLM\System\CurrentControlSet\Services\winebus' /v 'Enable SDL' /t REG_DWORD /d 0 /f
    "$(dirname "$wine64")/wineserver" -w
  ) </dev/null >"$(dirname "$work")/windows-machine-prefix.log" 2>&1
  echo "$kind" >"$prefix/made"
  echo "prefix made in $((($(date +%s%N) - start) / 1000000)) ms"
fi

rm -rf "$work" && mkdir -p "$work/root/modules" "$work/out"
cp "$program" "$work/root/init"
{
  echo "out $work/out"
  for module in "${modules[@]}"; do
    cp "$kernel_dir/$module.ko" "$work/root/modules/"
    echo "module /modules/$module.ko"
  done
  echo "udevd $kernel_dir/udevadm"
  echo "prefix $prefix"
  printf '%s\n' "${targets[@]}"
} >"$work/root/config"
(cd "$work/root" && find . -mindepth 1 | LC_ALL=C sort | cpio -o -H newc --quiet -R 0:0) >"$work/initramfs.cpio"

# Software emulation: KVM is not there, or hangs, on the machines this runs on.
start=$(date +%s%N)
status=0
timeout --kill-after=10 780 qemu-system-x86_64 -accel tcg -smp 2 -m 2048 -nic none -nographic -no-reboot \
  -kernel "$kernel_dir/vmlinuz" -initrd "$work/initramfs.cpio" \
  -append "console=ttyS0 panic=-1 quiet" \
  -virtfs local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap \
  -virtfs "local,path=$work/out,mount_tag=out,security_model=none" \
  -device isa-debug-exit,iobase=0xf4,iosize=0x04 </dev/null >"$work/console.log" 2>&1 || status=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
sed 's/\x1bc//g; s/\x1b\[[0-9;?]*[a-zA-Z]//g; s/\r//g' "$work/console.log"
echo "vm run: qemu status $status after $elapsed_ms ms"

# The program writes 0 to the exit port on success, which qemu reports as 1.
summary=$(cat "$work/out/summary" 2>/dev/null || true)
if [[ $status -eq 1 && $summary =~ ^vm-test\ summary:\ [1-9][0-9]*\ passed,\ 0\ failed$ ]]; then
  exit 0
fi
echo "vm test failed: status $status, summary '${summary:-none}'"
exit 1
