#!/usr/bin/env bash
# Builds the fuzz targets (clang, ASan, UBSan) and runs each for a bounded time, starting from
# its seed corpus in fuzz/corpus (and with fuzz/<target>.dict where there is one). New inputs go
# to a scratch corpus in the build folder; a crash leaves its input in build-fuzz/artifacts and
# makes the script fail. Each target's line tells how fast it ran and how much it reached: the
# edges libFuzzer counts (all instrumented code, the target's own included) and, of the edges
# in the app's own code linked into the target, how many its inputs reached.
#   scripts/fuzz.sh [SECONDS_PER_TARGET (600)] [TARGET...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${QUORVEL_FUZZ_DIR:-$root/build-fuzz}
seconds=${1:-600}
shift || true
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || mapfile -t targets < <(ls "$root/fuzz/corpus")
"$root/scripts/sanitized-build.sh" "$dir" "${targets[@]/%/_fuzzer}"
source "$root/scripts/sanitizer-env.sh"
mkdir -p "$dir/artifacts"

# One line from a run's log: its final statistics, the edges of its last status line, and the
# sum over its coverage listing of the functions in the app's sources (not fuzz/ or tests/).
report() {
  awk -v target="$1" -v seconds="$seconds" -v root="$root/" '
    /^stat::number_of_executed_units:/ { runs = $2 }
    /^stat::average_exec_per_sec:/ { rate = $2 }
    / cov: / {
      for (i = 1; i < NF; i++) {
        if ($i == "cov:") edges = $(i + 1)
        if ($i == "corp:") corpus = $(i + 1)
      }
    }
    /^(UN)?COVERED_FUNC: / {
      file = $NF
      sub(/:[0-9]+$/, "", file)
      gsub(/\/build[^\/]*\/\.\.\//, "/", file)
      if (index(file, root) != 1 || file ~ ("^" root "(fuzz|tests)/")) next
      split($5, reached, "/")
      app += reached[1]
      appAll += reached[2]
    }
    END {
      printf "%s: %s s, %s inputs, %s inputs/s, %s edges, %d of the app'"'"'s %d edges linked in, corpus %s\n",
        target, seconds, runs, rate, edges, app, appAll, corpus
    }
  ' "$2"
}

failed=()
for target in "${targets[@]}"; do
  work="$dir/corpus/$target"
  mkdir -p "$work"
  options=()
  [[ -f $root/fuzz/$target.dict ]] && options+=("-dict=$root/fuzz/$target.dict")
  log="$dir/$target.log"
  echo "== $target: $seconds s"
  # Standard output is closed: the readers' log lines would drown the fuzzer's.
  if ! ASAN_OPTIONS=$fuzz_asan_options "$dir/fuzz/${target}_fuzzer" "$work" "$root/fuzz/corpus/$target" \
      -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -close_fd_mask=1 \
      -artifact_prefix="$dir/artifacts/$target-" -print_final_stats=1 -print_coverage=1 "${options[@]}" \
      2>"$log"; then
    failed+=("$target")
    grep -v -E 'COVERED_(FUNC|PC): ' "$log" | tail -n 60
  fi
  report "$target" "$log"
done
[[ ${#failed[@]} -eq 0 ]] || { echo "fuzzing found faults in: ${failed[*]}" >&2; exit 1; }
