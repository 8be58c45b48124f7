#!/bin/bash
# Generates a 100 MB UTF-8 book (or, with "real", repeats the real-text novel to just under
# 100 MB in UTF-8), opens it with search_bench and searches it for a few keywords, and runs
# `grep -F -c` for each keyword on the same file in the same run; prints both times and their
# ratio, and the first search after opening with its index laid out on the way.
# usage: bench/search_compare.sh BUILD_DIR [MEGABYTES|real]
set -euo pipefail
source "$(dirname "$0")/common.sh"

build_dir=${1:?usage: search_compare.sh BUILD_DIR [MEGABYTES|real]}
megabytes=${2:-100}
bench=$(require_bench "$build_dir" search_bench)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
book="$work/generated_utf8.txt"

if [ "$megabytes" = real ]; then
    # The GBK novel takes about 1.45 times its size in UTF-8.
    real_text_book "$work/real_gbk.txt" $((104857600 * 100 / 145))
    iconv -f GBK -t UTF-8 "$work/real_gbk.txt" > "$book"
    rm "$work/real_gbk.txt"
    # A name found everywhere, a single common character, a rare phrase and one absent word.
    keywords=("宝玉" "的" "林黛玉葬花" "钥匙")
else
    generate_book "$book" "$megabytes" utf-8
    # A word found here and there, a single common character, a rare heading and one absent word.
    keywords=("的一" "的" "第9999章" "钥匙")
fi

result=$("$bench" "$book" "${keywords[@]}")
baseline=()
for keyword in "${keywords[@]}"; do
    best=""
    for run in 1 2 3; do
        start=$(now)
        count=$(LC_ALL=C grep -F -c -- "$keyword" "$book" || true)
        end=$(now)
        took=$(elapsed_ms "$start" "$end")
        best=$(python3 -c "print(min(float('$took'), float('${best:-$took}')))")
    done
    baseline+=("$keyword|$best|$count")
done

python3 - "$result" "${baseline[@]}" <<'PY'
import json, sys
r = json.loads(sys.argv[1])
base = {k: (float(ms), int(c)) for k, ms, c in (entry.split("|") for entry in sys.argv[2:])}
print("book: %d UTF-16 units, %d sentences; tree %.0f ms, search index %.0f ms"
      % (r["textUnits"], r["sentences"], r["treeMs"], r["indexMs"]))
worst = 0
for s in r["searches"]:
    ms, lines = base[s["keyword"]]
    ratio = s["searchMs"] / ms if ms > 0 else float("inf")
    worst = max(worst, ratio)
    print("%-10s search %8.1f ms (%d sentences)  grep -F -c %8.1f ms (%d lines)  ratio %.2f"
          % (s["keyword"], s["searchMs"], s["sentences"], ms, lines, ratio))
print("worst ratio %.2f (target: within 2)" % worst)
first = r["searches"][0]["keyword"]
ms = base[first][0]
print("first search after opening, index included (%s): %.1f ms (index alone %.1f ms)  grep -F -c %.1f ms  ratio %.2f (target <= 1.0: %s)"
      % (first, r["firstSearchMs"], r["indexMs"], ms, r["firstSearchMs"] / ms, "met" if r["firstSearchMs"] <= ms else "NOT met"))
PY
