"""Session and events(): the library's events from Python, against the golden
files and against the library itself on the bundled sessions as devices
would report them."""

from __future__ import annotations

import copy
import random
import unittest
from array import array
from typing import List, Sequence, Tuple

from bundled import (
    SESSION_NAMES,
    Rendering,
    float_bits,
    golden_events,
    load_session,
    native_events,
    rendered_reports,
)
from pexlan_sports import Action, Event, EventPhase, EventTable, Session, Tracker, events

try:
    import numpy
except ImportError:
    numpy = None

# 60, 250 and 1000 Hz devices, with jittered timestamps and lost reports.
RENDERINGS = (
    Rendering(60, 0.25, 0.3, 0.05, 11),
    Rendering(250, 0.0, 0.3, 0.05, 7),
    Rendering(1000, 0.5, 0.4, 0.1, 3),
)
MAX_SPLIT_REPORTS = 40  # reports per call when a stream is split at random
MAX_SPLIT_SAMPLES = 8  # grid samples per bounded call when split at random


def event_key(event: Event) -> Tuple[int, ...]:
    """An event as the native driver prints it."""
    return (
        int(event.phase), int(event.action), event.first_index, event.last_index,
        event.first_us, event.last_us, event.duration_samples,
        float_bits(event.peak_deviation), float_bits(event.peak_abs_lift),
    )


def golden_key(event: Event) -> Tuple[object, ...]:
    return (
        event.action_name, int(event.action), event.first_index, event.last_index,
        event.duration_samples, float_bits(event.peak_deviation),
        float_bits(event.peak_abs_lift),
    )


def finished(session: Session, so_far: List[Event]) -> List[Event]:
    end = session.finish()
    return so_far + ([end] if end is not None else [])


def pushed(times: Sequence[int], values: Sequence[Tuple[float, float, float]]) -> List[Event]:
    session = Session()
    out: List[Event] = []
    for t, (x, y, z) in zip(times, values):
        out += session.push(t, x, y, z)
    return finished(session, out)


def in_one_batch(times: Sequence[int], values: Sequence[Tuple[float, float, float]]) -> List[Event]:
    session = Session()
    return finished(session, session.process_many(times, values).events.rows())


def in_random_bounded_calls(
    times: Sequence[int], values: Sequence[Tuple[float, float, float]], seed: int
) -> List[Event]:
    """Random splits of the reports, each call allowed a few samples only."""
    rng = random.Random(seed)
    session = Session()
    out: List[Event] = []
    used = 0
    while used < len(times) or session.pending:
        end = min(len(times), used + rng.randint(0, MAX_SPLIT_REPORTS))
        done = session.process(
            times[used:end], values[used:end], max_samples=rng.randint(0, MAX_SPLIT_SAMPLES)
        )
        out += done.events.rows()
        used += done.reports_used
    return finished(session, out)


def ends(stream: List[Event]) -> List[Event]:
    return [event for event in stream if event.phase == EventPhase.END]


class GoldenEventsTest(unittest.TestCase):
    def test_steady_sessions_give_the_golden_events(self) -> None:
        for name in SESSION_NAMES:
            with self.subTest(name):
                table = events(None, load_session(name), steady=True)
                self.assertIsInstance(table, EventTable)
                self.assertEqual([golden_key(e) for e in table.rows()], golden_events(name))
                self.assertEqual(set(table.phase), {EventPhase.END})

    def test_steady_samples_one_at_a_time_and_as_reports_at_their_rate(self) -> None:
        """A 100 Hz device whose first report falls on a grid time feeds the
        grid exactly its own samples."""
        for name in SESSION_NAMES:
            with self.subTest(name):
                samples = load_session(name)
                expected = golden_events(name)
                session = Session()
                one_by_one: List[Event] = []
                for x, y, z in samples:
                    one_by_one += session.push_steady(x, y, z)
                self.assertEqual([golden_key(e) for e in ends(finished(session, one_by_one))],
                                 expected)
                times = [10_000 * i for i in range(len(samples))]
                as_reports = events(times, samples)
                self.assertEqual([golden_key(e) for e in as_reports.rows()], expected)
                self.assertEqual(list(as_reports.first_us),
                                 [10_000 * e.first_index for e in as_reports.rows()])


class DeviceRatesTest(unittest.TestCase):
    """The bundled sessions as 60, 250 and 1000 Hz devices report them: the
    same events, onsets and ends, from the native library pushed one report
    at a time and from every way Python feeds a session."""

    def test_every_way_of_feeding_gives_the_native_events(self) -> None:
        for name in SESSION_NAMES:
            for rendering in RENDERINGS:
                with self.subTest(name, report_hz=rendering.report_hz):
                    times, values, text = rendered_reports(self, name, rendering)
                    expected = native_events(self, text)
                    self.assertTrue(any(e[0] == EventPhase.ONSET for e in expected))
                    feeds = {
                        "push": pushed(times, values),
                        "one batch": in_one_batch(times, values),
                        "bounded random splits": in_random_bounded_calls(
                            times, values, rendering.seed
                        ),
                    }
                    for feed, stream in feeds.items():
                        self.assertEqual([event_key(e) for e in stream], expected, feed)
                    table = events(array("q", times), array("f", sum(values, ())))
                    native_ends = [e for e in expected if e[0] == EventPhase.END]
                    self.assertEqual([event_key(e) for e in table.rows()], native_ends)

    @unittest.skipIf(numpy is None, "numpy is not installed")
    def test_numpy_arrays_give_the_same_table_as_numpy_columns(self) -> None:
        times, values, _ = rendered_reports(self, "pump_workout", RENDERINGS[1])
        expected = events(times, values)
        table = events(numpy.array(times), numpy.array(values, dtype=numpy.float32))
        self.assertIsInstance(table.first_us, numpy.ndarray)
        self.assertEqual(table.rows(), expected.rows())
        self.assertEqual(table.action_name, expected.action_name)


class EventModelTest(unittest.TestCase):
    def setUp(self) -> None:
        self.samples = load_session("mixed_session")
        self.times = [10_000 * i for i in range(len(self.samples))]

    def test_an_onset_comes_with_the_sample_where_its_code_first_appears(self) -> None:
        session = Session()
        done = session.process_steady(self.samples, samples=True)
        codes = list(done.samples.action)
        onsets = [e for e in done.events.rows() if e.phase == EventPhase.ONSET]
        self.assertTrue(onsets)
        for onset in onsets:
            i = onset.first_index
            self.assertEqual(onset.last_index, i)
            self.assertEqual(codes[i], onset.action)
            self.assertNotEqual(codes[i - 1], onset.action)
        self.assertEqual(session.samples_tracked, len(self.samples))

    def test_steady_samples_carry_their_times_in_the_sessions_unit(self) -> None:
        session = Session(time_unit="ms")
        given = []
        for i, (x, y, z) in enumerate(self.samples):
            given += session.push_steady(x, y, z, t_us=10 * i)
        self.assertTrue(given)
        for event in given:
            self.assertEqual((event.first_us, event.last_us),
                             (10_000 * event.first_index, 10_000 * event.last_index))

    def test_a_stream_cut_inside_an_event_gives_it_when_finished(self) -> None:
        first = ends(events(None, self.samples, steady=True).rows())[0]
        cut = first.first_index + 3
        session = Session()
        before = session.process_many(self.times[:cut], self.samples[:cut]).events.rows()
        self.assertEqual([e.phase for e in before], [EventPhase.ONSET])
        open_now = session.open_event
        self.assertEqual((open_now.action, open_now.first_index, open_now.last_index),
                         (first.action, first.first_index, cut - 1))
        end = session.finish()
        self.assertEqual((end.phase, end.first_index, end.last_index),
                         (EventPhase.END, first.first_index, cut - 1))
        self.assertIsNone(session.open_event)
        self.assertIsNone(session.finish())

    def test_samples_are_the_trackers_outputs(self) -> None:
        done = Session().process_many(self.times, self.samples, samples=True)
        columns = Tracker().process_many(self.samples)
        outputs = done.samples
        self.assertEqual(list(outputs.index), list(range(len(self.samples))))
        self.assertEqual(list(outputs.t_us), self.times)
        for got, want in zip((outputs.deviation, outputs.action, outputs.pitch, outputs.roll),
                             columns):
            self.assertEqual(got.tobytes(), want.tobytes())
        self.assertTrue(any(outputs.abs_lift))

    def test_events_say_their_action_and_name(self) -> None:
        event = ends(events(None, self.samples, steady=True).rows())[0]
        self.assertIs(type(event.action), Action)
        self.assertEqual(event.action_name, event.action.short_name)
        self.assertEqual(event.duration_samples, event.last_index - event.first_index + 1)


class SessionStateTest(unittest.TestCase):
    def test_copies_continue_identically_and_reset_starts_afresh(self) -> None:
        times, values, _ = rendered_reports(self, "tennis_rally", RENDERINGS[0])
        half = len(times) // 2
        session = Session()
        head = session.process_many(times[:half], values[:half]).events.rows()
        twin = copy.copy(session)
        self.assertEqual(twin.samples_tracked, session.samples_tracked)
        rest = session.process_many(times[half:], values[half:]).events.rows()
        self.assertEqual(twin.process_many(times[half:], values[half:]).events.rows(), rest)
        end = session.finish()
        self.assertEqual(twin.finish(), end)
        self.assertEqual(head + rest + ([end] if end else []), in_one_batch(times, values))
        self.assertEqual(session.counters, twin.counters)
        self.assertEqual(session.counters.accepted, len(times))
        session.reset()
        self.assertEqual((session.samples_tracked, session.counters.accepted), (0, 0))
        self.assertEqual(finished(session, session.process_many(times, values).events.rows()),
                         in_one_batch(times, values))

    def test_a_time_jump_is_tracked_only_as_far_as_allowed(self) -> None:
        session = Session(max_gap_us=0)
        session.push(0, 0.0, 0.0, 1.0)
        done = session.process([10**15], [(0.0, 0.0, 1.0)], max_samples=500)
        self.assertEqual((done.reports_used, session.samples_tracked), (1, 501))
        self.assertEqual(session.pending, 10**11 - 500)
        drained = session.process([], [], max_samples=7, samples=True)
        self.assertEqual(list(drained.samples.index), list(range(501, 508)))


if __name__ == "__main__":
    unittest.main()
