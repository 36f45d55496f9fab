"""Real devices' reports on a steady grid: AxisMap, Resampler and resample(),
over the pexlan_sports_input C API."""

from __future__ import annotations

import ctypes
from typing import Any, Dict, List, NamedTuple, Optional, Sequence, Tuple, Union

from ._arguments import (
    INT32_MAX,
    INT32_MIN,
    INT64_BYTES,
    INT64_MAX,
    REPORT_VALUE_BYTES,
    VALUES_PER_REPORT,
    CBuffer,
    check_count,
    checked_int,
    microseconds,
    report_times,
    time_unit_fraction,
    xyz_values,
)
from ._columns import ColumnMaker
from ._input_library import (
    CAxisMap,
    CGridSample,
    CInputCounters,
    CReport,
    CResamplerConfig,
    input_library,
)

DEFAULT_RATE_HZ = 100  #: grid rate, Hz
DEFAULT_MAX_GAP_US = 50_000  #: longest interval bridged by interpolation, us
DEFAULT_SHARED_TIME_STEP_US = 0  #: reports sharing a time: 0 drops all but the first, us
_PUSH_ROOM = 256  # grid samples per C call while one report is pushed, samples
_SECOND_US = 1_000_000  # us
# A batch's output is allocated once from its span; where the span promises
# more than this many grid samples per report (a clock that jumps), the
# output grows as the samples come instead.
_GUESSED_SAMPLES_PER_REPORT = 128  # samples
_MIN_ROOM = 64  # grid samples, the least room a batch call is given


class InputError(ValueError):
    """The input library refused a setting; the message says why."""


def check_input(status: int) -> None:
    """Raises InputError with the library's own sentence for a refusal."""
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
    """Grid samples of a batch: times and x, y, z. numpy arrays when the
    call was given numpy arrays (values of shape (n, 3)), array.array
    otherwise (values flat, x, y, z of each sample in turn)."""

    t_us: Any  #: int64 grid times, us
    values: Any  #: float32 x, y, z, g


class Resampled(NamedTuple):
    """What a bounded Resampler.process() call did."""

    samples: GridSamples  #: the grid samples written
    reports_used: int  #: reports consumed, from the first; pass the others again


_AXIS_LETTERS = "xyz"


class AxisMap:
    """From a source's axes and units to the tracker's: tracker axis i is
    ``sign[i] * source[source_axis[i]] / units_per_g``, in double, rounded once
    to float, and negated for a source that reports the opposite sign (the
    pull of gravity rather than its push, as iOS does). Maps that would mirror
    the device are refused."""

    __slots__ = ("_c",)

    def __init__(self, text: str = "remote", units_per_g: float = 1.0) -> None:
        """A map from text, as the tools take it: a name (``"remote"``, the
        tracker's axes in g; ``"browser"`` and ``"android"``, m/s^2;
        ``"sdl"``, SDL2's accelerometer in m/s^2; ``"ios"``, Core Motion in g,
        opposite sign), or three signed source axes naming where the
        tracker's x, y and z come from, such as ``"-x,+z,+y"``, in
        units_per_g per g, optionally followed by ``":opposite"``. A name
        carries its own units."""
        if not isinstance(text, str):
            raise TypeError(f"an axis map is given as text, not {type(text).__name__}")
        self._c = CAxisMap()
        check_input(
            input_library().pexlan_sports_axis_map_parse(
                text.encode("utf-8"), float(units_per_g), self._c
            )
        )

    @classmethod
    def _of(cls, c: CAxisMap) -> AxisMap:
        axis_map = cls.__new__(cls)
        axis_map._c = c
        return axis_map

    @classmethod
    def custom(
        cls,
        source_axis: Sequence[int],
        sign: Sequence[int],
        units_per_g: float = 1.0,
        opposite_sign: bool = False,
    ) -> AxisMap:
        """A signed permutation: source_axis holds 0, 1, 2 in some order, sign
        holds +1 or -1 each; units_per_g is 1 for g, 9.80665 for m/s^2."""
        axes = (ctypes.c_int32 * 3)(*(checked_int(a, "source_axis", INT32_MIN, INT32_MAX)
                                      for a in source_axis))
        signs = (ctypes.c_int32 * 3)(*(checked_int(s, "sign", INT32_MIN, INT32_MAX)
                                       for s in sign))
        c = CAxisMap()
        check_input(
            input_library().pexlan_sports_axis_map_custom(axes, signs, float(units_per_g), c)
        )
        custom = cls._of(c)
        return custom.opposite() if opposite_sign else custom

    def opposite(self) -> AxisMap:
        """This map for a source that reports the opposite sign: every mapped
        value negated. Applying it twice gives the map back."""
        c = CAxisMap.from_buffer_copy(self._c)
        c.opposite_sign = 0 if c.opposite_sign else 1
        return AxisMap._of(c)

    def _in_g(self) -> AxisMap:
        """The same axes and signs for values already in g, such as a
        recording's reader gives: how pexlan-replay applies a map to them."""
        c = CAxisMap.from_buffer_copy(self._c)
        c.units_per_g = 1.0
        return AxisMap._of(c)

    @property
    def units_per_g(self) -> float:
        """The source's units in one g: 1 for g, 9.80665 for m/s^2."""
        return self._c.units_per_g

    @property
    def opposite_sign(self) -> bool:
        """Whether the source reports the opposite sign."""
        return bool(self._c.opposite_sign)

    def apply(self, x: float, y: float, z: float) -> Tuple[float, float, float]:
        """One report's values in the tracker's axes and g."""
        mapped = (ctypes.c_float * 3)()
        check_input(input_library().pexlan_sports_axis_map_apply(self._c, x, y, z, mapped))
        return mapped[0], mapped[1], mapped[2]

    def __repr__(self) -> str:
        c = self._c
        axes = ",".join(
            f"{'+' if sign > 0 else '-'}{_AXIS_LETTERS[axis]}"
            for axis, sign in zip(c.source_axis, c.sign)
        )
        opposite = ":opposite" if c.opposite_sign else ""
        return f"AxisMap({axes + opposite!r}, units_per_g={c.units_per_g!r})"


def input_config(
    rate_hz: int, max_gap_us: int, axes: Union[str, AxisMap], shared_time_step_us: int
) -> CResamplerConfig:
    """The C settings of a resampler or session; the library checks them
    when it creates one, this the ranges of their C types."""
    config = CResamplerConfig()
    check_input(input_library().pexlan_sports_resampler_config_init(config))
    config.rate_hz = checked_int(rate_hz, "rate_hz", INT32_MIN, INT32_MAX)
    config.max_gap_us = checked_int(max_gap_us, "max_gap_us")
    config.shared_time_step_us = checked_int(shared_time_step_us, "shared_time_step_us")
    config.axes = (axes if isinstance(axes, AxisMap) else AxisMap(axes))._c
    return config


def expected_samples(rate_hz: int, times: CBuffer, after_us: Optional[int], pending: int) -> int:
    """About how many grid samples a batch of reports releases: those of the
    span from the last accepted report (or the batch's first) to its last, and
    those pending; bounded for a clock that jumps. Only sizes an output."""
    if times.count == 0:
        return pending
    first = ctypes.c_int64.from_address(times.address).value
    last = ctypes.c_int64.from_address(times.address + (times.count - 1) * INT64_BYTES).value
    span_us = max(0, last - (first if after_us is None else after_us))
    guess = span_us * rate_hz // _SECOND_US + 2
    return pending + min(guess, times.count * _GUESSED_SAMPLES_PER_REPORT)


def _room(wanted: int, limit: Optional[int]) -> int:
    """Room for a batch's output: at least a little, at most the limit."""
    room = max(wanted, _MIN_ROOM)
    return room if limit is None else min(room, limit)


class InputHandle:
    """What a Resampler and a Session share: a C object of the input library
    made from the settings, released with this object, copied as a full
    snapshot, reset, and asked for its counters. The C calls are
    ``pexlan_sports_<_C_NAME>_create`` and its siblings."""

    __slots__ = ("_lib", "_handle", "_rate_hz", "_unit")
    _C_NAME = ""  # "resampler" or "session"

    def __init__(
        self,
        rate_hz: int = DEFAULT_RATE_HZ,
        max_gap_us: int = DEFAULT_MAX_GAP_US,
        axes: Union[str, AxisMap] = "remote",
        *,
        shared_time_step_us: int = DEFAULT_SHARED_TIME_STEP_US,
        time_unit: Optional[str] = None,
    ) -> None:
        self._lib = input_library()
        unit = time_unit_fraction(time_unit)
        config = input_config(rate_hz, max_gap_us, axes, shared_time_step_us)
        status = ctypes.c_int(0)
        handle = self._c("create")(config, ctypes.byref(status))
        check_input(status.value)
        self._adopt(handle, config.rate_hz, unit)

    def _c(self, name: str) -> Any:
        """This kind's C call of that name."""
        return getattr(self._lib, f"pexlan_sports_{self._C_NAME}_{name}")

    def _adopt(self, handle: Optional[int], rate_hz: int, unit: Optional[Tuple[int, int]]) -> None:
        """Takes over a new C object; subclasses add their buffers."""
        if not handle:
            raise MemoryError(f"cannot allocate a {self._C_NAME}")
        self._handle = handle
        self._rate_hz = rate_hz
        self._unit = unit

    def __del__(self) -> None:
        handle = getattr(self, "_handle", None)
        if handle:
            self._c("destroy")(handle)
            self._handle = None

    def __copy__(self) -> Any:
        copied = type(self).__new__(type(self))
        copied._lib = self._lib
        copied._adopt(self._c("clone")(self._handle), self._rate_hz, self._unit)
        return copied

    def __deepcopy__(self, memo: Dict[int, Any]) -> Any:
        return self.__copy__()

    def __reduce__(self) -> Any:
        kind = type(self).__name__
        raise TypeError(f"a {kind} cannot be pickled; use copy.copy() for a snapshot")

    def reset(self) -> None:
        """Back to the state after construction, keeping the settings."""
        check_input(self._c("reset")(self._handle))

    @property
    def pending(self) -> int:
        """Grid samples released but not yet given out (0 after the calls
        that give out everything they release)."""
        pending = ctypes.c_uint64()
        check_input(self._c("pending")(self._handle, ctypes.byref(pending)))
        return pending.value

    @property
    def counters(self) -> Counters:
        """What the resampler has seen so far (a session's steady samples are
        not counted)."""
        c = CInputCounters()
        check_input(self._c("counters")(self._handle, ctypes.byref(c)))
        return Counters(
            c.accepted, c.dropped, c.held_gaps, c.non_finite, c.samples,
            c.first_us, c.last_us, c.input_rate_hz, c.shared_time,
        )


class Resampler(InputHandle):
    """Places a device's timestamped reports on a steady grid (100 Hz by
    default), by linear interpolation, holding values across dropouts longer
    than the maximum gap. Reports not after the last accepted one, or more
    than 2**63 - 1 us after the first, are dropped (or, with
    shared_time_step_us, spread when they share one time). How reports are
    split into calls never changes the output.

    Times are integer microseconds, or numbers in time_unit ("s", "ms", "us",
    "ns"), rounded to the nearest microsecond; values are in the source's
    axes and units and pass through ``axes`` first. ``copy.copy`` gives an
    independent snapshot. Not safe for concurrent use.
    """

    __slots__ = ("_report", "_out", "_used", "_written")
    _C_NAME = "resampler"

    def _adopt(self, handle: Optional[int], rate_hz: int, unit: Optional[Tuple[int, int]]) -> None:
        super()._adopt(handle, rate_hz, unit)
        self._report = CReport()
        self._out = (CGridSample * _PUSH_ROOM)()
        self._used = ctypes.c_size_t()
        self._written = ctypes.c_size_t()

    def push(self, t_us: Union[int, float], x: float, y: float, z: float) -> List[GridSample]:
        """Pushes one report; returns the grid samples it releases (often none,
        sometimes several: after a forward jump of D us, about D * rate /
        1000000 of them; where the clock may jump far, use process())."""
        report = self._report
        report.t_us = microseconds(t_us, self._unit, "t_us")
        report.x, report.y, report.z = x, y, z
        released: List[GridSample] = []
        count = 1
        while True:
            check_input(
                self._lib.pexlan_sports_resampler_process(
                    self._handle, ctypes.byref(report), count, self._used,
                    self._out, _PUSH_ROOM, self._written,
                )
            )
            written = self._written.value
            released.extend(GridSample(s.t_us, s.x, s.y, s.z) for s in self._out[:written])
            count -= self._used.value
            if count == 0 and written < _PUSH_ROOM:
                return released

    def process(self, t_us: object, values: object, *, max_samples: int) -> Resampled:
        """The bounded form of process_many(): writes at most max_samples
        grid samples, consuming reports only while what they release fits; the
        rest stay pending. Pass the unconsumed reports (from reports_used on)
        again, or none to drain what is pending. The work is bounded by the
        reports plus max_samples, however far the times jump."""
        limit = checked_int(max_samples, "max_samples", 0, INT64_MAX)
        return self._resample(t_us, values, limit)

    def process_many(self, t_us: object, values: object) -> GridSamples:
        """Pushes a batch of reports in one go, exactly as push() on each, and
        returns every grid sample they release.

        t_us are the report times, as integers (or numbers in the time_unit
        given), in a list, an array.array, a numpy array or any typed buffer;
        values are x, y, z: any buffer of float32 triples (array.array('f'),
        a numpy float32 array of shape (n, 3), bytes, ...), or other real
        numbers as a buffer, numpy array, flat sequence or sequence of
        triples. int64 times and float32 values are read in place. Returns
        two columns: numpy arrays when the inputs are numpy arrays (values of
        shape (n, 3)), array.array otherwise (values flat).
        """
        return self._resample(t_us, values, None).samples

    def _resample(self, t_us: object, values: object, limit: Optional[int]) -> Resampled:
        reports = xyz_values(values)
        times = report_times(t_us, self._unit)
        check_count(times, reports)
        counters = self.counters
        room = expected_samples(
            self._rate_hz, times, counters.last_us if counters.accepted else None, self.pending
        )
        room = _room(room, limit)
        maker = ColumnMaker(t_us, values)
        out_t = maker.empty("q", room + 1)  # never empty: C takes no null pointer
        out_v = maker.empty("f", VALUES_PER_REPORT * (room + 1))
        used = written = 0
        while True:
            free = room - written
            check_input(
                self._lib.pexlan_sports_resampler_process_columns(
                    self._handle,
                    times.address + used * INT64_BYTES,
                    reports.address + used * REPORT_VALUE_BYTES,
                    times.count - used,
                    self._used,
                    maker.address(out_t) + written * INT64_BYTES,
                    maker.address(out_v) + written * REPORT_VALUE_BYTES,
                    free,
                    self._written,
                )
            )
            used += self._used.value
            written += self._written.value
            if (used == times.count and self._written.value < free) or written == limit:
                break
            room = _room(2 * room, limit)
            out_t = maker.grown(out_t, written, room + 1)
            out_v = maker.grown(out_v, VALUES_PER_REPORT * written, VALUES_PER_REPORT * (room + 1))
        samples = GridSamples(
            maker.trimmed(out_t, written),
            maker.triples(maker.trimmed(out_v, VALUES_PER_REPORT * written)),
        )
        return Resampled(samples, used)


def resample(
    t_us: object,
    values: object,
    rate_hz: int = DEFAULT_RATE_HZ,
    max_gap_us: int = DEFAULT_MAX_GAP_US,
    axes: Union[str, AxisMap] = "remote",
    *,
    shared_time_step_us: int = DEFAULT_SHARED_TIME_STEP_US,
    time_unit: Optional[str] = None,
) -> GridSamples:
    """A whole recording on the grid in one call: ``Resampler(...)
    .process_many(t_us, values)`` with these settings."""
    resampler = Resampler(
        rate_hz, max_gap_us, axes, shared_time_step_us=shared_time_step_us, time_unit=time_unit
    )
    return resampler.process_many(t_us, values)
