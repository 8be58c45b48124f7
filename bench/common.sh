# Sourced by the comparison scripts: the bench binary check, a work folder and the timing.

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# require_bench BUILD_DIR NAME: prints the path of the built bench binary, or stops.
require_bench() {
    local bench="$1/bin/$2"
    [ -x "$bench" ] || { echo "no $bench: build the $2 target first" >&2; exit 2; }
    echo "$bench"
}

# generate_book PATH MEGABYTES ENCODING [--quotes] [--title TITLE]
generate_book() {
    python3 "$bench_dir/generate_book.py" "$@"
}

now() {
    date +%s.%N
}

# elapsed_ms START END: the milliseconds between two `now` stamps.
elapsed_ms() {
    python3 -c "print(round(($2 - $1) * 1000, 2))"
}
