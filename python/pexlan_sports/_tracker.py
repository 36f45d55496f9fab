"""The Tracker class and its result types, over the C API."""

from __future__ import annotations

import ctypes
import enum
import sys
from array import array
from typing import Any, Dict, NamedTuple, Optional, Tuple

from ._library import CResult, library

_SAMPLE_BYTES = 12  # x, y, z as float32
_INT32_TYPECODE = "i" if array("i").itemsize == 4 else "l"
_FLOAT32_FORMATS = {"f", "@f", "=f", "<f" if sys.byteorder == "little" else ">f"}
_BYTE_FORMATS = {"B", "b", "c", "@B", "@b", "@c"}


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


def _new_handle(handle: Optional[int]) -> int:
    if not handle:
        raise MemoryError("cannot allocate a pexlan_sports tracker")
    return handle


def _sample_bytes(samples: object) -> memoryview:
    """samples as a flat, C-contiguous byte view, copied only when the
    buffer cannot be read in place."""
    try:
        view = memoryview(samples)  # type: ignore[arg-type]
    except TypeError:
        raise TypeError(
            "samples must support the buffer protocol (array.array('f'), bytes, "
            f"a numpy float32 array, ...), not {type(samples).__name__}"
        ) from None
    if view.format not in _FLOAT32_FORMATS and view.format not in _BYTE_FORMATS:
        raise TypeError(f"samples must hold float32 values, not buffer format {view.format!r}")
    rows_of_floats = view.format in _FLOAT32_FORMATS and view.ndim > 1
    if rows_of_floats and view.shape is not None and view.shape[-1] != 3:
        raise ValueError(f"samples of shape {view.shape} are not rows of x, y, z")
    try:
        raw = view.cast("B")
    except TypeError:  # not C-contiguous, or a format cast() does not take
        raw = memoryview(view.tobytes())
    if raw.nbytes % _SAMPLE_BYTES:
        raise ValueError(
            f"samples hold {raw.nbytes} bytes, not whole x, y, z float32 triples "
            f"({_SAMPLE_BYTES} bytes each)"
        )
    return raw


def _address(raw: memoryview) -> Tuple[Any, Any]:
    """A pointer argument for raw and the object that keeps it valid.
    Writable buffers are passed in place, bytes objects too."""
    if not raw.readonly:
        buffer = ctypes.c_char.from_buffer(raw)
        return ctypes.addressof(buffer), buffer
    whole = raw.obj
    if type(whole) is bytes and len(whole) == raw.nbytes:
        return whole, whole
    copied = raw.tobytes()
    return copied, copied


def _zeroed_column(typecode: str, count: int) -> array:
    return array(typecode, [0]) * count


class Tracker:
    """One controller's tracker: feed it every accelerometer sample in order.

    Inputs are in g, angles in radians, and every window is counted in samples.
    A Tracker is not safe for concurrent use: drive each one from one thread at
    a time. ``copy.copy`` and ``copy.deepcopy`` give an independent snapshot.
    """

    __slots__ = ("_lib", "_handle", "_result")

    def __init__(self) -> None:
        self._lib = library()
        self._result = CResult()
        self._handle = _new_handle(self._lib.pexlan_sports_create())

    @classmethod
    def _adopt(cls, lib: ctypes.CDLL, handle: int) -> Tracker:
        tracker = cls.__new__(cls)
        tracker._lib = lib
        tracker._result = CResult()
        tracker._handle = handle
        return tracker

    def __del__(self) -> None:
        handle = getattr(self, "_handle", None)
        if handle:
            self._lib.pexlan_sports_destroy(handle)
            self._handle = None

    def __copy__(self) -> Tracker:
        clone = _new_handle(self._lib.pexlan_sports_clone(self._handle))
        return type(self)._adopt(self._lib, clone)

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
        _check(self._lib.pexlan_sports_process(self._handle, x, y, z, result))
        return Result(result.deviation, Action(result.action), result.pitch, result.roll)

    def process_many(self, samples: object) -> Columns:
        """Processes a batch in one call, exactly as process() on each sample.

        samples is any buffer of interleaved x, y, z float32 values in g:
        array.array('f'), a numpy float32 array of shape (n, 3) or (3 n,),
        bytes, bytearray or memoryview. Writable buffers and bytes are read in
        place. Returns the four output columns as array.array objects.
        """
        raw = _sample_bytes(samples)
        count = raw.nbytes // _SAMPLE_BYTES
        columns = Columns(
            _zeroed_column("f", count),
            _zeroed_column(_INT32_TYPECODE, count),
            _zeroed_column("f", count),
            _zeroed_column("f", count),
        )
        if count:
            samples_address, keep_samples_alive = _address(raw)
            column_addresses = [column.buffer_info()[0] for column in columns]
            _check(
                self._lib.pexlan_sports_process_columns(
                    self._handle, samples_address, count, *column_addresses
                )
            )
        return columns
