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
import shlex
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
PHONE_LOGS = SOURCE / "tests" / "data" / "phone_logs"
TOOLS_GUIDE = SOURCE / "docs" / "tools.md"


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

    def test_inputs_that_cannot_be_read_say_why(self):
        for path, reason in ((self.path / "missing.csv", b"cannot open: No such file or directory"),
                             ("/proc/self/mem", b"read failed: Input/output error")):
            with self.subTest(path=path):
                result = run(REPLAY, path)
                self.assertEqual(result.returncode, 2)
                self.assertIn(f"pexlan-replay: {path}: ".encode() + reason, result.stderr)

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


def timed_session(times_us, unit_per_us=1e-6):
    """The mixed session's samples, one report per time, as text."""
    samples = MIXED.read_text().splitlines()[1:]
    rows = [f"{t * unit_per_us!r},{sample}" for t, sample in zip(times_us, samples)]
    return "t,x,y,z\n" + "\n".join(rows) + "\n"


def session_reports(plan):
    """The mixed session as pexlan-synth renders it as device reports, with
    times in microseconds, by the given reports line."""
    script = f"reports {plan}\n" + MIXED.with_suffix(".synth").read_text()
    result = run(SYNTH, stdin=script.encode())
    assert result.returncode == 0, result.stderr
    return result.stdout


def events_of(result):
    return [row.split(",")[0] for row in result.stdout.decode().splitlines()[1:]]


class ResampleCommand(TemporaryFolder):
    def test_a_steady_100_hz_recording_gives_the_plain_replay_with_times(self):
        timed = timed_session(range(0, 524 * 10_000, 10_000)).encode()
        plain = run(REPLAY, MIXED).stdout.decode().splitlines()
        resampled = run(REPLAY, "--resample", "100", stdin=timed)
        self.assertEqual(resampled.returncode, 0, resampled.stderr)
        rows = resampled.stdout.decode().splitlines()
        self.assertEqual(rows[0], "index,t_us,x,y,z,deviation,pitch,roll,action")
        self.assertEqual(len(rows), len(plain))
        for index, (row, plain_row) in enumerate(zip(rows[1:], plain[1:])):
            fields = row.split(",")
            self.assertEqual(fields[1], str(index * 10_000))
            self.assertEqual([fields[0]] + fields[2:], plain_row.split(","))
        events = run(REPLAY, "--events", "--resample", "100", stdin=timed).stdout.decode()
        header, first = events.splitlines()[:2]
        self.assertTrue(header.endswith(",peak_abs_lift_g,first_t_us,last_t_us"))
        fields = first.split(",")
        self.assertEqual(fields[-2:], [str(int(fields[2]) * 10_000), str(int(fields[3]) * 10_000)])

    def test_a_rate_may_be_written_as_any_whole_number(self):
        text = session_reports("rate=250")
        expected = run(REPLAY, "--summary", "--resample", "100", stdin=text)
        self.assertEqual(expected.returncode, 0, expected.stderr)
        self.assertEqual(run(REPLAY, "--summary", "--resample", "1e2", stdin=text).stdout,
                         expected.stdout)

    def test_every_time_unit_gives_the_same_grid(self):
        times = range(0, 524 * 10_000, 10_000)
        expected = run(REPLAY, "--resample", "100", stdin=timed_session(times).encode()).stdout
        for unit, per_us in (("s", 1e-6), ("ms", 1e-3), ("us", 1), ("ns", 1000)):
            with self.subTest(unit=unit):
                text = timed_session(times, per_us).encode()
                result = run(REPLAY, "--resample", "100", "--time-unit", unit, stdin=text)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, expected)

    def test_device_reports_give_the_events_of_a_steady_feed(self):
        expected = events_of(run(REPLAY, "--events", MIXED))
        self.assertTrue(expected)
        for plan in ("rate=200 jitter=0.3 drop=0.05", "rate=250 jitter=0.3 drop=0.05 burst=3",
                     "rate=1000 jitter=0.3 drop=0.05"):
            with self.subTest(plan=plan):
                result = run(REPLAY, "--events", "--resample", "100", "--time-unit", "us",
                             stdin=session_reports(plan))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(events_of(result), expected)

    def test_values_are_interpolated_and_read_back_as_fed(self):
        text = "t,x,y,z\n0,0,0,1\n0.03,0.3,-0.1,1.2\n"
        result = run(REPLAY, "--resample", "100", stdin=text.encode())
        rows = [row.split(",") for row in result.stdout.decode().splitlines()[1:]]
        self.assertEqual([row[1] for row in rows], ["0", "10000", "20000", "30000"])
        for k, row in enumerate(rows):
            for i, (a, b) in enumerate(((0, 0.3), (0, -0.1), (1, 1.2))):
                a32, b32 = (struct.unpack("<f", float32(v))[0] for v in (a, b))
                value = a32 + (b32 - a32) * (k * 10_000 / 30_000)
                self.assertEqual(float32(row[2 + i]), float32(value), (k, i))

    def test_summary_reports_rate_drops_and_held_gaps(self):
        # 0, 10 and 20 ms, a repeat and a step back (both dropped), then a
        # 200 ms dropout (held) and one more report.
        times = ["0", "0.01", "0.02", "0.02", "0.015", "0.22", "0.23"]
        text = "t,x,y,z\n" + "".join(f"{t},0,0,1\n" for t in times)
        result = run(REPLAY, "--summary", "--resample", "100", stdin=text.encode())
        self.assertEqual(result.returncode, 0, result.stderr)
        summary = result.stdout.decode()
        for line in ("samples processed  24\n", "reports read       7\n",
                     "input rate         17.39 Hz\n", "reports dropped    2\n",
                     "gaps held          1\n", "resampled to       100 Hz\n",
                     "time span          0 to 230000 us\n"):
            self.assertIn(line, summary)

    def test_reports_sharing_a_time_are_counted_and_can_be_spread(self):
        # Packets of three reports at 200 Hz, each stamped with the time of
        # its last: all but the first of each are dropped, unless spread.
        text = session_reports("rate=200 burst=3")
        dropped = run(REPLAY, "--summary", "--resample", "100", stdin=text)
        self.assertIn(b"sharing a time     698 (dropped; --spread-shared-us spreads them)\n",
                      dropped.stdout)
        self.assertIn(b"reports dropped    698\n", dropped.stdout)
        self.assertIn(b"warning: 698 of 1047 reports are not later than a report before them",
                      dropped.stderr)
        self.assertIn(b"--spread-shared-us N spreads each run", dropped.stderr)
        spread = run(REPLAY, "--summary", "--resample", "100", "--spread-shared-us", "5000",
                     stdin=text)
        self.assertIn(b"sharing a time     698 (spread by --spread-shared-us)\n", spread.stdout)
        self.assertIn(b"reports dropped    0\n", spread.stdout)
        self.assertEqual(spread.stderr, b"")
        events = run(REPLAY, "--events", "--resample", "100", "--spread-shared-us", "5000",
                     stdin=text)
        self.assertEqual(events_of(events), events_of(run(REPLAY, "--events", MIXED)))

    def test_times_at_both_ends_of_the_range_end_at_once(self):
        # A clock that leaps from the bottom of the int64 range to its top
        # would release some 10^17 held samples: more than 2^63 - 1 us after
        # the first report, a report is dropped instead. Later in-range
        # reports still count.
        bottom = -9223372036854775807
        times = [bottom + 10_000 * k for k in range(5)] + [-bottom, bottom + 50_000]
        text = "t,x,y,z\n" + "".join(f"{t},0,0,1\n" for t in times)
        result = run(REPLAY, "--summary", "--resample", "100", "--time-unit", "us",
                     stdin=text.encode())
        self.assertEqual(result.returncode, 0, result.stderr)
        summary = result.stdout.decode()
        for line in ("samples processed  6\n", "reports read       7\n",
                     "reports dropped    1\n"):
            self.assertIn(line, summary)

    def test_svg_draws_the_resampled_stream(self):
        svg = self.path / "timeline.svg"
        result = run(REPLAY, "--summary", "--resample", "100", "--time-unit", "us", "--svg", svg,
                     stdin=session_reports("rate=250"))
        self.assertEqual(result.returncode, 0, result.stderr)
        texts = " ".join(t.text or "" for t in ElementTree.parse(svg).getroot().iter(
            "{http://www.w3.org/2000/svg}text"))
        self.assertIn("resampled to 100 Hz", texts)
        summary = result.stdout.decode().splitlines()[0]
        self.assertIn(summary.split()[-1] + " samples", texts)

    def test_axes_map_device_reports_with_or_without_resampling(self):
        g = 9.80665
        cases = (("browser", [], (-0.5 * g, 0.25 * g, 1 * g)),
                 ("sdl", [], (-0.5 * g, 1 * g, -0.25 * g)),
                 ("android", [], (-0.5 * g, 0.25 * g, 1 * g)),
                 ("ios", [], (0.5, -0.25, -1)),
                 ("-x,+z,+y", ["--units", "ms2"], (-0.5 * g, 1 * g, -0.25 * g)),
                 ("+x,+y,+z:opposite", [], (-0.5, 0.25, -1)))
        for resample in ([], ["--resample", "100"]):
            remote = run(REPLAY, *resample, stdin=b"t,x,y,z\n0,0.5,-0.25,1\n")
            for axes, flags, values in cases:
                with self.subTest(axes=axes, resample=resample):
                    text = "t,x,y,z\n0," + ",".join(repr(v) for v in values) + "\n"
                    result = run(REPLAY, *resample, "--axes", axes, *flags, stdin=text.encode())
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stdout, remote.stdout)
        mirrored = run(REPLAY, "--axes", "+x,+y,-z", MIXED)
        self.assertEqual(mirrored.returncode, 2)
        self.assertIn(b"--axes: ", mirrored.stderr)

    def test_errors_name_the_line(self):
        cases = (
            ([MIXED], 2, b"mixed_session.csv:1: --resample needs a time column"),
            (["--skip-bad"], 3, b"<stdin>:3:1: expected a finite decimal number for time, "
                                b"found 'nan'"),
        )
        text = b"t,x,y,z\n0,0,0,1\nnan,0,0,1\n0.01,0,0,1\n"
        for args, status, message in cases:
            with self.subTest(args=args):
                result = run(REPLAY, "--resample", "100", *args, stdin=text)
                self.assertIn(message, result.stderr)
        self.assertEqual(run(REPLAY, "--resample", "100", MIXED).returncode, 2)
        skipped = run(REPLAY, "--resample", "100", "--skip-bad", stdin=text)
        self.assertEqual(skipped.returncode, 0)
        self.assertEqual(len(skipped.stdout.decode().splitlines()), 1 + 2)

    def test_options_that_need_resample_or_clash_are_usage_errors(self):
        for args in (["--time-unit", "ms"], ["--max-gap-ms", "10"], ["--resample", "0"],
                     ["--resample", "100.5"], ["--resample", "100", "--time-unit", "min"],
                     ["--resample", "100", "--max-gap-ms", "nan"]):
            with self.subTest(args=args):
                result = run(REPLAY, *args, MIXED)
                self.assertEqual(result.returncode, 2)
                self.assertTrue(result.stderr.startswith(b"pexlan-replay: "), result.stderr)

    def test_max_gap_decides_between_bridging_and_holding(self):
        text = b"t,x,y,z\n0,0,0,1\n0.04,0.4,0,1\n"
        bridged = run(REPLAY, "--resample", "100", "--max-gap-ms", "40", stdin=text)
        held = run(REPLAY, "--resample", "100", "--max-gap-ms", "39.999", stdin=text)
        x = lambda result: [row.split(",")[2] for row in result.stdout.decode().splitlines()[1:]]
        self.assertEqual(x(bridged), ["0", "0.1", "0.2", "0.3", "0.4"])
        self.assertEqual(x(held), ["0", "0", "0", "0", "0.4"])


def float32(value):
    """A reader-cases value as the bits of a 32-bit float."""
    if isinstance(value, str):
        value = float(value)
    return struct.pack("<f", value)


class ReaderCases(unittest.TestCase):
    """The reader cases shared with the library's own test and the page,
    through pexlan-replay: the options as flags, the error and warnings on
    standard error, the samples (of cases whose reports the tool gives as
    they are) on standard output."""

    def test_every_case(self):
        cases = json.loads(READER_CASES.read_text())["cases"]
        self.assertTrue(cases)
        for case in cases:
            with self.subTest(case=case["name"]):
                args, resampled = self.flags(case.get("options", {}))
                text = case["input"].encode(case.get("encoding", "utf-8"))
                result = run(REPLAY, *args, stdin=text)
                for warning in case.get("warnings", []):
                    self.assertIn(f"pexlan-replay: <stdin>: warning: {warning}\n".encode(),
                                  result.stderr)
                if "error" in case:
                    self.check_error(result, case["error"])
                elif resampled or "axes" in case.get("options", {}):
                    self.assertEqual(result.returncode, 0, result.stderr)
                else:
                    self.check_samples(result, case["samples"])

    @staticmethod
    def flags(options):
        """The flags that ask pexlan-replay for `options`, and whether they
        resample (so that the tool's rows are grid samples, not reports)."""
        args = []
        for name, flag in (("units", "--units"), ("columns", "--columns"), ("axes", "--axes")):
            if name in options:
                args += [flag, options[name].lower()]
        resampled = options.get("times") == "required" or "grid_rate_hz" in options
        if resampled:
            args += ["--resample", str(options.get("grid_rate_hz", 100))]
            if "time_unit" in options:
                args += ["--time-unit", options["time_unit"]]
        return args, resampled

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
        self.assertIn(f"pexlan-replay: {place}: {expected['message']}\n".encode(), result.stderr)


def documented_commands(section):
    """The pexlan-replay commands in the first code block of a section of
    docs/tools.md, as argument lists."""
    text = TOOLS_GUIDE.read_text().split(f"### {section}\n", 1)[1]
    block = text.split("```sh\n", 1)[1].split("```", 1)[0]
    return [shlex.split(line)[1:] for line in block.splitlines() if line.startswith("pexlan-replay")]


class PhoneLogs(unittest.TestCase):
    """The guide's commands for phone logs, run as written on its logs."""

    MOTION = ["side+", "thrust", "lift+", "repeat"]  # what make_phone_logs.py scripts

    def replay(self, *args):
        return subprocess.run([REPLAY, *args], cwd=PHONE_LOGS, capture_output=True, timeout=60)

    def test_each_log_gives_the_motions_events(self):
        commands = documented_commands("Replay a phone log")
        self.assertEqual(len(commands), 3)
        for args in commands:
            with self.subTest(args=args):
                result = self.replay(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, b"")
                self.assertEqual(events_of(result), self.MOTION)

    def test_without_the_phones_axes_the_events_are_wrong(self):
        result = self.replay("--resample", "100", "--events", "android_phyphox.csv")
        self.assertEqual(events_of(result), ["side-", "side+", "thrust"])

    def test_unstated_metres_per_second_squared_are_named(self):
        result = self.replay("--resample", "100", "--columns", "seconds_elapsed,x,y,z",
                             "--summary", "android_sensorlogger.csv")
        self.assertIn(b"android_sensorlogger.csv: warning: at rest the values measure 9.84 g, "
                      b"where a device reads 1 g: they look like m/s^2 taken for g: give "
                      b"--units ms2\n", result.stderr)


class ReadingPaths(TemporaryFolder):
    """A regular file is read ahead on a thread of its own, a pipe or a FIFO
    as its text comes, and tracked in batches unless the timeline needs
    each sample's state: every way gives the same bytes."""

    def test_file_pipe_fifo_and_timeline_give_the_same_rows(self):
        for args in ([], ["--events"], ["--summary"], ["--resample", "100", "--time-unit", "us"]):
            with self.subTest(args=args):
                text = session_reports("rate=250 jitter=0.3") if args[:1] == ["--resample"] \
                    else MIXED.read_bytes()
                recording = self.write("recording.csv", text)
                from_file = run(REPLAY, *args, recording)
                self.assertEqual(from_file.returncode, 0, from_file.stderr)
                self.assertEqual(run(REPLAY, *args, stdin=text).stdout, from_file.stdout)
                fifo = self.path / "fifo"
                os.mkfifo(fifo)
                writer = threading.Thread(target=lambda: fifo.write_bytes(text))
                writer.start()
                from_fifo = run(REPLAY, *args, fifo)
                writer.join()
                fifo.unlink()
                self.assertEqual(from_fifo.stdout, from_file.stdout)
                with_timeline = run(REPLAY, *args, "--svg", self.path / "t.svg", recording)
                self.assertEqual(with_timeline.stdout, from_file.stdout)


class ManyRecordings(TemporaryFolder):
    """Several recordings, or a directory of them, replayed at once: each
    one's rows behind its name, in the order given, the bytes replaying them
    one at a time gives."""

    def recordings(self):
        folder = self.path / "logs"
        folder.mkdir()
        for session in sorted(SESSIONS.glob("*.csv")):
            (folder / session.name).write_bytes(session.read_bytes())
        (folder / "notes.md").write_text("not a recording\n")
        (folder / ".hidden.csv").write_text("0,0,1\n")
        return folder, sorted(folder.glob("[!.]*.csv"))

    def test_a_directory_gives_each_recordings_rows_behind_its_name(self):
        folder, files = self.recordings()
        for mode in ([], ["--events"]):
            for jobs in ("1", "3"):
                with self.subTest(mode=mode, jobs=jobs):
                    result = run(REPLAY, *mode, "-j", jobs, folder)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    expected = b""
                    for file in files:
                        alone = run(REPLAY, *mode, file).stdout.splitlines(keepends=True)
                        header, rows = alone[0], alone[1:]
                        expected += b"".join(f"{file},".encode() + row for row in rows)
                    self.assertEqual(result.stdout, b"file," + header + expected)

    def test_summaries_are_headed_by_their_names(self):
        folder, files = self.recordings()
        result = run(REPLAY, "--summary", files[1], files[0])
        self.assertEqual(result.returncode, 0, result.stderr)
        expected = b"\n".join(f"==> {file} <==\n".encode() + run(REPLAY, "--summary", file).stdout
                              for file in (files[1], files[0]))
        self.assertEqual(result.stdout, expected)

    def test_a_bad_recording_is_reported_and_the_others_replayed(self):
        folder, files = self.recordings()
        bad = self.write("bad.csv", "x,y,z\n0,0,1\n0,oops,1\n")
        quoted = self.write("with, comma.csv", MIXED.read_bytes())
        result = run(REPLAY, "--events", "-j", "2", files[0], bad, quoted)
        self.assertEqual(result.returncode, 2)
        self.assertIn(f"pexlan-replay: {bad}:3:3: expected a number for y, found 'oops'".encode(),
                      result.stderr)
        rows = result.stdout.decode().splitlines()
        self.assertTrue(any(row.startswith(f"{files[0]},") for row in rows))
        self.assertTrue(any(row.startswith(f'"{quoted}",') for row in rows))
        out = self.write("out.csv", "old rows\n")
        self.assertEqual(run(REPLAY, "-o", out, files[0], bad).returncode, 2)
        self.assertEqual(out.read_text(), "old rows\n")

    def test_what_cannot_be_many_is_refused(self):
        folder, _ = self.recordings()
        empty = self.path / "empty"
        empty.mkdir()
        for args, message in (
                ([empty], f"{empty}: no recordings (files whose names end in .csv, .tsv or .txt)"),
                (["--svg", self.path / "t.svg", folder], "--svg draws one recording"),
                ([self.path / "missing.csv", folder], "missing.csv: cannot open: No such file")):
            with self.subTest(args=args):
                result = run(REPLAY, *args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message.encode(), result.stderr)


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

    def test_dev_stdout_writes_where_standard_output_goes(self):
        for tool, args, expected in self.outputs("/dev/stdout"):
            with self.subTest(tool=tool, args=args):
                target = self.path / "stdout.txt"
                with open(target, "wb") as stdout:
                    inode = os.fstat(stdout.fileno()).st_ino
                    result = subprocess.run([str(a) for a in (tool, *args)], stdout=stdout,
                                            stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(target.stat().st_ino, inode)
                if expected is not None:
                    self.assertEqual(target.read_bytes(), expected)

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
