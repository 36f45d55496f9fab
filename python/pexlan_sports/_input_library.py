"""Loading the pexlan_sports_input library, which lives beside the tracker
library: wherever the tracker library was found (see _library.py), the input
library is taken from the same directory, so the two always come from one
build or one install.
"""

from __future__ import annotations

import ctypes
import functools

from ._library import Prototypes, library, library_beside, open_declared


class CReport(ctypes.Structure):
    """PexlanSportsReport of pexlan_sports_input_c.h."""

    _fields_ = [
        ("t_us", ctypes.c_int64),
        ("x", ctypes.c_float),
        ("y", ctypes.c_float),
        ("z", ctypes.c_float),
    ]


class CGridSample(ctypes.Structure):
    """PexlanSportsGridSample of pexlan_sports_input_c.h."""

    _fields_ = CReport._fields_


class CAxisMap(ctypes.Structure):
    """PexlanSportsAxisMap of pexlan_sports_input_c.h."""

    _fields_ = [
        ("source_axis", ctypes.c_int32 * 3),
        ("sign", ctypes.c_int32 * 3),
        ("opposite_sign", ctypes.c_int32),
        ("units_per_g", ctypes.c_double),
    ]


class CResamplerConfig(ctypes.Structure):
    """PexlanSportsResamplerConfig of pexlan_sports_input_c.h."""

    _fields_ = [
        ("rate_hz", ctypes.c_int32),
        ("max_gap_us", ctypes.c_int64),
        ("axes", CAxisMap),
        ("shared_time_step_us", ctypes.c_int64),
    ]


class CInputCounters(ctypes.Structure):
    """PexlanSportsInputCounters of pexlan_sports_input_c.h."""

    _fields_ = [
        ("accepted", ctypes.c_uint64),
        ("dropped", ctypes.c_uint64),
        ("held_gaps", ctypes.c_uint64),
        ("non_finite", ctypes.c_uint64),
        ("samples", ctypes.c_uint64),
        ("first_us", ctypes.c_int64),
        ("last_us", ctypes.c_int64),
        ("input_rate_hz", ctypes.c_double),
        ("shared_time", ctypes.c_uint64),
    ]


class CTrackedSample(ctypes.Structure):
    """PexlanSportsTrackedSample of pexlan_sports_input_c.h."""

    _fields_ = [
        ("index", ctypes.c_uint64),
        ("t_us", ctypes.c_int64),
        ("x", ctypes.c_float),
        ("y", ctypes.c_float),
        ("z", ctypes.c_float),
        ("deviation", ctypes.c_float),
        ("action", ctypes.c_int32),
        ("pitch", ctypes.c_float),
        ("roll", ctypes.c_float),
        ("abs_lift", ctypes.c_float),
    ]


class CEvent(ctypes.Structure):
    """PexlanSportsEvent of pexlan_sports_input_c.h."""

    _fields_ = [
        ("phase", ctypes.c_int32),
        ("action", ctypes.c_int32),
        ("first_index", ctypes.c_uint64),
        ("last_index", ctypes.c_uint64),
        ("duration_samples", ctypes.c_uint64),
        ("first_us", ctypes.c_int64),
        ("last_us", ctypes.c_int64),
        ("peak_deviation", ctypes.c_float),
        ("peak_abs_lift", ctypes.c_float),
    ]


def _prototypes() -> Prototypes:
    handle = ctypes.c_void_p
    status = ctypes.c_int
    size_p = ctypes.POINTER(ctypes.c_size_t)
    int_p = ctypes.POINTER(ctypes.c_int)
    # The session's batch calls: handle, reports (or times and values), count,
    # used, events, room, written, samples, room, tracked.
    session_batch = [handle, ctypes.c_void_p, ctypes.c_size_t, size_p, ctypes.c_void_p,
                     ctypes.c_size_t, size_p, ctypes.c_void_p, ctypes.c_size_t, size_p]
    session_columns = session_batch[:2] + [ctypes.c_void_p] + session_batch[2:]
    prototypes = {
        "pexlan_sports_input_status_message": (ctypes.c_char_p, [ctypes.c_int]),
        "pexlan_sports_input_version_number": (ctypes.c_long, []),
        "pexlan_sports_axis_map_by_name": (status, [ctypes.c_char_p, ctypes.POINTER(CAxisMap)]),
        "pexlan_sports_axis_map_parse": (
            status, [ctypes.c_char_p, ctypes.c_double, ctypes.POINTER(CAxisMap)]
        ),
        "pexlan_sports_axis_map_custom": (
            status,
            [ctypes.c_int32 * 3, ctypes.c_int32 * 3, ctypes.c_double, ctypes.POINTER(CAxisMap)],
        ),
        "pexlan_sports_axis_map_apply": (
            status,
            [ctypes.POINTER(CAxisMap)] + [ctypes.c_float] * 3 + [ctypes.c_float * 3],
        ),
        "pexlan_sports_resampler_config_init": (status, [ctypes.POINTER(CResamplerConfig)]),
        "pexlan_sports_resampler_create": (
            handle,
            [ctypes.POINTER(CResamplerConfig), ctypes.POINTER(ctypes.c_int)],
        ),
        "pexlan_sports_resampler_clone": (handle, [handle]),
        "pexlan_sports_resampler_destroy": (None, [handle]),
        "pexlan_sports_resampler_reset": (status, [handle]),
        "pexlan_sports_resampler_process": (
            status,
            [handle, ctypes.c_void_p, ctypes.c_size_t, size_p, ctypes.c_void_p, ctypes.c_size_t,
             size_p],
        ),
        "pexlan_sports_resampler_process_columns": (
            status,
            [handle, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, size_p, ctypes.c_void_p,
             ctypes.c_void_p, ctypes.c_size_t, size_p],
        ),
        "pexlan_sports_resampler_pending": (status, [handle, ctypes.POINTER(ctypes.c_uint64)]),
        "pexlan_sports_resampler_counters": (status, [handle, ctypes.POINTER(CInputCounters)]),
        "pexlan_sports_session_create": (
            handle,
            [ctypes.POINTER(CResamplerConfig), int_p],
        ),
        "pexlan_sports_session_clone": (handle, [handle]),
        "pexlan_sports_session_destroy": (None, [handle]),
        "pexlan_sports_session_reset": (status, [handle]),
        "pexlan_sports_session_process": (status, session_batch),
        "pexlan_sports_session_process_columns": (status, session_columns),
        "pexlan_sports_session_process_steady": (status, session_columns),
        "pexlan_sports_session_finish": (status, [handle, ctypes.POINTER(CEvent), int_p]),
        "pexlan_sports_session_open_event": (status, [handle, ctypes.POINTER(CEvent), int_p]),
        "pexlan_sports_session_pending": (status, [handle, ctypes.POINTER(ctypes.c_uint64)]),
        "pexlan_sports_session_counters": (status, [handle, ctypes.POINTER(CInputCounters)]),
    }
    return prototypes


def _open(path: str) -> ctypes.CDLL:
    lib = open_declared(path, "pexlan_sports_input", _prototypes())
    if lib.pexlan_sports_input_version_number() != library().pexlan_sports_version_number():
        raise OSError("the input library does not belong to the tracker library beside it")
    return lib


@functools.lru_cache(maxsize=None)
def input_library() -> ctypes.CDLL:
    """The input library from beside the tracker library; raises
    LibraryNotFoundError."""
    return library_beside("pexlan_sports_input", _open)
