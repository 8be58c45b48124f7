#!/usr/bin/env python3
# What a book with a very large number of chapters costs in the running app, measured from outside
# it like a user's session: the built `quorvel` under the X server named by DISPLAY, in a fresh
# home, driven with xdotool.
#   - import: the TXT imported at start (the app then opens it) and the app's highest resident
#     memory meanwhile (VmHWM), and again when a later start opens it;
#   - the chapter panel of that book opened from the title bar, scrolled 100 wheel steps and
#     closed, while the UI thread's longest stall is measured: a _NET_WM_PING client message is
#     sent to the window every 5 ms and the app's answer, which its UI thread sends when it gets
#     to the event, is timed;
#   - with the EPUB imported too (both in the library): the bytes the app writes for one
#     preference change (the window moved: its bounds are stored) and for reading positions
#     (wheel steps in the reader, the tracking queue's save included), from /proc/PID/io;
#   - the sizes of the files the store keeps;
#   - the TXT divided anew with the default rule from its menu in the chapter panel, three times:
#     the resident memory with the panel and the dialog open, the highest while it is divided and
#     opened again (VmHWM, reset through /proc/PID/clear_refs as the dialog is confirmed), the
#     resident memory once the app is idle again, and the UI thread's longest stall meanwhile;
#   - with REAL_TXT, the same import, opening and divisions of that book in a home of its own.
# Prints one JSON object. usage: chapter_count_bench.py QUORVEL TXT EPUB [REAL_TXT]
import ctypes
import json
import os
import shutil
import subprocess
import sys
import threading
import time

from app_session import App, home_past_guide, process_cpu_ticks


class Xcb:
    """Just enough of libxcb to send _NET_WM_PING and hear the answers on the root window."""

    class GenericEvent(ctypes.Structure):
        _fields_ = [("response_type", ctypes.c_uint8), ("format", ctypes.c_uint8), ("sequence", ctypes.c_uint16),
                    ("window", ctypes.c_uint32), ("type", ctypes.c_uint32), ("data", ctypes.c_uint32 * 5)]

    class InternAtomReply(ctypes.Structure):
        _fields_ = [("response_type", ctypes.c_uint8), ("pad0", ctypes.c_uint8), ("sequence", ctypes.c_uint16),
                    ("length", ctypes.c_uint32), ("atom", ctypes.c_uint32)]

    class Screen(ctypes.Structure):
        _fields_ = [("root", ctypes.c_uint32)]

    class ScreenIterator(ctypes.Structure):
        _fields_ = [("data", ctypes.c_void_p), ("rem", ctypes.c_int), ("index", ctypes.c_int)]

    def __init__(self):
        lib = self.lib = ctypes.CDLL("libxcb.so.1")
        lib.xcb_connect.restype = ctypes.c_void_p
        lib.xcb_connect.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
        lib.xcb_get_setup.restype = ctypes.c_void_p
        lib.xcb_get_setup.argtypes = [ctypes.c_void_p]
        lib.xcb_setup_roots_iterator.restype = Xcb.ScreenIterator
        lib.xcb_setup_roots_iterator.argtypes = [ctypes.c_void_p]
        lib.xcb_intern_atom.restype = ctypes.c_uint32
        lib.xcb_intern_atom.argtypes = [ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint16, ctypes.c_char_p]
        lib.xcb_intern_atom_reply.restype = ctypes.POINTER(Xcb.InternAtomReply)
        lib.xcb_intern_atom_reply.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p]
        lib.xcb_change_window_attributes.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32,
                                                     ctypes.POINTER(ctypes.c_uint32)]
        lib.xcb_send_event.argtypes = [ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint32, ctypes.c_uint32,
                                       ctypes.c_void_p]
        lib.xcb_poll_for_event.restype = ctypes.POINTER(Xcb.GenericEvent)
        lib.xcb_poll_for_event.argtypes = [ctypes.c_void_p]
        lib.xcb_flush.argtypes = [ctypes.c_void_p]
        lib.xcb_disconnect.argtypes = [ctypes.c_void_p]
        self.libc = ctypes.CDLL("libc.so.6")
        self.libc.free.argtypes = [ctypes.c_void_p]
        self.conn = lib.xcb_connect(None, None)
        screen = lib.xcb_setup_roots_iterator(lib.xcb_get_setup(self.conn))
        self.root = ctypes.cast(screen.data, ctypes.POINTER(Xcb.Screen)).contents.root
        self.wm_protocols = self.atom(b"WM_PROTOCOLS")
        self.ping = self.atom(b"_NET_WM_PING")
        # StructureNotify on the root: Qt answers a ping there with that mask.
        mask = (ctypes.c_uint32 * 1)(1 << 17)
        lib.xcb_change_window_attributes(self.conn, self.root, 1 << 11, mask)
        lib.xcb_flush(self.conn)

    def atom(self, name):
        reply = self.lib.xcb_intern_atom_reply(self.conn, self.lib.xcb_intern_atom(self.conn, 0, len(name), name), None)
        value = reply.contents.atom
        self.libc.free(reply)
        return value

    def send_ping(self, window, stamp):
        event = Xcb.GenericEvent(33, 32, 0, window, self.wm_protocols, (ctypes.c_uint32 * 5)(self.ping, stamp, window, 0, 0))
        self.lib.xcb_send_event(self.conn, 0, window, 0, ctypes.byref(event))
        self.lib.xcb_flush(self.conn)

    def answers(self):
        stamps = []
        while True:
            event = self.lib.xcb_poll_for_event(self.conn)
            if not event:
                return stamps
            e = event.contents
            if e.response_type & 0x7F == 33 and e.type == self.wm_protocols and e.data[0] == self.ping:
                stamps.append(e.data[1])
            self.libc.free(event)


class StallMeter:
    """Pings the window every 5 ms; the longest wait for an answer is the longest UI stall."""

    def __init__(self, window):
        self.window = int(window)
        self.xcb = Xcb()
        self.sent = {}
        self.latencies = []
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        stamp = 0
        while self.running:
            stamp += 1
            self.sent[stamp] = time.monotonic()
            self.xcb.send_ping(self.window, stamp)
            time.sleep(0.005)
            self._collect()

    def _collect(self):
        now = time.monotonic()
        for stamp in self.xcb.answers():
            if stamp in self.sent:
                self.latencies.append((now - self.sent.pop(stamp)) * 1000)

    def take(self):
        """The longest wait since the last call, an unanswered ping counting until now."""
        time.sleep(0.3)
        now = time.monotonic()
        waiting = [(now - t) * 1000 for t in list(self.sent.values())]
        worst = max(self.latencies + waiting, default=0)
        result = {"pings": len(self.latencies), "longestMs": round(worst, 1),
                  "over100ms": sum(1 for l in self.latencies if l > 100)}
        self.latencies = []
        return result

    def stop(self):
        self.running = False
        self.thread.join()


def written(before, after):
    return {"writeBytes": (after["write_bytes"] - after["cancelled_write_bytes"])
            - (before["write_bytes"] - before["cancelled_write_bytes"]),
            "writeCallBytes": after["wchar"] - before["wchar"]}


def store_files(home):
    config = home + "/.config/quorvel"
    sizes = {}
    for root, _, names in os.walk(config):
        for name in names:
            path = os.path.join(root, name)
            sizes[os.path.relpath(path, config)] = os.path.getsize(path)
    return sizes


def note(text):
    # Progress, on standard error: the figures are the one line on standard output.
    sys.stderr.write("[chapter_count_bench] %s\n" % text)
    sys.stderr.flush()


def xdo(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True)


def mb(value):
    return round(value / 2**20, 1)


def imported(home, book, name, result):
    """Starts the app with `book` on its command line until the import is done and settled."""
    app = App(quorvel, home, [book], line_bytes=400)
    result[name + "ImportSeconds"] = round(app.wait_imported(), 1)
    app.wait_idle()
    result[name + "ImportPeakRssMB"] = mb(app.status("VmHWM"))
    app.quit()


def opened(home, name, result):
    """Starts the app on what it stored until the current book is open and settled; answers it."""
    app = App(quorvel, home, [], line_bytes=400)
    app.wait_log("book info updated, current")
    result[name + "OpenSeconds"] = round(time.time() - app.started, 1)
    app.wait_idle()
    result[name + "OpenPeakRssMB"] = mb(app.status("VmHWM"))
    return app


def redivided(app, window):
    """Divides the current book anew with the default rule, as a user does, until the app is
    idle again; answers the memory it took and the UI thread's longest stall."""
    g = app.geometry(window)
    before = app.rss_bytes()
    mark = len(app.lines)
    meter = StallMeter(window)
    # The chapter panel from the title bar; its first row is the current book's.
    xdo("mousemove", g["X"] + g["WIDTH"] - 150 - 12, g["Y"] + 26)
    xdo("click", 1)
    time.sleep(1.5)
    xdo("mousemove", g["X"] + g["WIDTH"] - 120, g["Y"] + 122)
    xdo("click", 3)
    time.sleep(1)
    # The menu opens below the pointer, its items 33 apart: the current book's third is
    # "重新划分章节".
    xdo("mousemove", g["X"] + g["WIDTH"] - 70, g["Y"] + 122 + 15 + 2 * 33)
    xdo("click", 1)
    # The dialog loads the book's rules 200 ms after it opens; "确定" is 114 below its centre,
    # the window's.
    time.sleep(1.5)
    xdo("mousemove", g["X"] + g["WIDTH"] // 2, g["Y"] + g["HEIGHT"] // 2 + 114)
    # The highest resident memory of the division alone, from the dialog's confirmation on.
    dialog = app.rss_bytes()
    with open("/proc/%d/clear_refs" % app.proc.pid, "w") as f:
        f.write("5")
    started = time.time()
    xdo("click", 1)
    app.wait_log("book info updated, current", start=app.wait_log("convert BookInfo finish", start=mark))
    seconds = time.time() - started
    app.wait_idle()
    stall = meter.take()
    meter.stop()
    return {"seconds": round(seconds, 1), "rssBeforeMB": mb(before), "rssDialogMB": mb(dialog),
            "peakRssMB": mb(app.status("VmHWM")),
            "rssAfterMB": mb(app.rss_bytes()), "longestStallMs": stall["longestMs"]}


def imported_and_opened(home, book, what, result):
    """`book` imported at start (the app then opens it), then opened from the store by a later
    start, with the resident memory once it is open; answers that app and its window."""
    note("importing " + what)
    imported(home, book, "txt", result)
    note("opening %s at start" % what)
    app = opened(home, "txt", result)
    result["txtOpenRssMB"] = mb(app.status("VmRSS"))
    return app, app.window()


def real_book(result):
    """The import, opening and divisions of REAL_TXT, alone in a home of its own."""
    home = home_past_guide("chapter-count-bench-real-")
    real = {"txt": os.path.basename(real_txt), "txtBytes": os.path.getsize(real_txt)}
    try:
        app, window = imported_and_opened(home, real_txt, "the real book", real)
        note("dividing the real book anew")
        real["txtRedivisions"] = [redivided(app, window) for _ in range(3)]
        app.quit()
    finally:
        shutil.rmtree(home, ignore_errors=True)
    result["real"] = real


def main():
    result = {"txt": os.path.basename(txt), "txtBytes": os.path.getsize(txt),
              "epub": os.path.basename(epub), "epubBytes": os.path.getsize(epub)}
    home = home_past_guide("chapter-count-bench-")
    try:
        app, window = imported_and_opened(home, txt, "the TXT", result)
        g = app.geometry(window)
        note("the chapter panel")
        meter = StallMeter(window)
        result["idleStall"] = meter.take()
        # The chapter panel from the title bar's button (24 wide, 150 from the right edge).
        xdo("mousemove", g["X"] + g["WIDTH"] - 150 - 12, g["Y"] + 26)
        xdo("click", 1)
        time.sleep(1.5)
        result["panelOpenStall"] = meter.take()
        xdo("mousemove", g["X"] + g["WIDTH"] - 100, g["Y"] + g["HEIGHT"] // 2)
        time.sleep(0.3)
        meter.take()
        xdo("click", "--repeat", 100, "--delay", 20, 5)
        time.sleep(1.0)
        result["panelScrollDownStall"] = meter.take()
        xdo("click", "--repeat", 100, "--delay", 20, 4)
        time.sleep(1.0)
        result["panelScrollUpStall"] = meter.take()
        xdo("mousemove", g["X"] + g["WIDTH"] - 150 - 12, g["Y"] + 26)
        xdo("click", 1)
        # The panel folds the other books 300 ms after it closes.
        time.sleep(1.5)
        result["panelCloseStall"] = meter.take()
        meter.stop()
        note("dividing the TXT anew")
        result["txtRedivisions"] = [redivided(app, window) for _ in range(3)]
        app.quit()

        # The EPUB imported too: both in the library, the EPUB current.
        note("importing the EPUB")
        imported(home, epub, "epub", result)
        note("a preference and reading positions with both in the library")
        app = opened(home, "both", result)
        window = app.window()
        g = app.geometry(window)
        # One preference change: the window moved, its bounds stored after their debounce.
        time.sleep(2)
        before = app.io()
        mark = len(app.lines)
        xdo("windowmove", window, g["X"] + 40, g["Y"] + 30)
        time.sleep(3)
        app.wait_idle()
        result["preferenceChange"] = written(before, app.io())
        # Reading positions: wheel steps over the reader, each a position save, then the
        # tracking queue's save 3 s after the last event.
        g = app.geometry(window)
        xdo("mousemove", g["X"] + g["WIDTH"] // 3, g["Y"] + g["HEIGHT"] // 2)
        time.sleep(1)
        app.wait_idle()
        before = app.io()
        mark = len(app.lines)
        xdo("click", "--repeat", 20, "--delay", 60, 5)
        time.sleep(4)
        app.wait_idle()
        positions = written(before, app.io())
        positions["saves"] = sum("book info sync" in line for line in app.lines[mark:])
        result["positionChanges"] = positions
        app.quit()
        result["storeFiles"] = store_files(home)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    if real_txt:
        real_book(result)
    print(json.dumps(result, ensure_ascii=False))


# The steps serve redivision_memory.py too, which sets `quorvel` itself.
if __name__ == "__main__":
    quorvel, txt, epub = sys.argv[1], sys.argv[2], sys.argv[3]
    real_txt = sys.argv[4] if len(sys.argv) > 4 else None
    main()
