#!/bin/bash
# What reading costs in the running app (bench/reading_bench.py) for a generated book and for the
# real-text novel, each at about 700 and 7000 chapters, and the real text just under 30 MB:
# UI-thread CPU per wheel step, bytes written per 100 steps with tracking, the files kept per
# book byte, and resident memory with the book open over its UTF-16 text. Runs the app on a
# private Xvfb server.
# usage: bench/reading_compare.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/common.sh"

build_dir=${1:?usage: reading_compare.sh BUILD_DIR}
quorvel=$(require_app "$build_dir")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The generated book has a chapter per 13 kB, the novel one per 14.5 kB.
generate_book "$work/generated_700.txt" 9 gbk --title "《生成之书》"
generate_book "$work/generated_7000.txt" 100 gbk --title "《生成之书》" --limit 104857600
real_text_book "$work/real_700.txt" 10500000
real_text_book "$work/real_29mb.txt" 30000000
real_text_book "$work/real_7000.txt" 104857600
sync

results=()
for book in generated_700 generated_7000 real_700 real_29mb real_7000; do
    results+=("$("$bench_dir/../scripts/with-xvfb.sh" python3 "$bench_dir/reading_bench.py" "$quorvel" "$work/$book.txt")")
    echo "${results[-1]}"
done

python3 - "${results[@]}" <<'PY'
import json, sys
rows = [json.loads(a) for a in sys.argv[1:]]
def verdict(met):
    return "met" if met else "NOT met"
print("%-20s %8s %10s %12s %12s %10s %10s %8s %8s" % ("book", "MB", "UI ms/step", "bytes/100", "calls/100", "disk x", "rss x",
      "changes", "saves"))
for r in rows:
    print("%-20s %8.1f %10.2f %12d %12d %10.3f %10.3f %8d %8d" % (r["book"], r["bookBytes"] / 1048576, r["scrollUiCpuMsPerStep"],
          r["scrollBytesWritten"], r["scrollBytesWrittenCalls"], r["diskBytesPerBookByte"], r["openRssRatio"],
          r["positionChanges"], r["positionSaves"]))
for kind in ("generated", "real"):
    few = next(r for r in rows if r["book"] == kind + "_700.txt")
    many = next(r for r in rows if r["book"] == kind + "_7000.txt")
    a, b = few["scrollUiCpuMsPerStep"], many["scrollUiCpuMsPerStep"]
    print("%s: UI CPU per step %.2f / %.2f ms (target <= 3: %s), apart by %.0f %% (target within 30 %%: %s)"
          % (kind, a, b, verdict(max(a, b) <= 3), abs(b - a) / max(min(a, b), 0.01) * 100, verdict(abs(b - a) <= 0.3 * max(min(a, b), 0.01))))
    print("%s: open 100 MB book %.2f x its UTF-16 text above the empty app (target <= 2.2: %s)"
          % (kind, many["openRssRatio"], verdict(many["openRssRatio"] <= 2.2)))
for r in rows:
    if r["bookBytes"] < 30 * 1048576:
        print("%s: %.2f x its size on disk (target under 30 MB <= 1.6: %s)" % (r["book"], r["diskBytesPerBookByte"], verdict(r["diskBytesPerBookByte"] <= 1.6)))
print("bytes written per 100 steps, worst %d (target <= 65536: %s)" % (max(r["scrollBytesWritten"] for r in rows),
      verdict(max(r["scrollBytesWritten"] for r in rows) <= 65536)))
PY
