#!/bin/bash
# Writes the hostile books (hostile_input_bench --books) and imports each through book_bench, the
# app's own import and opening: a refused book must end in a JSON "error" and exit status 1, never
# a crash; one that imports reports its time; every run reports its highest resident size, which
# for an archive under 2 MB must stay under 512 MB. Then the table of contents of 100000 entries
# into one file against 25000: under 5 s, and linear.
# usage: bench/hostile_books.sh BUILD_DIR
set -uo pipefail
source "$(dirname "$0")/common.sh"

build_dir=${1:?usage: hostile_books.sh BUILD_DIR}
bench=$(require_bench "$build_dir" book_bench)
writer=$(require_bench "$build_dir" hostile_input_bench)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$writer" --books "$work" > "$work/sizes" || exit 1

while read -r name bytes; do
    status=0
    # The application's log lines come first; the figures are the last line.
    "$bench" "$work/$name" > "$work/out" 2>&1 || status=$?
    python3 - "$name" "$bytes" "$status" "$(tail -n 1 "$work/out")" <<'PY'
import json, sys
name, size, status, line = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
try:
    r = json.loads(line)
except ValueError:
    print("%-40s %7.2f MB  exit %d, no JSON: CRASH? %s" % (name, size / 1048576, status, line[:120]))
    sys.exit(0)
peak = r.get("processPeakRssBytes", 0) / 1048576
bound = "" if size >= 2 * 1048576 else ("  (< 512 MB: %s)" % ("met" if peak < 512 else "NOT met"))
if "error" in r:
    print("%-40s %7.2f MB  exit %d, error %r, toast %r, peak %.0f MB%s"
          % (name, size / 1048576, status, r["error"], r.get("toast"), peak, bound))
else:
    print("%-40s %7.2f MB  exit %d, imported in %.0f ms, %d chapters, %d units, peak %.0f MB%s"
          % (name, size / 1048576, status, r["importMs"], r["chapters"], r["textUnits"], peak, bound))
PY
    cp "$work/out" "$work/$name.out"
done < "$work/sizes"

python3 - "$work" <<'PY'
import json, sys
def ms(name):
    with open("%s/%s.out" % (sys.argv[1], name)) as f:
        return json.loads(f.read().strip().splitlines()[-1])["importMs"]
small, large = ms("toc-25000-into-one-file.epub"), ms("toc-100000-into-one-file.epub")
print("100000 entries into one file: %.0f ms (target < 5000: %s); 25000: %.0f ms; ratio %.2f for 4x the entries (linear: about 4)"
      % (large, "met" if large < 5000 else "NOT met", small, large / small))
PY
