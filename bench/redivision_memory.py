#!/usr/bin/env python3
# Whose is the memory that stays resident after a book is divided anew: the built `quorvel` under
# the X server named by DISPLAY, in a fresh home, imports TXT, is started again on it and divides
# it anew RUNS times (3) as chapter_count_bench.py does. Once it is open and after each division,
# with the app idle: its resident memory, what its allocator holds (malloc_info, called in the app
# through gdb: the bytes its heaps took from the system, the free bytes among them, the blocks
# mapped on their own), and its resident memory after one more malloc_trim(0), also called
# through gdb, which is what the allocator kept without need.
# Prints one JSON object. usage: redivision_memory.py QUORVEL TXT [RUNS]
import json
import re
import shutil
import subprocess
import sys

import chapter_count_bench as bench
from app_session import home_past_guide


def call_in(app, *calls):
    """Runs each C call in the app, stopped under gdb meanwhile."""
    args = ["gdb", "-p", str(app.proc.pid), "-batch", "-nx"]
    for call in calls:
        args += ["-ex", "call " + call]
    subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120, check=True)


def held(app):
    """The app's resident memory against what its allocator holds, then after one malloc_trim."""
    resident = app.rss_bytes()
    mark = len(app.lines)
    # The report goes to the app's standard output, which the session reads line by line.
    call_in(app, "(int)malloc_info(0, *(void**)&stdout)", "(int)fflush((void*)0)")
    report = "".join(app.lines[mark:app.wait_log("</malloc>", start=mark)])
    # The totals of all heaps follow the last heap's own.
    totals = report[report.rfind("</heap>"):]

    def total(kind):
        return int(re.search(r'<total type="%s" count="\d+" size="(\d+)"' % kind, totals).group(1))

    system = int(re.search(r'<system type="current" size="(\d+)"', totals).group(1))
    free = total("fast") + total("rest")
    call_in(app, "(int)malloc_trim(0)")
    return {"residentMB": bench.mb(resident), "heapsMB": bench.mb(system), "heapsFreeMB": bench.mb(free),
            "heapsInUseMB": bench.mb(system - free), "mappedInUseMB": bench.mb(total("mmap")),
            "residentAfterTrimMB": bench.mb(app.rss_bytes())}


def main():
    bench.quorvel, txt = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    result = {"txt": txt}
    home = home_past_guide("redivision-memory-")
    try:
        app, window = bench.imported_and_opened(home, txt, "the TXT", result)
        result["opened"] = held(app)
        result["divisions"] = []
        for _ in range(runs):
            division = bench.redivided(app, window)
            division["held"] = held(app)
            result["divisions"].append(division)
        app.quit()
    finally:
        shutil.rmtree(home, ignore_errors=True)
    print(json.dumps(result, ensure_ascii=False))


main()
