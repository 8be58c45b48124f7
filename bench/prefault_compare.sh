#!/bin/bash
# What the thread that faults a large text's pages in ahead of its decoder gains: the book of
# compare.sh imported by book_bench with and without it, in turns within one run, RUNS times each
# (default 8); prints each "importMs" and the medians. It stays only while it gains 10% or more.
# usage: bench/prefault_compare.sh BUILD_DIR [RUNS]
set -euo pipefail
source "$(dirname "$0")/common.sh"

build_dir=${1:?usage: prefault_compare.sh BUILD_DIR [RUNS]}
runs=${2:-8}
bench=$(require_bench "$build_dir" book_bench)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
book="$work/generated_gbk.txt"
generate_book "$book" 100 gbk --quotes --title "《生成之书》" --limit 104857600

import_ms() {
    sync
    "$bench" "$@" "$book" 2>/dev/null | tail -n 1 | python3 -c 'import json, sys; print(json.loads(sys.stdin.read())["importMs"])'
}
with=() without=()
for ((i = 1; i <= runs; i++)); do
    with+=("$(import_ms)")
    without+=("$(import_ms --without-prefaulting)")
    echo "run $i: with ${with[-1]} ms, without ${without[-1]} ms"
done
python3 - "${with[*]}" "${without[*]}" <<'PY'
import statistics, sys
with_ms = statistics.median(map(float, sys.argv[1].split()))
without_ms = statistics.median(map(float, sys.argv[2].split()))
gain = 1 - with_ms / without_ms
print("importMs median: with the prefaulting thread %.0f ms, without %.0f ms: gain %.0f%% (kept from 10%%: %s)"
      % (with_ms, without_ms, 100 * gain, "yes" if gain >= 0.10 else "NO"))
PY
