#!/usr/bin/env bash
# CI's third build: clang with ThreadSanitizer, over the tests of the code that runs on threads
# of its own (the CTest entries labelled thread_sanitized in tests/CMakeLists.txt). Any report
# fails the run. Only the targets those tests need are built.
#
# Qt comes from the distribution, not built with ThreadSanitizer: its inline mutex code is
# annotated, but what it orders inside its own library (its thread pool's queue, a QFuture's
# state, the event queue) is invisible. Our threads therefore hand work and results over through
# the standard library's primitives, which are seen. Nor is libpulse: what its loop threads share
# with ours is touched under their main loop's lock, a POSIX mutex, which is seen. No report is
# suppressed.
#   scripts/run-thread-sanitized.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-$root/build-tsan}
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUORVEL_SANITIZE=thread >/dev/null
cmake --build "$dir" --target sanitized_threads_test host_channel_test plugin_frame_test \
  audio_endpoint_watcher_test speech_output_test
export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1"
QT_QPA_PLATFORM=offscreen "$root/scripts/ctest-checked.sh" "$dir" -L thread_sanitized --output-on-failure
