#!/usr/bin/env bash
# Builds the five Debian packages from the build tree, checks what each
# holds and depends on, and that lintian reports no error.
#   check_debs.sh BUILD_DIR LIBDIR VERSION    LIBDIR relative to the prefix; VERSION e.g. 0.1.0-1
set -euo pipefail
build=$1 lib=usr/$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }

arch=$(dpkg --print-architecture)
deb() {  # the Python module's package is for every architecture
  if [[ $1 == python3-* ]]; then echo "$work/${1}_${version}_all.deb"; else echo "$work/${1}_${version}_$arch.deb"; fi
}
# PACKAGE PATH...: each path is in the package.
holds() {
  local package=$1 path
  shift
  [[ -f $(deb "$package") ]] || fail "no $(deb "$package")"
  dpkg-deb -c "$(deb "$package")" | awk '{print $6}' >"$work/$package.list"
  for path in "$@"; do
    grep -qx "\./$path" "$work/$package.list" || { cat "$work/$package.list"; fail "$package lacks $path"; }
  done
}
# PACKAGE PATTERN: its Depends field matches the extended regex.
depends() {
  local field
  field=$(dpkg-deb -f "$(deb "$1")" Depends)
  [[ $field =~ $2 ]] || fail "$1 depends on '$field', not on /$2/"
  echo "$1: Depends: $field"
}

holds libscanwire0 $lib/libscanwire.so.0 "$lib/libscanwire.so.$(cut -d- -f1 <<<"$version")" \
  usr/lib/udev/rules.d/70-scanwire.rules usr/share/doc/libscanwire0/copyright usr/share/doc/libscanwire0/changelog.Debian.gz
holds libscanwire-dev usr/include/scanwire/scanwire.h $lib/libscanwire.so $lib/pkgconfig/scanwire.pc \
  $lib/cmake/Scanwire/ScanwireConfig.cmake $lib/cmake/Scanwire/ScanwireConfigVersion.cmake \
  $lib/cmake/Scanwire/ScanwireTargets.cmake usr/share/doc/libscanwire-dev/copyright
holds scanwire-tools usr/bin/scanwire usr/bin/scanwire-sim usr/bin/scanwire-print-scans usr/share/man/man1/scanwire.1.gz \
  usr/share/man/man1/scanwire-sim.1.gz usr/share/man/man1/scanwire-print-scans.1.gz usr/share/doc/scanwire-tools/copyright
holds python3-scanwire usr/lib/python3/dist-packages/scanwire/__init__.py usr/lib/python3/dist-packages/scanwire/scanner.py \
  usr/lib/python3/dist-packages/scanwire/_library.py usr/share/doc/python3-scanwire/copyright
holds scanbench usr/bin/scanbench usr/share/applications/scanbench.desktop \
  usr/share/icons/hicolor/scalable/apps/scanbench.svg usr/share/man/man1/scanbench.1.gz usr/share/doc/scanbench/copyright
# Nothing of a package in another: the runtime has no .so link, the -dev no library.
! grep -qx "\./$lib/libscanwire\.so" "$work/libscanwire0.list" || fail "libscanwire0 holds the .so link"
! grep -q 'libscanwire\.so\.0' "$work/libscanwire-dev.list" || fail "libscanwire-dev holds the library"

# dpkg-shlibdeps' dependencies, and the exact version between the five.
exact="libscanwire0 \\(= ${version//./\\.}\\)"
depends libscanwire0 'libc6 \(>= [^)]+\).*libstdc\+\+6'
depends libscanwire0 'libxkbcommon0 \('
depends libscanwire0 '(^|, )xkb-data($|,)'
depends libscanwire-dev "$exact"
depends scanwire-tools "$exact"
depends scanwire-tools 'libc6 \('
depends python3-scanwire "$exact"
depends python3-scanwire '(^|, )python3($|,)'
depends scanbench "$exact"
depends scanbench 'libqt6widgets6'
grep -qx "libscanwire 0 libscanwire0 (>= $version)" <<<"$(dpkg-deb -I "$(deb libscanwire0)" shlibs)" || fail "libscanwire0's shlibs"
grep -qx 'activate-noawait ldconfig' <<<"$(dpkg-deb -I "$(deb libscanwire0)" triggers)" || fail "libscanwire0's ldconfig trigger"

# Each package's copyright grants the MIT licence, in the LICENSE file's own words.
licence_body=$(sed -n '/^Permission is hereby granted/,$p' "$(dirname "$0")/../../LICENSE" | tr -s ' \n' ' ')
for package in libscanwire0 libscanwire-dev scanwire-tools python3-scanwire scanbench; do
  copyright=$(dpkg-deb --fsys-tarfile "$(deb "$package")" | tar -xO "./usr/share/doc/$package/copyright")
  grep -qx 'License: Expat' <<<"$copyright" || fail "$package's copyright names no MIT (Expat) licence"
  [[ $(sed -n '/^License: Expat$/,$p' <<<"$copyright" | sed -n '/Permission is hereby granted/,$p' | sed 's/^ \.\{0,1\}//' | tr -s ' \n' ' ') == "$licence_body" ]] ||
    fail "$package's copyright differs from LICENSE"
done

# lintian's errors fail the test; its warnings are printed.
lintian --fail-on error --tag-display-limit 0 "$work"/*.deb | tee "$work/lintian.log" || fail "lintian reports errors"
echo "lintian: $(grep -c '^E:' "$work/lintian.log" || true) errors, $(grep -c '^W:' "$work/lintian.log" || true) warnings"
