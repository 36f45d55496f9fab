"""What is on disk after a tool is stopped, or its output fails, while it
writes: pexlan-live's recording and pexlan-replay's outputs, for the signals
users send and the faults disks have. Each table row is a tool, what
happened to it and what must then be on disk; every row also checks that no
stray temporary file is left.

pexlan-live runs as its main runs it, with a virtual pad playing the mixed
session in real time (PEXLAN_LIVE_VIRTUAL). The tests wait for states (lines
in a file, a message), never for times. Full and read-only file systems are
small tmpfs mounts in a user namespace of their own; where none can be
mounted, those rows are skipped.

Run by ctest, which passes the tools' paths and the source tree through the
environment: PEXLAN_LIVE, PEXLAN_LIVE_VIRTUAL, PEXLAN_REPLAY, PEXLAN_SYNTH
and PEXLAN_SOURCE_DIR.
"""

import os
import pathlib
import re
import signal
import stat
import subprocess
import tempfile
import threading
import time
import unittest

LIVE = os.environ.get("PEXLAN_LIVE", "pexlan-live")
LIVE_VIRTUAL = os.environ.get("PEXLAN_LIVE_VIRTUAL")
REPLAY = os.environ.get("PEXLAN_REPLAY", "pexlan-replay")
SYNTH = os.environ.get("PEXLAN_SYNTH", "pexlan-synth")
SOURCE = pathlib.Path(os.environ.get("PEXLAN_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
SESSION = SOURCE / "data" / "sessions" / "mixed_session.csv"
# SDL without a display, seeing only virtual controllers.
HEADLESS = dict(os.environ, SDL_VIDEODRIVER="dummy",
                SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT="0x0000/0x0000")

WAIT_SECONDS = 60  # for a state to come, on a loaded machine
POLL_SECONDS = 0.02
MID_SESSION_REPORTS = 100  # recorded before a session is stopped: 0.4 s of its 5 s
HEADER = ["# axes: sdl", "t_us,x_ms2,y_ms2,z_ms2"]  # SDL's reports, as it gave them
OLD = b"old\n"  # what was at an output's path before the tool ran
SMALL_DISK = "size=16k"  # four pages: full about a second into a recording
REPLAY_ROWS = b"0.01,-0.02,1.0\n" * 4096  # input for replay, fed until it stops


def wait_for(condition, what, process):
    deadline = time.monotonic() + WAIT_SECONDS
    while not condition():
        if process.poll() is not None:
            raise AssertionError(f"the tool ended (status {process.returncode}) before {what}")
        if time.monotonic() > deadline:
            raise AssertionError(f"waited {WAIT_SECONDS} s in vain for {what}")
        time.sleep(POLL_SECONDS)


def line_count(path):
    try:
        return path.read_bytes().count(b"\n")
    except FileNotFoundError:
        return 0


def names(folder):
    return sorted(os.listdir(folder))


def hidden_temporaries(folder):
    return [name for name in names(folder) if re.fullmatch(r"\..+\.\w{6}", name)]


def ended(process):
    """The status of `process`, killed if it does not end by itself."""
    try:
        return process.wait(timeout=WAIT_SECONDS)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def child_of(pid):
    """The process whose parent is `pid`, or None."""
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            status = pathlib.Path("/proc", entry, "stat").read_text()
        except OSError:
            continue
        if int(status.rsplit(")", 1)[1].split()[1]) == pid:
            return int(entry)
    return None


class Disk:
    """A small tmpfs of its own for one run of a tool, mounted at `path` in a
    user namespace: it starts with copies of what is in `seed`, and
    `snapshot` then holds what was on it when the tool ended."""

    # $1 the mount point, $2 seed, $3 snapshot, $4 mount options, $5 "ro" or
    # "rw" for the tool's run; then the tool's command.
    SCRIPT = """
mount -t tmpfs -o "$4" tmpfs "$1" && cp -a "$2/." "$1/" || exit 125
[ "$5" = rw ] || mount -o remount,ro "$1" || exit 125
disk=$1 snapshot=$3
shift 5
"$@"
status=$?
cp -a "$disk/." "$snapshot/"
exit $status
"""
    def __init__(self, folder, mode="rw"):
        self.path, self.seed, self.snapshot = (folder / name for name in ("disk", "seed", "snap"))
        for path in (self.path, self.seed, self.snapshot):
            path.mkdir()
        self.mode = mode

    def wrap(self, command):
        return ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c", self.SCRIPT,
                "disk", str(self.path), str(self.seed), str(self.snapshot), SMALL_DISK,
                self.mode, *map(str, command)]

    @staticmethod
    def available():
        with tempfile.TemporaryDirectory() as folder:
            disk = Disk(pathlib.Path(folder))
            return subprocess.run(disk.wrap(["true"]), capture_output=True).returncode == 0


class Run:
    """A tool started in `folder`, its standard error in a file there; its
    standard output a pipe, or a file there too."""

    def __init__(self, folder, command, pipe=False, feed=None, env=None, disk=None):
        self.folder = folder
        self.stdout_path = folder / "stdout.txt"
        self.stderr_path = folder / "stderr.txt"
        with open(self.stderr_path, "wb") as stderr, open(self.stdout_path, "wb") as stdout:
            self.process = subprocess.Popen(
                disk.wrap(command) if disk else list(map(str, command)), cwd=folder, env=env,
                stdin=subprocess.PIPE if feed else subprocess.DEVNULL,
                stdout=subprocess.PIPE if pipe else stdout, stderr=stderr)
        self.tool_pid = None if disk else self.process.pid
        self.feeder = None
        if feed:
            self.feeder = threading.Thread(target=self.feed, args=(feed,))
            self.feeder.start()

    def feed(self, chunk):
        try:
            while True:
                self.process.stdin.write(chunk)
        except (BrokenPipeError, ValueError):
            pass  # it stopped reading

    def stderr(self):
        return self.stderr_path.read_text()

    def wait_for(self, condition, what):
        wait_for(condition, what, self.process)
        if self.tool_pid is None:  # the tool is the child of the disk's shell
            self.tool_pid = child_of(self.process.pid)

    def signal(self, number):
        os.kill(self.tool_pid, number)

    def end(self):
        status = ended(self.process)
        if self.feeder:
            self.feeder.join()
        for stream in (self.process.stdin, self.process.stdout):
            try:
                if stream:
                    stream.close()
            except BrokenPipeError:
                pass  # what was left for it to read
        return status


def live_session(folder, record, pipe=False, disk=None):
    """pexlan-live with a virtual pad playing the mixed session, recording
    to `record`; the times of the reports it sends go to sent.txt."""
    return Run(folder, [LIVE_VIRTUAL, SESSION, folder / "sent.txt", record], pipe=pipe,
               env=HEADLESS, disk=disk)


def sent(session):
    return (session.folder / "sent.txt").read_text().split()


def partial_of(path):
    return path.with_name(path.name + ".partial")


def recorded_times(test, path, cut_allowed=False):
    """The times of the reports in the recording at `path`, checking that it
    is a recording: the header, then whole lines of four fields (after
    kill -9 the last may be cut short; it is not counted)."""
    lines = path.read_text().split("\n")
    last = lines.pop()
    test.assertTrue(cut_allowed or not last, f"{path} ends inside a line: {last!r}")
    test.assertEqual(lines[:len(HEADER)], HEADER)
    rows = lines[len(HEADER):]
    for line in rows:
        test.assertEqual(len(line.split(",")), 4, line)
    return [line.split(",")[0] for line in rows]


def check_sent_prefix(test, session, path, cut_allowed=False):
    """The recording at `path` holds the first reports the session sent."""
    times = recorded_times(test, path, cut_allowed)
    test.assertEqual(times, sent(session)[:len(times)])
    return len(times)


def replays(path):
    return subprocess.run([REPLAY, "--resample", "100", "--summary", path],
                          capture_output=True, timeout=WAIT_SECONDS).returncode == 0


def reports_tracked(session):
    return int(re.search(r"(\d+) reports at", session.stderr()).group(1))


# --- pexlan-live stopped mid-session ------------------------------------------

def signalled(number):
    return lambda run: run.signal(number)


def reader_leaves(run):
    run.process.stdout.close()  # what comes next meets a closed pipe


def ctrl_c_on_a_pipe(session):
    session.process.stdout.close()  # `| cat` ends on the same Ctrl-C
    session.signal(signal.SIGINT)


def target_becomes_a_folder(session):
    record = session.folder / "out" / "rec.csv"
    record.unlink()
    record.mkdir()
    session.signal(signal.SIGINT)


def committed(test, session, status):
    record = session.folder / "out" / "rec.csv"
    test.assertEqual(status, 0, session.stderr())
    test.assertEqual(names(record.parent), ["rec.csv"])
    reports = check_sent_prefix(test, session, record)
    test.assertGreater(reports, MID_SESSION_REPORTS)
    test.assertIn(f"recorded {reports} reports", session.stderr())
    test.assertTrue(replays(record))


def partial_left_by_kill(test, session, status):
    record = session.folder / "out" / "rec.csv"
    test.assertEqual(status, -signal.SIGKILL)
    test.assertEqual(names(record.parent), ["rec.csv", "rec.csv.partial"])
    test.assertEqual(record.read_bytes(), OLD)
    reports = check_sent_prefix(test, session, partial_of(record), cut_allowed=True)
    test.assertGreater(reports, MID_SESSION_REPORTS)


def partial_kept_and_named(test, session, status):
    record = session.folder / "out" / "rec.csv"
    test.assertEqual(status, 1)
    reports = check_sent_prefix(test, session, partial_of(record))
    test.assertIn(f"{record}: cannot commit the recording: Is a directory; its {reports} reports",
                  session.stderr())
    test.assertIn(f"are kept in {partial_of(record)}", session.stderr())
    test.assertEqual(names(record.parent), ["rec.csv", "rec.csv.partial"])
    test.assertTrue(replays(partial_of(record)))


LIVE_STOPPED = [  # what happened mid-session, what must then be on disk
    ("SIGINT", signalled(signal.SIGINT), committed),
    ("SIGTERM", signalled(signal.SIGTERM), committed),
    ("SIGHUP", signalled(signal.SIGHUP), committed),
    ("SIGQUIT", signalled(signal.SIGQUIT), committed),
    ("reader of stdout left (SIGPIPE)", reader_leaves, committed),
    ("Ctrl-C on `| cat`", ctrl_c_on_a_pipe, committed),
    ("kill -9", signalled(signal.SIGKILL), partial_left_by_kill),
    ("target made a folder, then Ctrl-C", target_becomes_a_folder, partial_kept_and_named),
]

# --- pexlan-replay stopped mid-run ---------------------------------------------

REPLACING = ["-o", "out.csv", "--svg", "out.svg"]
STREAMING = ["--svg", "out.svg"]  # the rows to standard output

REPLAY_STOPPED = [  # what happened mid-run, its outputs, the signal it dies of
    ("SIGINT", signalled(signal.SIGINT), REPLACING, signal.SIGINT),
    ("SIGTERM", signalled(signal.SIGTERM), REPLACING, signal.SIGTERM),
    ("SIGHUP", signalled(signal.SIGHUP), REPLACING, signal.SIGHUP),
    ("reader of stdout left (SIGPIPE)", reader_leaves, STREAMING, signal.SIGPIPE),
    ("kill -9", signalled(signal.SIGKILL), REPLACING, signal.SIGKILL),
]


def replay_mid_run(folder, outputs):
    """pexlan-replay past its first 64 KiB of rows, reading on."""
    replay = Run(folder, [REPLAY, *outputs], pipe=outputs is STREAMING, feed=REPLAY_ROWS)
    if outputs is STREAMING:
        replay.process.stdout.readline()
    else:
        replay.wait_for(lambda: any((folder / name).stat().st_size > 0
                                    for name in hidden_temporaries(folder)
                                    if name.startswith(".out.csv.")), "rows written")
    return replay


# --- full disks -----------------------------------------------------------------

def live_fills(test, folder, record, disk=None):
    """Records to `record` until the disk is full, then Ctrl-C once the
    session has shown an event since. The reports the file holds, as said."""
    session = live_session(folder, record, disk=disk)
    failed = re.compile(r": write failed: No space left on device; the recording stopped after "
                        r"(\d+) reports \([0-9.]+ s\), the session goes on")
    try:
        session.wait_for(lambda: failed.search(session.stderr()), "the failure told")
        events = line_count(session.stdout_path)
        session.wait_for(lambda: line_count(session.stdout_path) > events, "an event after it")
        session.signal(signal.SIGINT)
    finally:
        status = session.end()
    test.assertEqual(status, 1, session.stderr())
    reports = int(failed.search(session.stderr()).group(1))
    test.assertGreater(reports_tracked(session), reports)  # the session went on
    return session, reports


def live_fills_a_device(test, folder):
    session, reports = live_fills(test, folder, "/dev/full")
    test.assertEqual(reports, 0)
    test.assertIn("pexlan-live: /dev/full: write failed", session.stderr())
    test.assertIn("pexlan-live: /dev/full: nothing was recorded", session.stderr())
    test.assertTrue(stat.S_ISCHR(os.stat("/dev/full").st_mode))


def live_fills_a_disk(test, folder):
    disk = Disk(folder)
    (disk.seed / "rec.csv").write_bytes(OLD)
    record = disk.path / "rec.csv"
    session, reports = live_fills(test, folder, record, disk)
    test.assertGreater(reports, 0)
    test.assertIn(f"pexlan-live: {record}: not written; {partial_of(record)} holds the first "
                  f"{reports} reports (", session.stderr())
    test.assertEqual(names(disk.snapshot), ["rec.csv", "rec.csv.partial"])
    test.assertEqual((disk.snapshot / "rec.csv").read_bytes(), OLD)
    partial = partial_of(disk.snapshot / "rec.csv")
    test.assertEqual(check_sent_prefix(test, session, partial), reports)
    test.assertTrue(replays(partial))


def replay_fills_a_disk(test, folder):
    disk = Disk(folder)
    (disk.seed / "out.csv").write_bytes(OLD)
    (folder / "in.csv").write_bytes(REPLAY_ROWS)
    replay = Run(folder, [REPLAY, "-o", disk.path / "out.csv", "in.csv"], disk=disk)
    test.assertEqual(replay.end(), 1, replay.stderr())
    test.assertIn("out.csv: write failed: No space left on device", replay.stderr())
    test.assertEqual(names(disk.snapshot), ["out.csv"])
    test.assertEqual((disk.snapshot / "out.csv").read_bytes(), OLD)


FULL_DISKS = [  # tool, what fills, the run and what must be on disk after it
    ("pexlan-live", "/dev/full", live_fills_a_device),
    ("pexlan-live", "a small tmpfs", live_fills_a_disk),
    ("pexlan-replay", "a small tmpfs", replay_fills_a_disk),
]

# --- paths refused up front --------------------------------------------------------

REFUSED_PATHS = [  # tool, path, command ({disk}: a read-only tmpfs), a file there before
    # that must stay, exit status, what the tool says
    ("pexlan-replay", "-o ''", [REPLAY, "-o", "", SESSION], "out.csv", 2,
     "--output: an empty path names no file"),
    ("pexlan-replay", "--svg ''", [REPLAY, "--svg", "", SESSION], "out.csv", 2,
     "--svg: an empty path names no file"),
    ("pexlan-synth", "-o ''", [SYNTH, "-o", ""], "out.csv", 2,
     "--output: an empty path names no file"),
    ("pexlan-live", "--record ''", [LIVE, "--record", ""], "rec.csv", 2,
     "--record: an empty path names no file"),
    ("pexlan-live", "FILE.partial already there", [LIVE, "--duration", "5", "--record", "rec.csv"],
     "rec.csv.partial", 1, "rec.csv: cannot create: rec.csv.partial already exists"),
    ("pexlan-replay", "in a read-only folder", [REPLAY, "-o", "{disk}/out.csv", SESSION],
     "out.csv", 1, "out.csv: cannot create: Read-only file system"),
    ("pexlan-live", "in a read-only folder",
     [LIVE, "--duration", "5", "--record", "{disk}/rec.csv"], "rec.csv", 1,
     "rec.csv: cannot create: Read-only file system"),
]


class Outputs(unittest.TestCase):
    def setUp(self):
        self.temporary = tempfile.TemporaryDirectory()
        self.folder = pathlib.Path(self.temporary.name)

    def tearDown(self):
        self.temporary.cleanup()

    def row_folder(self, *name):
        folder = self.folder / re.sub(r"\W+", "_", "_".join(name))
        folder.mkdir()
        return folder

    def test_live_stopped_mid_session(self):
        if not LIVE_VIRTUAL:
            self.skipTest("pexlan-live was not built")
        for fault, stop, on_disk in LIVE_STOPPED:
            with self.subTest(tool="pexlan-live", fault=fault):
                folder = self.row_folder(fault)
                (folder / "out").mkdir()
                record = folder / "out" / "rec.csv"
                record.write_bytes(OLD)
                session = live_session(folder, record, pipe=True)
                try:
                    session.process.stdout.readline()  # the CSV header
                    # The header lines, then more than MID_SESSION_REPORTS reports.
                    session.wait_for(
                        lambda: line_count(partial_of(record)) > MID_SESSION_REPORTS + len(HEADER),
                        "reports recorded")
                    stop(session)
                finally:
                    status = session.end()
                on_disk(self, session, status)

    def test_replay_stopped_mid_run(self):
        for fault, stop, outputs, died_of in REPLAY_STOPPED:
            with self.subTest(tool="pexlan-replay", fault=fault):
                folder = self.row_folder(fault)
                for output in ("out.csv", "out.svg"):
                    (folder / output).write_bytes(OLD)
                replay = replay_mid_run(folder, outputs)
                try:
                    stop(replay)
                finally:
                    status = replay.end()
                self.assertEqual(status, -died_of)
                self.assertEqual((folder / "out.csv").read_bytes(), OLD)
                self.assertEqual((folder / "out.svg").read_bytes(), OLD)
                # Nothing can clean up after kill -9: its temporaries stay, hidden.
                strays = hidden_temporaries(folder)
                self.assertEqual(len(strays), len(outputs) // 2 if died_of == signal.SIGKILL else 0)
                self.assertEqual(sorted(set(names(folder)) - set(strays)),
                                 ["out.csv", "out.svg", "stderr.txt", "stdout.txt"])


    def test_full_disks(self):
        for tool, disk, fill in FULL_DISKS:
            with self.subTest(tool=tool, disk=disk):
                if tool == "pexlan-live" and not LIVE_VIRTUAL:
                    self.skipTest("pexlan-live was not built")
                if disk != "/dev/full" and not Disk.available():
                    self.skipTest("no tmpfs can be mounted in a user namespace here")
                fill(self, self.row_folder(tool, disk))

    def test_paths_refused_before_anything_is_written(self):
        for tool, path, command, seed_name, code, said in REFUSED_PATHS:
            with self.subTest(tool=tool, path=path):
                folder = self.row_folder(tool, path)
                disk = None
                if any("{disk}" in str(part) for part in command):
                    if not Disk.available():
                        self.skipTest("no tmpfs can be mounted in a user namespace here")
                    disk = Disk(folder, "ro")
                    command = [str(part).format(disk=disk.path) for part in command]
                ((disk.seed if disk else folder) / seed_name).write_bytes(OLD)
                run = Run(folder, command, env=HEADLESS, disk=disk)
                self.assertEqual(run.end(), code, run.stderr())
                self.assertIn(f"{tool}: ", run.stderr())
                self.assertIn(said, run.stderr())
                left = disk.snapshot if disk else folder
                self.assertEqual(names(left), sorted([seed_name] + (
                    [] if disk else ["stderr.txt", "stdout.txt"])))
                self.assertEqual((left / seed_name).read_bytes(), OLD)

    def test_fifo_without_a_reader_is_waited_for_until_ctrl_c(self):
        for tool, command in ((REPLAY, [REPLAY, "-o", "fifo", SESSION]),
                              (LIVE, [LIVE, "--record", "fifo"])):
            with self.subTest(tool=tool):
                folder = self.row_folder(pathlib.Path(tool).name, "fifo")
                os.mkfifo(folder / "fifo")
                run = Run(folder, command, env=HEADLESS)
                try:
                    run.wait_for(lambda: "fifo: waiting for a reader (Ctrl-C ends)" in run.stderr(),
                                 "the wait announced")
                    run.signal(signal.SIGINT)
                finally:
                    status = run.end()
                self.assertEqual(status, -signal.SIGINT)
                self.assertNotIn("Interrupted", run.stderr())
                self.assertTrue(stat.S_ISFIFO((folder / "fifo").stat().st_mode))
                self.assertEqual(names(folder), ["fifo", "stderr.txt", "stdout.txt"])


if __name__ == "__main__":
    unittest.main()
