#!/usr/bin/env bash
# CI's second build: clang with AddressSanitizer and UndefinedBehaviorSanitizer. Runs each fuzz
# target once over every input of its seed corpus (a regression check, not a campaign), then the
# codec tests and the tests of the readers of outside input (books, text, regular expressions,
# records, preferences) under the sanitizers. The rest of the suite runs only in the main build:
# a second full build does not fit CI's time on two cores.
#   scripts/run-sanitized.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-$root/build-sanitize}
"$root/scripts/sanitized-build.sh" "$dir" fuzzers host_codec_test sanitized_readers_test
source "$root/scripts/sanitizer-env.sh"
for corpus in "$root"/fuzz/corpus/*/; do
  target=$(basename "$corpus")
  echo "== ${target}_fuzzer over its corpus"
  ASAN_OPTIONS=$fuzz_asan_options "$dir/fuzz/${target}_fuzzer" -runs=0 -close_fd_mask=1 "$corpus"
done
# In parallel: the text decoder's exhaustive cases take most of the step under the sanitizers.
QT_QPA_PLATFORM=offscreen "$root/scripts/ctest-checked.sh" "$dir" \
  -R '^(host_codec_test|sanitized_readers_test\..+)$' --output-on-failure -j "$(nproc)"
