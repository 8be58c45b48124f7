#!/usr/bin/env bash
# scripts/unity-clashes.awk fails on a file-local function of one name in two files of one unity
# group, and on nothing else: not on members, on names outside the files' own scope, on what
# literals, comments and continued lines hold, or on files of different groups.
set -uo pipefail
check=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)/unity-clashes.awk
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# what the first file holds | what the second holds | the second's group (the first's is 0) |
# the name the check must report, or "-" for none
cases=(
  'namespace {\nint pick(int v)\n{\n    return v;\n}\n} // namespace|namespace {\n\ndouble pick(double v) { return v; }\n\n}|0|pick'
  'static int width(int v) { return v; }|static long width(long v);|0|width'
  'namespace {\ntemplate <typename T>\nT orNull(const T &v)\n{\n    return v;\n}\n}|namespace {\nstatic int orNull(int v) { return v; }\n}|0|orNull'
  'namespace app {\nnamespace {\nvoid load(int)\n{\n}\n}\n}|namespace {\nvoid load(long) {}\n}|0|load'
  'namespace {\nint pick(int v) { return v; }\n}|namespace {\ndouble pick(double v) { return v; }\n}|1|-'
  'namespace {\nclass A {\npublic:\n    int size() const;\n};\nint A::size() const { return 1; }\n}|namespace {\nstruct B {\n    int size() const;\n    int count() const { return 2; }\n};\nint B::size() const { return 2; }\n}|0|-'
  'int total(int x) { return x; }|namespace app {\nint total(double x) { return 0; }\n}|0|-'
  'namespace {\nconst char *kJson = R"({"a": {"b": 1}})";\n/* } */\nconst char kBrace = '"'"'}'"'"';\nconst char *kQuote = "\\"}";\nconst char *text() { return "}"; }\n}|namespace {\nint text(int) { return 0; }\n}|0|text'
  'namespace {\nconst char *kRaw = R"x(\n}\n)x";\nint after(int v) { return v; }\n}|static long after(long v) { return v; }|0|after'
  'namespace {\nconst QString kName =\n    QStringLiteral("a");\nconst int kSum = add(1,\n    pick(2));\n}|namespace {\nconst QString kOther =\n    QStringLiteral("b");\nint pickAgain = pick(\n    3);\n}|0|-'
  'void run()\n{\n    static int count(0);\n    auto f = [] {\n        return count(1);\n    };\n}|static int count(int v) { return v; }|0|-'
  'namespace {\nint twice(int v) { return v; }\nlong twice(long v) { return v; }\n}|namespace {\nint once(int v) { return v; }\n}|0|-'
  'namespace {\nusing Book = int;\nstruct Item {};\nconst int kSize = 1;\nTEST_F(Suite, Name) {}\n}|namespace {\nusing Book = int;\nstruct Item;\nconst int kSize = 1;\nTEST_F(Suite, Name) {}\n}|0|-'
)

for i in "${!cases[@]}"; do
  IFS='|' read -r first second group expected <<<"${cases[$i]}"
  dir=$work/$i
  mkdir -p "$dir"
  printf '%b\n' "$first" >"$dir/a.cpp"
  printf '%b\n' "$second" >"$dir/b.cpp"
  printf '0\t%s\n%s\t%s\n' "$dir/a.cpp" "$group" "$dir/b.cpp" >"$dir/groups.txt"
  output=$(awk -v target=t -f "$check" "$dir/groups.txt" 2>&1)
  status=$?
  if [[ $expected == - ]]; then
    if [[ $status -ne 0 || -n $output ]]; then
      echo "case $i: no clash, but the check failed ($status): $output"
      failures=$((failures + 1))
    fi
  elif [[ $status -eq 0 || $output != *"'$expected' is a file-local function of both $dir/a.cpp and $dir/b.cpp"* ]]; then
    echo "case $i: '$expected' clashes, but the check passed or named something else ($status): $output"
    failures=$((failures + 1))
  fi
done

[[ $failures -eq 0 ]] && echo "all ${#cases[@]} cases as expected"
exit $((failures > 0))
