"""The events of many recordings as one table: in this process, across local
processes and on a local Dask cluster, identical to events() on each."""

from __future__ import annotations

import concurrent.futures
import functools
import unittest
import warnings
from typing import Dict, List, Tuple

from bundled import SESSION_NAMES, Sample, load_session
from pexlan_sports import (
    EventTable,
    RecordingError,
    RecordingsTable,
    events,
    events_of_recordings,
)

SESSION_PERIOD_US = 10_000  # the bundled sessions are 100 Hz
WORKERS = 2  # processes, and Dask workers: CI may have only 2 cores
Arrays = Tuple[List[int], List[Sample]]


def in_memory_recordings() -> Dict[str, Arrays]:
    """Each bundled session as reports of a 100 Hz device, from time 0 and
    from a later start, and one recording with no reports."""
    recordings: Dict[str, Arrays] = {"empty": ([], [])}
    for name in SESSION_NAMES:
        samples = load_session(name)
        for start_us in (0, 7_000_000_123):
            times = [start_us + SESSION_PERIOD_US * i for i in range(len(samples))]
            recordings[f"{name}@{start_us}"] = (times, samples)
    return recordings


def events_of_arrays(recordings: Dict[str, Arrays], name: str) -> EventTable:
    """One recording's events; the mapping travels with the task."""
    times, values = recordings[name]
    return events(times, values)


def expected_table(recordings: Dict[str, Arrays]) -> List[Tuple[str, object]]:
    return [(name, event) for name in recordings for event in events(*recordings[name]).rows()]


class ManyRecordingsTest(unittest.TestCase):
    def setUp(self) -> None:
        self.recordings = in_memory_recordings()
        self.events_of = functools.partial(events_of_arrays, self.recordings)
        self.expected = expected_table(self.recordings)
        self.assertGreater(len(self.expected), 30)

    def assert_expected(self, table: RecordingsTable) -> None:
        self.assertEqual(table.rows(), self.expected)
        self.assertEqual(len(table.recording), len(table.events.first_index))

    def test_in_this_process_and_across_processes(self) -> None:
        self.assert_expected(events_of_recordings(self.recordings, self.events_of))
        with concurrent.futures.ProcessPoolExecutor(WORKERS) as pool:
            for per_task in (1, 3, 100):
                with self.subTest(recordings_per_task=per_task):
                    self.assert_expected(events_of_recordings(
                        self.recordings, self.events_of, executor=pool,
                        recordings_per_task=per_task,
                    ))

    def test_a_failing_recording_is_named(self) -> None:
        with concurrent.futures.ProcessPoolExecutor(WORKERS) as pool:
            with self.assertRaisesRegex(RecordingError, "missing: KeyError"):
                events_of_recordings(["empty", "missing"], self.events_of, executor=pool)

    def test_no_recordings_give_an_empty_table(self) -> None:
        table = events_of_recordings([], self.events_of)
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
                    table = events_of_recordings(
                        self.recordings, self.events_of, executor=client.get_executor()
                    )
        self.assert_expected(table)


if __name__ == "__main__":
    unittest.main()
