"""bench/record --watch: the recorder's own watcher against wl-paste --watch.

Three recorders watch the clipboard of one private headless sway, one at a time, while
teskpick-clip-source makes the same copies through data control:

- `teskpick-record --watch`, the recorder as a Wayland client of its own;
- `wl-paste --watch teskpick-record`, the recorder run once per copy;
- `wl-paste --watch cliphist store`, cliphist with a database folder of its own.

The copies, each one new content:
- short text: a line of text under the five names wl-copy offers for a text;
- 1 MiB text: the same names over a mebibyte of lines;
- small PNG: a 64x64 icon (image/png alone, as a screenshot tool offers it);
- large PNG: a 1920x1080 picture of flat areas and lines, as a screenshot is;
- file copy: a file as a file manager copies it, under text/uri-list,
  x-special/gnome-copied-files and text/plain, each of its own bytes.

Time of a copy: from clip-source printing "ready" (the selection is set) to the entry
committed, polled every 0.5 ms:
- teskpick's history (either way of running it): the SQLite header's change counter and
  the database file's size and mtime are read without a lock at every poll; once they
  changed, a separate sqlite3 connection (no busy wait: a locked database is polled
  again) asks for the largest row id, and the copy is in once it is above the one before
  the copy. A reader only ever takes its shared lock once the writer holds the database,
  so it never makes the recorder wait for it.
- cliphist's bolt database: the transaction id of its two meta pages, read without a
  lock, rises at each commit; the copy is in once it has risen and the database's flock
  is free again (`cliphist store` holds it from opening to closing the database, which is
  when `cliphist list` could read the entry).

CPU of a copy: every process of the recorder, each recorder started afresh (on an empty
clipboard) for each kind of copy and ended after it. Its own time (the run time of its
threads in /proc/PID/task/*/schedstat, nanoseconds) is read once it is idle after
starting; after the copies it is ended with SIGTERM and reaped with wait4(), whose
user+system time (microseconds) covers the process and every child it reaped: wl-paste
reaps each command it runs before it reads the next selection, so this holds every
teskpick-record or cliphist process it started (their /proc/PID/stat cutime/cstime,
which count in 10 ms clock ticks only). wl-paste also runs its command once as it starts
(CLIPBOARD_STATE=nil), before the first copy: what a start alone costs beyond that
reading (the recorder started, idle, ended, measured the same way right before each
series) is taken off, and with it the cost of ending a process. What is left over the
number of copies is the CPU per copy, a mean: ticks are too coarse for a per-copy median.
The same from /proc/PID/stat clock ticks (utime+stime+cutime+cstime once idle after
starting and after the last copy) is printed beside. After each copy the harness waits
for the recorder to be idle again (no child left, asleep, its run time unchanged over
2 ms) before the next, and every series starts once the disk has taken what the one
before left to write (sync).

Beside them, the floor of a copy's time: one short text committed from this process into
a copy of the watcher's history (open, BEGIN IMMEDIATE, insert, COMMIT, close) after
every copy, as much as SQLite's syncs on this disk cost any recorder that keeps its
history there.

The watcher alone: its resident memory (VmRSS) once started, after 100 copies and after
--long-run copies (default 10,000) of short texts made as fast as it records them, and
its wake-ups while nothing is copied: voluntary and involuntary context switches
(/proc/PID/status) over --idle-seconds once started and again after the long run.

Goals: per copy, --watch at most 0.25 times cliphist in time and in CPU; the watcher's
VmRSS at most 8 MiB and flat over the long run; no wake-up while idle. Figures compare
only within one run: the machine may be shared.
"""
import errno
import fcntl
import os
import random
import select
import shutil
import signal
import sqlite3
import statistics
import struct
import subprocess
import tempfile
import time
import zlib

POLL_S = 0.0005
WAIT_S = 30
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
TEXT_TYPES = ("text/plain", "text/plain;charset=utf-8", "TEXT", "STRING", "UTF8_STRING")
TIME_GOAL = 0.25
RSS_GOAL_KIB = 8 * 1024
SWAY_CONFIG = "output HEADLESS-1 resolution 1280x720\nxwayland disable\n"


# ---- /proc ----------------------------------------------------------------------------

def proc_stat(pid):
    """(state, utime + stime, cutime + cstime) in clock ticks."""
    with open(f"/proc/{pid}/stat") as file:
        text = file.read()
    fields = text[text.rindex(")") + 2:].split()
    return fields[0], int(fields[11]) + int(fields[12]), int(fields[13]) + int(fields[14])


def run_time_ns(pid):
    """The run time of every thread of the process, from the scheduler, in ns."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as file:
                total += int(file.read().split()[0])
        except FileNotFoundError:
            pass  # a thread that ended in between
    return total


def status_field(pid, name):
    with open(f"/proc/{pid}/status") as file:
        for line in file:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    raise SystemExit(f"/proc/{pid}/status has no {name}")


def context_switches(pid):
    return (status_field(pid, "voluntary_ctxt_switches")
            + status_field(pid, "nonvoluntary_ctxt_switches"))


def children(pid):
    with open(f"/proc/{pid}/task/{pid}/children") as file:
        return file.read().split()


# ---- the desktop and the copies --------------------------------------------------------

class Sway:
    """A private headless sway; `env` reaches it."""

    def __init__(self, runtime, home):
        self.runtime = runtime
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        config = os.path.join(runtime, "sway.conf")
        with open(config, "w") as file:
            file.write(SWAY_CONFIG)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, HOME=home,
                   XDG_CONFIG_HOME=os.path.join(home, "config"))
        for name in ("WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK", "HYPRLAND_INSTANCE_SIGNATURE",
                     "CLIPBOARD_STATE"):
            env.pop(name, None)
        self.process = subprocess.Popen(
            ["sway", "-c", config], env=dict(env, WLR_BACKENDS="headless",
                                             WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman"),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        display = None
        while display is None and time.monotonic() < deadline:
            names = [n for n in os.listdir(runtime)
                     if n.startswith("wayland-") and not n.endswith(".lock")]
            display = names[0] if names else None
            time.sleep(0.02)
        if display is None:
            self.close()
            raise SystemExit("the headless sway did not come up")
        self.env = dict(env, WAYLAND_DISPLAY=display)

    def close(self):
        self.process.terminate()
        self.process.wait()


def png(width, height, seed, screenshot):
    """An RGB PNG that `seed` makes unique: an icon of blended colours, or a screenshot of
    light panels with lines of "text" (cells of ink, at random)."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    rows = []
    if screenshot:
        rng = random.Random(seed)
        panels = (b"\xf6\xf5\xf4", b"\xff\xff\xff")
        shades = (b"\x30\x30\x30", b"\x70\x70\x74", b"\xb0\xb0\xb4")
        # Four cells of four pixels for each byte of a row's mask, two bits a cell: the
        # panel or a shade of ink, as anti-aliased glyphs are.
        tables = [[b"".join((panel, *shades)[bits >> 2 * i & 3] * 4 for i in range(4))
                   for bits in range(256)] for panel in panels]
        for y in range(height):
            panel = (y // 120) % 2
            if y % 20 < 12 and (y // 20) % 6 != 0:
                mask = rng.getrandbits(width // 2).to_bytes(width // 16, "little")
                line = b"".join(tables[panel][bits] for bits in mask)
            else:
                line = panels[panel] * width
            rows.append(b"\0" + line)
    else:
        for y in range(height):
            rows.append(b"\0" + b"".join(bytes(((x * 4 + seed) % 256, (y * 4) % 256,
                                                (seed * 13) % 256)) for x in range(width)))
        # The colours repeat every 256 seeds: the first two pixels hold the seed itself.
        rows[0] = b"\0" + seed.to_bytes(6, "big") + rows[0][7:]
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2,
                                                              0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


class Kinds:
    """The offers of each kind of copy, as teskpick-clip-source arguments; each call is new
    content. Files are written to `folder`."""

    NAMES = ("short text", "1 MiB text", "small PNG", "large PNG", "file copy")

    def __init__(self, folder):
        self.folder = folder
        self.count = 0
        line = "All work and no play makes a clipboard history dull, line after line.\n"
        self.mebibyte = (line * (2 ** 20 // len(line) + 1))[:2 ** 20 - 64]

    def _file(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as file:
            file.write(data)
        return path

    def offers(self, kind):
        self.count += 1
        tag = f"{os.getpid()}-{self.count}"
        if kind == "short text":
            return [a for t in TEXT_TYPES for a in ("--offer", f"{t}=benchmark copy {tag}")]
        if kind == "1 MiB text":
            path = self._file("mebibyte.txt", (f"copy {tag}\n" + self.mebibyte).encode())
            return [a for t in TEXT_TYPES for a in ("--offer-file", f"{t}={path}")]
        if kind in ("small PNG", "large PNG"):
            size = (64, 64) if kind == "small PNG" else (1920, 1080)
            path = self._file("copy.png", png(*size, self.count, kind == "large PNG"))
            return ["--offer-file", f"image/png={path}"]
        if kind == "file copy":
            uri = f"file:///home/user/Documents/report%20{tag}.pdf"
            return ["--offer", f"text/uri-list={uri}\r\n",
                    "--offer", f"x-special/gnome-copied-files=copy\n{uri}",
                    "--offer", f"text/plain=/home/user/Documents/report {tag}.pdf"]
        raise ValueError(kind)


class Source:
    """One copy: teskpick-clip-source, once it says the selection is set."""

    def __init__(self, program, env, offers):
        self.process = subprocess.Popen([program] + offers, env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        ready, _, _ = select.select([self.process.stdout], [], [], WAIT_S)
        line = self.process.stdout.readline() if ready else b""
        self.ready = time.perf_counter()
        if line.strip() != b"ready":
            self.process.kill()
            _, err = self.process.communicate()
            raise SystemExit(f"teskpick-clip-source did not set the selection: "
                             f"{err.decode(errors='replace').strip()}")

    def end(self):
        """After another copy took the selection, it ends by itself."""
        try:
            self.process.wait(WAIT_S)
        except subprocess.TimeoutExpired:
            self.stop()
            raise SystemExit("teskpick-clip-source went on after its selection was taken")
        self._close()

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self._close()

    def _close(self):
        self.process.stdout.close()
        self.process.stderr.close()


# ---- seeing a copy committed -------------------------------------------------------------

class SqliteCommits:
    """New rows in teskpick's history.db."""

    def __init__(self, path):
        self.path = path
        self.db = None
        self.before = 0
        self.signature = None

    def _signature(self):
        try:
            with open(self.path, "rb") as file:
                counter = os.pread(file.fileno(), 4, 24)
                stat = os.fstat(file.fileno())
        except FileNotFoundError:
            return None
        return counter, stat.st_size, stat.st_mtime_ns

    def _largest_id(self):
        """The largest row id, or None while the writer holds the database."""
        if self.db is None:
            if not os.path.exists(self.path):
                return 0
            # Kept open: a statement in autocommit mode takes the shared lock and lets it
            # go, and reads again only what changed.
            self.db = sqlite3.connect(f"file:{self.path}?mode=ro", uri=True, timeout=0,
                                      isolation_level=None)
        try:
            return self.db.execute("SELECT coalesce(max(id), 0) FROM history").fetchone()[0]
        except sqlite3.OperationalError as error:
            if "no such table" in str(error):
                # A history being made: the connection would go on preparing against the
                # empty schema it read, so the next poll opens a new one.
                self.db.close()
                self.db = None
                return 0
            return None  # locked: asked again at the next poll

    def mark(self):
        self.before = None
        while self.before is None:
            self.before = self._largest_id()
        self.signature = self._signature()

    def committed(self):
        signature = self._signature()
        if signature == self.signature:
            return False
        largest = self._largest_id()
        if largest is None:
            return False
        if largest > self.before:
            return True
        self.signature = signature  # another write: wait for the next
        return False

    def rows(self):
        db = sqlite3.connect(f"file:{self.path}?mode=ro", uri=True, isolation_level=None)
        try:
            return db.execute("SELECT count(*) FROM history").fetchone()[0]
        finally:
            db.close()


BOLT_MAGIC = 0xED0CDAED


class BoltCommits:
    """Commits of cliphist's bolt database, each one closed by its writer."""

    def __init__(self, path):
        self.path = path
        self.before = self._txid()

    def _txid(self):
        """The larger transaction id of the two meta pages; 0 with no database."""
        try:
            with open(self.path, "rb") as file:
                first = os.pread(file.fileno(), 4096, 0)
                if len(first) < 80:
                    return 0
                page_size = struct.unpack_from("<I", first, 24)[0]
                second = os.pread(file.fileno(), 80, page_size)
        except FileNotFoundError:
            return 0
        best = 0
        for page in (first, second):
            if len(page) >= 80 and struct.unpack_from("<I", page, 16)[0] == BOLT_MAGIC:
                best = max(best, struct.unpack_from("<Q", page, 64)[0])
        return best

    def _released(self):
        with open(self.path, "rb") as file:
            try:
                fcntl.flock(file.fileno(), fcntl.LOCK_SH | fcntl.LOCK_NB)
            except OSError as error:
                if error.errno in (errno.EWOULDBLOCK, errno.EAGAIN):
                    return False
                raise
            fcntl.flock(file.fileno(), fcntl.LOCK_UN)
            return True

    def mark(self):
        self.before = self._txid()

    def committed(self):
        return self._txid() > self.before and self._released()

    def rows(self, env):
        result = subprocess.run(["cliphist", "list"], env=env, capture_output=True, check=True)
        return len(result.stdout.splitlines())


# ---- the recorders ---------------------------------------------------------------------------

class Recorder:
    """One way of recording, started afresh for each series of copies."""

    def __init__(self, label, argv, env, commits, log):
        self.label = label
        self.argv = argv
        self.env = env
        self.commits = commits
        self.log = log
        self.process = None

    def start(self):
        self.process = subprocess.Popen(self.argv, env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=open(self.log, "ab"))
        time.sleep(0.3)
        self.settle()

    def _died(self):
        with open(self.log, errors="replace") as file:
            tail = file.read().strip().splitlines()[-3:]
        return SystemExit(f"{self.label} ended: {' / '.join(tail) or 'no message'}")

    def settle(self):
        """Until the process is idle: no child, asleep, its run time unchanged over 2 ms."""
        pid = self.process.pid
        deadline = time.monotonic() + WAIT_S
        last = None
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise self._died()
            state, _, reaped = proc_stat(pid)
            now = (run_time_ns(pid), reaped)
            if state == "S" and not children(pid) and now == last:
                return
            last = now
            time.sleep(0.002)
        raise SystemExit(f"{self.label} never fell idle (state {state}, children "
                         f"{children(pid)})")

    def wait_commit(self, source):
        """ms from the selection set to the copy committed."""
        deadline = time.monotonic() + WAIT_S
        while not self.commits.committed():
            if time.monotonic() > deadline:
                raise SystemExit(f"{self.label} recorded no copy in {WAIT_S} s")
            if self.process.poll() is not None:
                raise self._died()
            time.sleep(POLL_S)
        return (time.perf_counter() - source.ready) * 1000

    def stop(self):
        """The CPU of the process and every child it reaped, in seconds."""
        if self.process.returncode is not None:  # it ended by itself and was reaped
            self.process = None
            return 0.0
        os.kill(self.process.pid, signal.SIGTERM)
        _, status, usage = os.wait4(self.process.pid, 0)
        self.process.returncode = os.waitstatus_to_exitcode(status)
        self.process = None
        return usage.ru_utime + usage.ru_stime


def clear_clipboard(clip_source, env):
    """No selection, so that a recorder started next has nothing to record at once."""
    subprocess.run([clip_source, "--clear"], env=env, stdout=subprocess.DEVNULL, check=True,
                   timeout=WAIT_S)


def start_alone(recorder, clip_source, env):
    """The CPU (s) of a recorder started on an empty clipboard, idle, and ended: wl-paste
    runs its command once as it starts (with CLIPBOARD_STATE=nil), and every process costs
    something to end."""
    clear_clipboard(clip_source, env)
    recorder.start()
    started = run_time_ns(recorder.process.pid)
    return recorder.stop() - started / 1e9


def series(recorder, kinds, kind, copies, clip_source, env, floor=None):
    """`copies` copies of one kind into a recorder started for them: their times (ms), the
    CPU per copy (ms), and the same from clock ticks. The floor, if any, takes a commit
    after each copy, in the same moments."""
    alone = start_alone(recorder, clip_source, env)
    clear_clipboard(clip_source, env)
    # What the series before left to write back goes to disk before, not during, these
    # copies.
    os.sync()
    recorder.start()
    pid = recorder.process.pid
    start_ns = run_time_ns(pid)
    _, own_ticks, reaped_ticks = proc_stat(pid)
    start_ticks = own_ticks + reaped_ticks
    times = []
    previous = None
    try:
        for _ in range(copies):
            offers = kinds.offers(kind)
            recorder.commits.mark()
            source = Source(clip_source, env, offers)
            times.append(recorder.wait_commit(source))
            if previous:
                previous.end()
            previous = source
            recorder.settle()
            if floor:
                floor.commit()
        _, own_ticks, reaped_ticks = proc_stat(pid)
        ticks = own_ticks + reaped_ticks - start_ticks
        cpu_s = recorder.stop()
    finally:
        if recorder.process:
            recorder.stop()
        if previous:
            previous.stop()
    cpu_ms = (cpu_s - start_ns / 1e9 - alone) * 1000 / copies
    return times, cpu_ms, ticks * 1000 / CLOCK_TICKS / copies


class Floor:
    """The time to commit one short text from this process into a history of its own:
    open, BEGIN IMMEDIATE, insert, COMMIT, close, with the recorder's secure_delete; the
    least a recorder that keeps its history in SQLite on this disk waits for per copy."""

    def __init__(self, database, folder):
        self.database = os.path.join(folder, "floor.db")
        shutil.copyfile(database, self.database)
        self.times = []
        self.count = 0

    def commit(self):
        self.count += 1
        n = self.count
        start = time.perf_counter()
        db = sqlite3.connect(self.database, isolation_level=None)
        db.execute("PRAGMA secure_delete = ON")
        db.execute("BEGIN IMMEDIATE")
        db.execute("INSERT INTO history (timestamp, mime_type, content, image_path, content_hash) "
                   "VALUES (unixepoch(), 'text/plain;charset=utf-8', ?, NULL, ?)",
                   (f"floor copy {n}", f"floor-{os.getpid()}-{n}"))
        db.execute("COMMIT")
        db.close()
        self.times.append((time.perf_counter() - start) * 1000)


def idle_wakeups(pid, seconds):
    before = context_switches(pid)
    time.sleep(seconds)
    return context_switches(pid) - before


def long_run(recorder, kinds, count, clip_source, env, idle_seconds):
    """The watcher's VmRSS (KiB) at points of a run of `count` short texts, and its
    wake-ups while idle before and after."""
    clear_clipboard(clip_source, env)
    os.sync()
    recorder.start()
    pid = recorder.process.pid
    rss = {0: status_field(pid, "VmRSS")}
    idle = [idle_wakeups(pid, idle_seconds)]
    marks = {n for n in (100, 1000, count) if n <= count}
    previous = None
    started = time.monotonic()
    try:
        for n in range(1, count + 1):
            offers = kinds.offers("short text")
            recorder.commits.mark()
            source = Source(clip_source, env, offers)
            recorder.wait_commit(source)
            if previous:
                previous.end()
            previous = source
            if n in marks:
                recorder.settle()
                rss[n] = status_field(pid, "VmRSS")
        seconds = time.monotonic() - started
        recorder.settle()
        idle.append(idle_wakeups(pid, idle_seconds))
        hwm = status_field(pid, "VmHWM")
        rows = recorder.commits.rows()
    finally:
        if recorder.process:
            recorder.stop()
        if previous:
            previous.stop()
    return rss, hwm, idle, seconds, rows


# ---- the run ---------------------------------------------------------------------------------

def run(recorder_path, clip_source, build_dir, copies, long_count, idle_seconds):
    cliphist = shutil.which("cliphist")
    for program, name in ((cliphist, "cliphist"), (shutil.which("wl-paste"), "wl-paste")):
        if not program:
            raise SystemExit(f"{name} is not installed: the watcher is compared with it")
    root = os.path.join(build_dir, "bench-record-watch")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    runtime = tempfile.mkdtemp(prefix="teskpick-bench-watch-")
    sway = Sway(runtime, os.path.join(root, "home"))
    try:
        env = sway.env
        kinds = Kinds(root)

        def data(name):
            return dict(env, XDG_DATA_HOME=os.path.join(root, name))

        def history(name):
            return os.path.join(root, name, "teskpick", "history.db")

        cache = os.path.join(root, "cliphist-cache")
        recorders = [
            Recorder("--watch", [recorder_path, "--watch"], data("watch"),
                     SqliteCommits(history("watch")), os.path.join(root, "watch.log")),
            Recorder("wl-paste+record", ["wl-paste", "--watch", recorder_path],
                     data("per-copy"), SqliteCommits(history("per-copy")),
                     os.path.join(root, "per-copy.log")),
            Recorder("wl-paste+cliphist", ["wl-paste", "--watch", cliphist, "store"],
                     dict(env, XDG_CACHE_HOME=cache),
                     BoltCommits(os.path.join(cache, "cliphist", "db")),
                     os.path.join(root, "cliphist.log")),
        ]
        # A warm-up: every recorder takes a copy of each kind, and every database exists.
        for recorder in recorders:
            for kind in Kinds.NAMES:
                series(recorder, kinds, kind, 1, clip_source, env)
        floor = Floor(history("watch"), root)
        results = {}
        for turn, kind in enumerate(Kinds.NAMES):
            # Kind by kind across the recorders, so a busy moment of the machine falls on
            # all of them alike, each kind begun by another one.
            for recorder in recorders[turn % 3:] + recorders[:turn % 3]:
                results[(kind, recorder.label)] = series(recorder, kinds, kind, copies,
                                                         clip_source, env, floor)
        rows = [recorders[0].commits.rows(), recorders[1].commits.rows(),
                recorders[2].commits.rows(dict(env, XDG_CACHE_HOME=cache))]
        watcher = Recorder("--watch", [recorder_path, "--watch"], data("long-run"),
                           SqliteCommits(history("long-run")), os.path.join(root, "long-run.log"))
        # The history is made before the run, so its first copy writes as the others do.
        series(watcher, kinds, "short text", 1, clip_source, env)
        long = long_run(watcher, kinds, long_count, clip_source, env, idle_seconds)
    finally:
        sway.close()
        shutil.rmtree(runtime, ignore_errors=True)
    report(recorders, results, rows, floor, copies, long, long_count, idle_seconds)


def report(recorders, results, rows, floor, copies, long, long_count, idle_seconds):
    labels = [r.label for r in recorders]
    print(f"teskpick-record --watch benchmark: {copies} copies of each kind into each recorder, "
          "after a warm-up, in one headless sway")
    print("recorders: teskpick-record --watch; wl-paste --watch teskpick-record (+record); "
          "wl-paste --watch cliphist store (+cliphist)")
    print("time: ms from the selection set (clip-source's \"ready\") to the entry committed, "
          "median")
    header = f"{'':>12}" + "".join(f"{label:>20}" for label in labels)
    print(header + f"{'--watch/cliphist':>18}{'+record/cliphist':>18}")
    for kind in Kinds.NAMES:
        med = [statistics.median(results[(kind, label)][0]) for label in labels]
        print(f"{kind:>12}" + "".join(f"{m:20.2f}" for m in med)
              + f"{med[0] / med[2]:18.2f}{med[1] / med[2]:18.2f}")
    watch_text = statistics.median(results[("short text", labels[0])][0])
    floor_ms = statistics.median(floor.times)
    print(f"the floor, one short text committed from this process into a history (after "
          f"every copy): {floor_ms:.2f} ms; --watch's short text over it: "
          f"{watch_text / floor_ms:.2f}")
    print("CPU: ms per copy, the recorder and its children (mean: run time at start, "
          "wait4() at the end)")
    print(header + f"{'--watch/cliphist':>18}{'+record/cliphist':>18}")
    for kind in Kinds.NAMES:
        cpu = [results[(kind, label)][1] for label in labels]
        print(f"{kind:>12}" + "".join(f"{c:20.2f}" for c in cpu)
              + f"{cpu[0] / cpu[2]:18.2f}{cpu[1] / cpu[2]:18.2f}")
    print(f"the same CPU from /proc/PID/stat clock ticks ({1000 // CLOCK_TICKS} ms each), ms "
          "per copy")
    for kind in Kinds.NAMES:
        print(f"{kind:>12}" + "".join(f"{results[(kind, label)][2]:20.2f}"
                                      for label in labels))
    print("entries kept at the end: "
          + ", ".join(f"{label} {n}" for label, n in zip(labels, rows)))
    for kind in Kinds.NAMES:
        time_ratio = (statistics.median(results[(kind, labels[0])][0])
                      / statistics.median(results[(kind, labels[2])][0]))
        cpu_ratio = results[(kind, labels[0])][1] / results[(kind, labels[2])][1]
        verdict = "met" if time_ratio <= TIME_GOAL and cpu_ratio <= TIME_GOAL else "MISSED"
        print(f"goal, {kind}: --watch over cliphist at most {TIME_GOAL:.2f} in time "
              f"({time_ratio:.2f}) and CPU ({cpu_ratio:.2f}): {verdict}")
    rss, hwm, idle, seconds, kept = long
    points = sorted(rss)
    print(f"the watcher over {long_count:,} short texts ({seconds:.0f} s, "
          f"{long_count / seconds:.0f} copies/s; {kept} entries kept): VmRSS, MiB")
    print("".join(f"{('at start' if n == 0 else f'after {n:,}'):>16}" for n in points)
          + f"{'VmHWM':>10}")
    print("".join(f"{rss[n] / 1024:16.2f}" for n in points) + f"{hwm / 1024:10.2f}")
    growth = rss[points[-1]] - rss[min(100, points[-1])]
    flat = rss[points[-1]] <= RSS_GOAL_KIB and abs(growth) <= 256
    print(f"goal: VmRSS at most {RSS_GOAL_KIB // 1024} MiB and flat (within 256 KiB from "
          f"100 copies on: {growth:+d} KiB): {'met' if flat else 'MISSED'}")
    print(f"wake-ups while idle, context switches over {idle_seconds:g} s: {idle[0]} once "
          f"started, {idle[1]} after the run; goal none: "
          f"{'met' if not any(idle) else 'MISSED'}")
