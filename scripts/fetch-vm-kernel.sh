#!/usr/bin/env bash
# Fetches the Debian kernel the VM test boots, once: downloads the current
# linux-image package without installing it and keeps only the kernel and
# the three HID modules the test loads.
#   scripts/fetch-vm-kernel.sh [DIR]    default build/vm-kernel
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build/vm-kernel}"
modules=(hid hid-generic uhid)

have_all() {
  [[ -f $dir/vmlinuz ]] || return 1
  for module in "${modules[@]}"; do [[ -f $dir/$module.ko ]] || return 1; done
}
if have_all; then exit 0; fi

update_lists() {
  local sudo_cmd=()
  ((EUID == 0)) || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
}
# The ABI name changes with security updates: take whatever the meta-package
# points at today rather than a pinned one.
current_package() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*-amd64\)$/\1/p' | head -n1
}
package=$(current_package)
if [[ -z $package ]]; then
  update_lists
  package=$(current_package)
  [[ -n $package ]] || { echo "fetch-vm-kernel: apt knows no linux-image-amd64" >&2; exit 1; }
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vm-kernel.XXXXXX")
trap 'rm -rf "$work"' EXIT
download() { (cd "$work" && apt-get download -q "$package" >/dev/null); }
if ! download; then
  # Stale package lists name a version the mirror no longer has.
  update_lists
  package=$(current_package)
  download
fi
deb=("$work"/*.deb)
dpkg-deb --fsys-tarfile "${deb[0]}" |
  tar -x -C "$work" --wildcards './boot/vmlinuz-*' \
    './lib/modules/*/kernel/drivers/hid/hid.ko*' \
    './lib/modules/*/kernel/drivers/hid/hid-generic.ko*' \
    './lib/modules/*/kernel/drivers/hid/uhid.ko*'

mkdir -p "$dir"
cp "$work"/boot/vmlinuz-* "$dir/vmlinuz.part" && mv "$dir/vmlinuz.part" "$dir/vmlinuz"
for module in "${modules[@]}"; do
  file=("$work"/lib/modules/*/kernel/drivers/hid/"$module".ko*)
  # A compressed module would need decompressing here; Debian 12 ships them plain.
  [[ ${file[0]} == *.ko ]] || { echo "fetch-vm-kernel: unexpected ${file[0]##*/}" >&2; exit 1; }
  cp "${file[0]}" "$dir/$module.ko"
done
echo "$package" >"$dir/package"
echo "fetch-vm-kernel: $package in $dir"
