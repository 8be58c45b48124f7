#!/bin/bash
# What a book's chapter count costs in the running app (bench/chapter_count_bench.py): a 5 MB TXT
# of 300000 "第N章" lines, which the built-in rule divides into 300000 chapters, and an EPUB whose
# table of contents has 100000 entries into one file (hostile_input_bench --books). Against the
# targets: a preference change and a reading position each write under 64 KB with both books in
# the library, the app's peak resident memory while importing and opening the TXT under 1 GB, and
# no UI stall over 100 ms while its chapter panel opens and scrolls. The TXT is then divided anew
# three times with the default rule: each division's peak under the import's, and the resident
# memory after it within a tenth of the opened book's. The same import, opening and divisions of
# the real-text novel (the fixture ../shared/fixtures/books/hongloumeng_gbk.txt) when it is there.
# Runs the app on a private Xvfb server.
# usage: bench/chapter_count_compare.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/common.sh"

build_dir=${1:?usage: chapter_count_compare.sh BUILD_DIR}
quorvel=$(require_app "$build_dir")
writer=$(require_bench "$build_dir" hostile_input_bench)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/chapters_300000.txt" <<'PY'
import sys
with open(sys.argv[1], "w", encoding="utf-8") as out:
    for n in range(1, 300001):
        out.write("第%d章 一\n" % n)
PY
mkdir "$work/hostile"
"$writer" --books "$work/hostile" > /dev/null
cp "$work/hostile/toc-100000-into-one-file.epub" "$work/"
rm -rf "$work/hostile"
sync

real=()
novel="$bench_dir/../../shared/fixtures/books/hongloumeng_gbk.txt"
if [ -f "$novel" ]; then
    cp "$novel" "$work/"
    real=("$work/hongloumeng_gbk.txt")
else
    echo "no $novel: the real-text book is left out" >&2
fi

result=$("$bench_dir/../scripts/with-xvfb.sh" python3 "$bench_dir/chapter_count_bench.py" "$quorvel" \
    "$work/chapters_300000.txt" "$work/toc-100000-into-one-file.epub" "${real[@]}")
echo "$result"
python3 - "$result" <<'PY'
import json, sys
r = json.loads(sys.argv[1])
def verdict(met):
    return "met" if met else "NOT met"
kb = 64 * 1024
pref, pos = r["preferenceChange"], r["positionChanges"]
print("preference change: %d bytes written, %d bytes in write calls (target < 65536: %s)"
      % (pref["writeBytes"], pref["writeCallBytes"], verdict(max(pref["writeBytes"], pref["writeCallBytes"]) < kb)))
print("reading positions: %d saves, %d bytes written, %d bytes in write calls (target < 65536: %s)"
      % (pos["saves"], pos["writeBytes"], pos["writeCallBytes"], verdict(max(pos["writeBytes"], pos["writeCallBytes"]) < kb)))
peak = max(r["txtImportPeakRssMB"], r["txtOpenPeakRssMB"])
print("peak resident memory importing and opening the TXT: %.0f MB, at a later opening %.0f MB (target < 1024: %s)"
      % (r["txtImportPeakRssMB"], r["txtOpenPeakRssMB"], verdict(peak < 1024)))
stalls = {k: r[k]["longestMs"] for k in ("panelOpenStall", "panelScrollDownStall", "panelScrollUpStall", "panelCloseStall")}
print("chapter panel, longest UI stall: %s; idle %.1f ms (target < 100: %s)"
      % (", ".join("%s %.0f ms" % (k, v) for k, v in stalls.items()), r["idleStall"]["longestMs"],
         verdict(max(stalls.values()) < 100)))
print("store files: %s" % ", ".join("%s %d" % kv for kv in sorted(r["storeFiles"].items())))
def redivisions(name, book):
    runs = book["txtRedivisions"]
    peaks = [run["peakRssMB"] for run in runs]
    after = [run["rssAfterMB"] for run in runs]
    print("%s divided anew (default rule), %d runs: peak %s MB against the import's %.0f MB"
          " (target: under it: %s); %s MB with the panel and the dialog open"
          % (name, len(runs), " / ".join("%.0f" % p for p in peaks), book["txtImportPeakRssMB"],
             verdict(max(peaks) < book["txtImportPeakRssMB"]),
             " / ".join("%.0f" % run["rssDialogMB"] for run in runs)))
    print("  resident after %s MB against %.0f MB opened (target: within 10 %%: %s); %s s;"
          " longest UI stall %s ms"
          % (" / ".join("%.0f" % a for a in after), book["txtOpenRssMB"],
             verdict(max(after) <= book["txtOpenRssMB"] * 1.1),
             " / ".join("%.1f" % run["seconds"] for run in runs),
             " / ".join("%.0f" % run["longestStallMs"] for run in runs)))
redivisions(r["txt"], r)
if "real" in r:
    real = r["real"]
    print("%s: import peak %.0f MB, opening peak %.0f MB, opened %.0f MB"
          % (real["txt"], real["txtImportPeakRssMB"], real["txtOpenPeakRssMB"], real["txtOpenRssMB"]))
    redivisions(real["txt"], real)
PY
