"""One controller's whole path, from a device's reports to a game's events:
Session, and events() over whole arrays, over the pexlan_sports_input C API.

An event is the library's one definition: a maximal run of consecutive
tracked samples that report the same nonzero action code. Its onset comes as
soon as its first sample is tracked, its end as soon as a sample with
another code is tracked, or when the session is finished.
"""

from __future__ import annotations

import ctypes
import enum
from array import array
from typing import Any, Iterable, List, NamedTuple, Optional, Sequence, Tuple, Union

from ._arguments import (
    INT64_BYTES,
    INT64_MAX,
    REPORT_VALUE_BYTES,
    CBuffer,
    check_count,
    checked_int,
    microseconds,
    report_times,
    xyz_values,
)
from ._columns import ColumnMaker
from ._input_library import CEvent, CReport, CTrackedSample
from ._resampler import (
    DEFAULT_MAX_GAP_US,
    DEFAULT_RATE_HZ,
    DEFAULT_SHARED_TIME_STEP_US,
    AxisMap,
    InputHandle,
    check_input,
)
from ._tracker import _INT32_TYPECODE, Action

_EVENT_ROOM = 1024  # events per C call, events (at least 2: an end and an onset)
_SAMPLE_ROOM = 4096  # tracked samples per C call when they are wanted, samples
_UNBOUNDED = 2**64 - 1  # SIZE_MAX: samples per C call when nothing bounds them
_EVENTS_PER_SAMPLE = 2  # a tracked sample ends one event and starts the next at most
_ACTIONS = tuple(Action)


class EventPhase(enum.IntEnum):
    """Where an event is when it is reported."""

    ONSET = 1  #: its first sample was just tracked: react here
    END = 2  #: a sample with another code was tracked, or the session finished


_PHASES = {phase.value: phase for phase in EventPhase}


class Event(NamedTuple):
    """One event, reported once at its onset (first == last) and once at its
    end. Indices count grid samples from the session's first (0); times are
    the grid times, us (0 for untimed steady samples)."""

    phase: EventPhase
    action: Action  #: never Action.NONE
    first_index: int  #: grid index of its first sample
    last_index: int  #: of its last sample; first_index at the onset
    first_us: int  #: time of its first sample, us
    last_us: int  #: time of its last sample, us
    duration_samples: int  #: last_index - first_index + 1
    peak_deviation: float  #: largest deviation of its samples, g (NaN ignored)
    peak_abs_lift: float  #: largest lift magnitude of its samples, g (0 outside strokes)

    @property
    def action_name(self) -> str:
        """The library's short name of the action, e.g. ``"side+"``."""
        return self.action.short_name


# The columns of a table, in Event's order, with their array type codes.
_EVENT_COLUMNS: Sequence[Tuple[str, str]] = (
    ("phase", _INT32_TYPECODE),
    ("action", _INT32_TYPECODE),
    ("first_index", "Q"),
    ("last_index", "Q"),
    ("first_us", "q"),
    ("last_us", "q"),
    ("duration_samples", "Q"),
    ("peak_deviation", "f"),
    ("peak_abs_lift", "f"),
)


class EventTable(NamedTuple):
    """Events as columns, one entry per event, in the order they happened:
    numpy arrays when the call was given numpy arrays, array.array otherwise
    (action_name is a list either way). Columns as in Event."""

    phase: Any  #: int32 EventPhase values
    action: Any  #: int32 Action codes
    action_name: List[str]  #: the library's short names
    first_index: Any  #: uint64 grid indices
    last_index: Any  #: uint64 grid indices
    first_us: Any  #: int64 grid times, us
    last_us: Any  #: int64 grid times, us
    duration_samples: Any  #: uint64 samples
    peak_deviation: Any  #: float32, g
    peak_abs_lift: Any  #: float32, g

    def rows(self) -> List[Event]:
        """The events one by one."""
        columns = [getattr(self, name) for name, _ in _EVENT_COLUMNS]
        return [_event_of_row(row) for row in zip(*columns)]


_TRACKED_COLUMNS: Sequence[Tuple[str, str]] = (
    ("index", "Q"),
    ("t_us", "q"),
    ("x", "f"),
    ("y", "f"),
    ("z", "f"),
    ("deviation", "f"),
    ("action", _INT32_TYPECODE),
    ("pitch", "f"),
    ("roll", "f"),
    ("abs_lift", "f"),
)


class TrackedSamples(NamedTuple):
    """Per grid sample, what the tracker was fed and what it reported, as
    columns (numpy arrays for numpy inputs, array.array otherwise)."""

    index: Any  #: uint64 grid index (0: the session's first sample)
    t_us: Any  #: int64 grid time, us (for steady samples, the time given)
    x: Any  #: float32 values fed to the tracker, g
    y: Any
    z: Any
    deviation: Any  #: float32, g
    action: Any  #: int32 Action codes
    pitch: Any  #: float32, radians
    roll: Any  #: float32, radians
    abs_lift: Any  #: float32 lift magnitude of the running stroke, g (0 outside strokes)


class Processed(NamedTuple):
    """What a batch call of a Session did."""

    events: EventTable  #: onsets and ends, in order
    samples: Optional[TrackedSamples]  #: when asked for, else None
    reports_used: int  #: reports (or steady samples) consumed, from the first


def _event_of_row(row: Sequence[Any]) -> Event:
    phase, action, first, last, first_us, last_us, duration, deviation, lift = row
    return Event(
        _PHASES[phase], _ACTIONS[action], int(first), int(last), int(first_us), int(last_us),
        int(duration), float(deviation), float(lift),
    )


def _event_of(c: CEvent) -> Event:
    return Event(
        _PHASES[c.phase], _ACTIONS[c.action], c.first_index, c.last_index, c.first_us,
        c.last_us, c.duration_samples, c.peak_deviation, c.peak_abs_lift,
    )


class _StructColumns:
    """Gathers C structs written by the library into one array.array per
    field, a chunk at a time, at C speed."""

    __slots__ = ("_ctype", "_fields", "columns")

    def __init__(self, ctype: Any, fields: Sequence[Tuple[str, str]]) -> None:
        self._ctype = ctype
        self._fields = [(typecode, getattr(ctype, name).offset) for name, typecode in fields]
        self.columns = [array(typecode) for typecode, _ in self._fields]

    def add(self, address: int, count: int) -> None:
        """Appends count structs from address on."""
        if count == 0:
            return
        raw = memoryview(ctypes.string_at(address, count * ctypes.sizeof(self._ctype)))
        for column, (typecode, offset) in zip(self.columns, self._fields):
            itemsize = column.itemsize
            stride = ctypes.sizeof(self._ctype) // itemsize
            column.frombytes(raw.cast(typecode)[offset // itemsize::stride].tobytes())


def _table(gathered: _StructColumns, maker: ColumnMaker, ends_only: bool) -> EventTable:
    """The events gathered as a table; with ends_only, each event once, by its
    end. Onsets and ends alternate (an event's onset comes before its end,
    and a sample gives at most an end and then an onset), so the ends are
    every other row from the first end."""
    columns = gathered.columns
    if ends_only and columns[0]:
        first_end = 0 if columns[0][0] == EventPhase.END else 1
        columns = [column[first_end::2] for column in columns]
    names = [_ACTIONS[code].short_name for code in columns[1]]
    made = [maker.from_array(column) for column in columns]
    return EventTable(made[0], made[1], names, *made[2:])


class Session(InputHandle):
    """One controller's whole path: its reports mapped by ``axes``, placed on
    the grid, tracked, and cut into events. Feed it reports, which are
    resampled, or steady samples, which are mapped and tracked one for one.

    Settings as for Resampler: times are integer microseconds, or numbers in
    time_unit ("s", "ms", "us", "ns"), rounded to the nearest microsecond.
    ``copy.copy`` gives an independent snapshot. Not safe for concurrent use.
    """

    __slots__ = (
        "_tracked", "_report", "_events", "_event", "_used", "_written", "_tracked_now",
        "_flag", "_samples",
    )
    _C_NAME = "session"

    def _adopt(self, handle: Optional[int], rate_hz: int, unit: Optional[Tuple[int, int]]) -> None:
        super()._adopt(handle, rate_hz, unit)
        self._tracked = 0
        self._report = CReport()
        self._events = (CEvent * _EVENT_ROOM)()
        self._event = CEvent()
        self._samples: Optional[Any] = None  # made when samples are first asked for
        self._used = ctypes.c_size_t()
        self._written = ctypes.c_size_t()
        self._tracked_now = ctypes.c_size_t()
        self._flag = ctypes.c_int()

    def __copy__(self) -> Session:
        copied = super().__copy__()
        copied._tracked = self._tracked
        return copied

    def reset(self) -> None:
        """Back to the state after construction: a fresh tracker and
        resampler, the same settings."""
        super().reset()
        self._tracked = 0

    # --- one at a time ---

    def push(self, t_us: Union[int, float], x: float, y: float, z: float) -> List[Event]:
        """Pushes one report; returns the events it gives, in order (often
        none): onsets to react to, ends with their duration and peaks. After
        a forward jump of D us the report releases about D * rate / 1000000
        grid samples, all tracked before this returns; where the clock may
        jump far, use process()."""
        report = self._report
        report.t_us = microseconds(t_us, self._unit, "t_us")
        report.x, report.y, report.z = x, y, z
        events: List[Event] = []
        left = 1
        while True:
            check_input(
                self._lib.pexlan_sports_session_process(
                    self._handle, ctypes.byref(report), left, self._used, self._events,
                    _EVENT_ROOM, self._written, None, _UNBOUNDED, self._tracked_now,
                )
            )
            self._tracked += self._tracked_now.value
            written = self._written.value
            events.extend(map(_event_of, self._events[:written]))
            left -= self._used.value
            if left == 0 and _EVENT_ROOM - written >= _EVENTS_PER_SAMPLE:
                return events

    def push_steady(self, x: float, y: float, z: float, t_us: Union[int, float] = 0) -> List[Event]:
        """Tracks one sample of a source that is already steady, mapped but
        not resampled; its time is carried through unchecked. Returns the
        events it gives (at most an end and an onset)."""
        return self.process_steady(array("f", (x, y, z)), [t_us]).events.rows()

    def finish(self) -> Optional[Event]:
        """Ends the event still open, if any, and returns its end. Call it
        when the stream ends or is interrupted (the controller unplugged, the
        game paused); samples tracked afterwards start new events."""
        return _event_of(self._event) if self._finish() else None

    def _finish(self) -> bool:
        """finish() into self._event; whether an event was open."""
        check_input(
            self._lib.pexlan_sports_session_finish(
                self._handle, ctypes.byref(self._event), ctypes.byref(self._flag)
            )
        )
        return bool(self._flag.value)

    # --- batches ---

    def process(
        self, t_us: object, values: object, *, max_samples: int, samples: bool = False
    ) -> Processed:
        """The bounded form of process_many(): tracks at most max_samples
        grid samples, consuming reports only while what they release fits;
        the rest stay pending. Pass the unconsumed reports (from
        reports_used on) again, or none to drain what is pending. The work is
        bounded by the reports plus max_samples, however far the times jump."""
        limit = checked_int(max_samples, "max_samples", 0, INT64_MAX)
        return self._processed(t_us, values, limit, samples, steady=False)

    def process_many(self, t_us: object, values: object, *, samples: bool = False) -> Processed:
        """Pushes a batch of reports, exactly as push() on each, and returns
        the events they give (onsets and ends, in order) and, with samples,
        every tracked sample. Times and values as Resampler.process_many()
        takes them; int64 times and float32 values are read in place."""
        return self._processed(t_us, values, None, samples, steady=False)

    def process_steady(
        self, values: object, t_us: object = None, *, samples: bool = False
    ) -> Processed:
        """Tracks samples of a source that is already steady, one grid sample
        each, mapped but not resampled; t_us, when given, are carried through
        as their times (unchecked), else the times are 0."""
        return self._processed(t_us, values, None, samples, steady=True)

    def _processed(
        self, t_us: object, values: object, limit: Optional[int], samples: bool, steady: bool
    ) -> Processed:
        maker = ColumnMaker(t_us, values)
        events, tracked, used = self._run(t_us, values, limit, samples, steady)
        outputs = None
        if tracked is not None:
            outputs = TrackedSamples(*map(maker.from_array, tracked.columns))
        return Processed(_table(events, maker, ends_only=False), outputs, used)

    def _run(
        self, t_us: object, values: object, limit: Optional[int], want_samples: bool,
        steady: bool, events: Optional[_StructColumns] = None,
    ) -> Tuple[_StructColumns, Optional[_StructColumns], int]:
        """Feeds the reports (or steady samples) to the library until they are
        consumed and nothing is pending, or limit samples are tracked; returns
        the events (added to those given, if any) and tracked samples
        gathered, and the reports used."""
        inputs = xyz_values(values)
        if steady and t_us is None:
            times = CBuffer(0, inputs.count, None)  # untimed: the C call takes NULL
        else:
            times = report_times(t_us, self._unit)
            check_count(times, inputs)
        call = (
            self._lib.pexlan_sports_session_process_steady
            if steady
            else self._lib.pexlan_sports_session_process_columns
        )
        events = events if events is not None else _StructColumns(CEvent, _EVENT_COLUMNS)
        tracked = _StructColumns(CTrackedSample, _TRACKED_COLUMNS) if want_samples else None
        buffer = self._sample_buffer() if want_samples else None
        used = done = 0
        while True:
            room = _SAMPLE_ROOM if want_samples else _UNBOUNDED
            room = room if limit is None else min(room, limit - done)
            check_input(
                call(
                    self._handle,
                    times.address and times.address + used * INT64_BYTES,
                    inputs.address + used * REPORT_VALUE_BYTES,
                    inputs.count - used,
                    self._used,
                    self._events,
                    _EVENT_ROOM,
                    self._written,
                    buffer,
                    room,
                    self._tracked_now,
                )
            )
            used += self._used.value
            done += self._tracked_now.value
            events.add(ctypes.addressof(self._events), self._written.value)
            if tracked is not None:
                tracked.add(ctypes.addressof(buffer), self._tracked_now.value)
            finished = (
                used == inputs.count
                and _EVENT_ROOM - self._written.value >= _EVENTS_PER_SAMPLE
                and self._tracked_now.value < room
            )
            if finished or done == limit:
                break
        self._tracked += done
        return events, tracked, used

    def _sample_buffer(self) -> Any:
        if self._samples is None:
            self._samples = (CTrackedSample * _SAMPLE_ROOM)()
        return self._samples

    # --- state ---

    @property
    def open_event(self) -> Optional[Event]:
        """The event open now, or None: its last index and peaks are those of
        the last tracked sample (an open thrust, for one, says the tracker is
        waiting for the rebound)."""
        check_input(
            self._lib.pexlan_sports_session_open_event(
                self._handle, ctypes.byref(self._event), ctypes.byref(self._flag)
            )
        )
        return _event_of(self._event) if self._flag.value else None

    @property
    def samples_tracked(self) -> int:
        """Grid samples tracked so far; the next one gets this index."""
        return self._tracked


def events(
    t_us: object,
    values: object,
    *,
    steady: bool = False,
    rate_hz: int = DEFAULT_RATE_HZ,
    max_gap_us: int = DEFAULT_MAX_GAP_US,
    axes: Union[str, AxisMap] = "remote",
    shared_time_step_us: int = DEFAULT_SHARED_TIME_STEP_US,
    time_unit: Optional[str] = None,
) -> EventTable:
    """The events of a whole recording in one call, each once (by its end),
    the one still open at the end included.

    Reports (t_us and values, as Session.process_many() takes them) are
    resampled to the grid; with steady=True, values are samples of a source
    that is already steady, tracked one for one, with t_us as their times or
    None. Returns the events as a table of columns: numpy arrays when given
    numpy arrays, array.array otherwise.
    """
    session = Session(
        rate_hz, max_gap_us, axes, shared_time_step_us=shared_time_step_us, time_unit=time_unit
    )
    return events_of_blocks(session, [(t_us, values)], steady, ColumnMaker(t_us, values))


def events_of_blocks(
    session: Session, blocks: Iterable[Tuple[object, object]], steady: bool, maker: ColumnMaker
) -> EventTable:
    """Every event of a recording fed to session as blocks of (t_us, values),
    in turn, each event once (by its end), the one still open at the end
    included. How the recording is cut into blocks changes nothing."""
    gathered = _StructColumns(CEvent, _EVENT_COLUMNS)
    for t_us, values in blocks:
        session._run(t_us, values, None, False, steady, gathered)
    if session._finish():
        gathered.add(ctypes.addressof(session._event), 1)
    return _table(gathered, maker, ends_only=True)
