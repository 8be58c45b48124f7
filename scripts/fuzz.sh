#!/usr/bin/env bash
# Builds the fuzz targets (clang, ASan, UBSan) and runs each for a bounded time, starting from
# its seed corpus in fuzz/corpus. New inputs go to a scratch corpus in the build folder; a
# crash leaves its input in build-fuzz/artifacts and makes the script fail.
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
failed=()
for target in "${targets[@]}"; do
  work="$dir/corpus/$target"
  mkdir -p "$work"
  echo "== $target: $seconds s"
  # Standard output is closed: the readers' log lines would drown the fuzzer's.
  if ! "$dir/fuzz/${target}_fuzzer" "$work" "$root/fuzz/corpus/$target" -max_total_time="$seconds" \
      -timeout=30 -rss_limit_mb=4096 -close_fd_mask=1 -artifact_prefix="$dir/artifacts/$target-" \
      -print_final_stats=1 2>"$dir/$target.log"; then
    failed+=("$target")
    tail -n 60 "$dir/$target.log"
  else
    grep -E '^stat::number_of_executed_units|^Done' "$dir/$target.log" || true
  fi
done
[[ ${#failed[@]} -eq 0 ]] || { echo "fuzzing found faults in: ${failed[*]}" >&2; exit 1; }
