"""pexlan_sports: pitch, roll and movement events from a handheld controller's
accelerometer, through the library's C API.

>>> from pexlan_sports import Tracker
>>> tracker = Tracker()
>>> tracker.process(0.0, 0.0, 1.0).action
<Action.NONE: 0>
"""

from ._library import LibraryNotFoundError, library_path
from ._many import RecordingsTable, concatenated, events_of_recordings
from ._recording import (
    Recording,
    RecordingError,
    RecordingMessage,
    RecordingReadError,
    RecordingWarning,
    read_recording,
    recording_events,
)
from ._resampler import (
    AxisMap,
    Counters,
    GridSample,
    GridSamples,
    InputError,
    Resampled,
    Resampler,
    resample,
)
from ._session import (
    Event,
    EventPhase,
    EventTable,
    Processed,
    Session,
    TrackedSamples,
    events,
)
from ._tracker import (
    Action,
    Columns,
    Result,
    Tracker,
    TrackerError,
    action_name,
    library_version,
)
from ._version import __version__

__all__ = [
    "Action",
    "AxisMap",
    "Columns",
    "Counters",
    "Event",
    "EventPhase",
    "EventTable",
    "GridSample",
    "GridSamples",
    "InputError",
    "LibraryNotFoundError",
    "Processed",
    "Recording",
    "RecordingError",
    "RecordingMessage",
    "RecordingReadError",
    "RecordingWarning",
    "RecordingsTable",
    "Resampled",
    "Resampler",
    "Result",
    "Session",
    "Tracker",
    "TrackedSamples",
    "TrackerError",
    "action_name",
    "concatenated",
    "events",
    "events_of_recordings",
    "library_path",
    "library_version",
    "read_recording",
    "recording_events",
    "resample",
    "__version__",
]
