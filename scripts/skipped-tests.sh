#!/usr/bin/env bash
# Lists the tests of the last CTest run in BUILD_DIR that skipped, with their reasons, and fails
# when one skipped for any reason but the one declared optional: the fixtures kept beside the
# checkout are absent (kFixturesAbsent in tests/support/TestSupport.h).
#   scripts/skipped-tests.sh BUILD_DIR
set -euo pipefail
log=${1:?usage: $0 BUILD_DIR}/Testing/Temporary/LastTest.log
[[ -f $log ]] || { echo "no test log at $log" >&2; exit 1; }

awk -v allowed="fixtures absent: " '
  /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); target = $0; next }
  /^\[ RUN      \] / { name = $4; next }
  /: Skipped$/ { reason_next = 1; next }
  reason_next {
    reason_next = 0
    reason = /^\[  SKIPPED \]/ ? "" : $0
    ok = index(reason, allowed) == 1
    if (!ok) bad++
    skipped++
    printf "%s %s (%s): %s\n", ok ? "skipped" : "SKIPPED WITHOUT AN ALLOWED REASON", name, target,
      reason == "" ? "no reason given" : reason
  }
  END {
    if (skipped) printf "%d test(s) skipped, %d of them for a reason that is not allowed\n", skipped, bad
    exit bad > 0
  }
' "$log"
