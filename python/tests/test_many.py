"""The events of many recording files as one table: in this process, across
local processes and on a local Dask cluster, identical to pexlan-replay
--events run on each file."""

from __future__ import annotations

import concurrent.futures
import functools
import os
import random
import subprocess
import tempfile
import unittest
import warnings
from typing import Dict, List, Tuple

from bundled import ROOT, SESSION_NAMES, load_session, session_path
from pexlan_sports import (
    RecordingError,
    RecordingReadError,
    RecordingsTable,
    events_of_recordings,
    recording_events,
)
from replay import event_rows, replay_tool, tool_events

WORKERS = 2  # processes, and Dask workers: CI may have only 2 cores
PHONE_LOGS = os.path.join(ROOT, "tests", "data", "phone_logs")
# Timed logs of four columns, whose headers state their units.
TIMED_LOGS = ("android_phyphox.csv", "ios_sensorlog.csv")
# More reports than the package reads in one buffer, and hands on in one block.
LONG_REPORTS = 40_000
RESAMPLE_FLAGS = ["--resample", "100"]
# How the files are replayed: pexlan-replay's flags for timed files, and the
# events_of that asks the same; files without times are steady either way.
SETTINGS = {
    "as they come": ([], recording_events),
    "resampled": (RESAMPLE_FLAGS, functools.partial(recording_events, resample_hz=100)),
}


def write_long_recording(folder: str) -> str:
    """The bundled sessions, one after another and again, as a 100 Hz device
    with a jittery clock reports them, in axes the file names."""
    samples = [sample for name in SESSION_NAMES for sample in load_session(name)]
    jitter = random.Random(7)
    lines = ["# axes: -x,-y,+z", "t_us,x,y,z"]
    for i in range(LONG_REPORTS):
        x, y, z = samples[i % len(samples)]
        t_us = 7_000_000_123 + 10_000 * i + jitter.randrange(-2_000, 2_001)
        lines.append(f"{t_us},{x!r},{y!r},{z!r}")
    path = os.path.join(folder, "long.csv")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


class ManyRecordingsTest(unittest.TestCase):
    folder: tempfile.TemporaryDirectory
    timed: List[str]
    recordings: List[str]
    expected: Dict[str, List[Tuple[object, ...]]]

    @classmethod
    def setUpClass(cls) -> None:
        cls.folder = tempfile.TemporaryDirectory()
        cls.timed = [os.path.join(PHONE_LOGS, name) for name in TIMED_LOGS]
        cls.timed.append(write_long_recording(cls.folder.name))
        cls.recordings = [session_path(name) for name in SESSION_NAMES] + cls.timed
        cls.expected = {}

    @classmethod
    def tearDownClass(cls) -> None:
        cls.folder.cleanup()

    def expected_rows(self, setting: str) -> List[Tuple[object, ...]]:
        """pexlan-replay's events of each file, behind its path."""
        if setting not in self.expected:
            flags = SETTINGS[setting][0]
            self.expected[setting] = [
                (path, *row)
                for path in self.recordings
                for row in tool_events(self, path, flags if path in self.timed else [])
            ]
            self.assertGreater(len(self.expected[setting]), 100)
        return self.expected[setting]

    def assert_expected(self, setting: str, table: RecordingsTable) -> None:
        rows = [(recording, *row) for recording, row in
                zip(table.recording, event_rows(table.events))]
        self.assertEqual(rows, self.expected_rows(setting))

    def test_in_this_process_and_across_processes(self) -> None:
        with concurrent.futures.ProcessPoolExecutor(WORKERS) as pool:
            for setting, (_, events_of) in SETTINGS.items():
                with self.subTest(setting=setting, executor=None):
                    self.assert_expected(setting, events_of_recordings(self.recordings, events_of))
                for per_task in (1, 4):
                    with self.subTest(setting=setting, recordings_per_task=per_task):
                        self.assert_expected(setting, events_of_recordings(
                            self.recordings, events_of, executor=pool,
                            recordings_per_task=per_task,
                        ))

    def test_recording_events_is_the_default(self) -> None:
        self.assert_expected("as they come", events_of_recordings(self.recordings))

    def test_a_failing_recording_is_named_with_the_tool_s_message(self) -> None:
        refused = {  # a recording, and where the reader or the tool refuses it
            "bad_line.csv": ("t_ms,x,y,z\n0,0,0,1\n10,0,zero,1\n", 3, 6),
            "bad_axes.csv": ("# axes: +x,+y,+x\nx,y,z\n0,0,1\n", 1, 0),
        }
        missing = os.path.join(self.folder.name, "missing.csv")
        with concurrent.futures.ProcessPoolExecutor(WORKERS) as pool:
            for name, (text, line, column) in refused.items():
                with self.subTest(name):
                    path = os.path.join(self.folder.name, name)
                    with open(path, "w") as f:
                        f.write(text)
                    with self.assertRaises(RecordingReadError) as raised:
                        events_of_recordings([self.timed[0], path], executor=pool)
                    error = raised.exception
                    self.assertEqual((error.recording, error.line, error.column),
                                     (path, line, column))
                    tool = subprocess.run([replay_tool(self), "--events", path],
                                          capture_output=True, text=True)
                    self.assertEqual(tool.returncode, 2)
                    self.assertIn(f"pexlan-replay: {error}\n", tool.stderr)
            with self.assertRaisesRegex(RecordingError, "missing.csv: FileNotFoundError"):
                events_of_recordings([missing], executor=pool)

    def test_no_recordings_give_an_empty_table(self) -> None:
        table = events_of_recordings([])
        self.assertEqual((table.recording, table.events.rows()), ([], []))

    def test_on_a_local_dask_cluster(self) -> None:
        try:
            from distributed import Client, LocalCluster
        except ImportError as error:
            self.skipTest(f"Dask is not installed (Debian: python3-dask, python3-distributed): "
                          f"{error}")
        with warnings.catch_warnings():  # Debian's tornado warns of its own deprecations
            warnings.simplefilter("ignore", DeprecationWarning)
            with LocalCluster(n_workers=WORKERS, threads_per_worker=1, processes=True,
                              host="127.0.0.1", dashboard_address=None) as cluster:
                with Client(cluster) as client:
                    tables = {
                        setting: events_of_recordings(
                            self.recordings, events_of, executor=client.get_executor()
                        )
                        for setting, (_, events_of) in SETTINGS.items()
                    }
        for setting, table in tables.items():
            with self.subTest(setting=setting):
                self.assert_expected(setting, table)


if __name__ == "__main__":
    unittest.main()
