"""Deterministic generator of long tracker input streams for the differential test.

A stream is a list of commands for stream_driver: samples, interleaved with
copies, assignments, self-assignments and resets of the tracker. It strings
together segments of realistic motion (rest at many orientations, swings in
four directions, thrusts with and without rebound, pumped lift strokes,
noise) and hostile input (exact threshold values, signed zeros, NaN with
payloads, infinities, subnormals, values near the float range). Each stream is
long enough to pass several history compactions, and the generator steers
strokes, thrusts and copies across them.

The same seed always gives the same stream (random.Random, no global state).
Run as a script to write one stream in the driver's binary form.
"""

import argparse
import math
import random
import struct
import sys

from tracker_model import (
    COMPACTION_KEEP,
    HALF_PI_CLAMP,
    HISTORY_LENGTH,
    JOLT,
    PUSH_LIMIT,
    QUIET_LIMIT,
    bits_of,
    deviation_of,
    f32,
    float_from_bits,
)

SAMPLE = "S"
COPY_CONSTRUCT = "C"
COPY_ASSIGN = "A"
SELF_ASSIGN = "X"
RESET = "R"
DROP_TWIN = "D"
PROBE = "P"
COPY_COMMANDS = (COPY_CONSTRUCT, COPY_ASSIGN, SELF_ASSIGN)

_SAMPLE_PAYLOAD = struct.Struct("<III")

FLOAT_MAX = float_from_bits(0x7F7FFFFF)
POSITIVE_INFINITY_BITS = 0x7F800000
NEGATIVE_INFINITY_BITS = 0xFF800000
SIGN_BIT = 0x80000000
QUIET_NAN_BIT = 0x00400000
MANTISSA_MASK = 0x007FFFFF

RANDOM_COPY_CHANCE = 1 / 500  # per sample
RESET_CHANCE = 1 / 20000  # per sample
PROBE_CHANCE = 1 / 4000  # per sample, besides after compactions, copies and at the end
PROBE_AFTER_COPY_CHANCE = 0.2
SEGMENT_COPY_CHANCE = 0.3  # per stroke-like segment: a copy somewhere inside it
COMPACTION_LEAD = 12  # samples before a compaction in which segments are steered across it
COMPACTION_APPROACH = 200  # samples before a compaction from which the steering starts
# Segments steered across a compaction, with the range of calls left before
# it when they start (negative: that many calls after it).
STEERED_SEGMENTS = {
    "swing": (-6, COMPACTION_LEAD),
    "thrust": (-6, COMPACTION_LEAD),
    "pump": (-6, COMPACTION_LEAD),
    "exact": (-6, COMPACTION_LEAD),
    "late push": (-6, 120),  # long enough for the last quiet sample to be dropped
}
# A marathon stroke starts shortly before a compaction (lead in samples) and
# outlives the next renumbered stretch of the histories.
MARATHON_MIN_LEAD = 15
MARATHON_LEADS = ((MARATHON_MIN_LEAD, 60), (61, 160))
MARATHON_SAMPLES = 4400
COPY_PRONE_COUNTS = (HISTORY_LENGTH - 1, HISTORY_LENGTH, COMPACTION_KEEP + 1)  # sampleCount


def next_float_up(value):
    """The next float32 above value (value finite)."""
    bits = bits_of(value)
    if value >= 0.0:
        return float_from_bits(bits + 1) if bits != SIGN_BIT else float_from_bits(1)
    return float_from_bits(bits - 1)


def next_float_down(value):
    return -next_float_up(-value)


def steepest_unclamped_ratio():
    """The largest float ratio whose arc tangent rounds to exactly the roll clamp limit."""
    ratio = f32(math.tan(HALF_PI_CLAMP))
    while f32(math.atan(ratio)) > HALF_PI_CLAMP:
        ratio = next_float_down(ratio)
    while f32(math.atan(next_float_up(ratio))) <= HALF_PI_CLAMP:
        ratio = next_float_up(ratio)
    assert f32(math.atan(ratio)) == HALF_PI_CLAMP
    return ratio


class Stream:
    """Commands for the driver, plus a label per sample saying where it came from."""

    def __init__(self, seed):
        self.seed = seed
        self.commands = []  # (SAMPLE, (xbits, ybits, zbits)) or (command,)
        self.labels = []  # one per sample
        self._sample_count = 0  # mirrors the tracker's sampleCount

    @property
    def samples(self):
        return len(self.labels)

    @property
    def sample_count(self):
        """The tracker's sampleCount after the samples so far."""
        return self._sample_count

    def samples_to_compaction(self):
        """Calls left before the one that compacts the histories."""
        return HISTORY_LENGTH - self._sample_count

    def add_bits(self, bits, label):
        self.commands.append((SAMPLE, tuple(bits)))
        self.labels.append(label)
        if self._sample_count >= HISTORY_LENGTH:
            self._sample_count = COMPACTION_KEEP
        self._sample_count += 1

    def add_command(self, command):
        self.commands.append((command,))
        if command == RESET:
            self._sample_count = 0

    def encode(self):
        """The stream in stream_driver's binary input form."""
        parts = []
        for command in self.commands:
            parts.append(command[0].encode("ascii"))
            if command[0] == SAMPLE:
                parts.append(_SAMPLE_PAYLOAD.pack(*command[1]))
        return b"".join(parts)


class Orientation:
    """Where gravity points in the controller's frame, as pitch and roll (rad)."""

    def __init__(self, pitch, roll):
        self.pitch = pitch
        self.roll = roll

    def gravity(self):
        cos_pitch = math.cos(self.pitch)
        return (
            cos_pitch * math.sin(self.roll),
            -math.sin(self.pitch),
            cos_pitch * math.cos(self.roll),
        )

    def turn(self, side, lift):
        """A side/lift acceleration (g) expressed along the controller's x and z."""
        c, s = math.cos(self.roll), math.sin(self.roll)
        # The tracker's side is the fall of x and its lift the rise of z,
        # both turned by the roll.
        return -(c * side - s * lift), s * side + c * lift


# Rest positions whose components are exact, including signed zeros.
EXACT_RESTS = [
    (0.0, 0.0, 1.0),
    (-0.0, 0.0, 1.0),
    (0.0, 0.0, -1.0),
    (-0.0, -0.0, -1.0),
    (1.0, 0.0, 0.0),
    (-1.0, 0.0, -0.0),
    (0.0, 1.0, 0.0),
    (0.0, -1.0, -0.0),
    (0.6, 0.8, 0.0),
    (-0.6, -0.8, -0.0),
    (0.0, 0.6, 0.8),
    (0.0, -0.6, -0.8),
]

SWING_DIRECTIONS = {
    "side+": (1.0, 0.0),
    "side-": (-1.0, 0.0),
    "lift+": (0.0, 1.0),
    "lift-": (0.0, -1.0),
}


class Generator:
    """Builds one stream from a seed and a profile of segment weights."""

    def __init__(self, seed, length, weights):
        self.rng = random.Random(seed)
        self.stream = Stream(seed)
        self.length = length
        self.weights = weights
        self.orientation = Orientation(0.0, 0.0)
        self.noise = 0.01  # g

    def build(self):
        segments = {
            "rest": self.rest,
            "swing": self.swing,
            "thrust": self.thrust,
            "pump": self.pump,
            "noise": self.noise_burst,
            "exact": self.exact_case,
            "nonfinite": self.non_finite_burst,
            "tiny": self.subnormal_burst,
            "huge": self.huge_burst,
            "late push": self.late_push,
        }
        names = list(self.weights)
        weights = [self.weights[name] for name in names]
        marathon_pending = True
        # Its baseline then lies among the samples the compaction keeps, or before them.
        marathon_lead = self.rng.randint(*self.rng.choice(MARATHON_LEADS))
        while self.stream.samples < self.length:
            to_compaction = self.stream.samples_to_compaction()
            if not COMPACTION_LEAD < to_compaction <= COMPACTION_APPROACH:
                segments[self.rng.choices(names, weights)[0]]()
            elif (
                marathon_pending
                and to_compaction >= marathon_lead
                and self.stream.samples + MARATHON_SAMPLES < self.length
            ):
                marathon_pending = False
                self.rest_for(to_compaction - marathon_lead)
                self.marathon()
            else:
                # Steer a movement across the compaction.
                name = self.rng.choice(sorted(STEERED_SEGMENTS))
                lead = self.rng.randint(*STEERED_SEGMENTS[name])
                self.rest_for(to_compaction - lead)
                segments[name]()
        self.stream.add_command(PROBE)
        return self.stream

    def rest_for(self, count):
        for i in range(count):
            self.emit(*self.gravity_with(), f"rest before compaction [{i}]")

    # Plumbing --------------------------------------------------------------

    def emit(self, x, y, z, label, exact=False):
        """Adds a sample with sensor noise (unless exact) and random copies."""
        if not exact and self.noise > 0.0:
            x += self.rng.gauss(0.0, self.noise)
            y += self.rng.gauss(0.0, self.noise)
            z += self.rng.gauss(0.0, self.noise)
        self.emit_bits((bits_of(f32(x)), bits_of(f32(y)), bits_of(f32(z))), label)

    def emit_bits(self, bits, label):
        self.stream.add_bits(bits, label)
        self.maybe_copy(RANDOM_COPY_CHANCE)
        # Copy often right before, at and right after a compaction.
        if self.stream.sample_count in COPY_PRONE_COUNTS:
            self.maybe_copy(0.5)
        if self.stream.sample_count == COMPACTION_KEEP + 1 or self.rng.random() < PROBE_CHANCE:
            self.stream.add_command(PROBE)
        if self.rng.random() < RESET_CHANCE:
            self.stream.add_command(RESET)
        elif self.rng.random() < RANDOM_COPY_CHANCE:
            self.stream.add_command(DROP_TWIN)

    def maybe_copy(self, chance):
        if self.rng.random() < chance:
            self.copy()

    def copy(self):
        """A copy, assignment or self-assignment, sometimes followed by a state probe."""
        self.stream.add_command(self.rng.choice(COPY_COMMANDS))
        if self.rng.random() < PROBE_AFTER_COPY_CHANCE:
            self.stream.add_command(PROBE)

    def copy_point(self, duration):
        """A sample offset inside a segment at which to copy, or None."""
        if self.rng.random() < SEGMENT_COPY_CHANCE:
            return self.rng.randrange(duration)
        return None

    def gravity_with(self, side=0.0, lift=0.0, along_y=0.0):
        gx, gy, gz = self.orientation.gravity()
        dx, dz = self.orientation.turn(side, lift)
        return gx + dx, gy + along_y, gz + dz

    def random_orientation(self):
        if self.rng.random() < 0.6:
            # Mostly held roughly level, as in play.
            return Orientation(self.rng.uniform(-0.5, 0.5), self.rng.uniform(-1.0, 1.0))
        return Orientation(
            self.rng.uniform(-math.pi / 2, math.pi / 2), self.rng.uniform(-math.pi, math.pi)
        )

    # Motion ----------------------------------------------------------------

    def rest(self):
        duration = self.rng.randint(5, 80)
        if self.rng.random() < 0.2:
            x, y, z = self.rng.choice(EXACT_RESTS)
            for i in range(duration):
                self.emit(x, y, z, f"exact rest ({x}, {y}, {z}) [{i}]", exact=True)
            return
        self.orientation = self.random_orientation()
        self.noise = self.rng.choice((0.0, 0.005, 0.02, 0.05))
        for i in range(duration):
            self.emit(*self.gravity_with(), f"rest [{i}]")

    def swing(self):
        name, (side, lift) = self.rng.choice(list(SWING_DIRECTIONS.items()))
        amplitude = self.rng.uniform(2.0, 4.0)  # g
        duration = self.rng.randint(6, 20)
        copy_at = self.copy_point(duration)
        for i in range(duration):
            # Accelerate, then brake: one period of a sine.
            push = amplitude * math.sin(2.0 * math.pi * (i + 0.5) / duration)
            self.emit(*self.gravity_with(side * push, lift * push), f"swing {name} [{i}]")
            if i == copy_at:
                self.copy()
        self.settle()

    def pump(self):
        amplitude = self.rng.uniform(2.0, 4.0)  # g
        period = self.rng.randint(6, 12)  # samples
        cycles = self.rng.randint(3, 6)
        sign = self.rng.choice((1.0, -1.0))
        duration = period * cycles
        copy_at = self.copy_point(duration)
        for i in range(duration):
            push = sign * amplitude * math.sin(2.0 * math.pi * (i + 0.5) / period)
            self.emit(*self.gravity_with(lift=push), f"pump [{i}]")
            if i == copy_at:
                self.copy()
        self.settle()

    def thrust(self):
        """A jab along negative y from a quiet pose, with or without its rebound."""
        self.orientation = Orientation(self.rng.uniform(-0.3, 0.3), self.rng.uniform(-1.0, 1.0))
        strength = self.rng.uniform(1.5, 4.0)  # g
        rebound = self.rng.random() < 0.75
        profile = [0.0] * self.rng.randint(2, 6)
        profile += [-strength] * self.rng.randint(2, 5)
        if rebound:
            profile += [self.rng.uniform(1.5, 3.0)] * self.rng.randint(2, 4)
        profile += [0.0] * self.rng.randint(3, 10)
        copy_at = self.copy_point(len(profile))
        for i, along_y in enumerate(profile):
            self.emit(*self.gravity_with(along_y=along_y), f"thrust rebound={rebound} [{i}]")
            if i == copy_at:
                self.copy()

    def late_push(self):
        """A push that comes too long after the last quiet sample to count as a thrust.

        The controller is first held tilted with y below -0.6 g, so that neither
        the hold nor the push passes through a quiet sample.
        """
        self.orientation = Orientation(self.rng.uniform(0.7, 1.0), self.rng.uniform(-1.0, 1.0))
        for i in range(self.rng.choice((self.rng.randint(6, 15), self.rng.randint(50, 130)))):
            self.emit(*self.gravity_with(), f"late push, tilted [{i}]")
        for i in range(self.rng.randint(2, 5)):
            self.emit(*self.gravity_with(along_y=-3.0), f"late push [{i}]")
        self.settle()

    def marathon(self):
        """A lift stroke kept alive by side pumping across a compaction and beyond.

        The stroke starts level (baseline roll exactly 0) with a lift jolt, so
        it holds a lift code with the repeat counter stuck half way: the side
        pumping has no lift component in the baseline's frame. Only a roll read
        from the wrong history entry would let the pumping count as lift, so
        this shows where the baseline's roll is taken from after compactions.
        """
        end = self.stream.samples + MARATHON_SAMPLES
        self.hold(0.0, 0.0, 1.0, 12, "marathon level rest")
        self.hold(0.0, 0.0, 3.0, 8, "marathon lift jolt")
        self.hold(0.0, 0.0, 1.0, 3, "marathon level again")
        period = self.rng.randint(6, 10)  # samples: a rise in every period keeps it moving
        i = 0
        while self.stream.samples < end:
            x = 2.0 + 2.5 * math.sin(2.0 * math.pi * i / period)
            self.emit(x, 0.0, 1.0, f"marathon side pumping [{i}]", exact=True)
            i += 1
        self.settle_exactly()

    def settle(self):
        for i in range(self.rng.randint(8, 30)):
            self.emit(*self.gravity_with(), f"settle [{i}]")

    def noise_burst(self):
        spread = self.rng.choice((0.5, 2.0, 8.0))  # g
        for i in range(self.rng.randint(5, 40)):
            self.emit(
                self.rng.uniform(-spread, spread),
                self.rng.uniform(-spread, spread),
                self.rng.uniform(-spread, spread),
                f"noise +-{spread}g [{i}]",
                exact=True,
            )

    # Hostile input ---------------------------------------------------------

    def random_nan_bits(self):
        sign = SIGN_BIT if self.rng.random() < 0.5 else 0
        if self.rng.random() < 0.5:
            payload = QUIET_NAN_BIT | self.rng.randrange(QUIET_NAN_BIT)
        else:
            payload = self.rng.randrange(1, QUIET_NAN_BIT)  # signalling
        return sign | POSITIVE_INFINITY_BITS | payload

    def hostile_sample(self, make_value, chance, label):
        """The current rest pose with each axis replaced by make_value() at the given chance."""
        bits = [bits_of(f32(v)) for v in self.gravity_with()]
        axes = [axis for axis in range(3) if self.rng.random() < chance] or [self.rng.randrange(3)]
        for axis in axes:
            bits[axis] = make_value()
        self.emit_bits(bits, label)

    def non_finite_burst(self):
        kind = self.rng.choice(("nan", "inf", "mixed"))

        def value():
            if kind == "nan" or (kind == "mixed" and self.rng.random() < 0.5):
                return self.random_nan_bits()
            return self.rng.choice((POSITIVE_INFINITY_BITS, NEGATIVE_INFINITY_BITS))

        if self.rng.random() < 0.5:
            self.swing_prefix()
        for i in range(self.rng.randint(1, 8)):
            self.hostile_sample(value, 0.4, f"non-finite {kind} [{i}]")
        self.settle()

    def subnormal_burst(self):
        def value():
            sign = SIGN_BIT if self.rng.random() < 0.5 else 0
            return sign | self.rng.choice((1, 2, 3, MANTISSA_MASK, self.rng.randrange(1, 1 << 23)))

        for i in range(self.rng.randint(3, 12)):
            self.hostile_sample(value, 0.6, f"subnormal [{i}]")

    def huge_burst(self):
        def value():
            magnitude = self.rng.choice((1e38, 3e38, FLOAT_MAX, 1e30))
            return bits_of(f32(self.rng.choice((magnitude, -magnitude))))

        if self.rng.random() < 0.5:
            self.swing_prefix()
        for i in range(self.rng.randint(1, 6)):
            self.hostile_sample(value, 0.5, f"huge [{i}]")
        self.settle()

    def swing_prefix(self):
        """The start of a swing, so the burst lands inside a running stroke."""
        for i in range(self.rng.randint(3, 8)):
            self.emit(*self.gravity_with(side=3.0), f"swing before burst [{i}]")

    # Exact threshold values ------------------------------------------------

    def hold(self, x, y, z, count, label):
        """count samples of exactly (x, y, z); from the third on, that is the smoothed sample."""
        for i in range(count):
            self.emit(x, y, z, f"{label} [{i}]", exact=True)

    def exact_case(self):
        cases = [
            self.exact_quiet_limits,
            self.exact_push,
            self.exact_deviation_floor,
            self.exact_rebound_and_release,
            self.exact_level_stroke,
            self.exact_jolt,
            self.exact_zero_roll,
            self.exact_roll_clamp,
            self.exact_strong_lift,
            self.exact_rise,
        ]
        self.rng.choice(cases)()
        self.settle_exactly()

    def settle_exactly(self):
        self.hold(0.0, 0.0, 1.0, self.rng.randint(12, 20), "exact settle")

    def exact_quiet_limits(self):
        """Pushes whose only recent quiet sample has y at exactly +-0.6, or just beyond.

        y comes from +-0.9 (not quiet), so the third sample at +-0.6 is the
        first to smooth to it, and the push is hard enough that the way down
        has no quiet sample either.
        """
        for quiet in (QUIET_LIMIT, -QUIET_LIMIT, next_float_up(QUIET_LIMIT)):
            self.clear_thrust()
            tilt = math.copysign(0.9, quiet)
            self.hold(0.0, tilt, 0.4, 6, f"exact y={tilt}")
            self.hold(0.0, quiet, 0.8, 3, f"exact y={quiet!r}")
            self.hold(0.0, -4.0, 1.0, 4, "exact push after quiet limit")
            self.clear_thrust()

    def clear_thrust(self):
        """A rebound and release: ends any thrust, so the next push starts afresh."""
        self.hold(0.0, 2.0, 0.5, 3, "exact rebound")
        self.settle_exactly()

    def exact_push(self):
        """A push to exactly -1.1, and to the float just above it (no thrust)."""
        for push in (PUSH_LIMIT, next_float_up(PUSH_LIMIT)):
            self.settle_exactly()
            self.hold(0.0, push, 1.2, 5, f"exact push y={push!r}")
            self.hold(0.0, 1.5, 0.5, 3, "exact rebound")

    def exact_deviation_floor(self):
        """A push whose deviation is exactly 0.5 (no thrust), then just above it."""
        x = self.rng.choice((0.0, -0.0))
        z = self.rng.choice((0.0, -0.0))
        self.hold(x, -1.5, z, 5, "exact push deviation 0.5")
        self.settle_exactly()
        self.hold(x, next_float_down(-1.5), z, 5, "exact push deviation above 0.5")
        self.hold(0.0, 1.5, 0.5, 3, "exact rebound")

    def exact_rebound_and_release(self):
        """During a thrust y reaches exactly 1 (no rebound) and 0.5 (no release)."""
        self.settle_exactly()
        self.hold(0.0, -2.0, 1.0, 3, "exact thrust")
        self.hold(0.0, 1.0, 0.0, 4, "exact y=1 during thrust")
        self.hold(0.0, 0.5, 0.8, 4, "exact y=0.5 during thrust")
        self.hold(0.0, next_float_up(1.0), 0.0, 4, "exact rebound just above 1")
        self.hold(0.0, 0.5, 0.8, 4, "exact y=0.5 after rebound")
        self.hold(0.0, next_float_down(0.5), 0.8, 4, "exact release just below 0.5")

    def exact_level_stroke(self):
        """A swing that comes to rest with y exactly 1: the stroke must not end."""
        self.settle_exactly()
        self.hold(3.0, 0.0, 1.0, 3, "exact swing")
        self.hold(0.0, 1.0, 0.0, self.rng.randint(15, 30), "exact y=1 still")
        self.hold(0.0, next_float_down(1.0), 0.0, 14, "exact y just below 1")

    def exact_jolt(self):
        """The deviation reaches exactly 0.8 (a stroke starts), or just below (none)."""
        short_z = 1.0 - JOLT  # exact: a float whose length is 0.2 g below 1 g
        assert deviation_of(0.0, 0.0, short_z) == JOLT
        below = next_float_up(short_z)
        while deviation_of(0.0, 0.0, below) >= JOLT:  # rounding may snap back to 0.8
            below = next_float_up(below)
        for z in (short_z, below):
            self.settle_exactly()
            self.hold(0.0, 0.0, z, 6, f"exact jolt z={z!r}")

    def exact_zero_roll(self):
        """sz exactly +-0 keeps the previous roll; sx exactly +-0 with sz < 0."""
        for x, z in ((0.0, -1.0), (-0.0, -1.0), (0.7, 0.0), (-0.7, -0.0), (0.0, -0.0)):
            self.hold(x, 0.7, z, 4, f"exact x={x!r} z={z!r}")

    def exact_roll_clamp(self):
        """Ratios so steep that the arc tangent is clamped, in all four quadrants."""
        for x in (1.0, -1.0):
            for z in (1e-30, -1e-30, 1e-4, -1e-4, 2e-3):
                self.hold(x, 0.0, z, 4, f"exact steep x={x} z={z}")
        # Arc tangents of exactly the clamp limit (not clamped) and one float above.
        at_limit = steepest_unclamped_ratio()
        for x in (at_limit, next_float_up(at_limit)):
            for z in (1.0, -1.0):
                self.hold(x, 0.0, z, 4, f"exact ratio at roll clamp x={x!r} z={z}")

    def exact_strong_lift(self):
        """A level lift pump whose lift component is exactly 2 g, then just below."""
        self.hold(0.0, 0.0, 1.0, 12, "exact level rest")
        # Strong, weak, a top just too weak to count, weak, then strong, weak,
        # strong: the repeat fires on the last top only.
        for high in (3.0, next_float_down(3.0), 3.0, 3.0):
            self.hold(0.0, 0.0, high, 4, f"exact lift z={high!r}")
            self.hold(0.0, 0.0, 1.0, 4, "exact lift back")

    def exact_rise(self):
        """x or y rises by exactly 0.2 (as a float) within a stroke: not a rise.

        Raw values c, 0, 0.5 smooth to exactly (0.5 + c) / 3 = 0.2, compared
        with the previous raw 0. The stroke therefore ends 11 calls after its
        real last rise, not after this sample.
        """
        threshold = f32(0.2)
        carry = 3.0 * threshold - 0.5
        assert f32(carry) == carry and f32((0.5 + carry) / 3.0) == threshold
        axis = self.rng.randrange(2)
        self.settle_exactly()
        self.hold(3.0, 0.0, 1.0, 3, "exact swing before rise of 0.2")
        self.hold(0.0, 0.0, 1.0, self.rng.randint(3, 8), "exact still before rise of 0.2")
        for i, value in enumerate((carry, 0.0, 0.5, 0.5, 0.5)):
            sample = [0.0, 0.0, 1.0]
            sample[axis] = value
            self.emit(*sample, f"exact rise of 0.2 on axis {axis} [{i}]", exact=True)


# Segment weights per stream profile.
PROFILES = {
    "play": {
        "rest": 4,
        "swing": 6,
        "thrust": 3,
        "pump": 3,
        "noise": 1,
        "exact": 1,
        "late push": 1,
    },
    "hostile": {
        "rest": 2,
        "swing": 3,
        "thrust": 1,
        "pump": 1,
        "noise": 2,
        "exact": 2,
        "nonfinite": 3,
        "tiny": 2,
        "huge": 2,
        "late push": 1,
    },
    "edges": {
        "rest": 2,
        "swing": 2,
        "thrust": 2,
        "pump": 1,
        "exact": 6,
        "nonfinite": 1,
        "late push": 2,
    },
}


def profile_for(seed):
    names = sorted(PROFILES)
    return names[seed % len(names)]


def generate(seed, length):
    """The stream for a seed: at least length samples, profile chosen by the seed."""
    return Generator(seed, length, PROFILES[profile_for(seed)]).build()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=0)
    parser.add_argument("--length", type=int, default=4 * HISTORY_LENGTH)
    args = parser.parse_args()
    sys.stdout.buffer.write(generate(args.seed, args.length).encode())


if __name__ == "__main__":
    main()
