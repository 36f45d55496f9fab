"""Loading the pexlan_sports_recording library, the reader of recordings that
pexlan-replay and the page use too, from beside the tracker library (as the
input library is loaded), and the C declarations of
pexlan_sports_recording.h that the package calls.
"""

from __future__ import annotations

import ctypes
import functools

from ._input_library import CReport
from ._library import Prototypes, library_beside, open_declared

#: The longest line read, bytes without its line end
#: (PEXLAN_SPORTS_RECORDING_MAX_LINE_BYTES).
MAX_LINE_BYTES = 4096
_MESSAGE_BYTES = 512  # PEXLAN_SPORTS_RECORDING_MESSAGE_BYTES
_AXES_BYTES = 64  # the layout's axes text, its NUL included

# PexlanSportsRecordingStatus
STATUS_MORE = 0
STATUS_FULL = 1
STATUS_END = 2
STATUS_BAD_LINE = 3
STATUS_REFUSED = 4


class COptions(ctypes.Structure):
    """PexlanSportsRecordingOptions."""

    _fields_ = [
        ("time_unit", ctypes.c_int32),
        ("accel_unit", ctypes.c_int32),
        ("default_accel_unit", ctypes.c_int32),
        ("times", ctypes.c_int32),
        ("grid_rate_hz", ctypes.c_int32),
        ("spreads_shared_times", ctypes.c_int32),
        ("columns", ctypes.c_char_p),
        ("axes", ctypes.c_char_p),
    ]


class CMessage(ctypes.Structure):
    """PexlanSportsRecordingMessage."""

    _fields_ = [
        ("line", ctypes.c_uint64),
        ("column", ctypes.c_uint64),
        ("text", ctypes.c_char * _MESSAGE_BYTES),
    ]


class CRecordingReport(ctypes.Structure):
    """PexlanSportsRecordingReport: laid out as the input library's report."""

    _fields_ = CReport._fields_


class CProgress(ctypes.Structure):
    """PexlanSportsRecordingProgress."""

    _fields_ = [("bytes_used", ctypes.c_size_t), ("reports_written", ctypes.c_size_t)]


class CLayout(ctypes.Structure):
    """PexlanSportsRecordingLayout."""

    _fields_ = [
        ("known", ctypes.c_int32),
        ("has_time", ctypes.c_int32),
        ("time_unit", ctypes.c_int32),
        ("time_unit_from", ctypes.c_int32),
        ("accel_unit", ctypes.c_int32),
        ("accel_unit_from", ctypes.c_int32),
        ("header_line", ctypes.c_uint64),
        ("axes_line", ctypes.c_uint64),
        ("axes", ctypes.c_char * _AXES_BYTES),
    ]


def _prototypes() -> Prototypes:
    handle = ctypes.c_void_p
    message_p = ctypes.POINTER(CMessage)
    prototypes = {
        "pexlan_sports_recording_options_init": (None, [ctypes.POINTER(COptions)]),
        "pexlan_sports_recording_reader_create": (handle, [ctypes.POINTER(COptions), message_p]),
        "pexlan_sports_recording_reader_destroy": (None, [handle]),
        "pexlan_sports_recording_read": (
            ctypes.c_int,
            [handle, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int32, ctypes.c_void_p,
             ctypes.c_size_t, ctypes.POINTER(CProgress)],
        ),
        "pexlan_sports_recording_reader_message": (message_p, [handle]),
        "pexlan_sports_recording_reader_warnings": (ctypes.c_size_t, [handle]),
        "pexlan_sports_recording_reader_warning": (message_p, [handle, ctypes.c_size_t]),
        "pexlan_sports_recording_reader_layout": (
            ctypes.c_int32, [handle, ctypes.POINTER(CLayout)]
        ),
        "pexlan_sports_time_unit_named": (ctypes.c_int32, [ctypes.c_char_p]),
        "pexlan_sports_time_unit_name": (ctypes.c_char_p, [ctypes.c_int32]),
        "pexlan_sports_accel_unit_named": (ctypes.c_int32, [ctypes.c_char_p]),
    }
    return prototypes


def _open(path: str) -> ctypes.CDLL:
    return open_declared(path, "pexlan_sports_recording", _prototypes())


@functools.lru_cache(maxsize=None)
def recording_library() -> ctypes.CDLL:
    """The recording library from beside the tracker library; raises
    LibraryNotFoundError."""
    return library_beside("pexlan_sports_recording", _open)
