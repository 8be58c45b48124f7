#!/usr/bin/env python3
# What reading a book costs in the running app, measured from outside it like a user's session:
# the built `quorvel` under the X server named by DISPLAY, in a fresh home, with xdotool.
#   - diskBytesPerBookByte: the files the app keeps for the book (its copy, its text cache) over
#     the book file's size, after importing it.
#   - openRssRatio: resident memory with the book open (started again, the book opens at start,
#     its search index laid out) less that of the app started with an empty library, over the
#     book's UTF-16 text.
#   - scrollUiCpuMsPerStep: the UI thread's CPU time (schedstat) per wheel step over 100 steps
#     in the reader, less what the idle app spends in the same time.
#   - scrollBytesWritten: what the process wrote (/proc/PID/io: write_bytes less
#     cancelled_write_bytes, and wchar) over the 100 steps and the tracking queue's save 3 s
#     after the last event.
# Prints one JSON object. usage: reading_bench.py QUORVEL BOOK
import json
import os
import shutil
import subprocess
import sys
import time

from app_session import App, home_past_guide, process_cpu_ticks

quorvel, book = sys.argv[1], sys.argv[2]
STEPS = 100


def files_bytes(folder):
    total = 0
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            if os.path.isfile(path) and not os.path.islink(path):
                total += os.path.getsize(path)
    return total


def utf16_units(text):
    return len(text) + sum(1 for c in text if ord(c) > 0xFFFF)


def main():
    result = {"book": os.path.basename(book), "bookBytes": os.path.getsize(book)}
    home = home_past_guide("reading-bench-")
    try:
        empty = App(quorvel, home, [])
        empty.wait_log("main window shown")
        empty.wait_idle()
        rss_empty = empty.rss_bytes()
        empty.quit()

        # The import, then what it left on disk once the app has quit (the cache is written).
        importing = App(quorvel, home, [book])
        importing.wait_log("book info updated, current", timeout=300)
        importing.wait_idle()
        importing.quit()
        kept = files_bytes(home + "/Documents") + files_bytes(home + "/.cache/quorvel")
        result["keptBytes"] = kept
        result["diskBytesPerBookByte"] = round(kept / result["bookBytes"], 3)
        copies = [os.path.join(r, n) for r, _, ns in os.walk(home + "/Documents") for n in ns]
        copy = max(copies, key=os.path.getsize)
        with open(copy, encoding="utf-8", errors="surrogateescape") as f:
            units = utf16_units(f.read())
        result["textUnits"] = units

        app = App(quorvel, home, [])
        app.wait_log("book info updated, current", timeout=300)
        app.wait_idle()
        time.sleep(2)
        app.wait_idle()
        rss_open = app.rss_bytes()
        result["rssEmptyMB"] = round(rss_empty / 2**20, 1)
        result["rssOpenMB"] = round(rss_open / 2**20, 1)
        result["openRssRatio"] = round((rss_open - rss_empty) / (2 * units), 3)
        chapters = [l for l in app.lines if "update reader render model cost time" in l]
        result["openLog"] = chapters[-1].strip() if chapters else ""

        window = app.window()
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                                  text=True).stdout
        g = dict(line.split("=") for line in geometry.split())
        x, y = int(g["X"]) + int(g["WIDTH"]) // 3, int(g["Y"]) + int(g["HEIGHT"]) // 2
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)
        app.wait_idle()
        # What the idle app spends, to take off the steps' figure.
        idle_from = app.cpu_ns()
        idle_start = time.time()
        time.sleep(4)
        idle_rate = (app.cpu_ns() - idle_from) / (time.time() - idle_start)

        saves_before = sum("book info sync" in l for l in app.lines)
        changes_before = sum("update read progress" in l for l in app.lines)
        io0, cpu0, t0 = app.io(), app.cpu_ns(), time.time()
        subprocess.run(["xdotool", "click", "--repeat", str(STEPS), "--delay", "40", "5"], check=True)
        # The last frame, then the queue's save 3 s after the last event.
        time.sleep(4)
        app.wait_idle()
        cpu1, t1, io1 = app.cpu_ns(), time.time(), app.io()
        ui_ms = (cpu1 - cpu0 - idle_rate * (t1 - t0)) / 1e6
        result["scrollUiCpuMsPerStep"] = round(ui_ms / STEPS, 2)
        result["idleUiCpuMsPerSecond"] = round(idle_rate / 1e6, 2)
        result["positionSaves"] = sum("book info sync" in l for l in app.lines) - saves_before
        result["positionChanges"] = sum("update read progress" in l for l in app.lines) - changes_before
        result["trackedEvents"] = sum("addDot dot : app.click.click_turning" in l for l in app.lines)
        result["scrollBytesWritten"] = (io1["write_bytes"] - io1["cancelled_write_bytes"]) - (
            io0["write_bytes"] - io0["cancelled_write_bytes"])
        result["scrollBytesWrittenCalls"] = io1["wchar"] - io0["wchar"]
        app.quit()
    finally:
        shutil.rmtree(home, ignore_errors=True)
    print(json.dumps(result, ensure_ascii=False))


main()
