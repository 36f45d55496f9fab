"""Differential test: the input library's resampler against resampler_model.py.

Generates report streams of every awkward kind (rates from 1 Hz to 1 MHz,
jitter, drops, repeated and backwards times, bursts sharing one time,
dropouts, NaN payloads, infinities, subnormals, huge values, times near the
ends of the int64 range), runs them through the library via resampler_driver
(split into calls of random sizes with random output room) and through the
model, and requires every grid sample's time and bits, and every counter, to
agree. Each stream goes through one of the library's ways in: process() in
batches, the single-report push(), or a random mix of take() and process(),
with and without a step that spreads reports sharing one time.

Usage: PEXLAN_RESAMPLER_DRIVER=/path/to/resampler_driver python3 differential_test.py
Optional: PEXLAN_RESAMPLER_STREAMS=N runs N streams instead of the default.
"""

import os
import random
import struct
import subprocess
import unittest
from typing import List, Tuple

from resampler_model import MAPS, Report, resample

DRIVER_VARIABLE = "PEXLAN_RESAMPLER_DRIVER"
STREAM_COUNT_VARIABLE = "PEXLAN_RESAMPLER_STREAMS"
DEFAULT_STREAM_COUNT = 120
INT64_MAX = 2**63 - 1
INT64_MIN = -(2**63)

GRID_RATES = (1, 7, 60, 100, 100, 100, 125, 333, 1000, 1_000_000)  # Hz
MAX_GAPS = (0, 1, 4000, 50_000, 50_000, 50_000, 10**6, 2**62)  # us
SHARED_STEPS = (0, 0, 1, 1000, 4000, 250_000)  # us
MODES = ("batch", "single", "mixed")
SPECIAL_BITS = (
    0x7FC00000,  # quiet NaN
    0xFFC12345,  # negative quiet NaN with a payload
    0x7F800001,  # signalling NaN
    0x7F800000,  # +inf
    0xFF800000,  # -inf
    0x00000001,  # smallest subnormal
    0x80000000,  # -0
    0x7F7FFFFF,  # largest float
    0xFF7FFFFF,
)


def float_bits(value: float) -> int:
    return struct.unpack("<I", struct.pack("<f", value))[0]


def random_value_bits(rng: random.Random, special_share: float) -> int:
    roll = rng.random()
    if roll < special_share:
        return rng.choice(SPECIAL_BITS)
    if roll < 2 * special_share:
        return rng.getrandbits(32)
    return float_bits(rng.uniform(-40.0, 40.0))


Stream = Tuple[int, int, str, int, str, List[Report]]


def generate_stream(rng: random.Random, length: int) -> Stream:
    rate = rng.choice(GRID_RATES)
    shared_step = rng.choice(SHARED_STEPS)
    mode = rng.choice(MODES)
    max_gap = rng.choice(MAX_GAPS)
    map_name = rng.choice(sorted(MAPS))
    report_hz = rng.choice((30, 60, 100, 200, 250, 1000, 2000))
    jitter = rng.choice((0.0, 0.1, 0.3, 0.5))
    special_share = rng.choice((0.0, 0.0, 0.01, 0.05))
    dropout_share = 0.02
    if rate == 1_000_000:  # a million grid samples a second: keep it to milliseconds
        report_hz = 2000
        length = min(length, 8)
        dropout_share = 0.0
        shared_step = min(shared_step, 1000)
    period = 1_000_000 / report_hz
    origin = rng.choice((0, rng.randint(-(10**12), 10**12), INT64_MIN + 10**9))
    reports = []
    t = float(origin)
    for _ in range(length):
        event = rng.random()
        if event < 0.03:
            t_us = reports[-1].t_us if reports else int(t)  # repeated time, or a burst
        elif event < 0.05:
            t_us = int(t) - rng.randint(1, 20_000)  # backwards
        else:
            if event < 0.05 + dropout_share:
                t += rng.randint(50_000, 300_000)  # a dropout
            t += period * (1 + rng.uniform(-jitter, jitter))
            t_us = int(t)
        bits = tuple(random_value_bits(rng, special_share) for _ in range(3))
        reports.append(Report(t_us, bits))
    if origin == INT64_MIN + 10**9 and len(reports) > 1 and rng.random() < 0.5:
        # a clock that leaps to the top: more than 2^63 - 1 us past the first
        leap = Report(INT64_MAX - rng.randint(0, 10**9), reports[-1].bits)
        reports.insert(rng.randint(1, len(reports)), leap)
    elif rng.random() < 0.05:  # close to the top of the time range
        shift = INT64_MAX - max(r.t_us for r in reports) - rng.randint(0, 10)
        reports = [Report(r.t_us + shift, r.bits) for r in reports]
    if shared_step and rng.random() < 0.5:  # a source that stamps packets alike
        size = rng.randint(2, 4)
        reports = [Report(reports[i - i % size].t_us, r.bits) for i, r in enumerate(reports)]
    return rate, max_gap, map_name, shared_step, mode, reports


def driver_input(streams) -> str:
    lines = []
    for index, (rate, max_gap, map_name, shared_step, mode, reports) in enumerate(streams):
        lines.append(f"stream {rate} {max_gap} {map_name} {index} {shared_step} {mode}")
        lines.extend(f"{r.t_us} {r.bits[0]:08x} {r.bits[1]:08x} {r.bits[2]:08x}" for r in reports)
        lines.append("end")
    return "\n".join(lines) + "\n"


def parse_driver_output(text: str):
    """Per stream: (list of sample lines, counters tuple)."""
    results = []
    samples: List[Tuple[int, Tuple[int, int, int]]] = []
    for line in text.splitlines():
        fields = line.split()
        if fields[0] == "counters":
            results.append((samples, tuple(int(f) for f in fields[1:])))
            samples = []
        else:
            samples.append((int(fields[0]), tuple(int(f, 16) for f in fields[1:])))
    return results


class ResamplerAgainstModel(unittest.TestCase):
    def test_every_sample_and_counter_agrees(self) -> None:
        driver = os.environ[DRIVER_VARIABLE]
        count = int(os.environ.get(STREAM_COUNT_VARIABLE, DEFAULT_STREAM_COUNT))
        rng = random.Random(20261214)
        streams = [generate_stream(rng, rng.choice((5, 50, 400))) for _ in range(count)]
        completed = subprocess.run(
            [driver], input=driver_input(streams), capture_output=True, text=True, check=True
        )
        results = parse_driver_output(completed.stdout)
        self.assertEqual(len(results), len(streams))
        total = 0
        for index, (stream, (got, got_counters)) in enumerate(zip(streams, results)):
            rate, max_gap, map_name, shared_step, mode, reports = stream
            expected, counters = resample(reports, rate, max_gap, map_name, shared_step)
            where = (
                f"stream {index} ({rate} Hz, max gap {max_gap} us, {map_name}, "
                f"shared step {shared_step} us, {mode})"
            )
            self.assertEqual(tuple(got_counters), tuple(counters), where)
            self.assertEqual(len(got), len(expected), where)
            for position, (sample, model) in enumerate(zip(got, expected)):
                if sample != (model.t_us, model.bits):
                    self.fail(
                        f"{where}, sample {position}: library {sample[0]} "
                        f"{[f'{b:08x}' for b in sample[1]]}, model {model.t_us} "
                        f"{[f'{b:08x}' for b in model.bits]}"
                    )
            total += len(got)
        self.assertGreater(total, 10_000, "the streams should produce plenty of samples")


if __name__ == "__main__":
    unittest.main()
