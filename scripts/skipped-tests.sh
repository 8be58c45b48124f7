#!/usr/bin/env bash
# Lists the tests of the last CTest run in BUILD_DIR that skipped, with their reasons, and fails
# when one skipped for any reason but the one declared optional: the fixtures kept beside the
# checkout are absent (kFixturesAbsent in tests/support/TestSupport.h). CTest's own record of
# the run (the JUnit file scripts/ctest-checked.sh has it write) names every entry that it
# counted as skipped, so an entry that ended with the skip code while no test in it said why
# fails too.
#   scripts/skipped-tests.sh BUILD_DIR
set -euo pipefail
dir=${1:?usage: $0 BUILD_DIR}
log=$dir/Testing/Temporary/LastTest.log
record=$dir/Testing/Temporary/LastTest.junit.xml
for file in "$log" "$record"; do
  [[ -f $file ]] || { echo "no record of a test run at $file" >&2; exit 1; }
done

awk -v allowed="fixtures absent: " '
  # CTest record: the entries it counted as skipped.
  FILENAME == ARGV[1] {
    if (match($0, /<testcase name="[^"]*"/)) entry = substr($0, RSTART + 16, RLENGTH - 17)
    else if (/<skipped/) skippedEntries[entry] = 1
    next
  }
  /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); target = $0; next }
  /^\[ RUN      \] / { name = $4; next }
  /: Skipped$/ { reason_next = 1; next }
  reason_next {
    reason_next = 0
    reason = /^\[  SKIPPED \]/ ? "" : $0
    ok = index(reason, allowed) == 1
    if (!ok) bad++
    skipped++
    said[target] = 1
    printf "%s %s (%s): %s\n", ok ? "skipped" : "SKIPPED WITHOUT AN ALLOWED REASON", name, target,
      reason == "" ? "no reason given" : reason
  }
  END {
    for (entry in skippedEntries) {
      if (entry in said) continue
      bad++
      skipped++
      printf "SKIPPED WITHOUT AN ALLOWED REASON %s: it ended with the skip code and no test in it said why\n", entry
    }
    if (skipped) printf "%d test(s) skipped, %d of them for a reason that is not allowed\n", skipped, bad
    exit bad > 0
  }
' "$record" "$log"
