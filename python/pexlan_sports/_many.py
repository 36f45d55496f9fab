"""The events of many recordings as one table, in this process, across local
processes, or on a cluster: any concurrent.futures executor does, and a Dask
cluster gives one (``distributed.Client(...).get_executor()``).

Each recording is turned into its events by a callable, which runs where the
executor runs it: by default recording_events(), which reads a recording
file as pexlan-replay does; the tables come back in the order the recordings
were given, whatever order they finished in.
"""

from __future__ import annotations

import functools
import sys
from array import array
from typing import Any, Callable, Iterable, List, NamedTuple, Optional, Sequence, Tuple

from ._arguments import checked_int
from ._recording import RecordingError, recording_events
from ._session import _EVENT_COLUMNS, Event, EventTable

#: Recordings per task: enough that scheduling costs little beside the work,
#: few enough that the workers stay evenly loaded.
DEFAULT_RECORDINGS_PER_TASK = 8

EventsOf = Callable[[Any], EventTable]


class RecordingsTable(NamedTuple):
    """The events of many recordings: ``recording[i]`` is the recording
    (as given) that event i of ``events`` comes from. Events are in the order
    the recordings were given, and in order within each."""

    recording: List[Any]
    events: EventTable

    def rows(self) -> List[Tuple[Any, Event]]:
        """(recording, Event) pairs."""
        return list(zip(self.recording, self.events.rows()))


def events_of_recordings(
    recordings: Iterable[Any],
    events_of: EventsOf = recording_events,
    *,
    executor: Optional[Any] = None,
    recordings_per_task: int = DEFAULT_RECORDINGS_PER_TASK,
) -> RecordingsTable:
    """The events of every recording as one table.

    events_of(recording) gives one recording's events: by default
    recording_events(path), the events of a recording file as
    ``pexlan-replay --events`` gives them; with other settings, for example
    ``functools.partial(recording_events, resample_hz=100)``; or any function
    of your own. With an executor, it and the recordings must pickle (for a
    process pool, a function defined at a module's top level, or a partial of
    one; Dask's cloudpickle takes lambdas too). executor is a
    concurrent.futures executor (a ProcessPoolExecutor, or a Dask client's
    ``get_executor()``), or None to work in this process. A recording that
    fails raises RecordingError naming it (a file the reader refuses, its
    RecordingReadError).
    """
    per_task = checked_int(recordings_per_task, "recordings_per_task", 1)
    recordings = list(recordings)
    tasks = [recordings[i:i + per_task] for i in range(0, len(recordings), per_task)]
    work = functools.partial(_events_of_batch, events_of)
    results = map(work, tasks) if executor is None else executor.map(work, tasks)
    tables = [table for batch in results for table in batch]
    names = [
        recording
        for recording, table in zip(recordings, tables)
        for _ in range(len(table.action_name))
    ]
    return RecordingsTable(names, concatenated(tables))


def _events_of_batch(events_of: EventsOf, recordings: Sequence[Any]) -> List[EventTable]:
    """Runs where the executor puts it: one task's recordings, one by one."""
    tables = []
    for recording in recordings:
        try:
            tables.append(events_of(recording))
        except RecordingError:
            raise  # names its recording already
        except Exception as error:
            raise RecordingError(recording, f"{type(error).__name__}: {error}") from error
    return tables


def concatenated(tables: Sequence[EventTable]) -> EventTable:
    """One table holding the rows of all, in order. Columns stay array.array
    when every table's are; otherwise they become numpy arrays."""
    if not tables:
        return _empty_table()
    columns = []
    for name, first in zip(EventTable._fields, tables[0]):
        parts = [getattr(table, name) for table in tables]
        columns.append(_joined(parts, first))
    return EventTable(*columns)


def _joined(parts: List[Any], first: Any) -> Any:
    if isinstance(first, list):
        return [item for part in parts for item in part]
    if all(isinstance(part, array) for part in parts):
        joined = array(first.typecode)
        for part in parts:
            joined.extend(part)
        return joined
    numpy = sys.modules["numpy"]
    return numpy.concatenate([numpy.asarray(part) for part in parts])


def _empty_table() -> EventTable:
    columns = [array(typecode) for _, typecode in _EVENT_COLUMNS]
    return EventTable(columns[0], columns[1], [], *columns[2:])

