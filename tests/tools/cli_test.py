"""Behaviour of pexlan-synth and pexlan-replay as a user sees it: exit
statuses, messages, outputs, and the bundled sessions.

Run by ctest, which passes the tools' paths and the source tree through the
environment: PEXLAN_SYNTH, PEXLAN_REPLAY and PEXLAN_SOURCE_DIR.
"""

import difflib
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

SYNTH = os.environ.get("PEXLAN_SYNTH", "pexlan-synth")
REPLAY = os.environ.get("PEXLAN_REPLAY", "pexlan-replay")
SOURCE = pathlib.Path(os.environ.get("PEXLAN_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
SESSIONS = SOURCE / "data" / "sessions"
MIXED = SESSIONS / "mixed_session.csv"
GOLDEN_EVENTS = SOURCE / "tests" / "golden" / "mixed_session.events.csv"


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

    def test_bad_line_exits_2_with_its_place_and_no_output(self):
        bad = self.write("bad.csv", self.GOOD + "0,0,oops\n0,0,1\n")
        out, svg = self.path / "out.csv", self.path / "out.svg"
        for args in ([], ["--events"], ["--summary"], ["-o", out, "--svg", svg]):
            with self.subTest(args=args):
                result = run(REPLAY, *args, bad)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertIn(f"{bad}:5:5: expected a number for z, found 'oops'".encode(),
                              result.stderr)
        self.assertEqual(sorted(self.path.iterdir()), [bad])

    def test_skip_bad_reports_and_skips(self):
        text = self.GOOD + "0,0,oops\n1,2\n0,0,1\n"
        result = run(REPLAY, "--summary", "--skip-bad", stdin=text.encode())
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"<stdin>:5:5:", result.stderr)
        self.assertIn(b"<stdin>:6:4:", result.stderr)
        self.assertIn(b"skipped 2 bad lines", result.stderr)
        self.assertIn(b"samples processed  4\n", result.stdout)
        self.assertIn(b"bad lines skipped  2\n", result.stdout)

    def test_usage_errors_exit_2(self):
        for args in (["--units", "furlongs"], ["--events", "--summary"], ["--bogus"]):
            with self.subTest(args=args):
                result = run(REPLAY, *args, MIXED)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")

    def test_missing_input_is_bad_input(self):
        result = run(REPLAY, self.path / "missing.csv")
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"cannot open", result.stderr)

    def test_empty_input_is_zero_samples(self):
        result = run(REPLAY, "--summary", stdin=b"")
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"samples processed  0\n", result.stdout)
        self.assertIn(b"no samples", result.stderr)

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
