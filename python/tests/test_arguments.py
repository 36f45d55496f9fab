"""What every call takes: integer times (or times in a stated unit), values as
lists or arrays alike, and integers only within their C type's range."""

from __future__ import annotations

import os
import random
import subprocess
import sys
import textwrap
import unittest
from array import array
from decimal import Decimal
from fractions import Fraction
from typing import Any, Callable, List, Tuple

from bundled import session_path
from pexlan_sports import (
    AxisMap,
    InputError,
    RecordingReadError,
    Resampler,
    Session,
    Tracker,
    events,
    read_recording,
    recording_events,
    resample,
)

try:
    import numpy
except ImportError:
    numpy = None

XYZ = [(0.0, 0.0, 1.0), (0.5, 0.0, 1.0)]
SESSION = session_path("tennis_rally")
RANDOM_TIMES = 2_000  # per unit, for the array path against the rule


def push(t: object) -> Callable[[], Any]:
    return lambda: Resampler().push(t, 0.0, 0.0, 1.0)


class BadArgumentsTest(unittest.TestCase):
    def test_each_bad_argument_raises_its_exception_with_the_reason(self) -> None:
        cases: List[Tuple[str, Callable[[], Any], type, str]] = [
            ("float64 times", lambda: resample(array("d", [0.0, 1e4]), XYZ), TypeError,
             "time_unit='s'"),
            ("float times in a list", lambda: resample([0.0, 1e4], XYZ), TypeError, "integer"),
            ("float time pushed", push(1.5), TypeError, "time_unit"),
            ("float times to a session", lambda: Session().process_many([0.5, 1.5], XYZ),
             TypeError, "microseconds"),
            ("raw bytes as times", lambda: resample(bytes(16), XYZ), TypeError, "cast"),
            ("text times", lambda: resample(["0", "10"], XYZ), TypeError, "number"),
            ("no times", lambda: events(None, XYZ), TypeError, "NoneType"),
            ("time beyond int64", push(2**64 + 5), OverflowError, "outside"),
            ("time just beyond int64", push(2**63), OverflowError, "outside"),
            ("time below int64", lambda: resample([-(2**63) - 1, 0], XYZ), OverflowError, ""),
            ("rate beyond int32", lambda: Resampler(rate_hz=2**32 + 100), OverflowError,
             "rate_hz"),
            ("rate as a float", lambda: Session(rate_hz=100.0), TypeError, "rate_hz"),
            ("rate out of range", lambda: Resampler(rate_hz=0), InputError, "rate"),
            ("gap beyond int64", lambda: Session(max_gap_us=2**63), OverflowError, "max_gap_us"),
            ("negative shared-time step", lambda: Session(shared_time_step_us=-1), InputError,
             ""),
            ("unknown time unit", lambda: Resampler(time_unit="min"), ValueError, "'ns'"),
            ("seconds beyond int64", lambda: resample([1e300, 2e300], XYZ, time_unit="s"),
             OverflowError, "int64"),
            ("milliseconds beyond int64", lambda: resample([0, 2**62], XYZ, time_unit="ms"),
             OverflowError, "int64"),
            ("NaN time", lambda: resample([0.0, float("nan")], XYZ, time_unit="s"), ValueError,
             "finite"),
            ("negative bound", lambda: Session().process([], [], max_samples=-1),
             OverflowError, "max_samples"),
            ("times and values differ", lambda: resample([0, 1], XYZ[:1]), ValueError,
             "1 reports"),
            ("values not triples", lambda: events([0], [0.0, 1.0]), ValueError, "triples"),
            ("values as text", lambda: Tracker().process_many(["0", "0", "1"]), TypeError,
             "numbers"),
            ("unknown axis map", lambda: AxisMap("joycon"), InputError, ""),
            ("axis map as a number", lambda: Session(axes=3), TypeError, "text"),
            ("unknown way with times", lambda: read_recording(SESSION, times="sometimes"),
             ValueError, "'converted'"),
            ("unknown acceleration unit", lambda: read_recording(SESSION, units="G"),
             ValueError, "'ms2'"),
            ("unknown unit of a recording's times",
             lambda: read_recording(SESSION, time_unit="min"), ValueError, "'ns'"),
            ("columns as a list", lambda: read_recording(SESSION, columns=[1, 2, 3]),
             TypeError, "text"),
            ("columns the reader refuses", lambda: read_recording(SESSION, columns="1,2"),
             RecordingReadError, "^" + SESSION + ": --columns expects 3 columns"),
            ("negative grid rate", lambda: read_recording(SESSION, grid_rate_hz=-1),
             OverflowError, "grid_rate_hz"),
            ("unknown axes of a recording", lambda: recording_events(SESSION, axes="joycon"),
             InputError, ""),
            ("time unit without resampling",
             lambda: recording_events(SESSION, time_unit="ms"), ValueError, "resample_hz"),
        ]
        if numpy is not None:
            cases += [
                ("numpy float64 times", lambda: resample(numpy.array([0.0, 1e4]), XYZ),
                 TypeError, "numpy.rint"),
                ("numpy uint64 beyond int64",
                 lambda: resample(numpy.array([0, 2**63], dtype=numpy.uint64), XYZ),
                 OverflowError, "int64"),
                ("numpy datetimes", lambda: resample(
                    numpy.array([0, 1], dtype="datetime64[ms]"), XYZ), TypeError, "astype"),
                ("numpy booleans", lambda: resample(numpy.array([False, True]), XYZ),
                 TypeError, "bool"),
                ("numpy rows of four", lambda: Tracker().process_many(numpy.zeros((2, 4))),
                 ValueError, "rows"),
            ]
        for name, call, error, reason in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(error, reason):
                    call()


def first_grid_time(t: object, unit: str) -> int:
    """Where a report at t (in unit) puts the first grid time."""
    return Resampler(time_unit=unit).push(t, 0.0, 0.0, 1.0)[0].t_us


def steady_times(times: object, unit: str) -> List[int]:
    """Times carried through a session's steady samples, converted in bulk."""
    session = Session(time_unit=unit)
    outputs = session.process_steady([(0.0, 0.0, 1.0)] * len(times), times, samples=True)
    return list(outputs.samples.t_us)


class TimeUnitTest(unittest.TestCase):
    def test_times_in_a_unit_round_to_the_nearest_microsecond_halves_away(self) -> None:
        cases = [
            ("s", [1, 1.5, 3.5e-6, -3.5e-6, 1e-7, Fraction(5, 2_000_000), Decimal("2.5e-6")],
             [1_000_000, 1_500_000, 4, -4, 0, 3, 3]),
            ("ms", [0.0045, 2**40, -0.0005], [5, 2**40 * 1000, -1]),
            ("us", [2.5, -2.5, 0.5, 1.4999999999999998, 7], [3, -3, 1, 1, 7]),
            ("ns", [1500, -1500, 1499, -1501, 2**63 - 1, 2500.0],
             [2, -2, 1, -2, 9_223_372_036_854_776, 3]),
        ]
        for unit, times, expected in cases:
            with self.subTest(unit):
                self.assertEqual([first_grid_time(t, unit) for t in times], expected)
                self.assertEqual(steady_times(times, unit), expected)

    @unittest.skipIf(numpy is None, "numpy is not installed")
    def test_numpy_arrays_are_converted_by_the_same_rule(self) -> None:
        """numpy arrays are rounded in bulk, falling back on the rule near a
        half; a list of the same times takes the rule one time at a time."""
        rng = random.Random(5)
        seconds = [(k + 0.5) / 1e6 for k in range(-500, 500)] + [
            round(rng.uniform(-1e4, 1e4), 7) for _ in range(RANDOM_TIMES)
        ]
        for unit, scale in (("s", 1), ("ms", 1e3), ("us", 1e6), ("ns", 1e9)):
            times = [t * scale for t in seconds]
            for dtype in (numpy.float64, numpy.float32):
                with self.subTest(unit, dtype=dtype.__name__):
                    as_numpy = numpy.array(times, dtype=dtype)
                    self.assertEqual(steady_times(as_numpy, unit),
                                     steady_times(as_numpy.tolist(), unit))
            integers = numpy.array([round(t) for t in times], dtype=numpy.int64)
            with self.subTest(unit, dtype="int64"):
                self.assertEqual(steady_times(integers, unit),
                                 steady_times(integers.tolist(), unit))


class ListsAndArraysAlikeTest(unittest.TestCase):
    """Every call gives the same for the same numbers, however they come."""

    def forms(self) -> List[Tuple[str, object, object]]:
        times = [1_000 + 3_999 * i for i in range(200)]
        values = [(0.01 * i, -0.02 * i, 1.0) for i in range(200)]
        flat = [v for xyz in values for v in xyz]
        forms = [
            ("lists", times, values),
            ("tuples, flat values", tuple(times), tuple(flat)),
            ("array.array", array("q", times), array("f", flat)),
            ("int32 and float64 arrays", array("i", times), array("d", flat)),
            ("memoryviews", memoryview(array("q", times)), memoryview(array("f", flat))),
        ]
        if numpy is not None:
            forms += [
                ("numpy", numpy.array(times), numpy.array(values, dtype=numpy.float32)),
                ("numpy big-endian, float64",
                 numpy.array(times, dtype=">i8"), numpy.array(values, dtype=">f8")),
                ("numpy strided", numpy.repeat(numpy.array(times), 2)[::2],
                 numpy.repeat(numpy.array(values, dtype=numpy.float32), 2, axis=0)[::2]),
            ]
        return forms

    def test_every_call_gives_the_same_for_every_form(self) -> None:
        calls = {
            "resample": lambda t, v: resample(t, v),
            "Resampler.process": lambda t, v: Resampler().process(t, v, max_samples=30).samples,
            "Session.process_many": lambda t, v: Session().process_many(t, v, samples=True),
            "events": lambda t, v: events(t, v),
            "events, steady": lambda t, v: events(t, v, steady=True),
            "Tracker.process_many": lambda t, v: Tracker().process_many(v),
        }
        for call_name, call in calls.items():
            expected = None
            for form, times, values in self.forms():
                with self.subTest(call_name, form=form):
                    got = _plain(call(times, values))
                    if expected is None:
                        expected = got
                    self.assertEqual(got, expected)

    def test_float_times_in_a_unit_are_taken_alike_by_push_and_batches(self) -> None:
        seconds = [0.0, 0.0041, 0.0085, 0.0123]
        pushed = Resampler(time_unit="s", rate_hz=1000)
        one_by_one = [s for t in seconds for s in pushed.push(t, 0.0, 0.0, 1.0)]
        forms = [seconds, array("d", seconds)]
        if numpy is not None:
            forms.append(numpy.array(seconds))
        for times in forms:
            with self.subTest(type(times).__name__):
                batch = resample(times, [(0, 0, 1)] * 4, rate_hz=1000, time_unit="s")
                self.assertEqual(list(batch.t_us), [s.t_us for s in one_by_one])


def _plain(result: object) -> object:
    """A call's result as plain lists and numbers, whatever its columns are."""
    if isinstance(result, tuple):
        return tuple(_plain(item) for item in result)
    if numpy is not None and isinstance(result, numpy.ndarray):
        return result.reshape(-1).tolist()
    if isinstance(result, array):
        return result.tolist()
    return result


class MemoryLimitTest(unittest.TestCase):
    def test_float64_times_fail_at_once_within_a_memory_limit(self) -> None:
        """Read as int64 bits, these two times would ask for about 4.7e16 grid
        samples; they must be refused before any work."""
        limit_headroom_bytes = 256 * 1024 * 1024
        script = textwrap.dedent(
            f"""
            import resource
            from array import array
            import pexlan_sports
            pexlan_sports.Resampler()  # the libraries loaded before the limit
            try:
                import numpy
                times = numpy.array([0.0, 10000.0])
            except ImportError:
                times = array("d", [0.0, 10000.0])
            with open("/proc/self/statm") as f:
                size = int(f.read().split()[0]) * resource.getpagesize()
            limit = size + {limit_headroom_bytes}
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            try:
                pexlan_sports.resample(times, [(0, 0, 1), (0, 0, 1)])
            except TypeError as error:
                print("refused:", error)
            """
        )
        run = subprocess.run(
            [sys.executable, "-c", script], capture_output=True, text=True, env=dict(os.environ)
        )
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("refused: t_us holds floats", run.stdout)


if __name__ == "__main__":
    unittest.main()
