# Sourced by the comparison scripts: the bench binary check, a work folder and the timing.

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# require_bench BUILD_DIR NAME: prints the path of the built bench binary, or stops.
require_bench() {
    local bench="$1/bin/$2"
    [ -x "$bench" ] || { echo "no $bench: build the $2 target first" >&2; exit 2; }
    echo "$bench"
}

# require_app BUILD_DIR: prints the absolute path of the built app, or stops.
require_app() {
    local app="$1/bin/quorvel"
    [ -x "$app" ] || { echo "no $app: build the app first" >&2; exit 2; }
    echo "$(cd "$(dirname "$app")" && pwd)/quorvel"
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

# real_text_book PATH LIMIT_BYTES: a real-text book, the public-domain novel 红楼梦 (Dream of the
# Red Chamber, the fixture ../shared/fixtures/books/hongloumeng_gbk.txt, GBK) repeated whole as
# often as fits in LIMIT_BYTES. Stops when the fixture is not there.
real_text_book() {
    local novel="$bench_dir/../../shared/fixtures/books/hongloumeng_gbk.txt"
    [ -f "$novel" ] || { echo "no $novel: the real-text book needs the fixtures beside the checkout" >&2; exit 2; }
    python3 - "$1" "$2" "$novel" <<'PY'
import sys
path, limit, novel = sys.argv[1], int(sys.argv[2]), sys.argv[3]
data = open(novel, "rb").read()
with open(path, "wb") as out:
    for _ in range(max(1, limit // len(data))):
        out.write(data)
PY
}
