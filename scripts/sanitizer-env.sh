# Sourced: how the sanitizers report. A system library's own leaks are suppressed in
# scripts/lsan.supp by a function of that library on the allocation's stack; a leak of our own
# code fails the run. That needs the whole stack: system libraries are built without frame
# pointers, where the fast unwinder stops, so allocations are unwound in full. The fuzz targets
# load no library that leaks and unwind fast ($fuzz_asan_options): they allocate all the time.
root=${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fuzz_asan_options="$ASAN_OPTIONS:fast_unwind_on_malloc=1"
