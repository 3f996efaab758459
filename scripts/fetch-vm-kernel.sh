#!/usr/bin/env bash
# Fetches the Debian kernel the VM tests boot, once: downloads the current
# linux-image package without installing it and keeps only the kernel and
# the modules the tests load (HID; and for the Windows build's test, whose
# machine mounts the host's root, virtio, 9p and overlayfs). That test also
# starts udevd, whose program comes from the udev package, downloaded and
# unpacked here, never installed.
#   scripts/fetch-vm-kernel.sh [DIR]    default build/vm-kernel
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build/vm-kernel}"
# Under the kernel's module folder.
modules=(drivers/hid/hid drivers/hid/hid-generic drivers/hid/uhid drivers/input/evdev
  drivers/virtio/virtio_ring drivers/virtio/virtio drivers/virtio/virtio_pci_legacy_dev
  drivers/virtio/virtio_pci_modern_dev drivers/virtio/virtio_pci net/9p/9pnet net/9p/9pnet_virtio
  fs/netfs/netfs fs/fscache/fscache fs/9p/9p fs/overlayfs/overlay)

have_all() {
  [[ -f $dir/vmlinuz && -x $dir/udevadm ]] || return 1
  for module in "${modules[@]}"; do [[ -f $dir/${module##*/}.ko ]] || return 1; done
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
download() { (cd "$work" && apt-get download -q "$package" udev >/dev/null); }
if ! download; then
  # Stale package lists name a version the mirror no longer has.
  update_lists
  package=$(current_package)
  download
fi
deb=("$work"/linux-image-*.deb)
patterns=('./boot/vmlinuz-*')
for module in "${modules[@]}"; do patterns+=("./lib/modules/*/kernel/$module.ko*"); done
dpkg-deb --fsys-tarfile "${deb[0]}" | tar -x -C "$work" --wildcards "${patterns[@]}"
udev_deb=("$work"/udev_*.deb)
dpkg-deb --fsys-tarfile "${udev_deb[0]}" | tar -x -C "$work" --wildcards '*bin/udevadm'

mkdir -p "$dir"
cp "$work"/boot/vmlinuz-* "$dir/vmlinuz.part" && mv "$dir/vmlinuz.part" "$dir/vmlinuz"
for module in "${modules[@]}"; do
  file=("$work"/lib/modules/*/kernel/"$module".ko*)
  # A compressed module would need decompressing here; Debian 12 ships them plain.
  [[ ${file[0]} == *.ko ]] || { echo "fetch-vm-kernel: unexpected ${file[0]##*/}" >&2; exit 1; }
  cp "${file[0]}" "$dir/${module##*/}.ko"
done
udevadm=$(find "$work" -path '*bin/udevadm' -type f -perm -u+x | head -n1)
[[ -n $udevadm ]] || { echo "fetch-vm-kernel: the udev package has no udevadm" >&2; exit 1; }
cp "$udevadm" "$dir/udevadm.part" && mv "$dir/udevadm.part" "$dir/udevadm"
echo "$package" >"$dir/package"
echo "fetch-vm-kernel: $package in $dir"
