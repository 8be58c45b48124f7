#!/usr/bin/env bash
# Runs CTest over BUILD_DIR with the given arguments, fails when they select no test (a renamed
# label or a mistyped expression would otherwise pass with nothing run), then lists the skipped
# tests with their reasons and fails on a skip for any reason but absent fixtures
# (scripts/skipped-tests.sh, which reads CTest's record of the run written here).
#   scripts/ctest-checked.sh BUILD_DIR [CTEST_ARGUMENTS...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=$(cd "${1:?usage: $0 BUILD_DIR [CTEST_ARGUMENTS...]}" && pwd)
shift
record=$dir/Testing/Temporary/LastTest.junit.xml
rm -f "$record"
status=0
ctest --test-dir "$dir" --no-tests=error --output-junit "$record" "$@" || status=$?
# A run that selected nothing left no record, and has failed already.
if [[ -f $record || $status -eq 0 ]]; then
  "$root/scripts/skipped-tests.sh" "$dir" || status=1
fi
exit "$status"
