"""Real devices' reports on a steady grid: AxisMap, Resampler and resample(),
over the pexlan_sports_input C API."""

from __future__ import annotations

import ctypes
from array import array
from typing import Any, Dict, List, NamedTuple, Sequence, Tuple, Union

from ._input_library import (
    CAxisMap,
    CGridSample,
    CInputCounters,
    CReport,
    CResamplerConfig,
    input_library,
)
from ._tracker import _sample_bytes

DEFAULT_RATE_HZ = 100  #: grid rate, Hz
DEFAULT_MAX_GAP_US = 50_000  #: longest interval bridged by interpolation, us
_CHUNK = 256  # grid samples per C call, samples
_INT64_TYPECODE = "q"


class InputError(ValueError):
    """The input library refused a setting; the message says why."""


def _check(status: int) -> None:
    if status != 0:
        message = input_library().pexlan_sports_input_status_message(status).decode("utf-8")
        raise InputError(message)


class Counters(NamedTuple):
    """What a resampler has seen so far."""

    accepted: int  #: reports accepted
    dropped: int  #: reports not after the last accepted one, or > 2**63 - 1 us after the first
    held_gaps: int  #: intervals between accepted reports longer than the maximum gap
    non_finite: int  #: accepted reports with a NaN or infinite mapped value
    samples: int  #: grid samples made
    first_us: int  #: first accepted report's time, us
    last_us: int  #: last accepted report's time, us
    input_rate_hz: float  #: measured report rate, Hz (0 below two reports)
    shared_time: int  #: reports with the same time as the last accepted one


class GridSample(NamedTuple):
    """One sample on the grid, as the tracker is fed it."""

    t_us: int  #: grid time, us
    x: float  #: g, tracker axes
    y: float
    z: float


class GridSamples(NamedTuple):
    """Grid samples of a batch: times and interleaved x, y, z."""

    t_us: array  #: int64 grid times, us
    values: array  #: float32 x, y, z of each sample in turn, g


class AxisMap:
    """From a source's axes and units to the tracker's: tracker axis i is
    ``sign[i] * source[source_axis[i]] / units_per_g``, in double, rounded once
    to float. Maps that would mirror the device are refused."""

    __slots__ = ("_c",)

    def __init__(self, name: str = "remote") -> None:
        """The named map: ``"remote"`` (tracker axes, g), ``"browser"`` (the
        page's devicemotion mapping, m/s^2) or ``"sdl"`` (SDL2's accelerometer,
        m/s^2)."""
        self._c = CAxisMap()
        _check(input_library().pexlan_sports_axis_map_by_name(name.encode("utf-8"), self._c))

    @classmethod
    def custom(
        cls, source_axis: Sequence[int], sign: Sequence[int], units_per_g: float = 1.0
    ) -> AxisMap:
        """A signed permutation: source_axis holds 0, 1, 2 in some order, sign
        holds +1 or -1 each; units_per_g is 1 for g, 9.80665 for m/s^2."""
        axes = (ctypes.c_int32 * 3)(*source_axis)
        signs = (ctypes.c_int32 * 3)(*sign)
        custom = cls.__new__(cls)
        custom._c = CAxisMap()
        _check(input_library().pexlan_sports_axis_map_custom(axes, signs, units_per_g, custom._c))
        return custom

    def apply(self, x: float, y: float, z: float) -> Tuple[float, float, float]:
        """One report's values in the tracker's axes and g."""
        mapped = (ctypes.c_float * 3)()
        _check(input_library().pexlan_sports_axis_map_apply(self._c, x, y, z, mapped))
        return mapped[0], mapped[1], mapped[2]

    def __repr__(self) -> str:
        c = self._c
        return (
            f"AxisMap.custom({list(c.source_axis)}, {list(c.sign)}, {c.units_per_g!r})"
        )


def _config(rate_hz: int, max_gap_us: int, axes: Union[str, AxisMap]) -> CResamplerConfig:
    config = CResamplerConfig()
    _check(input_library().pexlan_sports_resampler_config_init(config))
    config.rate_hz = rate_hz
    config.max_gap_us = max_gap_us
    config.axes = (axes if isinstance(axes, AxisMap) else AxisMap(axes))._c
    return config


def _times(t_us: object, count: int) -> array:
    """t_us as an int64 array of count entries."""
    times = t_us if isinstance(t_us, array) and t_us.typecode == _INT64_TYPECODE else None
    if times is None:
        try:
            view = memoryview(t_us)  # type: ignore[arg-type]
            times = array(_INT64_TYPECODE, view.cast("B").cast(_INT64_TYPECODE))
        except (TypeError, ValueError):
            times = array(_INT64_TYPECODE, (int(t) for t in t_us))  # type: ignore[attr-defined]
    if len(times) != count:
        raise ValueError(f"{len(times)} times for {count} reports of x, y, z")
    return times


def _values(values: object) -> array:
    """values as a float32 array of interleaved x, y, z: from a buffer, or
    from a flat or nested sequence of numbers."""
    floats = array("f")
    try:
        floats.frombytes(_sample_bytes(values))
    except TypeError:
        for item in values:  # type: ignore[attr-defined]
            if isinstance(item, (int, float)):
                floats.append(item)
            else:
                floats.extend(item)
        if len(floats) % 3:
            raise ValueError(f"{len(floats)} values are not whole x, y, z triples") from None
    return floats


class Resampler:
    """Places a device's timestamped reports on a steady grid (100 Hz by
    default), by linear interpolation, holding values across dropouts longer
    than the maximum gap. Reports not after the last accepted one, or more
    than 2**63 - 1 us after the first, are dropped. How reports are split
    into calls never changes the output.

    Times are integer microseconds; values are in the source's axes and units
    and pass through ``axes`` first. Not safe for concurrent use.
    """

    __slots__ = ("_lib", "_handle", "_report", "_out", "_used", "_written")

    def __init__(
        self,
        rate_hz: int = DEFAULT_RATE_HZ,
        max_gap_us: int = DEFAULT_MAX_GAP_US,
        axes: Union[str, AxisMap] = "remote",
    ) -> None:
        self._lib = input_library()
        config = _config(rate_hz, max_gap_us, axes)
        status = ctypes.c_int(0)
        handle = self._lib.pexlan_sports_resampler_create(config, ctypes.byref(status))
        _check(status.value)
        if not handle:
            raise MemoryError("cannot allocate a resampler")
        self._adopt_buffers(handle)

    def _adopt_buffers(self, handle: int) -> None:
        self._handle = handle
        self._report = CReport()
        self._out = (CGridSample * _CHUNK)()
        self._used = ctypes.c_size_t()
        self._written = ctypes.c_size_t()

    def __del__(self) -> None:
        handle = getattr(self, "_handle", None)
        if handle:
            self._lib.pexlan_sports_resampler_destroy(handle)
            self._handle = None

    def __copy__(self) -> Resampler:
        clone = self._lib.pexlan_sports_resampler_clone(self._handle)
        if not clone:
            raise MemoryError("cannot allocate a resampler")
        copied = type(self).__new__(type(self))
        copied._lib = self._lib
        copied._adopt_buffers(clone)
        return copied

    def __deepcopy__(self, memo: Dict[int, Any]) -> Resampler:
        return self.__copy__()

    def __reduce__(self) -> Any:
        raise TypeError("a Resampler cannot be pickled; use copy.copy() for a snapshot")

    def reset(self) -> None:
        """Back to the state after construction, keeping the settings."""
        _check(self._lib.pexlan_sports_resampler_reset(self._handle))

    def push(self, t_us: int, x: float, y: float, z: float) -> List[GridSample]:
        """Pushes one report; returns the grid samples it releases (often none,
        sometimes several)."""
        report = self._report
        report.t_us, report.x, report.y, report.z = t_us, x, y, z
        released: List[GridSample] = []
        count = 1
        while True:
            _check(
                self._lib.pexlan_sports_resampler_process(
                    self._handle, ctypes.byref(report), count, self._used,
                    self._out, _CHUNK, self._written,
                )
            )
            written = self._written.value
            released.extend(GridSample(s.t_us, s.x, s.y, s.z) for s in self._out[:written])
            count -= self._used.value
            if count == 0 and written < _CHUNK:
                return released

    def process_many(self, t_us: object, values: object) -> GridSamples:
        """Pushes a batch of reports in one go, exactly as push() on each.

        t_us is a sequence or int64 buffer of report times; values any buffer
        of interleaved x, y, z float32 values (array.array('f'), a numpy
        float32 array of shape (n, 3), bytes, ...) or a sequence of numbers or
        of (x, y, z) triples, one triple per time.
        Returns the released grid samples as two arrays.
        """
        values_array = _values(values)
        count = len(values_array) // 3
        times = _times(t_us, count)
        out = GridSamples(array(_INT64_TYPECODE), array("f"))
        t_chunk = array(_INT64_TYPECODE, [0]) * _CHUNK
        v_chunk = array("f", [0.0]) * (3 * _CHUNK)
        done = 0
        while True:
            # An empty input still needs valid pointers: the chunks stand in.
            t_in, v_in = (times, values_array) if done < count else (t_chunk, v_chunk)
            _check(
                self._lib.pexlan_sports_resampler_process_columns(
                    self._handle,
                    t_in.buffer_info()[0] + (done * 8 if done < count else 0),
                    v_in.buffer_info()[0] + (done * 12 if done < count else 0),
                    count - done,
                    self._used,
                    t_chunk.buffer_info()[0],
                    v_chunk.buffer_info()[0],
                    _CHUNK,
                    self._written,
                )
            )
            written = self._written.value
            out.t_us.extend(t_chunk[:written])
            out.values.extend(v_chunk[: 3 * written])
            done += self._used.value
            if done == count and written < _CHUNK:
                return out

    @property
    def pending(self) -> int:
        """Grid samples released but not yet returned (always 0 between calls
        of this class, which returns everything it releases)."""
        pending = ctypes.c_uint64()
        _check(self._lib.pexlan_sports_resampler_pending(self._handle, ctypes.byref(pending)))
        return pending.value

    @property
    def counters(self) -> Counters:
        """What the resampler has seen so far."""
        c = CInputCounters()
        _check(self._lib.pexlan_sports_resampler_counters(self._handle, ctypes.byref(c)))
        return Counters(
            c.accepted, c.dropped, c.held_gaps, c.non_finite, c.samples,
            c.first_us, c.last_us, c.input_rate_hz, c.shared_time,
        )


def resample(
    t_us: object,
    values: object,
    rate_hz: int = DEFAULT_RATE_HZ,
    max_gap_us: int = DEFAULT_MAX_GAP_US,
    axes: Union[str, AxisMap] = "remote",
) -> GridSamples:
    """A whole recording on the grid in one call: ``Resampler(rate_hz,
    max_gap_us, axes).process_many(t_us, values)``."""
    return Resampler(rate_hz, max_gap_us, axes).process_many(t_us, values)
