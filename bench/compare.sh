#!/bin/bash
# Generates a GBK book with chapter headings just under the app's size limit (104857600 bytes),
# imports and opens it with book_bench (the app's own import and opening), and runs the baseline
# pipeline (iconv to UTF-8, then grep counting the headings of the first built-in chapter rule) on
# the same file in the same run; prints the figures beside their targets.
# With "real" instead of MEGABYTES the book is the real-text novel repeated to just under the limit.
# usage: bench/compare.sh BUILD_DIR [MEGABYTES|real]
set -euo pipefail
source "$(dirname "$0")/common.sh"

build_dir=${1:?usage: compare.sh BUILD_DIR [MEGABYTES|real]}
megabytes=${2:-100}
bench=$(require_bench "$build_dir" book_bench)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
book="$work/generated_gbk.txt"

if [ "$megabytes" = real ]; then
    real_text_book "$book" 104857600
else
    generate_book "$book" "$megabytes" gbk --quotes --title "《生成之书》" --limit 104857600
fi
# The generated book's own write-back would otherwise compete with the import's copy for the disk.
sync

pattern=$'^([ \t]*)(第{0,1})([序零〇一二两三四五六七八九十百千万a-zA-Z0-9]{1,7})[章节卷集部篇回言]([ \t]+).{0,30}'
start=$(now)
# grep answers 1 when nothing matches (the novel's headings end in an ideographic space).
baseline_count=$(iconv -f GBK -t UTF-8 "$book" | { LC_ALL=C.UTF-8 grep -cP "$pattern" || true; })
end=$(now)
baseline_ms=$(elapsed_ms "$start" "$end")

# The application's log lines come first; the figures are the last line.
status=0
"$bench" "$book" > "$work/bench.out" || status=$?
result=$(tail -n 1 "$work/bench.out")
echo "$result"
[ "$status" -eq 0 ] || exit 1
python3 - "$result" "$baseline_ms" "$baseline_count" <<'PY'
import json, sys
r = json.loads(sys.argv[1])
baseline_ms = float(sys.argv[2])
baseline_count = int(sys.argv[3])
print("book: %.1f MB GBK, %d chapters (baseline headings: %d)" % (r["bytes"] / 1048576, r["chapters"], baseline_count))
print("baseline iconv | grep -cP: %.0f ms" % baseline_ms)
print("%d bytes (the app's limit: 104857600)" % r["bytes"])
def verdict(met):
    return "met" if met else "NOT met"
print("import, the app's own (read, decode, divide, copy written and named, record stored): %.0f ms  ratio %.2f (target <= 1.0: %s)"
      % (r["importMs"], r["importMs"] / baseline_ms, verdict(r["importMs"] <= baseline_ms)))
print("opening (text read + tree): %.0f ms  ratio %.2f (target <= 0.7: %s)"
      % (r["treeMs"], r["treeMs"] / baseline_ms, verdict(r["treeMs"] <= 0.7 * baseline_ms)))
print("  text read from the import's cache %.0f ms (cache there: %s), tree %.0f ms; decoding the copy instead %.0f ms"
      % (r["treeReadMs"], r["textCached"], r["treeBuildMs"], r["treeReadUncachedMs"]))
# The first build in the process counts the mapped text too; the reader's later opening may reuse
# pages of the trees before it. The larger of the two trees is held against the target.
first_tree = r["treeRatio"] - 1.0
print("tree memory: the first build in the process grows it by %.2f x the UTF-16 text with the mapped text (peak %.2f x), so the tree %.2f x; the reader's later opening of the imported text by %.2f x (target <= 1.0: %s)"
      % (r["treeRatio"], r["treePeakRatio"], first_tree, r["readerTreeRatio"], verdict(max(first_tree, r["readerTreeRatio"]) <= 1.0)))
print("UTF-8 decoding of the copy in memory (best of 5): the app's decoder %.0f ms, QStringDecoder %.0f ms, ratio %.2f; same text: %s"
      % (r["utf8DecodeMs"], r["qtUtf8DecodeMs"], r["qtUtf8DecodeMs"] / max(r["utf8DecodeMs"], 0.01), r["utf8DecodersAgree"]))
print("position save: %d bytes written per save (target <= 4096: %s)"
      % (r["positionSaveBytes"], verdict(0 <= r["positionSaveBytes"] <= 4096)))
print("UI stall while opening: %.1f ms, replacing %.1f ms (target < 50: %s)"
      % (r["readerOpenStallMs"], r["readerReplaceStallMs"], verdict(max(r["readerOpenStallMs"], r["readerReplaceStallMs"]) < 50)))
print("reader opening (updateBookInfo): %.0f ms, longest UI stall %.1f ms; replacing it: %.0f ms, stall %.1f ms  ratio to the 50 ms budget %.2f"
      % (r["readerOpenMs"], r["readerOpenStallMs"], r["readerReplaceMs"], r["readerReplaceStallMs"], r["readerStallBudgetRatio"]))
print("  UI thread CPU while opening %.1f ms, while replacing %.1f ms (the description save after an opening: %.1f ms); an idle second on this machine now: longest stall %.1f ms, UI thread CPU %.1f ms (the 1 ms timer's own cost)"
      % (r["readerOpenUiCpuMs"], r["readerReplaceUiCpuMs"], r["readerDescriptionSaveMs"], r["idleStallMs"], r["idleUiCpuMs"]))
print("reader tree memory: %.0f MB = %.2f x the UTF-16 text (%.0f MB); text and tree %.2f x"
      % (r["readerTreeBytes"] / 1048576, r["readerTreeRatio"], r["textUtf16Bytes"] / 1048576, r["readerTextAndTreeRatio"]))
print("position save (description %.1f MB, store file %.1f MB): before %.1f ms on the UI thread (encoding %.1f + store write %.1f); now %.2f ms median, %.2f ms max (first save %.1f ms), ratio to the 50 ms budget %.2f"
      % (r["saveDescriptionBytes"] / 1048576, r["saveStoreFileBytes"] / 1048576, r["saveBeforeUiMs"], r["saveBeforeEncodeMs"], r["saveBeforeWriteMs"],
         r["saveUiMedianMs"], r["saveUiMaxMs"], r["saveFirstUiMs"], r["saveUiMaxMs"] / 50.0))
print("  2 s of scrolling (%d positions): longest UI stall %.1f ms, UI thread CPU %.1f ms; last position in the file: %s"
      % (r["scrollPositions"], r["scrollStallMs"], r["scrollUiCpuMs"], r["scrollLastPositionStored"]))
PY
