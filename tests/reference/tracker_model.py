"""Reference model of one pexlan_sports tracker, in plain Python.

This is test tooling: a second, deliberately simple implementation of the
per-sample pipeline that the differential test runs side by side with the C++
library. It favours being obviously right over being fast.

Numerics follow the library's rules exactly:
  * Python floats are IEEE doubles, so intermediate arithmetic is double, as in
    the library. Every value the tracker stores or reports is a float32; it is
    rounded with f32() exactly at the points where the library rounds, and
    nowhere else.
  * math.sqrt/asin/atan/sin/cos call the platform's double libm, the same
    functions the library calls.
  * Thresholds are float32 values (0.6 means the float nearest 0.6).
  * Comparisons with NaN are false, as in C++.
  * Every NaN the tracker reports (deviation, pitch, roll) is one canonical
    quiet NaN, CANONICAL_NAN. NaNs inside the state carry whatever bits the
    arithmetic gave them.

Member names mirror the public data members of the C++ PexlanSports class so
that the two can be compared side by side. Runs on the Python 3 standard
library alone.
"""

import math
import struct

_FLOAT32 = struct.Struct("<f")
_UINT32 = struct.Struct("<I")


def f32(value):
    """Rounds a double to the nearest float32, as a C++ double->float conversion does.

    struct refuses to pack a finite value that rounds beyond the float range;
    the conversion gives an infinity of the same sign there.
    """
    try:
        return _FLOAT32.unpack(_FLOAT32.pack(value))[0]
    except OverflowError:
        return math.copysign(math.inf, value)


def float_from_bits(bits):
    """The float32 with the given IEEE bit pattern, as a Python float."""
    return _FLOAT32.unpack(_UINT32.pack(bits))[0]


def bits_of(value):
    """The IEEE bit pattern of a float32 value held in a Python float."""
    return _UINT32.unpack(_FLOAT32.pack(value))[0]


CANONICAL_NAN_BITS = 0x7FC00000  # positive, quiet, payload 0
CANONICAL_NAN = float_from_bits(CANONICAL_NAN_BITS)


def canonical(value):
    """value, or the canonical NaN when value is any NaN."""
    return CANONICAL_NAN if math.isnan(value) else value


HISTORY_LENGTH = 4096  # entries per history, samples
COMPACTION_KEEP = 50  # newest entries a compaction keeps, samples
COMPACTION_SHIFT = HISTORY_LENGTH - COMPACTION_KEEP  # 4046: index shift of a compaction
DROPPED_QUIET_INDEX = -1  # quiet sample that a compaction dropped: never recent

# Orientation constants, rad.
HALF_PI = f32(1.570795)
HALF_PI_CLAMP = f32(1.570481)  # arc tangents beyond this report exactly +-HALF_PI
PI = f32(3.14159)

# Thrust detector thresholds, g (recency in samples).
QUIET_LIMIT = f32(0.6)
PUSH_LIMIT = f32(-1.1)
THRUST_RECENCY = 5
THRUST_DEVIATION_FLOOR = f32(0.5)
REBOUND_LIMIT = f32(1.0)
RELEASE_LIMIT = f32(0.5)

# Stroke tracker thresholds.
STILL_LIMIT = 10  # calls without a rise before the activity flag clears
JOLT = f32(0.8)  # deviation that starts a stroke, g
BASELINE_WINDOW_CAP = 10  # the baseline window holds min(n, cap) - 2 samples
LEVEL_LIMIT = f32(1.0)  # a stroke ends only while sy is below this, g
CLASSIFICATION_STEPS = 5  # calls of a stroke that decide its direction
# The two counters stop here, just past the only limit each is compared with,
# so they can never overflow.
STILL_COUNT_CAP = STILL_LIMIT + 1
STROKE_STEPS_CAP = CLASSIFICATION_STEPS + 1

# Repeat counter.
STRONG_LIFT = f32(2.0)  # g
REPEAT_FIRED = 5

ACTION_NONE = 0
ACTION_SIDE_NEGATIVE = 1
ACTION_SIDE_POSITIVE = 2
ACTION_LIFT_NEGATIVE = 3
ACTION_LIFT_POSITIVE = 4
ACTION_THRUST = 5
ACTION_REPEAT = 6

# repeatState -> (needs a strong lift?, next state). Strong, weak, strong,
# weak, strong: state 5 means the lift has been pumped three times.
_REPEAT_TRANSITIONS = {0: (True, 1), 1: (False, 2), 2: (True, 3), 3: (False, 4), 4: (True, 5)}


class TrackerModel:
    """One tracker: the whole state of the C++ PexlanSports and its per-sample step."""

    def __init__(self):
        self.prevX = self.prevY = self.prevZ = 0.0
        self.prev2X = self.prev2Y = self.prev2Z = 0.0
        self.smoothHistory = [(0.0, 0.0, 0.0)] * HISTORY_LENGTH
        self.deviationHistory = [0.0] * HISTORY_LENGTH
        self.lastRoll = 0.0
        self.rollHistory = [0.0] * HISTORY_LENGTH
        self.thrustActive = False
        self.quietIndex = 0
        self.reboundSeen = False
        self.motionThreshold = f32(0.2)
        self.prevDeviation = 0.0
        self.moving = False
        self.stillCount = 0
        self.tracking = False
        self.baselineIndex = 0
        self.sideVelocity = 0.0
        self.liftVelocity = 0.0
        self.sidePosition = 0.0
        self.liftPosition = 0.0
        self.strokeSteps = 0
        self.prevSidePosition = 0.0
        self.prevLiftPosition = 0.0
        self.lastAction = ACTION_NONE
        self.repeatState = 0
        self.stepScale = 10
        self.baseX = self.baseY = self.baseZ = 0.0
        self.sampleCount = 0

    def copy(self):
        """A full snapshot; the histories are copied, not shared."""
        clone = TrackerModel.__new__(TrackerModel)
        clone.__dict__.update(self.__dict__)
        clone.smoothHistory = list(self.smoothHistory)
        clone.deviationHistory = list(self.deviationHistory)
        clone.rollHistory = list(self.rollHistory)
        return clone

    def step(self, x, y, z):
        """Processes one raw sample (float32 values, g).

        Returns (deviation, action, pitch, roll), the floats as Python floats
        holding float32 values.
        """
        self._compact_if_full()
        n = self.sampleCount
        sx, sy, sz = self._smooth(n, x, y, z)
        self.smoothHistory[n] = (sx, sy, sz)
        deviation = deviation_of(sx, sy, sz)
        self.deviationHistory[n] = deviation
        pitch = pitch_of(sy)
        roll = self._roll_of(sx, sz)
        self.rollHistory[n] = roll

        action = self._detect_thrust(n, sy, deviation)
        self._update_activity(sx, sy, sz, deviation)
        self._start_stroke(n, deviation)
        action = self._end_stroke(sy, action)
        action, lift = self._integrate_stroke(sx, sz, action)
        action = self._count_repeats(action, lift)

        self._remember(x, y, z, deviation, roll, action)
        return deviation, action, pitch, roll

    # Sample step -----------------------------------------------------------

    def _compact_if_full(self):
        if self.sampleCount < HISTORY_LENGTH:
            return
        for i in range(COMPACTION_KEEP):
            self.smoothHistory[i] = self.smoothHistory[i + COMPACTION_SHIFT]
            self.deviationHistory[i] = self.deviationHistory[i + COMPACTION_SHIFT]
            self.rollHistory[i] = self.rollHistory[i + COMPACTION_SHIFT]
        self.sampleCount = COMPACTION_KEEP
        # The quiet sample moves with the renumbering; once it has been dropped
        # it can no longer make a push recent.
        self.quietIndex = max(self.quietIndex - COMPACTION_SHIFT, DROPPED_QUIET_INDEX)
        # A kept baseline moves with its sample. A dropped one keeps its index:
        # that roll entry stays valid until the stream overwrites it.
        if self.baselineIndex >= COMPACTION_SHIFT:
            self.baselineIndex -= COMPACTION_SHIFT

    def _smooth(self, n, x, y, z):
        if n <= 2:
            return x, y, z
        return (
            f32(((self.prevX + x) + self.prev2X) / 3.0),
            f32(((self.prevY + y) + self.prev2Y) / 3.0),
            f32(((self.prevZ + z) + self.prev2Z) / 3.0),
        )

    def _roll_of(self, sx, sz):
        if sz == 0.0:
            return self.lastRoll
        angle = f32(math.atan(f32(sx / sz)))
        if angle > HALF_PI_CLAMP:
            roll = HALF_PI
        elif angle < -HALF_PI_CLAMP:
            roll = -HALF_PI
        else:
            roll = angle
        # Facing down (sz < 0): move into the lower half-turn.
        if sx < 0.0 and sz < 0.0:
            roll = f32(roll - PI)
        elif sx > 0.0 and sz < 0.0:
            roll = f32(roll + PI)
        return canonical(roll)

    def _remember(self, x, y, z, deviation, roll, action):
        self.prev2X, self.prevX = self.prevX, x
        self.prev2Y, self.prevY = self.prevY, y
        self.prev2Z, self.prevZ = self.prevZ, z
        self.prevDeviation = deviation
        self.lastRoll = roll
        self.prevSidePosition = self.sidePosition
        self.prevLiftPosition = self.liftPosition
        self.sampleCount += 1
        self.lastAction = action

    # Thrust detector -------------------------------------------------------

    def _detect_thrust(self, n, sy, deviation):
        if not self.thrustActive:
            if abs(sy) <= QUIET_LIMIT:
                self.quietIndex = n
            if (
                sy <= PUSH_LIMIT
                and n - self.quietIndex <= THRUST_RECENCY
                and deviation > THRUST_DEVIATION_FLOOR
            ):
                self.thrustActive = True
        if not self.thrustActive:
            return ACTION_NONE
        if sy > REBOUND_LIMIT:
            self.reboundSeen = True
        if self.reboundSeen and sy < RELEASE_LIMIT:
            # Every thrust waits for its own rebound, so the flag goes with it.
            self.thrustActive = False
            self.reboundSeen = False
        return ACTION_THRUST

    # Stroke tracker --------------------------------------------------------

    def _update_activity(self, sx, sy, sz, deviation):
        threshold = self.motionThreshold
        rise = (
            sx - self.prevX > threshold
            or sy - self.prevY > threshold
            or sz - self.prevZ > threshold
            or deviation - self.prevDeviation > threshold
        )
        if rise:
            self.moving = True
            self.stillCount = 0
            return
        self.stillCount = min(self.stillCount + 1, STILL_COUNT_CAP)
        if self.stillCount > STILL_LIMIT:
            self.moving = False

    def _start_stroke(self, n, deviation):
        if self.tracking or self.thrustActive or not self.moving or not deviation >= JOLT:
            return
        self.tracking = True
        # The oldest recent sample whose deviation does not exceed this one.
        window = min(n, BASELINE_WINDOW_CAP) - 2
        for i in range(n, n - window, -1):
            if self.deviationHistory[i] <= deviation:
                self.baselineIndex = i
        self.baseX, self.baseY, self.baseZ = self.smoothHistory[self.baselineIndex]

    def _end_stroke(self, sy, action):
        if not self.tracking or not sy < LEVEL_LIMIT or self.moving:
            return action
        self.tracking = False
        self.sideVelocity = self.liftVelocity = 0.0
        self.sidePosition = self.liftPosition = 0.0
        self.repeatState = 0
        self.strokeSteps = 0
        return ACTION_NONE

    def _integrate_stroke(self, sx, sz, action):
        """Returns the action and this call's lift component (None when idle)."""
        if not self.tracking:
            return action, None
        u = f32(self.baseX - sx)
        w = f32(sz - self.baseZ)
        roll = self.rollHistory[self.baselineIndex]
        c = f32(math.cos(roll))
        s = f32(math.sin(roll))
        self.strokeSteps = min(self.strokeSteps + 1, STROKE_STEPS_CAP)
        lift = f32(c * w - s * u)
        side = f32(w * s + c * u)

        step = float(self.stepScale)
        self.sideVelocity = f32(step * side / 10.0 + self.sideVelocity)
        self.liftVelocity = f32(step * lift / 10.0 + self.liftVelocity)
        self.sidePosition = f32(self.sideVelocity * step / 10.0 + self.sidePosition)
        self.liftPosition = f32(self.liftVelocity * step / 10.0 + self.liftPosition)

        if self.strokeSteps > CLASSIFICATION_STEPS:
            return self.lastAction, lift
        return self._direction(action), lift

    def _direction(self, action):
        d_side = self.sidePosition - self.prevSidePosition
        d_lift = self.liftPosition - self.prevLiftPosition
        side_move = f32(abs(d_side))
        lift_move = f32(abs(d_lift))
        if lift_move < side_move:
            if d_side > 0.0:
                return ACTION_SIDE_POSITIVE
            if d_side < 0.0:
                return ACTION_SIDE_NEGATIVE
        elif lift_move >= side_move:
            if d_lift > 0.0:
                return ACTION_LIFT_POSITIVE
            if d_lift < 0.0:
                return ACTION_LIFT_NEGATIVE
        # No movement, or a NaN: the thrust detector's code stands.
        return action

    # Repeat counter --------------------------------------------------------

    def _count_repeats(self, action, lift):
        if action not in (ACTION_LIFT_NEGATIVE, ACTION_LIFT_POSITIVE):
            return action
        magnitude = f32(abs(lift))
        # Both tests are spelled out: a NaN lift is neither strong nor weak.
        strong = magnitude >= STRONG_LIFT
        weak = magnitude < STRONG_LIFT
        transition = _REPEAT_TRANSITIONS.get(self.repeatState)
        if transition is not None:
            needs_strong, next_state = transition
            if strong if needs_strong else weak:
                self.repeatState = next_state
        if self.repeatState == REPEAT_FIRED:
            return ACTION_REPEAT
        return action


def deviation_of(sx, sy, sz):
    """|length - 1| of a smoothed sample, rounded after each operation."""
    squares = f32((sx * sx + sy * sy) + sz * sz)
    length = f32(math.sqrt(squares))
    return canonical(f32(abs(f32(length - 1.0))))


def pitch_of(sy):
    if sy >= 1.0:
        return -HALF_PI
    if sy <= -1.0:
        return HALF_PI
    return canonical(-f32(math.asin(sy)))
