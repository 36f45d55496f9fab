"""An independent model of the input library's maps and resampler.

Written from the rules alone, in exact rational arithmetic: grid times with
Fraction and floor as the rules state them, every double operation rounded
from its exact result by hand, and every rounding to float done by hand from
the bits. It shares nothing with the library but the rules, so a bit that
differs points at one of the two.
"""

from __future__ import annotations

import math
import struct
from fractions import Fraction
from typing import Iterable, List, NamedTuple, Optional, Tuple

STANDARD_GRAVITY = 9.80665  # m/s^2 per g
INT64_MAX = 2**63 - 1  # us: the longest span from the first accepted report

# name: (source axis per tracker axis, sign per tracker axis, units per g,
# the source reports the opposite sign)
MAPS = {
    "remote": ((0, 1, 2), (1, 1, 1), 1.0, False),
    "browser": ((0, 1, 2), (-1, -1, 1), STANDARD_GRAVITY, False),
    "sdl": ((0, 2, 1), (-1, 1, 1), STANDARD_GRAVITY, False),
    "android": ((0, 1, 2), (-1, -1, 1), STANDARD_GRAVITY, False),
    "ios": ((0, 1, 2), (-1, -1, 1), 1.0, True),
    "dsu": ((0, 2, 1), (-1, 1, 1), 1.0, True),
    "browser:opposite": ((0, 1, 2), (-1, -1, 1), STANDARD_GRAVITY, True),
}

_FLOAT_QUIET_BIT = 1 << 22
_FLOAT_EXPONENT_MASK = 0x7F800000
_FLOAT_MANTISSA_MASK = 0x007FFFFF


class Report(NamedTuple):
    t_us: int
    bits: Tuple[int, int, int]  # x, y, z as float32 bit patterns


class GridSample(NamedTuple):
    t_us: int
    bits: Tuple[int, int, int]  # x, y, z as float32 bit patterns


class Counters(NamedTuple):
    accepted: int
    dropped: int
    held_gaps: int
    non_finite: int
    samples: int
    first_us: int
    last_us: int
    shared_time: int


# --- floats from and to bits, by hand ---------------------------------------


def float_bits_is_nan(bits: int) -> bool:
    return bits & _FLOAT_EXPONENT_MASK == _FLOAT_EXPONENT_MASK and bits & _FLOAT_MANTISSA_MASK != 0


def double_bits(value: float) -> int:
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def double_from_bits(bits: int) -> float:
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def widen(bits: int) -> float:
    """The double equal to a float32 bit pattern; a NaN is quieted, keeping
    sign and payload, as converting a float to double does."""
    sign = -1.0 if bits >> 31 else 1.0
    exponent = (bits >> 23) & 0xFF
    mantissa = bits & _FLOAT_MANTISSA_MASK
    if exponent == 0xFF:
        if mantissa == 0:
            return sign * math.inf
        quiet = (bits >> 31) << 63 | 0x7FF << 52 | (mantissa | _FLOAT_QUIET_BIT) << 29
        return double_from_bits(quiet)
    if exponent == 0:
        return sign * math.ldexp(mantissa, -149)  # exact: a float32 value is a double value
    return sign * math.ldexp((1 << 23) | mantissa, exponent - 150)


def _rounded(exact: Fraction, precision: int, min_exponent: int) -> Tuple[int, int]:
    """|exact| rounded to nearest, ties to even, with `precision` significant
    bits and no exponent below min_exponent (the smallest normal's), as
    (whole, shift): the value whole * 2**-shift, whole below 2**precision."""
    numerator, denominator = abs(exact.numerator), exact.denominator
    exponent = numerator.bit_length() - denominator.bit_length()
    if numerator << max(0, -exponent) < denominator << max(0, exponent):
        exponent -= 1  # now 2**exponent <= |exact| < 2**(exponent + 1)
    exponent = max(exponent, min_exponent)
    shift = precision - 1 - exponent  # the last kept bit is worth 2**-shift
    if shift >= 0:
        whole, rest = divmod(numerator << shift, denominator)
        unit = denominator
    else:
        unit = denominator << -shift
        whole, rest = divmod(numerator, unit)
    if 2 * rest > unit or (2 * rest == unit and whole % 2 == 1):
        whole += 1
    if whole.bit_length() > precision:  # rounded up to the next power of two
        whole >>= 1
        shift -= 1
    return whole, shift


def round_to_double(exact: Fraction) -> float:
    whole, shift = _rounded(exact, 53, -1022)
    sign = -1.0 if exact < 0 else 1.0
    if whole.bit_length() - shift > 1024:
        return sign * math.inf
    return sign * math.ldexp(whole, -shift)


def narrow(value: float) -> int:
    """The float32 bit pattern nearest to a double, ties to even; a NaN keeps
    its sign and the top of its payload."""
    if math.isnan(value):
        bits = double_bits(value)
        return (bits >> 63) << 31 | _FLOAT_EXPONENT_MASK | ((bits >> 29) & _FLOAT_MANTISSA_MASK)
    sign = 1 << 31 if math.copysign(1.0, value) < 0 else 0
    if math.isinf(value):
        return sign | _FLOAT_EXPONENT_MASK
    if value == 0:
        return sign
    whole, shift = _rounded(Fraction(value), 24, -126)
    if whole == 0:
        return sign
    if whole.bit_length() - shift > 128:
        return sign | _FLOAT_EXPONENT_MASK
    if whole < 1 << 23:  # subnormal: shift is 149
        return sign | whole
    return sign | (23 - shift + 127) << 23 | (whole - (1 << 23))


# --- double operations, rounded by hand ---------------------------------------


def _negative_zero(x: float) -> bool:
    return x == 0 and math.copysign(1.0, x) < 0


def add(x: float, y: float) -> float:
    if not (math.isfinite(x) and math.isfinite(y)):
        return x + y  # infinities and NaNs: only the hardware's default NaN is new
    exact = Fraction(x) + Fraction(y)
    if exact == 0:
        return -0.0 if _negative_zero(x) and _negative_zero(y) else 0.0
    return round_to_double(exact)


def subtract(x: float, y: float) -> float:
    return add(x, -y)


def multiply(x: float, y: float) -> float:
    if not (math.isfinite(x) and math.isfinite(y)):
        return x * y
    exact = Fraction(x) * Fraction(y)
    if exact == 0:
        negative = (math.copysign(1.0, x) < 0) != (math.copysign(1.0, y) < 0)
        return -0.0 if negative else 0.0
    return round_to_double(exact)


def divide_positive(x: float, y: float) -> float:
    """x / y for finite y > 0."""
    if not math.isfinite(x):
        return x
    exact = Fraction(x) / Fraction(y)
    if exact == 0:
        return math.copysign(0.0, x)
    return round_to_double(exact)


# --- the map -------------------------------------------------------------------


def map_report(name: str, report: Report) -> Report:
    axes, signs, units, opposite = MAPS[name]
    out = []
    for axis, sign in zip(axes, signs):
        value = widen(report.bits[axis])
        if (sign < 0) != opposite:
            value = double_from_bits(double_bits(value) ^ (1 << 63))  # negation flips the sign bit
        out.append(narrow(divide_positive(value, units)))
    return Report(report.t_us, (out[0], out[1], out[2]))


# --- the resampler ---------------------------------------------------------------


def grid_time(t0: int, k: int, rate: int) -> int:
    """t0 + floor((k * 1000000 + rate / 2) / rate), as written."""
    return t0 + math.floor((Fraction(k * 1_000_000) + Fraction(rate, 2)) / rate)


def interpolate(a_bits: int, b_bits: int, numerator: int, denominator: int) -> int:
    """a + (b - a) * ((t - ta) / (tb - ta)) in double, rounded once to float;
    a NaN result carries a's NaN, else b's, quieted."""
    a = widen(a_bits)
    b = widen(b_bits)
    fraction = divide_positive(float(numerator), float(denominator))
    result = add(a, multiply(subtract(b, a), fraction))
    if math.isnan(result):
        if float_bits_is_nan(a_bits):
            return a_bits | _FLOAT_QUIET_BIT
        if float_bits_is_nan(b_bits):
            return b_bits | _FLOAT_QUIET_BIT
    return narrow(result)


def _is_non_finite(bits: Tuple[int, int, int]) -> bool:
    return any(b & _FLOAT_EXPONENT_MASK == _FLOAT_EXPONENT_MASK for b in bits)


def _place(
    report: Report, accepted: List[Report], last_source_us: int, shared_step_us: int
) -> Tuple[Optional[int], bool]:
    """Where a report goes (None: dropped), and whether it shares the last
    accepted report's time."""
    if not accepted:
        return report.t_us, False
    shared = report.t_us == last_source_us
    place = accepted[-1].t_us + shared_step_us if shared else report.t_us
    if shared and shared_step_us == 0:
        return None, True
    if not accepted[-1].t_us < place <= min(accepted[0].t_us + INT64_MAX, INT64_MAX):
        return None, shared
    return place, shared


def resample(
    reports: Iterable[Report], rate: int, max_gap_us: int, map_name: str, shared_step_us: int = 0
) -> Tuple[List[GridSample], Counters]:
    accepted: List[Report] = []
    dropped = held = non_finite = shared_time = 0
    last_source_us = 0
    out: List[GridSample] = []
    k = 0
    for report in reports:
        place, shared = _place(report, accepted, last_source_us, shared_step_us)
        shared_time += shared
        if place is None:
            dropped += 1
            continue
        last_source_us = report.t_us
        mapped = map_report(map_name, Report(place, report.bits))
        if accepted and mapped.t_us - accepted[-1].t_us > max_gap_us:
            held += 1
        non_finite += _is_non_finite(mapped.bits)
        accepted.append(mapped)
        t0 = accepted[0].t_us
        while grid_time(t0, k, rate) <= mapped.t_us:
            out.append(_sample_at(grid_time(t0, k, rate), accepted, max_gap_us))
            k += 1
    first = accepted[0].t_us if accepted else 0
    last = accepted[-1].t_us if accepted else 0
    counters = Counters(
        len(accepted), dropped, held, non_finite, len(out), first, last, shared_time
    )
    return out, counters


def _sample_at(t: int, accepted: List[Report], max_gap_us: int) -> GridSample:
    b = accepted[-1]
    if t == b.t_us:
        return GridSample(t, b.bits)
    a = _last_before(t, accepted)
    assert a is not None and a.t_us < t < b.t_us, "a grid time waits for a report at or after it"
    if b.t_us - a.t_us > max_gap_us:
        return GridSample(t, a.bits)
    span = b.t_us - a.t_us
    bits = tuple(interpolate(a.bits[i], b.bits[i], t - a.t_us, span) for i in range(3))
    return GridSample(t, bits)  # type: ignore[arg-type]


def _last_before(t: int, accepted: List[Report]) -> Optional[Report]:
    for report in reversed(accepted):
        if report.t_us < t:
            return report
    return None
