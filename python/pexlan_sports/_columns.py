"""Output columns: numpy arrays for callers who passed numpy arrays, and
array.array otherwise, so that the package needs no numpy while numpy users
get numpy back. numpy's large arrays also come from fresh pages without a
pass of zeroing, which keeps a batch call close to the cost of its C call.
"""

from __future__ import annotations

import sys
from array import array
from typing import Any

from ._arguments import is_numpy_array

# array.array type codes of the columns, and their numpy dtypes.
_NUMPY_DTYPES = {"q": "int64", "Q": "uint64", "f": "float32", "i": "int32"}


class ColumnMaker:
    """Makes, grows and trims output columns of one kind."""

    __slots__ = ("_numpy",)

    def __init__(self, *inputs: object) -> None:
        """numpy columns when any of inputs is a numpy array."""
        self._numpy = sys.modules["numpy"] if any(map(is_numpy_array, inputs)) else None

    @property
    def numpy(self) -> bool:
        return self._numpy is not None

    def empty(self, typecode: str, count: int) -> Any:
        """A column of count items (zero, or unspecified for numpy)."""
        if self._numpy is not None:
            return self._numpy.empty(count, _NUMPY_DTYPES[typecode])
        return array(typecode, [0]) * count

    @staticmethod
    def address(column: Any) -> int:
        """Where the column's first item is."""
        if isinstance(column, array):
            return column.buffer_info()[0]
        return column.__array_interface__["data"][0]

    def grown(self, column: Any, filled: int, count: int) -> Any:
        """A column of count items that begins with column's first filled."""
        if self._numpy is None:
            column.extend(array(column.typecode, [0]) * (count - len(column)))
            return column
        bigger = self._numpy.empty(count, column.dtype)
        bigger[:filled] = column[:filled]
        return bigger

    def trimmed(self, column: Any, count: int) -> Any:
        """column's first count items; a view where they are most of it,
        a copy where holding on to the rest would waste more than it saves."""
        if self._numpy is None:
            del column[count:]
            return column
        return column[:count] if 2 * count >= len(column) else column[:count].copy()

    def triples(self, column: Any) -> Any:
        """A column of x, y, z values in turn as this kind shows them: flat
        for array.array, rows of three for numpy."""
        return column if self._numpy is None else column.reshape(-1, 3)

    def from_array(self, column: array) -> Any:
        """An array.array as a column of this kind (numpy: without a copy)."""
        if self._numpy is None:
            return column
        return self._numpy.frombuffer(column, dtype=_NUMPY_DTYPES[column.typecode])
