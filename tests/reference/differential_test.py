"""Differential test: the C++ tracker against the Python reference model.

Feeds long generated streams (stream_generator.py) through the library, via
stream_driver, and through tracker_model.py, and requires every output of
every sample to agree bit for bit. At probe points the tracker's whole public
state, histories included, must agree as well.

Every NaN output must be the canonical quiet NaN, on every build, so outputs
are compared bit for bit, NaNs included. Inside the state a NaN may carry any
bits: IEEE 754 leaves open which NaN an operation returns when both operands
are NaN, and compilers may swap the operands of + and *. There, any NaN
matches any NaN.

Usage: PEXLAN_STREAM_DRIVER=/path/to/stream_driver python3 differential_test.py
Optional: PEXLAN_STREAM_COUNT=N runs N streams instead of the default set.
"""

import collections
import math
import os
import struct
import subprocess
import unittest

import stream_generator
from stream_generator import COPY_ASSIGN, COPY_CONSTRUCT, PROBE, RESET, SAMPLE
from tracker_model import (
    HISTORY_LENGTH,
    JOLT,
    PUSH_LIMIT,
    QUIET_LIMIT,
    RELEASE_LIMIT,
    STILL_COUNT_CAP,
    STROKE_STEPS_CAP,
    THRUST_DEVIATION_FLOOR,
    TrackerModel,
    bits_of,
    float_from_bits,
)

DRIVER_VARIABLE = "PEXLAN_STREAM_DRIVER"
STREAM_COUNT_VARIABLE = "PEXLAN_STREAM_COUNT"
DEFAULT_STREAM_COUNT = 18
STREAM_LENGTH = 4 * HISTORY_LENGTH + 1000  # samples: four compactions per stream
CONTEXT_SAMPLES = 6  # samples shown before a mismatch


# One sample's outputs as the driver writes them: float bits as unsigned words.
OUTPUT_RECORD = struct.Struct("<IhII")
OUTPUT_FLOATS = (("deviation", 0), ("pitch", 2), ("roll", 3))
ACTION_FIELD = 1

# The driver's state record: scalar members in declaration order ('F' marks a
# float, sent as its bits), then the three histories.
STATE_SCALARS = (
    ("prevX", "F"),
    ("prevY", "F"),
    ("prevZ", "F"),
    ("prev2X", "F"),
    ("prev2Y", "F"),
    ("prev2Z", "F"),
    ("lastRoll", "F"),
    ("thrustActive", "B"),
    ("quietIndex", "i"),
    ("reboundSeen", "B"),
    ("motionThreshold", "F"),
    ("prevDeviation", "F"),
    ("moving", "B"),
    ("stillCount", "i"),
    ("tracking", "B"),
    ("baselineIndex", "i"),
    ("sideVelocity", "F"),
    ("liftVelocity", "F"),
    ("sidePosition", "F"),
    ("liftPosition", "F"),
    ("strokeSteps", "i"),
    ("prevSidePosition", "F"),
    ("prevLiftPosition", "F"),
    ("lastAction", "h"),
    ("repeatState", "h"),
    ("stepScale", "i"),
    ("baseX", "F"),
    ("baseY", "F"),
    ("baseZ", "F"),
    ("sampleCount", "i"),
)
STATE_SCALAR_RECORD = struct.Struct(
    "<" + "".join("I" if code == "F" else code for _, code in STATE_SCALARS)
)
# Counters that may stop counting anywhere past the limit they are compared
# with: equal up to their cap is equal.
SATURATING_COUNTERS = {"stillCount": STILL_COUNT_CAP, "strokeSteps": STROKE_STEPS_CAP}
HISTORIES = (
    ("smoothHistory", 3 * HISTORY_LENGTH),
    ("deviationHistory", HISTORY_LENGTH),
    ("rollHistory", HISTORY_LENGTH),
)
STATE_RECORD_BYTES = STATE_SCALAR_RECORD.size + 4 * sum(length for _, length in HISTORIES)


def model_state(model):
    """The model's state in the form of the driver's state record."""
    scalars = []
    for name, code in STATE_SCALARS:
        value = getattr(model, name)
        scalars.append(bits_of(value) if code == "F" else int(value))
    smooth = [value for entry in model.smoothHistory for value in entry]
    histories = [smooth, model.deviationHistory, model.rollHistory]
    packed = [struct.pack(f"<{len(values)}f", *values) for values in histories]
    return tuple(scalars), packed


def library_state(data):
    scalars = STATE_SCALAR_RECORD.unpack_from(data)
    packed, offset = [], STATE_SCALAR_RECORD.size
    for _, length in HISTORIES:
        packed.append(data[offset : offset + 4 * length])
        offset += 4 * length
    return scalars, packed


def is_nan_bits(bits):
    return math.isnan(float_from_bits(bits))


def state_floats_agree(model_bits, library_bits):
    """Bitwise equal, or both NaN: see the module's note on NaNs."""
    return model_bits == library_bits or (is_nan_bits(model_bits) and is_nan_bits(library_bits))


def state_differences(expected, actual):
    """(member, model value, library value) for every member that differs."""
    found = []
    for (name, code), model_value, library_value in zip(STATE_SCALARS, expected[0], actual[0]):
        if code == "F":
            agree = state_floats_agree(model_value, library_value)
        elif name in SATURATING_COUNTERS:
            cap = SATURATING_COUNTERS[name]
            agree = min(model_value, cap) == min(library_value, cap)
        else:
            agree = model_value == library_value
        if not agree:
            found.append((name, model_value, library_value))
    for (name, _), model_bytes, library_bytes in zip(HISTORIES, expected[1], actual[1]):
        if model_bytes == library_bytes:
            continue
        pairs = zip(struct.iter_unpack("<I", model_bytes), struct.iter_unpack("<I", library_bytes))
        for index, ((model_bits,), (library_bits,)) in enumerate(pairs):
            if not state_floats_agree(model_bits, library_bits):
                found.append((f"{name} word {index}", model_bits, library_bits))
                break
    return found


def run_driver(driver, stream):
    """Runs the library on a stream.

    Returns, per command up to where the driver stopped, the sample outputs or
    the state (None for other commands), and an error message or None.
    """
    result = subprocess.run(
        [driver], input=stream.encode(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False
    )
    data, offset, replies = result.stdout, 0, []
    for command in stream.commands:
        size = {SAMPLE: OUTPUT_RECORD.size, PROBE: STATE_RECORD_BYTES}.get(command[0], 0)
        if offset + size > len(data):
            break
        if command[0] == SAMPLE:
            replies.append(OUTPUT_RECORD.unpack_from(data, offset))
        elif command[0] == PROBE:
            replies.append(library_state(data[offset : offset + size]))
        else:
            replies.append(None)
        offset += size
    error = None
    if result.returncode != 0:
        error = f"driver exited with {result.returncode}: {result.stderr.decode(errors='replace')}"
    elif offset != len(data) or len(replies) != len(stream.commands):
        error = f"driver wrote {len(data)} bytes, not the {offset} expected"
    return replies, error


class Coverage:
    """Counts the cases the streams reached, as the model saw them."""

    def __init__(self):
        self.counts = collections.Counter()

    def before_command(self, command, model):
        if command in (COPY_CONSTRUCT, COPY_ASSIGN):
            self.counts["copy mid-stroke"] += model.tracking
            self.counts["copy mid-thrust"] += model.thrustActive
        if command == PROBE:
            self.counts["state probe"] += 1

    def before_sample(self, model):
        if model.sampleCount >= HISTORY_LENGTH:
            self.counts["compaction mid-stroke"] += model.tracking
            self.counts["compaction mid-thrust"] += model.thrustActive

    def after_sample(self, was_tracking, was_thrusting, model, outputs):
        deviation, action, pitch, roll = outputs
        sx, sy, sz = model.smoothHistory[model.sampleCount - 1]
        counts = self.counts
        counts[f"action {action}"] += 1
        counts["nan output"] += any(math.isnan(v) for v in (deviation, pitch, roll))
        counts["infinite deviation"] += math.isinf(deviation)
        counts["sy = +-quiet limit"] += abs(sy) == QUIET_LIMIT
        counts["sy = release limit"] += sy == RELEASE_LIMIT
        counts["sy = 1"] += sy == 1.0
        counts["sz = -0"] += sz == 0.0 and math.copysign(1.0, sz) < 0
        counts["sx = -0, sz < 0"] += sx == 0.0 and math.copysign(1.0, sx) < 0 and sz < 0
        counts["deviation = thrust floor"] += deviation == THRUST_DEVIATION_FLOOR
        started_stroke = not was_tracking and model.tracking
        counts["stroke started at jolt"] += started_stroke and deviation == JOLT
        counts["thrust started at push limit"] += (
            not was_thrusting and model.thrustActive and sy == PUSH_LIMIT
        )


def run_model(stream, coverage):
    """Runs the model on a stream: per command, what the driver writes for it, or None.

    Also returns, per sample, the history index it was processed at.
    """
    model = TrackerModel()
    replies, indices = [], []
    for command in stream.commands:
        code = command[0]
        coverage.before_command(code, model)
        reply = None
        if code == SAMPLE:
            coverage.before_sample(model)
            was_tracking, was_thrusting = model.tracking, model.thrustActive
            reply = model.step(*(float_from_bits(bits) for bits in command[1]))
            indices.append(model.sampleCount - 1)
            coverage.after_sample(was_tracking, was_thrusting, model, reply)
        elif code == PROBE:
            reply = model_state(model)
        elif code in (COPY_CONSTRUCT, COPY_ASSIGN):
            model = model.copy()
        elif code == RESET:
            model = TrackerModel()
        replies.append(reply)
    return replies, indices


class Comparison:
    """Compares one stream's replies; keeps the first mismatch."""

    def __init__(self, stream, model_replies, indices, library_replies, driver_error=None):
        self.stream = stream
        self.model_replies = model_replies
        self.indices = indices
        self.library_replies = library_replies
        self.driver_error = driver_error
        self.mismatches = 0
        self.first_mismatch = None  # (samples before it, what, differences)

    def run(self):
        sample = 0
        for command, expected, actual in zip(
            self.stream.commands, self.model_replies, self.library_replies
        ):
            if command[0] == SAMPLE:
                differences = self.output_differences(expected, actual)
                what = "sample"
                sample += 1
            elif command[0] == PROBE:
                differences = state_differences(expected, actual)
                what = "state probe"
            else:
                continue
            if differences:
                self.mismatches += 1
                if self.first_mismatch is None:
                    self.first_mismatch = (sample, what, differences)
        return self

    def output_differences(self, expected, actual):
        found = []
        for name, field in OUTPUT_FLOATS:
            model_bits, library_bits = bits_of(expected[field]), actual[field]
            if model_bits == library_bits:
                continue
            found.append((name, model_bits, library_bits))
        if expected[ACTION_FIELD] != actual[ACTION_FIELD]:
            found.append(("action", expected[ACTION_FIELD], actual[ACTION_FIELD]))
        return found

    @property
    def failed(self):
        return self.first_mismatch is not None or self.driver_error is not None

    def report(self):
        if self.first_mismatch is None:
            return f"stream seed {self.stream.seed}: {self.driver_error.strip()}"
        samples_before, what, differences = self.first_mismatch
        last = samples_before - 1  # the sample of the mismatch, or the last before a probe
        profile = stream_generator.profile_for(self.stream.seed)
        where = f"at sample {last}" if what == "sample" else f"in the {what} after sample {last}"
        lines = [
            f"stream seed {self.stream.seed} ({profile}): {self.mismatches} mismatches;"
            f" first {where}"
        ]
        if last >= 0:
            lines[0] += f" (history index {self.indices[last]}), {self.stream.labels[last]}"
        if self.driver_error:
            lines.append(f"  then {self.driver_error.strip()}")
        for name, expected, actual in differences:
            model_word, library_word = expected & 0xFFFFFFFF, actual & 0xFFFFFFFF
            lines.append(f"  {name}: model 0x{model_word:08x}, library 0x{library_word:08x}")
        lines.append("  recent samples (x, y, z bits -> model deviation, action, pitch, roll):")
        samples = [
            (command[1], reply)
            for command, reply in zip(self.stream.commands, self.model_replies)
            if command[0] == SAMPLE
        ]
        for i in range(max(0, last - CONTEXT_SAMPLES), last + 1):
            inputs, (deviation, action, pitch, roll) = samples[i]
            xyz = " ".join(f"{bits:08x}" for bits in inputs)
            values = ", ".join(f"{float_from_bits(bits):.9g}" for bits in inputs)
            lines.append(
                f"    #{i} [{xyz}] ({values}) -> {deviation:.9g}, {action}, {pitch:.9g},"
                f" {roll:.9g}  {self.stream.labels[i]}"
            )
        return "\n".join(lines)


class DifferentialTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        driver = os.environ.get(DRIVER_VARIABLE)
        if not driver:
            raise RuntimeError(f"set {DRIVER_VARIABLE} to the stream_driver executable")
        stream_count = int(os.environ.get(STREAM_COUNT_VARIABLE, DEFAULT_STREAM_COUNT))
        cls.coverage = Coverage()
        cls.comparisons = []
        for seed in range(stream_count):
            stream = stream_generator.generate(seed, STREAM_LENGTH)
            model_replies, indices = run_model(stream, cls.coverage)
            library_replies, error = run_driver(driver, stream)
            cls.comparisons.append(
                Comparison(stream, model_replies, indices, library_replies, error).run()
            )

    def test_library_matches_the_model_bit_for_bit(self):
        failures = [c.report() for c in self.comparisons if c.failed]
        if failures:
            self.fail("library and model disagree:\n\n" + "\n\n".join(failures))

    def test_streams_reach_the_hard_cases(self):
        """Guards the streams' strength: every case below must occur."""
        required = [f"action {code}" for code in range(7)] + [
            "copy mid-stroke",
            "copy mid-thrust",
            "compaction mid-stroke",
            "compaction mid-thrust",
            "state probe",
            "nan output",
            "infinite deviation",
            "sy = +-quiet limit",
            "sy = release limit",
            "sy = 1",
            "sz = -0",
            "sx = -0, sz < 0",
            "deviation = thrust floor",
            "stroke started at jolt",
            "thrust started at push limit",
        ]
        missing = [case for case in required if self.coverage.counts[case] == 0]
        if missing:
            self.fail(f"streams never reached: {missing}")


if __name__ == "__main__":
    unittest.main()
