"""Behaviour of pexlan-synth and pexlan-replay as a user sees it: exit
statuses, messages, outputs, and the bundled sessions.

Run by ctest, which passes the tools' paths and the source tree through the
environment: PEXLAN_SYNTH, PEXLAN_REPLAY and PEXLAN_SOURCE_DIR.
"""

import difflib
import json
import math
import os
import pathlib
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
import xml.etree.ElementTree as ElementTree

SYNTH = os.environ.get("PEXLAN_SYNTH", "pexlan-synth")
REPLAY = os.environ.get("PEXLAN_REPLAY", "pexlan-replay")
SOURCE = pathlib.Path(os.environ.get("PEXLAN_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
SESSIONS = SOURCE / "data" / "sessions"
MIXED = SESSIONS / "mixed_session.csv"
GOLDEN_EVENTS = SOURCE / "tests" / "golden" / "mixed_session.events.csv"
READER_CASES = SOURCE / "tests" / "data" / "reader_cases.json"


def run(*args, stdin=b""):
    return subprocess.run([str(a) for a in args], input=stdin, capture_output=True, timeout=60)


class TemporaryFolder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = pathlib.Path(self.folder.name)

    def tearDown(self):
        self.folder.cleanup()

    def write(self, name, text):
        path = self.path / name
        path.write_bytes(text.encode() if isinstance(text, str) else text)
        return path


class SynthCommand(TemporaryFolder):
    def test_help_documents_the_syntax_with_an_example(self):
        result = run(SYNTH, "--help")
        self.assertEqual(result.returncode, 0)
        for text in (b"pump DIR PEAK N xK", b"thrust PEAK N [norebound]", b"Example:"):
            self.assertIn(text, result.stdout)

    def test_writes_csv_to_stdout_or_a_file(self):
        script = self.write("s.synth", "rest 3 pitch=0.1\nswing side+ 3 8\n")
        to_stdout = run(SYNTH, script)
        self.assertEqual(to_stdout.returncode, 0)
        lines = to_stdout.stdout.decode().splitlines()
        self.assertEqual(lines[0], "x,y,z")
        self.assertEqual(len(lines), 1 + 11)
        out = self.path / "out.csv"
        self.assertEqual(run(SYNTH, "-o", out, stdin=script.read_bytes()).returncode, 0)
        self.assertEqual(out.read_bytes(), to_stdout.stdout)

    def test_bad_script_names_line_and_column_and_writes_nothing(self):
        out = self.path / "out.csv"
        result = run(SYNTH, "-o", out, stdin=b"rest 5\nswing up 3 8\n")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, b"")
        self.assertIn(b"<stdin>:2:7: expected a direction", result.stderr)
        self.assertFalse(out.exists())

    def test_missing_script_is_bad_input(self):
        result = run(SYNTH, self.path / "missing.synth")
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"cannot open", result.stderr)

    def test_byte_order_mark_is_not_part_of_the_script(self):
        plain = run(SYNTH, stdin=b"rest 3 pitch=0.1\n")
        with_mark = run(SYNTH, stdin=b"\xef\xbb\xbfrest 3 pitch=0.1\n")
        self.assertEqual(with_mark.returncode, 0, with_mark.stderr)
        self.assertEqual(with_mark.stdout, plain.stdout)


class ReplayCommand(TemporaryFolder):
    GOOD = "x,y,z\n0,0,1\n0.1,0,1\n0,0.1,1\n"

    def test_per_sample_rows(self):
        result = run(REPLAY, self.write("in.csv", self.GOOD))
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.decode().splitlines()
        self.assertEqual(lines[0], "index,x,y,z,deviation,pitch,roll,action")
        self.assertEqual([line.split(",")[0] for line in lines[1:]], ["0", "1", "2"])
        self.assertEqual(lines[2].split(",")[1:4], ["0.1", "0", "1"])

    def test_units_and_layouts_give_the_same_rows(self):
        g_rows = run(REPLAY, stdin=self.GOOD.encode()).stdout
        ms2 = "t\tx\ty\tz\n0\t0\t0\t9.80665\n0.01\t0.980665\t0\t9.80665\n0.02\t0\t0.980665\t9.80665\n"
        ms2_rows = run(REPLAY, "--units", "ms2", stdin=ms2.encode()).stdout
        self.assertTrue(g_rows)
        self.assertEqual(ms2_rows, g_rows)

    def test_bad_line_exits_2_after_the_rows_before_it(self):
        bad = self.write("bad.csv", self.GOOD + "0,0,oops\n0,0,1\n")
        result = run(REPLAY, bad)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, run(REPLAY, stdin=self.GOOD.encode()).stdout)
        self.assertIn(f"{bad}:5:5: expected a number for z, found 'oops'".encode(),
                      result.stderr)

    def test_bad_line_leaves_files_as_they_were(self):
        bad = self.write("bad.csv", self.GOOD + "0,0,oops\n0,0,1\n")
        out, svg = self.write("out.csv", "old rows\n"), self.path / "out.svg"
        for args in (["-o", out, "--svg", svg], ["--summary", "-o", out]):
            with self.subTest(args=args):
                result = run(REPLAY, *args, bad)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(out.read_text(), "old rows\n")
        self.assertEqual(sorted(self.path.iterdir()), [bad, out])

    def test_streams_rows_before_the_input_ends(self):
        # A filter hands on what it has: the first rows arrive while the
        # input is still open. Held output would leave readline() waiting
        # until the timeout kills the tool.
        replay = subprocess.Popen([REPLAY], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        timer = threading.Timer(60, replay.kill)
        timer.start()
        try:
            replay.stdin.write(b"0.5,0.25,1\n" * 5000)  # rows beyond the writer's buffer
            replay.stdin.flush()
            self.assertEqual(replay.stdout.readline(), b"index,x,y,z,deviation,pitch,roll,action\n")
            self.assertTrue(replay.stdout.readline().startswith(b"0,0.5,0.25,1,"))
            replay.stdin.close()
            replay.stdout.read()
            self.assertEqual(replay.wait(), 0)
        finally:
            timer.cancel()

    def test_skip_bad_reports_and_skips(self):
        text = self.GOOD + "0,0,oops\n1,2\n0,0,1\n"
        result = run(REPLAY, "--summary", "--skip-bad", stdin=text.encode())
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"<stdin>:5:5:", result.stderr)
        self.assertIn(b"<stdin>:6:4:", result.stderr)
        self.assertIn(b"skipped 2 bad lines", result.stderr)
        self.assertIn(b"samples processed  4\n", result.stdout)
        self.assertIn(b"bad lines skipped  2\n", result.stdout)

    def test_usage_errors_exit_2_under_the_tools_name(self):
        for tool, args in ((REPLAY, ["--units", "furlongs"]), (REPLAY, ["--events", "--summary"]),
                           (REPLAY, ["--bogus"]), (SYNTH, ["--bogus"])):
            with self.subTest(tool=tool, args=args):
                result = run(tool, *args, MIXED)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                name = pathlib.Path(tool).name.encode()
                self.assertTrue(result.stderr.startswith(name + b": "), result.stderr)

    def test_missing_input_is_bad_input(self):
        result = run(REPLAY, self.path / "missing.csv")
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"cannot open", result.stderr)

    def test_empty_input_is_zero_samples(self):
        result = run(REPLAY, "--summary", stdin=b"")
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"samples processed  0\n", result.stdout)
        self.assertIn(b"no samples", result.stderr)

    def test_lines_without_samples_are_bad_input_even_when_skipping(self):
        result = run(REPLAY, "--summary", "--skip-bad", stdin=b"x,y,z\n1,2\n")
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"<stdin>:2: expected at least one sample, found none in 2 lines",
                      result.stderr)

    def test_summary_agrees_with_events(self):
        summary = run(REPLAY, "--summary", MIXED).stdout.decode().splitlines()
        self.assertEqual(summary[0], "samples processed  524")
        counts = {fields[0]: fields[2:] for fields in map(str.split, summary[3:])}
        events = run(REPLAY, "--events", MIXED).stdout.decode().splitlines()[1:]
        for name, (samples, event_count) in counts.items():
            if name == "none":
                continue
            rows = [row.split(",") for row in events if row.startswith(name + ",")]
            self.assertEqual(int(event_count), len(rows), name)
            self.assertEqual(int(samples), sum(int(row[4]) for row in rows), name)

    def test_svg_timeline_is_well_formed_and_labelled(self):
        svg = self.path / "timeline.svg"
        result = run(REPLAY, "--events", "--svg", svg, MIXED)
        self.assertEqual(result.returncode, 0, result.stderr)
        root = ElementTree.parse(svg).getroot()
        texts = " ".join(t.text or "" for t in root.iter("{http://www.w3.org/2000/svg}text"))
        for label in ("mixed_session.csv", "524 samples", "Smoothed acceleration",
                      "Deviation", "Pitch and roll", "6 repeat: 1", "5 thrust: 1"):
            self.assertIn(label, texts)


def float32(value):
    """A reader-cases value as the bits of a 32-bit float."""
    if isinstance(value, str):
        value = float(value)
    return struct.pack("<f", value)


class ReaderCases(unittest.TestCase):
    """The reader cases the page shares, through pexlan-replay's reader."""

    def test_every_case(self):
        cases = json.loads(READER_CASES.read_text())["cases"]
        self.assertTrue(cases)
        for case in cases:
            with self.subTest(case=case["name"]):
                result = run(REPLAY, stdin=case["input"].encode("utf-8"))
                if "error" in case:
                    self.check_error(result, case["error"])
                else:
                    self.check_samples(result, case["samples"])

    def check_samples(self, result, expected):
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = [row.split(",")[1:4] for row in result.stdout.decode().splitlines()[1:]]
        self.assertEqual(len(rows), len(expected))
        for row, values in zip(rows, expected):
            for text, value in zip(row, values):
                if value == "nan":
                    self.assertTrue(math.isnan(float(text)), text)
                else:
                    self.assertEqual(float32(text), float32(value), f"{text} for {value}")

    def check_error(self, result, expected):
        self.assertEqual(result.returncode, 2, result.stderr)
        place = f"<stdin>:{expected['line']}"
        if expected["column"] > 0:
            place += f":{expected['column']}"
        self.assertIn(f"pexlan-replay: {place}: ".encode(), result.stderr)
        self.assertIn(expected["message"].encode(), result.stderr)


class OutputPaths(TemporaryFolder):
    """What the tools do to what is at an output path: replace a regular
    file whole, write to anything else, and report failures."""

    def outputs(self, path):
        """Each tool writing to `path`, with what it writes there."""
        script = self.write("s.synth", "rest 3\n")
        return ((REPLAY, ["-o", path, MIXED], run(REPLAY, MIXED).stdout),
                (REPLAY, ["--events", "--svg", path, MIXED], None),
                (SYNTH, ["-o", path, script], run(SYNTH, script).stdout))

    def test_a_file_is_replaced_keeping_its_mode_and_symlink(self):
        target = self.write("target.csv", "old\n")
        link = self.path / "link.csv"
        link.symlink_to("target.csv")
        target.chmod(0o600)
        for tool, args, expected in self.outputs(link):
            with self.subTest(tool=tool, args=args):
                result = run(tool, *args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(link.is_symlink())
                self.assertEqual(stat.S_IMODE(target.stat().st_mode), 0o600)
                if expected is not None:
                    self.assertEqual(target.read_bytes(), expected)
        self.assertEqual(sorted(p.name for p in self.path.iterdir()),
                         ["link.csv", "s.synth", "target.csv"])

    def test_a_fifo_is_written_not_replaced(self):
        fifo = self.path / "fifo"
        os.mkfifo(fifo)
        for tool, args, expected in self.outputs(fifo):
            with self.subTest(tool=tool, args=args):
                received = []
                reader = threading.Thread(target=lambda: received.append(fifo.read_bytes()))
                reader.start()
                result = run(tool, *args)
                reader.join()
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(stat.S_ISFIFO(fifo.stat().st_mode))
                if expected is not None:
                    self.assertEqual(received, [expected])

    def test_a_process_substitution_is_written(self):
        script = f"'{REPLAY}' --summary -o >(cat > '{self.path}/copy') '{MIXED}'; wait"
        result = subprocess.run(["bash", "-c", script], capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual((self.path / "copy").read_bytes(), run(REPLAY, "--summary", MIXED).stdout)

    def test_devices_stay_devices(self):
        paths = [pathlib.Path("/dev/null")]
        if os.geteuid() == 0:
            device = self.path / "null-device"
            os.mknod(device, 0o666 | stat.S_IFCHR, os.makedev(1, 3))  # as /dev/null
            paths.append(device)
        for path in paths:
            for tool, args, _ in self.outputs(path):
                with self.subTest(path=path, tool=tool, args=args):
                    self.assertEqual(run(tool, *args).returncode, 0)
                    self.assertTrue(stat.S_ISCHR(path.stat().st_mode))

    def test_a_full_device_fails_with_the_reason_and_stays(self):
        for tool, args, _ in self.outputs("/dev/full"):
            with self.subTest(tool=tool, args=args):
                result = run(tool, *args)
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"/dev/full: write failed: No space left on device", result.stderr)
                self.assertTrue(stat.S_ISCHR(os.stat("/dev/full").st_mode))

    def test_an_output_that_cannot_be_created_fails(self):
        for tool, args, _ in self.outputs(self.path / "missing" / "out.csv"):
            with self.subTest(tool=tool, args=args):
                result = run(tool, *args)
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"cannot create: No such file or directory", result.stderr)


class BundledSessions(unittest.TestCase):
    def test_each_session_is_what_its_script_makes(self):
        scripts = sorted(SESSIONS.glob("*.synth"))
        self.assertTrue(scripts)
        for script in scripts:
            with self.subTest(script=script.name):
                result = run(SYNTH, script)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, script.with_suffix(".csv").read_bytes())

    def test_events_match_the_golden_file(self):
        result = run(REPLAY, "--events", MIXED)
        self.assertEqual(result.returncode, 0, result.stderr)
        expected = GOLDEN_EVENTS.read_text()
        actual = result.stdout.decode()
        if actual != expected:
            diff = "".join(difflib.unified_diff(expected.splitlines(True),
                                                actual.splitlines(True),
                                                str(GOLDEN_EVENTS), "pexlan-replay --events"))
            self.fail("recognised events changed; if on purpose, regenerate the golden file "
                      "as data/README.md says:\n" + diff)


if __name__ == "__main__":
    unittest.main(argv=sys.argv)
