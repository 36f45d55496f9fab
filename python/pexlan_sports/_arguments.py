"""Checking and converting what the calls take: integers for the library's C
integer types, report times, and x, y, z values.

Written once, so that a list and an array of the same numbers are taken alike
by every call, a buffer is only ever read as the type it states (its format
or dtype, byte order included), and integers never wrap. numpy is used only on
numpy arrays the caller passes: the package imports without it.

Converted buffers (CBuffer) are C-contiguous, in native byte order and of the
C type the library takes, and stay valid while their ``owner`` lives. A
caller's buffer that already is one is used in place, never copied.
"""

from __future__ import annotations

import ctypes
import itertools
import math
import operator
import struct
import sys
from decimal import Decimal
from fractions import Fraction
from array import array
from typing import Any, NamedTuple, Optional, Tuple

INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1
INT64_MIN, INT64_MAX = -(2**63), 2**63 - 1
UINT64_MAX = 2**64 - 1
VALUES_PER_REPORT = 3  # x, y, z

INT64_TYPECODE = "q"
FLOAT32_TYPECODE = "f"
INT64_BYTES = 8
FLOAT32_BYTES = 4
REPORT_VALUE_BYTES = VALUES_PER_REPORT * FLOAT32_BYTES  # x, y, z of one report, bytes

#: Microseconds in one unit of each time_unit, as an exact fraction
#: (numerator, denominator).
TIME_UNITS = {"s": (1_000_000, 1), "ms": (1_000, 1), "us": (1, 1), "ns": (1, 1_000)}
_MICROSECONDS = TIME_UNITS["us"]

_NATIVE_ORDER = "<" if sys.byteorder == "little" else ">"
_NATIVE_PREFIXES = ("", "@", "=", _NATIVE_ORDER)
_INTEGER_CODES = frozenset("bBhHiIlLqQnN")
_SIGNED_INT64_CODES = frozenset("qln")
_REAL_CODES = frozenset("efd")
_UNTYPED_BYTE_CODES = frozenset("Bbc")  # bytes and the like: raw float32 values
# Float times whose microseconds are this large, or within this many ulps of
# a half, are rounded by the exact rule; all others round as their float
# product does (see _numpy_rounded_floats).
_EXACT_FLOAT_US = 2.0**50
_NEAR_HALF_ULPS = 2
_EMPTY = (ctypes.c_char * 16)()  # a valid pointer for empty inputs, which C requires


class CBuffer(NamedTuple):
    """A C array the library can read: its address, its length in items
    (times, or x, y, z triples), and the object that keeps it valid."""

    address: int
    count: int
    owner: Any


def checked_int(value: object, name: str, low: int = INT64_MIN, high: int = INT64_MAX) -> int:
    """value as an int in [low, high]: TypeError for anything that is not an
    integer (floats included), OverflowError outside the range."""
    try:
        number = operator.index(value)  # type: ignore[arg-type]
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}") from None
    if not low <= number <= high:
        raise OverflowError(f"{name} = {number} is outside {low} to {high}")
    return number


def time_unit_fraction(time_unit: Optional[str]) -> Optional[Tuple[int, int]]:
    """The microseconds per unit of time_unit ("s", "ms", "us" or "ns"), or
    None for None, which means integer microseconds only."""
    if time_unit is None:
        return None
    try:
        return TIME_UNITS[time_unit]
    except (KeyError, TypeError):
        raise ValueError(
            f"time_unit must be one of {', '.join(map(repr, TIME_UNITS))} or None, "
            f"not {time_unit!r}"
        ) from None


def _float_times_refused(name: str, what: str) -> TypeError:
    return TypeError(
        f"{name} holds {what}, but times are integer microseconds: convert them "
        f"(seconds: round(t * 1_000_000); numpy: numpy.rint(t * 1e6).astype(numpy.int64)) "
        f"or pass time_unit='s' (or 'ms', 'us', 'ns') to have them rounded to the nearest "
        f"microsecond"
    )


def _rounded(numerator: int, denominator: int) -> int:
    """numerator / denominator (> 0) to the nearest integer, halves away from
    zero, as the tools round the times they read."""
    magnitude, rest = divmod(abs(numerator), denominator)
    magnitude += 2 * rest >= denominator
    return magnitude if numerator >= 0 else -magnitude


def microseconds(value: object, fraction: Optional[Tuple[int, int]], name: str) -> int:
    """One time in microseconds: an integer as it is when fraction is None;
    otherwise any real number in that unit, rounded to the nearest
    microsecond, halves away from zero, as the tools round the decimal text
    they read. A float counts as the decimal Python writes for it (its repr,
    the shortest that reads back as the same float), so it gives what the
    tools give for the file it would be written to; integers, Fractions and
    Decimals count as they are. TypeError for floats without a unit,
    ValueError for NaN and infinities, OverflowError outside the int64
    range. This is the rule; the array paths below follow it."""
    if fraction is None or fraction == _MICROSECONDS:
        try:
            return checked_int(value, name)
        except TypeError:
            if fraction is None:
                _decimal_ratio(value, name)  # refuses what is not a number at all
                raise _float_times_refused(name, f"a {type(value).__name__}") from None
    numerator, denominator = fraction
    try:
        ratio = (operator.index(value), 1)  # type: ignore[arg-type]
    except TypeError:
        ratio = _decimal_ratio(value, name)
    us = _rounded(ratio[0] * numerator, ratio[1] * denominator)
    if not INT64_MIN <= us <= INT64_MAX:
        raise OverflowError(f"{name} = {value!r} is {us} us, outside the int64 range")
    return us


def _decimal_ratio(value: object, name: str) -> Tuple[int, int]:
    """A finite real number as an exact ratio: a Fraction or Decimal as it
    is, any other real (float, numpy float) as the decimal of its float's
    repr."""
    if isinstance(value, Decimal) and not value.is_finite():
        raise ValueError(f"{name} = {value} is not a finite time")
    if isinstance(value, (Fraction, Decimal)):
        return value.as_integer_ratio()
    if isinstance(value, (str, bytes)) or not hasattr(value, "__float__"):
        raise TypeError(f"{name} must be a number, not {type(value).__name__}")
    real = float(value)  # type: ignore[arg-type]
    if not math.isfinite(real):
        raise ValueError(f"{name} = {real} is not a finite time")
    return Decimal(repr(real)).as_integer_ratio()


def is_numpy_array(obj: object) -> bool:
    return type(obj).__module__ == "numpy" and hasattr(obj, "dtype")


def _split_format(view: memoryview) -> Tuple[bool, str]:
    """Whether a buffer's format is in native byte order, and its type code."""
    fmt = view.format
    prefix = fmt[0] if fmt[:1] in ("@", "=", "<", ">", "!") else ""
    return prefix in _NATIVE_PREFIXES, fmt[len(prefix):]


def _buffer_numbers(view: memoryview) -> Tuple[Any, ...]:
    """Every item of a numeric buffer as a Python number, read as its format
    and byte order say."""
    fmt = view.format
    prefix = fmt[0] if fmt[:1] in ("@", "=", "<", ">", "!") else "@"
    code = fmt.lstrip("@=<>!")
    count = view.nbytes // view.itemsize
    return struct.unpack(f"{prefix}{count}{code}", view.tobytes())


def _address(view: memoryview) -> Tuple[int, Any]:
    """The address of a C-contiguous buffer's first byte and what keeps it
    valid. Writable buffers, numpy arrays and bytes are read in place; other
    read-only buffers are copied."""
    if view.nbytes == 0:
        return ctypes.addressof(_EMPTY), _EMPTY
    if not view.readonly:
        holder = ctypes.c_char.from_buffer(view.cast("B"))
        return ctypes.addressof(holder), holder
    whole = view.obj
    if is_numpy_array(whole) and whole.nbytes == view.nbytes:  # type: ignore[union-attr]
        return whole.__array_interface__["data"][0], whole  # type: ignore[union-attr]
    if type(whole) is bytes and len(whole) == view.nbytes:
        return ctypes.cast(ctypes.c_char_p(whole), ctypes.c_void_p).value, whole
    copy = bytearray(view.tobytes())
    holder = ctypes.c_char.from_buffer(copy)
    return ctypes.addressof(holder), (holder, copy)


def _in_place(view: memoryview, items: int) -> CBuffer:
    address, owner = _address(view)
    return CBuffer(address, items, owner)


def _owned_array(column: array, items: int) -> CBuffer:
    if not column:
        return CBuffer(ctypes.addressof(_EMPTY), 0, _EMPTY)
    return CBuffer(column.buffer_info()[0], items, column)


# --- times ---


def report_times(t_us: object, fraction: Optional[Tuple[int, int]], name: str = "t_us") -> CBuffer:
    """Times as int64 microseconds: from an integer buffer or numpy array of
    any integer type and byte order, a sequence of integers, or, with a unit,
    floats too (see microseconds()). int64 microseconds in native order are
    read in place."""
    if isinstance(t_us, (bytes, bytearray, str)):
        raise TypeError(
            f"{name} must be integers with a type, not raw {type(t_us).__name__}: "
            f"wrap the bytes, e.g. memoryview(b).cast('q')"
        )
    if is_numpy_array(t_us):
        return _numpy_times(t_us, fraction, name)
    try:
        view = memoryview(t_us)  # type: ignore[arg-type]
    except TypeError:
        return _sequence_times(t_us, fraction, name)
    native, code = _split_format(view)
    if code in _SIGNED_INT64_CODES and native and view.itemsize == INT64_BYTES and (
        fraction in (None, _MICROSECONDS)
    ) and view.c_contiguous:
        return _in_place(view, view.nbytes // INT64_BYTES)
    if code in _INTEGER_CODES or code in _REAL_CODES:
        if code in _REAL_CODES and fraction is None:
            raise _float_times_refused(name, f"floats (buffer format {view.format!r})")
        return _sequence_times(_buffer_numbers(view), fraction, name)
    raise TypeError(f"{name} must hold integers, not buffer format {view.format!r}")


def _sequence_times(
    numbers: object, fraction: Optional[Tuple[int, int]], name: str
) -> CBuffer:
    try:
        items = numbers if isinstance(numbers, (list, tuple)) else list(numbers)  # type: ignore
    except TypeError:
        raise TypeError(
            f"{name} must be a sequence or buffer of times, not {type(numbers).__name__}"
        ) from None
    if fraction in (None, _MICROSECONDS):
        try:
            return _owned_array(array(INT64_TYPECODE, items), len(items))  # plain ints, at C speed
        except (TypeError, OverflowError):
            pass  # the exact rule below finds the fault and names it
    column = array(INT64_TYPECODE, (microseconds(t, fraction, name) for t in items))
    return _owned_array(column, len(column))


def _numpy_times(t: Any, fraction: Optional[Tuple[int, int]], name: str) -> CBuffer:
    numpy = sys.modules["numpy"]
    flat = t.reshape(-1)
    kind = t.dtype.kind
    if kind in "iu":
        if kind == "u" and flat.size and int(flat.max()) > INT64_MAX:
            raise OverflowError(f"{name} holds {int(flat.max())}, outside the int64 range")
        column = numpy.ascontiguousarray(flat, dtype=numpy.dtype(numpy.int64).newbyteorder("="))
        if fraction is not None and fraction != _MICROSECONDS:
            column = _numpy_scaled_integers(numpy, column, fraction, name)
    elif kind == "f":
        if fraction is None:
            raise _float_times_refused(name, f"floats (dtype {t.dtype})")
        column = _numpy_rounded_floats(numpy, flat, fraction, name)
    elif kind in "mM":
        raise TypeError(
            f"{name} holds numpy {t.dtype} values: convert them to integer microseconds, "
            f"e.g. t.astype('{kind}8[us]').astype(numpy.int64)"
        )
    else:
        raise TypeError(f"{name} must hold integers, not numpy dtype {t.dtype}")
    return _in_place(memoryview(column), column.size)


def _numpy_scaled_integers(numpy: Any, t: Any, fraction: Tuple[int, int], name: str) -> Any:
    """Integer times in a unit other than us, exactly as microseconds() does."""
    numerator, denominator = fraction
    if denominator == 1:
        lowest, highest = -(2**63 // numerator), INT64_MAX // numerator
        if t.size and (int(t.min()) < lowest or int(t.max()) > highest):
            raise OverflowError(f"{name} holds times beyond the int64 range of microseconds")
        return t * numerator
    whole, rest = numpy.divmod(t, denominator)  # floor division, 0 <= rest < denominator
    # Halves away from zero: up from a half for times at or above 0, only
    # beyond a half for times below it.
    half = denominator // 2
    return whole + numpy.where(t >= 0, rest >= half, rest > half)


def _numpy_rounded_floats(numpy: Any, t: Any, fraction: Tuple[int, int], name: str) -> Any:
    """Float times to microseconds, exactly as microseconds() rounds them.

    p = t * (microseconds per unit) is rounded once. The decimal of t's repr,
    times the same, lies within 1.5 ulps of p, as does p's exact value; so
    where p is further than that from a half, all three round to the integer
    nearest p. The few times near a half, or too large for that reasoning,
    take the exact rule."""
    real = t.astype(numpy.float64)
    if not numpy.isfinite(real).all():
        raise ValueError(f"{name} holds NaN or infinite times")
    numerator, denominator = fraction
    scaled = real * numerator if denominator == 1 else real / denominator
    nearest = numpy.rint(scaled)
    margin = 0.5 - _NEAR_HALF_ULPS * numpy.spacing(numpy.abs(scaled))
    unsure = (numpy.abs(scaled - nearest) >= margin) | (numpy.abs(scaled) >= _EXACT_FLOAT_US)
    nearest[unsure] = 0.0
    column = nearest.astype(numpy.int64)
    for i in numpy.flatnonzero(unsure):
        column[i] = microseconds(float(real[i]), fraction, name)
    return column


# --- values ---


def xyz_values(values: object, name: str = "values") -> CBuffer:
    """x, y, z values as float32 triples: from any buffer or numpy array of
    real numbers (raw bytes are read as float32, as the C API lays them out),
    or a sequence of numbers or of (x, y, z) triples. Other types are
    converted as a C cast would; native float32 buffers are read in place.
    Rows of a two-dimensional input must hold three values."""
    if is_numpy_array(values):
        return _numpy_values(values, name)
    try:
        view = memoryview(values)  # type: ignore[arg-type]
    except TypeError:
        return _sequence_values(values, name)
    native, code = _split_format(view)
    if view.ndim > 1 and view.shape is not None and view.shape[-1] != VALUES_PER_REPORT:
        raise ValueError(f"{name} of shape {view.shape} are not rows of x, y, z")
    if (code == FLOAT32_TYPECODE and native) or code in _UNTYPED_BYTE_CODES:
        if view.nbytes % (VALUES_PER_REPORT * FLOAT32_BYTES):
            raise ValueError(
                f"{name} hold {view.nbytes} bytes, not whole x, y, z float32 triples "
                f"({VALUES_PER_REPORT * FLOAT32_BYTES} bytes each)"
            )
        triples = view.nbytes // (VALUES_PER_REPORT * FLOAT32_BYTES)
        if view.c_contiguous:
            return _in_place(view, triples)
        return _in_place(memoryview(view.tobytes()), triples)
    if code in _INTEGER_CODES or code in _REAL_CODES:
        return _triples(array(FLOAT32_TYPECODE, map(float, _buffer_numbers(view))), name)
    raise TypeError(f"{name} must hold real numbers, not buffer format {view.format!r}")


def _sequence_values(values: object, name: str) -> CBuffer:
    try:
        items = list(values)  # type: ignore[call-overload]
    except TypeError:
        raise TypeError(
            f"{name} must be a buffer or a sequence of x, y, z values, not "
            f"{type(values).__name__}"
        ) from None
    try:
        floats = array(FLOAT32_TYPECODE, items)
    except TypeError:
        if not all(_is_triple(item) for item in items):
            raise TypeError(
                f"{name} must be numbers, or (x, y, z) triples of numbers"
            ) from None
        floats = array(FLOAT32_TYPECODE, itertools.chain.from_iterable(items))
    return _triples(floats, name)


def _is_triple(item: object) -> bool:
    try:
        return len(item) == VALUES_PER_REPORT  # type: ignore[arg-type]
    except TypeError:
        return False


def _triples(floats: array, name: str) -> CBuffer:
    if len(floats) % VALUES_PER_REPORT:
        raise ValueError(f"{len(floats)} {name} are not whole x, y, z triples")
    return _owned_array(floats, len(floats) // VALUES_PER_REPORT)


def _numpy_values(values: Any, name: str) -> CBuffer:
    numpy = sys.modules["numpy"]
    if values.ndim > 1 and values.shape[-1] != VALUES_PER_REPORT:
        raise ValueError(f"{name} of shape {values.shape} are not rows of x, y, z")
    if values.dtype.kind not in "iuf":
        raise TypeError(f"{name} must hold real numbers, not numpy dtype {values.dtype}")
    if values.size % VALUES_PER_REPORT:
        raise ValueError(f"{values.size} {name} are not whole x, y, z triples")
    if values.dtype.kind in "iu":  # as a list of the same integers is converted
        values = values.astype(numpy.float64)
    column = numpy.ascontiguousarray(values, dtype=numpy.dtype(numpy.float32).newbyteorder("="))
    return _in_place(memoryview(column).cast("B"), column.size // VALUES_PER_REPORT)


def check_count(times: CBuffer, values: CBuffer) -> None:
    """Times and values must describe the same reports."""
    if times.count != values.count:
        raise ValueError(f"{times.count} times for {values.count} reports of x, y, z")
