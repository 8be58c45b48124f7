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
import signal
import subprocess
import sys
import tempfile
import threading
import time

quorvel, book = sys.argv[1], sys.argv[2]
STEPS = 100


class App:
    def __init__(self, home, args):
        env = dict(os.environ)
        env.update(HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
                   XDG_STATE_HOME=home + "/.local/state", XDG_CACHE_HOME=home + "/.cache",
                   XDG_RUNTIME_DIR=home + "/runtime")
        # The log goes to a pipe, as to a desktop session's journal, not to a file of the run.
        self.proc = subprocess.Popen([quorvel] + args, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.append(raw.decode("utf-8", "replace"))

    def wait_log(self, text, timeout=120):
        end = time.time() + timeout
        while time.time() < end:
            if any(text in line for line in self.lines):
                return
            if self.proc.poll() is not None:
                raise SystemExit("the app ended before logging %r" % text)
            time.sleep(0.05)
        raise SystemExit("no %r in the log within %d s" % (text, timeout))

    def cpu_ns(self):
        with open("/proc/%d/task/%d/schedstat" % (self.proc.pid, self.proc.pid)) as f:
            return int(f.read().split()[0])

    def io(self):
        values = {}
        with open("/proc/%d/io" % self.proc.pid) as f:
            for line in f:
                key, value = line.split(":")
                values[key] = int(value)
        return values

    def rss_bytes(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024
        return 0

    def wait_idle(self, quiet_ms=1500, timeout=120):
        # Quiet: the UI thread spent under 2 % of the last `quiet_ms` on the CPU, and so did the
        # whole process (the workers lay out the search index).
        end = time.time() + timeout
        while time.time() < end:
            ui = self.cpu_ns()
            total = process_cpu_ticks(self.proc.pid)
            time.sleep(quiet_ms / 1000)
            if self.cpu_ns() - ui < quiet_ms * 1e6 * 0.02 and process_cpu_ticks(self.proc.pid) - total <= quiet_ms / 10 * 0.05:
                return
        raise SystemExit("the app did not settle")

    def window(self):
        for _ in range(100):
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)],
                                   capture_output=True, text=True).stdout.split()
            if found:
                return found[-1]
            time.sleep(0.1)
        raise SystemExit("no window")

    def quit(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def process_cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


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
    home = tempfile.mkdtemp(prefix="reading-bench-")
    os.makedirs(home + "/runtime", mode=0o700)
    # A user past the first-run guide, which would take the wheel steps.
    os.makedirs(home + "/.config/quorvel")
    with open(home + "/.config/quorvel/preferences.json", "w") as f:
        json.dump({"version": 1, "entries": {"kAppFirstGuideKey": {"type": "int", "value": "1"}}}, f)
    try:
        empty = App(home, [])
        empty.wait_log("main window shown")
        empty.wait_idle()
        rss_empty = empty.rss_bytes()
        empty.quit()

        # The import, then what it left on disk once the app has quit (the cache is written).
        importing = App(home, [book])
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

        app = App(home, [])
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
