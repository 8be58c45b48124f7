#!/bin/bash
# Generates a 100 MB UTF-8 book, opens it with search_bench and searches it for a few keywords,
# and runs `grep -F -c` for each keyword on the same file in the same run; prints both times and
# their ratio. The target is a ratio within 2.
# usage: bench/search_compare.sh BUILD_DIR [MEGABYTES]
set -euo pipefail

build_dir=${1:?usage: search_compare.sh BUILD_DIR [MEGABYTES]}
megabytes=${2:-100}
bench="$build_dir/bin/search_bench"
[ -x "$bench" ] || { echo "no $bench: build the search_bench target first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
book="$work/generated_utf8.txt"

python3 - "$book" "$megabytes" <<'PY'
import random, sys
path, megabytes = sys.argv[1], int(sys.argv[2])
random.seed(20240607)
chars = "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处理世车"
sents = []
for _ in range(20000):
    n = random.randint(8, 40)
    s = "".join(random.choice(chars) for _ in range(n))
    if n > 15:
        k = random.randint(4, n - 4)
        s = s[:k] + "，" + s[k:]
    s += random.choice("。。。！？；")
    sents.append(s)
target = megabytes * 1024 * 1024
size = 0
chapter = 0
with open(path, "wb") as out:
    while size < target:
        chapter += 1
        lines = ["第%d章 %s\n" % (chapter, random.choice(sents)[:12])]
        for _ in range(random.randint(30, 80)):
            lines.append("\u3000\u3000" + "".join(random.choice(sents) for _ in range(random.randint(1, 8))) + "\n")
        data = "".join(lines).encode("utf-8")
        out.write(data)
        size += len(data)
PY

# A word found here and there, a single common character, a rare heading and one absent word.
keywords=("的一" "的" "第9999章" "钥匙")

result=$("$bench" "$book" "${keywords[@]}")
baseline=()
for keyword in "${keywords[@]}"; do
    best=""
    for run in 1 2 3; do
        start=$(date +%s.%N)
        count=$(LC_ALL=C grep -F -c -- "$keyword" "$book" || true)
        end=$(date +%s.%N)
        took=$(python3 -c "print(round(($end - $start) * 1000, 2))")
        best=$(python3 -c "print(min(float('$took'), float('${best:-$took}')))")
    done
    baseline+=("$keyword|$best|$count")
done

python3 - "$result" "${baseline[@]}" <<'PY'
import json, sys
r = json.loads(sys.argv[1])
base = {k: (float(ms), int(c)) for k, ms, c in (entry.split("|") for entry in sys.argv[2:])}
print("book: %d UTF-16 units, %d sentences; tree %.0f ms, search index %.0f ms"
      % (r["textUnits"], r["sentences"], r["treeMs"], r["indexMs"]))
worst = 0
for s in r["searches"]:
    ms, lines = base[s["keyword"]]
    ratio = s["searchMs"] / ms if ms > 0 else float("inf")
    worst = max(worst, ratio)
    print("%-10s search %8.1f ms (%d sentences)  grep -F -c %8.1f ms (%d lines)  ratio %.2f"
          % (s["keyword"], s["searchMs"], s["sentences"], ms, lines, ratio))
print("worst ratio %.2f (target: within 2)" % worst)
PY
