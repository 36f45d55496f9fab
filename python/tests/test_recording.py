"""Recording files read with the library's reader: the shared reader cases
(tests/data/reader_cases.json), what a header states, and a file's events
against pexlan-replay's, run as the tools guide runs it on phone logs."""

from __future__ import annotations

import json
import os
import shlex
import tempfile
import unittest
import warnings
from array import array
from typing import Any, Dict, List

from bundled import ROOT, float_bits, session_path
from pexlan_sports import (
    RecordingReadError,
    RecordingWarning,
    read_recording,
    recording_events,
)
from replay import event_rows, keywords, tool_events

READER_CASES = os.path.join(ROOT, "tests", "data", "reader_cases.json")
PHONE_LOGS = os.path.join(ROOT, "tests", "data", "phone_logs")
TOOLS_GUIDE = os.path.join(ROOT, "docs", "tools.md")
QUIET_NAN_BITS = 0x7FC00000


def case_keywords(case: Dict[str, Any]) -> Dict[str, Any]:
    """read_recording()'s keywords for a case's options, which name the
    library's: nothing said is the library's default (times only checked,
    values in g), and a map is named in lower case, as the tool takes it."""
    options = {"times": "checked", "default_units": "g", **case.get("options", {})}
    if "axes" in options:
        options["axes"] = options["axes"].lower()
    return options


def expected_bits(value: object) -> int:
    special = {"nan": float("nan"), "inf": float("inf"), "-inf": float("-inf")}
    return float_bits(special.get(value, value))  # type: ignore[arg-type]


def documented_commands(section: str) -> List[List[str]]:
    """The pexlan-replay commands in the first code block of a section of
    docs/tools.md, as argument lists."""
    with open(TOOLS_GUIDE, encoding="utf-8") as f:
        text = f.read().split(f"### {section}\n", 1)[1]
    block = text.split("```sh\n", 1)[1].split("```", 1)[0]
    lines = block.splitlines()
    return [shlex.split(line)[1:] for line in lines if line.startswith("pexlan-replay")]


class ReadRecordingTest(unittest.TestCase):
    def setUp(self) -> None:
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def write(self, name: str, data: bytes) -> str:
        path = os.path.join(self.folder, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_the_shared_reader_cases(self) -> None:
        with open(READER_CASES, encoding="utf-8") as f:
            cases = json.load(f)["cases"]
        self.assertTrue(cases)
        for number, case in enumerate(cases):
            with self.subTest(case=case["name"]):
                path = self.write(f"case{number}.csv",
                                  case["input"].encode(case.get("encoding", "utf-8")))
                if "error" in case:
                    self.check_error(path, case)
                else:
                    self.check_samples(path, case)

    def check_error(self, path: str, case: Dict[str, Any]) -> None:
        with self.assertRaises(RecordingReadError) as raised:
            read_recording(path, **case_keywords(case))
        error = raised.exception
        expected = case["error"]
        self.assertEqual((error.line, error.column, error.text),
                         (expected["line"], expected["column"], expected["message"]))
        self.assertEqual([w.text for w in error.warnings], case.get("warnings", []))

    def check_samples(self, path: str, case: Dict[str, Any]) -> None:
        recording = read_recording(path, **case_keywords(case))
        got = list(array("I", recording.values.tobytes()))
        expected = [expected_bits(value) for sample in case["samples"] for value in sample]
        for i, value in enumerate(v for sample in case["samples"] for v in sample):
            if value == "nan" and got[i] & QUIET_NAN_BITS == QUIET_NAN_BITS:
                got[i] = expected[i]  # NaN payloads are the library's business
        self.assertEqual(got, expected)
        if "times_us" in case:
            self.assertEqual(list(recording.t_us), case["times_us"])
        self.assertEqual([w.text for w in recording.warnings], case.get("warnings", []))
        if "options" not in case:  # the events warn as the reading does
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                recording_events(path)
            self.assertEqual([str(w.message) for w in caught],
                             [str(w) for w in recording.warnings])
            self.assertTrue(all(w.category is RecordingWarning for w in caught))

    def test_what_the_header_states(self) -> None:
        ios_named = self.write("named.csv", b"# axes: ios\nt_ms,x,y,z\n0,0,0,-1\n10,0,0,-1\n")
        cases = [
            (session_path("tennis_rally"), {}, (None, None, "g", "default", None, "+x,+y,+z")),
            (os.path.join(PHONE_LOGS, "android_phyphox.csv"), {"axes": "android"},
             ("s", "header", "ms2", "header", None, "-x,-y,+z")),
            (os.path.join(PHONE_LOGS, "android_sensorlogger.csv"),
             {"columns": "1,5,4,3", "time_unit": "ns", "units": "ms2"},
             ("ns", "caller", "ms2", "caller", None, "+x,+y,+z")),
            (ios_named, {}, ("ms", "header", "g", "default", "ios", "-x,-y,+z:opposite")),
        ]
        for path, given, expected in cases:
            with self.subTest(path=os.path.basename(path)):
                recording = read_recording(path, **given)
                stated = (recording.time_unit, recording.time_unit_from, recording.units,
                          recording.units_from, recording.axes)
                self.assertEqual(stated, expected[:5])
                self.assertEqual(repr(recording.axis_map),
                                 f"AxisMap({expected[5]!r}, units_per_g=1.0)")
                reports = len(recording.values) // 3
                self.assertGreater(reports, 1)
                if recording.t_us is not None:
                    self.assertEqual(len(recording.t_us), reports)

    def test_phone_logs_give_the_events_the_tools_guide_shows(self) -> None:
        commands = documented_commands("Replay a phone log")
        self.assertEqual(len(commands), 3)
        for flags in commands:
            with self.subTest(flags=flags):
                path = os.path.join(PHONE_LOGS, flags[-1])
                expected = tool_events(self, path, flags[:-1])
                self.assertEqual([row[0] for row in expected],
                                 ["side+", "thrust", "lift+", "repeat"])
                self.assertEqual(event_rows(recording_events(path, **keywords(flags[:-1]))),
                                 expected)


if __name__ == "__main__":
    unittest.main()
