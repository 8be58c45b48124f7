#!/usr/bin/env bash
# scripts/ctest-checked.sh fails a run that selects no test (by label or by expression), and one
# in which a test skipped without the one allowed reason, even when CTest itself counts it as
# passed; a run of tests that passed, or skipped because the fixtures are absent, passes.
set -uo pipefail
checked=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)/ctest-checked.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A build folder as CMake leaves one for CTest, with tests that stand for GoogleTest binaries:
# one passes, the others end with the skip code after printing what such a binary prints.
build=$work/build
mkdir -p "$build"
skipping() {
  local file=$work/$1.sh
  {
    echo '#!/bin/sh'
    if [[ -n $2 ]]; then
      echo "echo '[ RUN      ] Suite.Case'"
      echo "echo 'Case.cpp:12: Skipped'"
      echo "echo '$2'"
      echo "echo '[  SKIPPED ] Suite.Case (0 ms)'"
    fi
    echo 'exit 77'
  } >"$file"
  chmod +x "$file"
  echo "$file"
}
cat >"$build/CTestTestfile.cmake" <<EOF
add_test(passes "/bin/sh" "-c" "echo '[  PASSED  ] 1 test.'")
set_tests_properties(passes PROPERTIES LABELS "quick")
add_test(fails "/bin/sh" "-c" "exit 1")
add_test(skips_without_fixtures "$(skipping without_fixtures 'fixtures absent: books/trees.epub')")
add_test(skips_without_a_tool "$(skipping without_a_tool 'needs xdotool (scripts/setup.sh installs it)')")
add_test(skips_saying_nothing "$(skipping saying_nothing '')")
set_tests_properties(skips_without_fixtures skips_without_a_tool skips_saying_nothing
  PROPERTIES SKIP_RETURN_CODE 77 LABELS "skipping")
EOF

# the arguments given to CTest; whether the run passes; what its output must hold
cases=(
  "-R ^passes$;yes;100% tests passed"
  "-L quick;yes;100% tests passed"
  "-R ^skips_without_fixtures$;yes;skipped Suite.Case (skips_without_fixtures): fixtures absent: books/trees.epub"
  "-R ^(passes|skips_without_fixtures)$;yes;1 test(s) skipped, 0 of them for a reason that is not allowed"
  "-L no_such_label;no;No tests were found"
  "-R ^no_such_test$;no;No tests were found"
  "-L quick -E passes;no;No tests were found"
  "-R ^fails$;no;The following tests FAILED"
  "-R ^skips_without_a_tool$;no;SKIPPED WITHOUT AN ALLOWED REASON Suite.Case (skips_without_a_tool): needs xdotool"
  "-R ^skips_saying_nothing$;no;SKIPPED WITHOUT AN ALLOWED REASON skips_saying_nothing: it ended with the skip code"
  "-L skipping;no;3 test(s) skipped, 2 of them for a reason that is not allowed"
)

for entry in "${cases[@]}"; do
  IFS=';' read -r arguments passes expected <<<"$entry"
  read -ra words <<<"$arguments"
  output=$("$checked" "$build" "${words[@]}" 2>&1)
  status=$?
  if [[ $passes == yes && $status -ne 0 ]] || [[ $passes == no && $status -eq 0 ]]; then
    [[ $passes == yes ]] && should="pass" || should="fail"
    echo "FAILED: ctest $arguments: status $status where the run should $should:"
    echo "$output"
    failures=$((failures + 1))
  elif [[ $output != *"$expected"* ]]; then
    echo "FAILED: ctest $arguments: the output does not say '$expected':"
    echo "$output"
    failures=$((failures + 1))
  fi
done

[[ $failures -eq 0 ]] && echo "all ${#cases[@]} cases as expected"
exit $((failures > 0))
