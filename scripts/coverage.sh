#!/usr/bin/env bash
# Builds with gcc's --coverage, runs the whole test suite, and reports what
# it reached of the library: line and branch coverage per folder of
# scanwire/ on the terminal, every line in build/coverage/html/index.html.
# A report, not a gate: no figure fails it; a failing test is told and its
# exit status kept, the figures printed all the same.
#   scripts/coverage.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh gcovr
cmake --preset coverage
cmake --build --preset coverage
scripts/fetch-vm-kernel.sh
# Counts add up across runs: start from none.
find build/coverage -name '*.gcda' -delete

status=0
ctest --preset coverage || status=$?
((status == 0)) || echo "some tests failed (status $status); coverage of the rest follows" >&2

# Branches only exceptions take (every call that may throw has one) and
# those the compiler proved unreachable say nothing about the tests.
mkdir -p build/coverage/html
gcovr --root . --object-directory build/coverage --filter 'scanwire/' -j 2 \
  --exclude-directories 'build/coverage/CMakeFiles' \
  --exclude-throw-branches --exclude-unreachable-branches \
  --html-details build/coverage/html/index.html \
  --json-summary build/coverage/summary.json >/dev/null

python3 - build/coverage/summary.json <<'PY'
import collections, json, sys
files = json.load(open(sys.argv[1]))["files"]
folders = collections.defaultdict(lambda: [0, 0, 0, 0])
for f in files:
    parts = f["filename"].split("/")
    name = parts[1] if len(parts) > 2 else "."
    for key, total in (name, folders[name]), ("all", folders["all"]):
        total[0] += f["line_covered"]; total[1] += f["line_total"]
        total[2] += f["branch_covered"]; total[3] += f["branch_total"]
def pct(a, b): return f"{100 * a / b:5.1f}%" if b else "   - "
print(f"{'scanwire/':14} {'lines':<19} {'branches'}")
for name in sorted(folders, key=lambda n: (n == "all", n)):
    l, lt, b, bt = folders[name]
    label = "all" if name == "all" else name + "/"
    print(f"{label:14} {pct(l, lt)} {l:>5}/{lt:<6} {pct(b, bt)} {b:>5}/{bt:<6}")
PY
echo "every line: build/coverage/html/index.html"
exit "$status"
