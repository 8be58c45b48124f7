# The running app in a private home, as the benchmarks drive it: its log, memory, I/O and the UI
# thread's CPU time read from /proc, its window found with xdotool.
import json
import os
import signal
import subprocess
import tempfile
import threading
import time



def home_past_guide(prefix):
    """A fresh private home whose user is past the first-run guide, which would take the input."""
    home = tempfile.mkdtemp(prefix=prefix)
    os.makedirs(home + "/runtime", mode=0o700)
    os.makedirs(home + "/.config/quorvel")
    with open(home + "/.config/quorvel/preferences.json", "w") as f:
        json.dump({"version": 1, "entries": {"kAppFirstGuideKey": {"type": "int", "value": "1"}}}, f)
    return home


class App:
    def __init__(self, quorvel, home, args, line_bytes=None):
        """`line_bytes`: how much of each log line to keep (all of it when None)."""
        env = dict(os.environ)
        env.update(HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
                   XDG_STATE_HOME=home + "/.local/state", XDG_CACHE_HOME=home + "/.cache",
                   XDG_RUNTIME_DIR=home + "/runtime")
        self.started = time.time()
        self.line_bytes = line_bytes
        # The log goes to a pipe, as to a desktop session's journal, not to a file of the run.
        self.proc = subprocess.Popen([quorvel] + args, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.append(raw[:self.line_bytes].decode("utf-8", "replace"))

    def wait_log(self, text, timeout=300, start=0):
        """Waits for a line holding `text` from line `start` on; answers the index after it."""
        end = time.time() + timeout
        while time.time() < end:
            for i in range(start, len(self.lines)):
                if text in self.lines[i]:
                    return i + 1
            if self.proc.poll() is not None:
                raise SystemExit("the app ended before logging %r" % text)
            time.sleep(0.05)
        raise SystemExit("no %r in the log within %d s" % (text, timeout))

    def wait_imported(self):
        """Waits until the book imported at start is open; answers the seconds since the start."""
        self.wait_log("book info updated, current", start=self.wait_log("import local file, convert finished"))
        return time.time() - self.started

    def status(self, field):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) * 1024
        return 0

    def io(self):
        values = {}
        with open("/proc/%d/io" % self.proc.pid) as f:
            for line in f:
                key, value = line.split(":")
                values[key] = int(value)
        return values

    def rss_bytes(self):
        return self.status("VmRSS")

    def cpu_ns(self):
        with open("/proc/%d/task/%d/schedstat" % (self.proc.pid, self.proc.pid)) as f:
            return int(f.read().split()[0])

    def wait_idle(self, quiet_ms=1500, timeout=300):
        # Quiet: the UI thread spent under 2 % of the last `quiet_ms` on the CPU, and so did the
        # whole process (its workers).
        end = time.time() + timeout
        while time.time() < end:
            ui = self.cpu_ns()
            total = process_cpu_ticks(self.proc.pid)
            time.sleep(quiet_ms / 1000)
            if self.cpu_ns() - ui < quiet_ms * 1e6 * 0.02 and process_cpu_ticks(self.proc.pid) - total <= quiet_ms / 10 * 0.05:
                return
        raise SystemExit("the app did not settle within %d s" % timeout)

    def window(self):
        for _ in range(200):
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)],
                                   capture_output=True, text=True).stdout.split()
            if found:
                return found[-1]
            time.sleep(0.1)
        raise SystemExit("no window")

    def geometry(self, window):
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout
        return {k: int(v) for k, v in (line.split("=") for line in out.split())}

    def quit(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=120)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def process_cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])
