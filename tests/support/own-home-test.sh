#!/usr/bin/env bash
# own-home.sh empties only a folder in a build folder's test-homes; every other path it is given
# is refused and left as it was.
set -uo pipefail
own_home=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/own-home.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$work/build
mkdir -p "$build/test-homes/old/home" "$build/tests" "$work/elsewhere/test-homes/x" "$work/other"
touch "$build/CMakeCache.txt" "$build/tests/some_test" "$build/test-homes/a-file" "$build/test-homes/old/home/stale"
ln -s "$build/tests" "$build/test-homes/linked"
failures=0

# path given, then whether it is taken
cases=(
  "$build/test-homes/fresh|yes"
  "$build/test-homes/old|yes"
  "$build/test-homes/../test-homes/dotted|yes"
  "$build/tests/some_test|no"
  "$build/tests|no"
  "$build/test-homes|no"
  "$build/test-homes/.|no"
  "$build/test-homes/..|no"
  "$build/test-homes/a-file|no"
  "$build/test-homes/linked|no"
  "$build/test-homes/fresh/nested|no"
  "$work/elsewhere/test-homes/x|no"
  "$work/other|no"
  "relative-name|no"
)
for entry in "${cases[@]}"; do
  path=${entry%|*} taken=${entry##*|}
  before=$(cd "$work" && find . -printf '%p %y\n' | sort)
  output=$(cd "$work" && "$own_home" "$path" sh -c 'echo "HOME=$HOME"; ls -A "$HOME"' 2>&1)
  status=$?
  if [[ $taken == yes ]]; then
    home=$(realpath -m "$path")/home
    if [[ $status -ne 0 || $output != "HOME=$home"$'\n'.cache$'\n'.config$'\n'.local ]]; then
      echo "FAILED: $path was not given a fresh home (status $status): $output"
      failures=$((failures + 1))
    fi
  else
    after=$(cd "$work" && find . -printf '%p %y\n' | sort)
    if [[ $status -ne 2 || $output != *refusing* || $before != "$after" ]]; then
      echo "FAILED: $path was not refused untouched (status $status): $output"
      failures=$((failures + 1))
    fi
  fi
done
[[ $failures -eq 0 ]] && echo "all ${#cases[@]} cases passed"
exit $((failures > 0))
