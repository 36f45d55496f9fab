"""The Tracker class and its result types, over the C API."""

from __future__ import annotations

import ctypes
import enum
import struct
from array import array
from typing import Any, Dict, NamedTuple, Optional

from ._arguments import xyz_values
from ._library import CResult, library

_INT32_TYPECODE = "i" if array("i").itemsize == 4 else "l"


class Action(enum.IntEnum):
    """Movement recognised at a sample (the C API's PexlanSportsAction).

    The codes are spelled out so that type checkers and documentation see
    them; names come from the library (``short_name``), and the tests check
    that every code and name here matches the library's."""

    NONE = 0  #: nothing recognised; also the sample that ends a stroke
    SIDE_NEGATIVE = 1  #: stroke towards negative side
    SIDE_POSITIVE = 2  #: stroke towards positive side
    LIFT_NEGATIVE = 3  #: stroke towards negative lift
    LIFT_POSITIVE = 4  #: stroke towards positive lift
    THRUST = 5  #: a thrust along negative y is in progress
    REPEAT = 6  #: a lift stroke has been pumped three times

    @property
    def short_name(self) -> str:
        """The library's stable short name, e.g. ``"side+"``."""
        return action_name(self)


def action_name(code: int) -> str:
    """The library's stable short name of an action code; ``"unknown"`` for
    codes it does not define."""
    return library().pexlan_sports_action_name(code).decode("ascii")


def library_version() -> str:
    """Version of the loaded library, ``"major.minor.patch"``."""
    return library().pexlan_sports_version_string().decode("ascii")


class Result(NamedTuple):
    """Outputs of one sample."""

    deviation: float  #: |length of the smoothed acceleration - 1|, g
    action: Action
    pitch: float  #: radians
    roll: float  #: radians


class Columns(NamedTuple):
    """Outputs of a batch, one entry per sample."""

    deviation: array  #: float32, g
    action: array  #: int32 action codes
    pitch: array  #: float32, radians
    roll: array  #: float32, radians


class TrackerError(RuntimeError):
    """The C API refused a call."""


def _check(status: int) -> None:
    if status != 0:
        raise TrackerError(f"pexlan_sports C API returned status {status}")


def _new_handle(handle: Optional[int]) -> ctypes.c_void_p:
    if not handle:
        raise MemoryError("cannot allocate a pexlan_sports tracker")
    return ctypes.c_void_p(handle)


# Action members by code, and a Result built without NamedTuple's keyword
# handling: one process() call is a few hundred nanoseconds of ctypes, and
# these keep what Python adds around it small.
_ACTIONS = tuple(Action)
_unpack_result = struct.Struct("=fiff").unpack
_new_tuple = tuple.__new__


def _zeroed_column(typecode: str, count: int) -> array:
    return array(typecode, [0]) * count


class Tracker:
    """One controller's tracker: feed it every accelerometer sample in order.

    Inputs are in g, angles in radians, and every window is counted in samples.
    A Tracker is not safe for concurrent use: drive each one from one thread at
    a time. ``copy.copy`` and ``copy.deepcopy`` give an independent snapshot.
    """

    __slots__ = ("_lib", "_handle", "_result", "_process")

    def __init__(self) -> None:
        self._adopt_handle(library(), _new_handle(library().pexlan_sports_create()))

    def _adopt_handle(self, lib: ctypes.CDLL, handle: ctypes.c_void_p) -> None:
        self._lib = lib
        self._handle = handle
        self._result = CResult()
        self._process = lib.pexlan_sports_process

    def __del__(self) -> None:
        handle = getattr(self, "_handle", None)
        if handle:
            self._lib.pexlan_sports_destroy(handle)
            self._handle = None

    def __copy__(self) -> Tracker:
        copied = type(self).__new__(type(self))
        copied._adopt_handle(self._lib, _new_handle(self._lib.pexlan_sports_clone(self._handle)))
        return copied

    def __deepcopy__(self, memo: Dict[int, Any]) -> Tracker:
        return self.__copy__()

    def __reduce__(self) -> Any:
        raise TypeError("a Tracker cannot be pickled; use copy.copy() for a snapshot")

    def copy_from(self, other: Tracker) -> None:
        """Makes this tracker a snapshot of other. ``copy_from(Tracker())``
        resets it."""
        _check(self._lib.pexlan_sports_copy(self._handle, other._handle))

    def process(self, x: float, y: float, z: float) -> Result:
        """Processes one sample (x, y, z in g)."""
        result = self._result
        status = self._process(self._handle, x, y, z, result)
        if status:
            _check(status)
        deviation, action, pitch, roll = _unpack_result(result)
        return _new_tuple(Result, (deviation, _ACTIONS[action], pitch, roll))

    def process_many(self, samples: object) -> Columns:
        """Processes a batch in one call, exactly as process() on each sample.

        samples are x, y, z values in g, as any call of this package takes
        them: a buffer of float32 triples (array.array('f'), a numpy float32
        array of shape (n, 3) or (3 n,), bytes, bytearray, memoryview), read
        in place, or any other real numbers as a buffer, a numpy array, a
        flat sequence or a sequence of triples, converted to float32. Returns
        the four output columns as array.array objects.
        """
        values = xyz_values(samples, "samples")
        count = values.count
        columns = Columns(
            _zeroed_column("f", count),
            _zeroed_column(_INT32_TYPECODE, count),
            _zeroed_column("f", count),
            _zeroed_column("f", count),
        )
        if count:
            column_addresses = [column.buffer_info()[0] for column in columns]
            _check(
                self._lib.pexlan_sports_process_columns(
                    self._handle, values.address, count, *column_addresses
                )
            )
        return columns
