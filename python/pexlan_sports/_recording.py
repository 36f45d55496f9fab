"""Recording files read with the project's one reader, the
pexlan_sports_recording library that pexlan-replay and the page read them
with, so that Python accepts, refuses and warns alike, word for word; and a
recording's events exactly as ``pexlan-replay --events`` gives them.

The reader is handed the file a buffer at a time and writes the reports of
the complete lines into an array; the reports come out a block at a time, as
columns, so that a recording's events are found in constant memory.
"""

from __future__ import annotations

import ctypes
import itertools
import os
import warnings
from array import array
from typing import Iterator, List, NamedTuple, Optional, Tuple, Union

from ._arguments import INT32_MAX, VALUES_PER_REPORT, checked_int, time_unit_fraction
from ._columns import ColumnMaker
from ._recording_library import (
    MAX_LINE_BYTES,
    STATUS_BAD_LINE,
    STATUS_END,
    STATUS_MORE,
    STATUS_REFUSED,
    CLayout,
    CMessage,
    COptions,
    CProgress,
    CRecordingReport,
    recording_library,
)
from ._resampler import (
    DEFAULT_MAX_GAP_US,
    DEFAULT_RATE_HZ,
    DEFAULT_SHARED_TIME_STEP_US,
    AxisMap,
    InputError,
)
from ._session import EventTable, Session, events_of_blocks

_READ_BYTES = 256 << 10  # bytes read from a file at a time
_BUFFER_BYTES = _READ_BYTES + MAX_LINE_BYTES + 2  # a read, after an unfinished line and its \r\n
_REPORTS_PER_CALL = 16384  # reports the reader writes a call: a block
_REPORT_BYTES = ctypes.sizeof(CRecordingReport)
_FLOAT_BYTES = 4
_INT64_BYTES = 8

# PexlanSportsRecordingTimes, by the names the keyword takes.
_TIMES = {"checked": 0, "converted": 1, "required": 2}
# PexlanSportsAccelUnit and PexlanSportsUnitSource, by index.
_ACCEL_UNITS = (None, "g", "ms2")
_UNIT_SOURCES = ("default", "header", "caller")

Path = Union[str, "os.PathLike[str]"]


class RecordingError(Exception):
    """A recording's events could not be found; says which, and why."""

    def __init__(self, recording: object, reason: str) -> None:
        super().__init__(recording, reason)  # args, so that it survives pickling
        self.recording = recording
        self.reason = reason

    def __str__(self) -> str:
        return f"{self.recording}: {self.reason}"


def _place(path: str, line: int, column: int) -> str:
    """Where a message is, as pexlan-replay names it: PATH[:LINE[:COLUMN]]."""
    return path + "".join(f":{number}" for number in (line, column) if number)


class RecordingMessage(NamedTuple):
    """A warning of the reader: the recording, the line and the column (the
    1-based byte where the field starts; 0 when the message is about a whole
    line or the whole recording) and the reader's sentence."""

    path: str
    line: int
    column: int
    text: str

    def __str__(self) -> str:
        return f"{_place(self.path, self.line, self.column)}: {self.text}"


class RecordingReadError(RecordingError, ValueError):
    """The reader refused a recording: a line of it (the first bad one), or
    the whole (times in a unit no device reports in, a keyword that
    contradicts the header, no sample in its lines, ...), or the keywords
    given. ``str()`` is ``PATH:LINE:COLUMN: TEXT``, as pexlan-replay reports
    it; line and column are 0 where they do not apply and then left out.
    ``warnings`` holds what the reader warned of before."""

    def __init__(self, path: str, line: int, column: int, text: str) -> None:
        super().__init__(path, text)
        self.args = (path, line, column, text)
        self.line = line
        self.column = column
        self.text = text
        self.warnings: List[RecordingMessage] = []

    def __str__(self) -> str:
        return f"{_place(self.recording, self.line, self.column)}: {self.text}"


class RecordingWarning(UserWarning):
    """A warning of the reader about a recording whose events were found
    (values at rest that look like the wrong unit, most reports dropped): the
    events are as the recording gives them, which may not be what it meant."""


class Recording(NamedTuple):
    """A recording as read_recording() gives it."""

    t_us: Optional[array]  #: int64 report times, us; None without times read
    values: array  #: float32 x, y, z of each report in turn, g, in the recording's axes
    #: the map that takes values to the tracker's axes, as pexlan-replay
    #: applies it: the axes given, else the ones the recording names, else remote
    axis_map: AxisMap
    time_unit: Optional[str]  #: "s", "ms", "us" or "ns" times were read in; None without
    time_unit_from: Optional[str]  #: "header", "caller" (time_unit=) or "default"
    units: Optional[str]  #: "g" or "ms2": the unit values were read in; None when empty
    units_from: Optional[str]  #: "header", "caller" (units=) or "default" (axes= gives one)
    axes: Optional[str]  #: the map the recording's "# axes:" line names, if any
    warnings: List[RecordingMessage]  #: what the reader warned of, in order


def _accel_unit(name: Optional[str], keyword: str) -> int:
    """The C unit called name, 0 (unstated) for None; ValueError for others."""
    if name is None:
        return 0
    named = recording_library().pexlan_sports_accel_unit_named
    unit = named(name.encode("utf-8")) if isinstance(name, str) else 0
    if unit == 0:
        raise ValueError(f"{keyword} must be 'g', 'ms2' or None, not {name!r}")
    return unit


class _Options(NamedTuple):
    """What to read a recording with: the reader's options, and the axis map
    the caller gives (as pexlan-replay's --axes), parsed."""

    c: COptions
    axis_map: Optional[AxisMap]


def _options(
    times: str,
    grid_rate_hz: Optional[int],
    time_unit: Optional[str],
    units: Optional[str],
    default_units: Optional[str],
    columns: Optional[str],
    axes: Optional[str],
    spreads_shared_times: bool,
) -> _Options:
    lib = recording_library()
    axis_map = None if axes is None else AxisMap(axes)
    c = COptions()
    lib.pexlan_sports_recording_options_init(c)
    if times not in _TIMES:
        raise ValueError(f"times must be one of {', '.join(map(repr, _TIMES))}, not {times!r}")
    c.times = _TIMES[times]
    c.grid_rate_hz = 0 if grid_rate_hz is None else checked_int(
        grid_rate_hz, "grid_rate_hz", 0, INT32_MAX
    )
    time_unit_fraction(time_unit)  # refuses what is not a time unit
    c.time_unit = 0 if time_unit is None else lib.pexlan_sports_time_unit_named(
        time_unit.encode("utf-8")
    )
    c.accel_unit = _accel_unit(units, "units")
    if default_units is None:
        # A map gives its unit where neither the file nor units= does.
        in_g = axis_map is None or axis_map.units_per_g == 1.0
        default_units = "g" if in_g else "ms2"
    c.default_accel_unit = _accel_unit(default_units, "default_units")
    c.spreads_shared_times = 1 if spreads_shared_times else 0
    c.columns = None if columns is None else _text(columns, "columns")
    c.axes = None if axes is None else axes.encode("utf-8")
    return _Options(c, axis_map)


def _text(value: object, keyword: str) -> bytes:
    if not isinstance(value, str):
        raise TypeError(f"{keyword} is given as text, not {type(value).__name__}")
    return value.encode("utf-8")


def _message(path: str, c: CMessage) -> RecordingMessage:
    return RecordingMessage(path, c.line, c.column, c.text.decode("utf-8", "replace"))


class _Reader:
    """One recording being read, its reader released on leaving a with block."""

    __slots__ = ("_lib", "_handle", "path", "_axis_map")

    def __init__(self, path: str, options: _Options) -> None:
        self._lib = recording_library()
        self.path = path
        self._axis_map = options.axis_map
        error = CMessage()
        self._handle = self._lib.pexlan_sports_recording_reader_create(options.c, error)
        if not self._handle:
            message = _message(path, error)
            raise RecordingReadError(path, message.line, message.column, message.text)

    def __enter__(self) -> _Reader:
        return self

    def __exit__(self, *exception: object) -> None:
        self._lib.pexlan_sports_recording_reader_destroy(self._handle)
        self._handle = None

    def blocks(self) -> Iterator[Tuple[array, array]]:
        """The reports, a block of (t_us, values) columns at a time, to the
        end; raises RecordingReadError at the first bad line or a refusal,
        after the reports before it, and OSError where the file cannot be
        read."""
        read = self._lib.pexlan_sports_recording_read
        text = bytearray(_BUFFER_BYTES)
        text_at = ctypes.addressof(ctypes.c_char.from_buffer(text))
        reports = bytearray(_REPORTS_PER_CALL * _REPORT_BYTES)
        reports_at = ctypes.addressof(ctypes.c_char.from_buffer(reports))
        progress = CProgress()
        start = end = 0  # the text the reader has not consumed
        ended = False
        with open(self.path, "rb") as file:
            while True:
                status = read(self._handle, text_at + start, end - start, ended, reports_at,
                              _REPORTS_PER_CALL, progress)
                start += progress.bytes_used
                if progress.reports_written:
                    yield _columns(reports, progress.reports_written)
                if status == STATUS_END:
                    return
                if status in (STATUS_BAD_LINE, STATUS_REFUSED):
                    raise self._error()
                if status == STATUS_MORE:  # keep the unfinished line, add what follows
                    ctypes.memmove(text_at, text_at + start, end - start)
                    end -= start
                    start = 0
                    got = file.readinto(memoryview(text)[end:])
                    ended = got == 0
                    end += got

    def _error(self) -> RecordingReadError:
        message = _message(self.path, self._lib.pexlan_sports_recording_reader_message(
            self._handle).contents)
        error = RecordingReadError(self.path, message.line, message.column, message.text)
        error.warnings = self.warnings()
        return error

    def layout(self) -> CLayout:
        layout = CLayout()
        self._lib.pexlan_sports_recording_reader_layout(self._handle, layout)
        return layout

    def warnings(self) -> List[RecordingMessage]:
        count = self._lib.pexlan_sports_recording_reader_warnings(self._handle)
        warning = self._lib.pexlan_sports_recording_reader_warning
        return [_message(self.path, warning(self._handle, i).contents) for i in range(count)]

    def tracker_axes(self) -> AxisMap:
        """The map pexlan-replay applies to the values (which are in g): the
        caller's, else the one the recording names, else remote. Raises
        RecordingReadError, on its line, for a named map that is not one."""
        axis_map = self._axis_map
        layout = self.layout()
        if axis_map is None and layout.axes:
            named = layout.axes.decode("utf-8", "replace")
            try:
                axis_map = AxisMap(named)
            except InputError as why:
                raise RecordingReadError(
                    self.path, layout.axes_line, 0, f"the axes '{named}' named here: {why}"
                ) from None
        return (axis_map or AxisMap())._in_g()


def _columns(reports: bytearray, count: int) -> Tuple[array, array]:
    """The first count reports the reader wrote, as a column of times and
    one of x, y, z triples."""
    raw = memoryview(reports)
    stride = _REPORT_BYTES // _INT64_BYTES
    times = array("q", raw.cast("q")[0:count * stride:stride].tobytes())
    floats = raw.cast("f")
    stride = _REPORT_BYTES // _FLOAT_BYTES
    values = array("f", bytes(VALUES_PER_REPORT * _FLOAT_BYTES * count))
    target = memoryview(values)
    for axis, field in enumerate((CRecordingReport.x, CRecordingReport.y, CRecordingReport.z)):
        first = field.offset // _FLOAT_BYTES
        target[axis::VALUES_PER_REPORT] = floats[first:first + count * stride:stride]
    return times, values


def read_recording(
    path: Path,
    *,
    times: str = "converted",
    grid_rate_hz: Optional[int] = None,
    time_unit: Optional[str] = None,
    units: Optional[str] = None,
    default_units: Optional[str] = None,
    columns: Optional[str] = None,
    axes: Optional[str] = None,
    spreads_shared_times: bool = False,
) -> Recording:
    """Reads a recording file whole with the library's reader, as
    pexlan-replay reads it (docs/tools.md, "Recordings", has the format).

    The keywords say what the file does not, as the tool's flags do, and a
    keyword that contradicts the file is refused, naming both:
    ``time_unit`` ("s", "ms", "us", "ns") and ``units`` ("g", "ms2");
    ``default_units``, the unit where neither the file nor units says (that
    of the axes given, else "g"); ``columns`` ("TIME,X,Y,Z" or "X,Y,Z",
    numbers from 1 or header names) picks them from a wider export; ``axes``
    (a map's text, as AxisMap takes it) is the map to apply, refused when the
    file names another. ``times``: "converted" (to microseconds, when there
    is a time column), "required" (a file without one is refused) or
    "checked" (only checked to be numbers: t_us is None). With
    ``grid_rate_hz``, the rate the times will be resampled to, the times'
    unit is checked before any report is read: one that makes no device's
    rate is refused with the unit that fits. ``spreads_shared_times``: set
    when reports sharing a time will be spread, so that the warning about
    dropped reports does not suggest it.

    Returns a Recording: the values in g, in the recording's own axes, and
    ``axis_map``, which takes them to the tracker's, so that
    ``events(r.t_us, r.values, axes=r.axis_map)`` gives the tool's events.
    Raises RecordingReadError (a ValueError) with the reader's message, as
    the tool prints it, and OSError where the file cannot be opened or read.
    Messages name the tool's flags; the keyword of the same name does the
    same (--time-unit: time_unit, --units: units, --columns: columns).
    """
    options = _options(times, grid_rate_hz, time_unit, units, default_units, columns, axes,
                       spreads_shared_times)
    name = os.fspath(path)
    all_times, all_values = array("q"), array("f")
    with _Reader(name, options) as reader:
        for block_times, block_values in reader.blocks():
            all_times.extend(block_times)
            all_values.extend(block_values)
        layout = reader.layout()
        has_time = bool(layout.has_time)
        return Recording(
            t_us=all_times if has_time and times != "checked" else None,
            values=all_values,
            axis_map=reader.tracker_axes(),
            time_unit=_time_unit_name(layout.time_unit) if has_time else None,
            time_unit_from=_UNIT_SOURCES[layout.time_unit_from] if has_time else None,
            units=_ACCEL_UNITS[layout.accel_unit] if layout.known else None,
            units_from=_UNIT_SOURCES[layout.accel_unit_from] if layout.known else None,
            axes=layout.axes.decode("utf-8", "replace") or None,
            warnings=reader.warnings(),
        )


def _time_unit_name(unit: int) -> str:
    return recording_library().pexlan_sports_time_unit_name(unit).decode("ascii")


def recording_events(
    path: Path,
    *,
    resample_hz: Optional[int] = None,
    max_gap_us: Optional[int] = None,
    shared_time_step_us: Optional[int] = None,
    time_unit: Optional[str] = None,
    units: Optional[str] = None,
    columns: Optional[str] = None,
    axes: Optional[str] = None,
) -> EventTable:
    """The events of a recording file, each once (by its end), exactly as
    ``pexlan-replay --events`` gives them with the flags of the same names:
    every line one sample; or, with ``resample_hz``, a recording with a time
    column placed on a grid of that many samples a second first, as
    ``--resample`` does (``max_gap_us``, ``shared_time_step_us`` and
    ``time_unit`` then as ``--max-gap-ms``, ``--spread-shared-us`` and
    ``--time-unit``). A recording without a time column is taken as the
    steady samples it holds either way, so that one call serves a folder of
    both kinds; in that, it differs from the tool, which refuses it.

    Streams the file in constant memory. Warns of what the reader warns
    about with RecordingWarning; raises as read_recording() does. Defined at
    the module's top level, so that a process pool or a cluster can run it:
    it is events_of_recordings()'s default.
    """
    resampling = resample_hz is not None
    if not resampling and (time_unit, max_gap_us, shared_time_step_us) != (None, None, None):
        raise ValueError("time_unit, max_gap_us and shared_time_step_us are for placing "
                         "timed reports on the grid: give resample_hz too")
    step_us = DEFAULT_SHARED_TIME_STEP_US if shared_time_step_us is None else shared_time_step_us
    options = _options(
        "converted" if resampling else "checked", resample_hz, time_unit, units, None, columns,
        axes, bool(step_us),
    )
    with _Reader(os.fspath(path), options) as reader:
        try:
            blocks = reader.blocks()
            first = list(itertools.islice(blocks, 1))  # the layout is settled by then
            steady = not (resampling and reader.layout().has_time)
            session = Session(
                DEFAULT_RATE_HZ if resample_hz is None else resample_hz,
                DEFAULT_MAX_GAP_US if max_gap_us is None else max_gap_us,
                reader.tracker_axes(),
                shared_time_step_us=step_us,
            )
            return events_of_blocks(session, itertools.chain(first, blocks), steady,
                                    ColumnMaker())
        finally:
            for warning in reader.warnings():
                warnings.warn(str(warning), RecordingWarning, stacklevel=2)
