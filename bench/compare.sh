#!/bin/bash
# Generates a 100 MB GBK book with chapter headings, imports and opens it with book_bench, and
# runs the baseline pipeline (iconv to UTF-8, then grep counting the headings of the first
# built-in chapter rule) on the same file in the same run; prints both times and their ratio.
# usage: bench/compare.sh BUILD_DIR [MEGABYTES]
set -euo pipefail

build_dir=${1:?usage: compare.sh BUILD_DIR [MEGABYTES]}
megabytes=${2:-100}
bench="$build_dir/bin/book_bench"
[ -x "$bench" ] || { echo "no $bench: build the book_bench target first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
book="$work/generated_gbk.txt"

python3 - "$book" "$megabytes" <<'PY'
import random, sys
path, megabytes = sys.argv[1], int(sys.argv[2])
random.seed(20240607)
# Common characters that GBK holds; sentences of 8 to 40 characters with a comma or two.
chars = "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处理世车"
sents = []
for _ in range(20000):
    n = random.randint(8, 40)
    s = "".join(random.choice(chars) for _ in range(n))
    if n > 15:
        k = random.randint(4, n - 4)
        s = s[:k] + "，" + s[k:]
    s += random.choice("。。。！？；")
    if random.random() < 0.1:
        s = "“" + s + "”"
    sents.append(s)
target = megabytes * 1024 * 1024
size = 0
chapter = 0
with open(path, "wb") as out:
    out.write("《生成之书》\n\n".encode("gbk"))
    while size < target:
        chapter += 1
        heading = "第%d章 %s\n" % (chapter, random.choice(sents)[:12])
        lines = [heading]
        for _ in range(random.randint(30, 80)):
            lines.append("\u3000\u3000" + "".join(random.choice(sents) for _ in range(random.randint(1, 8))) + "\n")
        data = "".join(lines).encode("gbk")
        out.write(data)
        size += len(data)
PY

pattern=$'^([ \t]*)(第{0,1})([序零〇一二两三四五六七八九十百千万a-zA-Z0-9]{1,7})[章节卷集部篇回言]([ \t]+).{0,30}'
start=$(date +%s.%N)
baseline_count=$(iconv -f GBK -t UTF-8 "$book" | LC_ALL=C.UTF-8 grep -cP "$pattern")
end=$(date +%s.%N)
baseline_ms=$(python3 -c "print(round(($end - $start) * 1000, 2))")

result=$("$bench" "$book")
echo "$result" | tail -n 1
python3 - "$result" "$baseline_ms" "$baseline_count" <<'PY'
import json, sys
# The application's log lines come first; the figures are the last line.
r = json.loads(sys.argv[1].strip().splitlines()[-1])
baseline_ms = float(sys.argv[2])
baseline_count = int(sys.argv[3])
print("book: %.1f MB GBK, %d chapters (baseline headings: %d)" % (r["bytes"] / 1048576, r["chapters"], baseline_count))
print("baseline iconv | grep -cP: %.0f ms" % baseline_ms)
print("import (decode + UTF-8 copy + division): %.0f ms  ratio %.2f" % (r["importMs"], r["importMs"] / baseline_ms))
print("opening (read copy + tree): %.0f ms  ratio %.2f" % (r["treeMs"], r["treeMs"] / baseline_ms))
print("tree memory: %.2f x the UTF-16 text (peak %.2f x)" % (r["treeRatio"], r["treePeakRatio"]))
print("reader opening (updateBookInfo): %.0f ms, longest UI stall %.1f ms; replacing it: %.0f ms, stall %.1f ms  ratio to the 50 ms budget %.2f"
      % (r["readerOpenMs"], r["readerOpenStallMs"], r["readerReplaceMs"], r["readerReplaceStallMs"], r["readerStallBudgetRatio"]))
print("  UI thread CPU while opening %.1f ms, while replacing %.1f ms (of which the description save %.1f ms); longest stall of an idle second on this machine now %.1f ms"
      % (r["readerOpenUiCpuMs"], r["readerReplaceUiCpuMs"], r["readerDescriptionSaveMs"], r["idleStallMs"]))
print("reader tree memory: %.0f MB = %.2f x the UTF-16 text (%.0f MB); text and tree %.2f x"
      % (r["readerTreeBytes"] / 1048576, r["readerTreeRatio"], r["textUtf16Bytes"] / 1048576, r["readerTextAndTreeRatio"]))
print("position save (description %.1f MB, store file %.1f MB): before %.1f ms on the UI thread (encoding %.1f + store write %.1f); now %.2f ms median, %.2f ms max (first save %.1f ms), ratio to the 50 ms budget %.2f"
      % (r["saveDescriptionBytes"] / 1048576, r["saveStoreFileBytes"] / 1048576, r["saveBeforeUiMs"], r["saveBeforeEncodeMs"], r["saveBeforeWriteMs"],
         r["saveUiMedianMs"], r["saveUiMaxMs"], r["saveFirstUiMs"], r["saveUiMaxMs"] / 50.0))
print("  2 s of scrolling (%d positions): longest UI stall %.1f ms, UI thread CPU %.1f ms; last position in the file: %s"
      % (r["scrollPositions"], r["scrollStallMs"], r["scrollUiCpuMs"], r["scrollLastPositionStored"]))
PY
