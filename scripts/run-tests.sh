#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Unit tests use the offscreen platform;
# the run happens under a private Xvfb so that the tests that start the whole app get a real X
# server. Skipped tests are listed with their reasons; a skip for any reason but absent fixtures
# fails the run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build-tests" Debug -DQUORVEL_WERROR=ON
export QT_QPA_PLATFORM=offscreen
status=0
"$root/scripts/with-xvfb.sh" "$root/scripts/ctest-checked.sh" "$root/build-tests" --output-on-failure -j "$(nproc)" \
  || status=$?
# The second build: fuzz corpora and the readers' tests under ASan and UBSan.
"$root/scripts/run-sanitized.sh" || status=1
# The third: the threaded code's tests under ThreadSanitizer.
"$root/scripts/run-thread-sanitized.sh" || status=1
exit "$status"
