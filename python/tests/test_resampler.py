"""The resampler binding against the input library beside this build's tracker
library (PEXLAN_SPORTS_LIBRARY)."""

from __future__ import annotations

import copy
import math
import random
import struct
import unittest
from array import array
from typing import List, Tuple

import pexlan_sports
from pexlan_sports import AxisMap, GridSample, InputError, Resampler, Tracker, resample

try:
    import numpy
except ImportError:
    numpy = None


def jittered_reports(seed: int, count: int) -> Tuple[List[int], List[Tuple[float, float, float]]]:
    """Reports near 250 Hz with jitter, repeats, a step back and a dropout."""
    rng = random.Random(seed)
    times, values = [], []
    t = 1_000
    for i in range(count):
        t += int(4_000 * (1 + rng.uniform(-0.3, 0.3)))
        if i == count // 2:
            t += 300_000
        when = times[-1] if i % 97 == 5 else (t - 20_000 if i % 131 == 7 else t)
        times.append(when)
        phase = i * 0.05
        values.append((math.sin(phase), 0.5 * math.cos(3 * phase), 1 + 0.3 * math.sin(phase)))
    return times, values


def bits(samples: List[GridSample]) -> List[Tuple[int, bytes]]:
    return [(s.t_us, struct.pack("<3f", s.x, s.y, s.z)) for s in samples]


def batch_as_samples(batch) -> List[GridSample]:
    v = batch.values
    return [GridSample(t, v[3 * i], v[3 * i + 1], v[3 * i + 2]) for i, t in enumerate(batch.t_us)]


class ResamplerRules(unittest.TestCase):
    def test_interpolates_on_the_grid_and_holds_dropouts(self) -> None:
        out = resample([0, 5_000, 10_000, 25_000, 100_000], [(0, 0, 1), (1, 0, 1), (2, 0, 1),
                                                             (3, 0, 1), (9, 0, 1)])
        self.assertEqual(list(out.t_us), list(range(0, 100_001, 10_000)))
        xs = out.values[0::3]
        self.assertEqual(xs[:3], array("f", [0.0, 2.0, struct.unpack("f", struct.pack(
            "f", 2 + 1 * (10_000 / 15_000)))[0]]))
        self.assertEqual(list(xs[3:10]), [3.0] * 7, "a 75 ms dropout is held")
        self.assertEqual(xs[10], 9.0)

    def test_push_and_batch_agree_whatever_the_split(self) -> None:
        times, values = jittered_reports(3, 2_000)
        pushed: List[GridSample] = []
        resampler = Resampler()
        for t, (x, y, z) in zip(times, values):
            pushed.extend(resampler.push(t, x, y, z))
        batched = resample(times, values)
        self.assertEqual(bits(pushed), bits(batch_as_samples(batched)))
        halves = Resampler()
        first = halves.process_many(times[:777], values[:777])
        rest = array("f", [v for xyz in values[777:] for v in xyz])
        second = halves.process_many(times[777:], rest)
        self.assertEqual(
            bits(batch_as_samples(first)) + bits(batch_as_samples(second)), bits(pushed)
        )
        self.assertEqual(resampler.pending, 0)

    def test_one_report_may_release_many_samples(self) -> None:
        resampler = Resampler(max_gap_us=0)
        resampler.push(0, 0.0, 0.0, 1.0)
        released = resampler.push(10_000_000, 1.0, 0.0, 1.0)
        self.assertEqual(len(released), 1_000)
        self.assertEqual(released[-1], GridSample(10_000_000, 1.0, 0.0, 1.0))

    def test_counts_what_it_sees(self) -> None:
        resampler = Resampler()
        for t, x in ((0, 0.0), (4_000, math.nan), (4_000, 1.0), (2_000, 1.0), (100_000, 1.0)):
            resampler.push(t, x, 0.0, 1.0)
        counters = resampler.counters
        self.assertEqual(
            counters[:7], (3, 2, 1, 1, 11, 0, 100_000), "accepted, dropped, held, non-finite"
        )
        self.assertAlmostEqual(counters.input_rate_hz, 20.0)
        resampler.reset()
        self.assertEqual(resampler.counters.accepted, 0)

    def test_copies_continue_identically(self) -> None:
        times, values = jittered_reports(5, 600)
        resampler = Resampler(rate_hz=60)
        resampler.process_many(times[:300], values[:300])
        twin = copy.copy(resampler)
        self.assertEqual(
            resampler.process_many(times[300:], values[300:]),
            twin.process_many(times[300:], values[300:]),
        )

    def test_resampled_stream_feeds_a_tracker(self) -> None:
        times, values = jittered_reports(7, 1_000)
        grid = resample(times, values)
        columns = Tracker().process_many(grid.values)
        self.assertEqual(len(columns.action), len(grid.t_us))

    @unittest.skipIf(numpy is None, "numpy is not installed")
    def test_numpy_arrays(self) -> None:
        times, values = jittered_reports(9, 500)
        out = resample(
            numpy.array(times, dtype=numpy.int64), numpy.array(values, dtype=numpy.float32)
        )
        expected = resample(times, values)
        self.assertEqual(out.t_us.tolist(), expected.t_us.tolist())
        self.assertEqual(out.values.shape, (len(expected.t_us), 3))
        self.assertEqual(out.values.tobytes(), expected.values.tobytes())

    def test_refusals_say_why(self) -> None:
        for settings in ({"rate_hz": 0}, {"rate_hz": 1_000_001}, {"max_gap_us": -1},
                         {"axes": "joycon"}):
            with self.assertRaises(InputError, msg=str(settings)):
                Resampler(**settings)
        with self.assertRaisesRegex(InputError, "mirror"):
            AxisMap.custom([0, 1, 2], [1, 1, -1])
        with self.assertRaisesRegex(InputError, "exactly once"):
            AxisMap.custom([0, 0, 2], [1, 1, 1])
        with self.assertRaises(ValueError):
            resample([0, 1], [(0, 0, 1)])


class AxisMaps(unittest.TestCase):
    def test_named_maps(self) -> None:
        g = 9.80665
        self.assertEqual(AxisMap("remote").apply(0.25, -0.5, 1.0), (0.25, -0.5, 1.0))
        self.assertEqual(AxisMap("browser").apply(g, 0.0, g), (-1.0, -0.0, 1.0))
        self.assertEqual(AxisMap("sdl").apply(g, 0.0, -g), (-1.0, -1.0, 0.0))

    def test_custom_maps_rotate(self) -> None:
        turned = AxisMap.custom([1, 0, 2], [1, -1, 1], units_per_g=2.0)
        self.assertEqual(turned.apply(2.0, 4.0, 6.0), (2.0, -1.0, 3.0))
        resampler = Resampler(axes=turned)
        self.assertEqual(resampler.push(0, 2.0, 4.0, 6.0), [GridSample(0, 2.0, -1.0, 3.0)])

    def test_exported_names(self) -> None:
        for name in ("AxisMap", "Counters", "GridSample", "GridSamples", "InputError",
                     "Resampler", "resample"):
            self.assertIn(name, pexlan_sports.__all__)


if __name__ == "__main__":
    unittest.main()
