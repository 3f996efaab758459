#!/usr/bin/env bash
# On the display xvfb-run gave: starts the test under Wine's virtual
# desktop, types when it is ready, and again once it has closed the keyboard.
#   type_on_wine.sh SOURCE_DIR BUILD_DIR raw_keyboard_typing_test.exe
set -euo pipefail
source=$1 build=$2 test=$3
words=$(mktemp -d)
trap 'rm -rf "$words"' EXIT
# A prefix made now gets its virtual desktop only from Wine's next start.
if [[ ! -f $WINEPREFIX/.desktop-ready ]]; then
  "$source/scripts/wine-desktop.sh" "$build" "$test" --gtest_list_tests >/dev/null
  "$(command -v wineserver || echo /usr/lib/wine/wineserver)" -k 2>/dev/null || true
fi
export SCANWIRE_TYPING_DIR=$words
"$source/scripts/wine-desktop.sh" "$build" "$test" &
program=$!

# Waits for the test's word, as long as it runs.
await() {
  for _ in $(seq 1200); do
    [[ -e $words/$1 ]] && return 0
    kill -0 "$program" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Keys go to the window under the pointer: Wine's desktop, which covers it.
if await ready; then
  desktop=$(timeout 20 xdotool search --sync --name "Wine desktop" | head -1 || true)
  [[ -n $desktop ]] && xdotool windowfocus "$desktop" 2>/dev/null || true
  echo "typing on ${desktop:-no desktop window}" >&2
  xdotool type "Hi there"
  xdotool key Return
  xdotool type A
  xdotool key ctrl+bracketright
  xdotool type B
  xdotool key KP_Enter
  if await closed; then
    xdotool type late
    xdotool key Return
    touch "$words/typed-late"
  fi
fi
wait "$program"
