"""The ctypes binding against the library of this build (PEXLAN_SPORTS_LIBRARY)."""

from __future__ import annotations

import copy
import pickle
import unittest
from array import array
from typing import Callable, List, Sequence, Tuple

import pexlan_sports
from pexlan_sports import Action, Columns, Result, Tracker
from session import Sample, session

try:
    import numpy
except ImportError:
    numpy = None

SESSION = session()
INT32 = "i" if array("i").itemsize == 4 else "l"
MAX_ACTION_CODES = 256  # far more than the library will ever name


def enum_member_name(short_name: str) -> str:
    """The Action member name for one of the library's short names."""
    return short_name.upper().replace("+", "_POSITIVE").replace("-", "_NEGATIVE")


def flat(samples: Sequence[Sample]) -> array:
    return array("f", [value for sample in samples for value in sample])


def column_bytes(columns: Columns) -> Tuple[bytes, ...]:
    return tuple(column.tobytes() for column in columns)


def processed_one_by_one(samples: Sequence[Sample], tracker: Tracker = None) -> Tuple[bytes, ...]:
    """The four output columns of process() calls, as raw bytes."""
    tracker = tracker or Tracker()
    results = [tracker.process(*sample) for sample in samples]
    return (
        array("f", [r.deviation for r in results]).tobytes(),
        array(INT32, [r.action for r in results]).tobytes(),
        array("f", [r.pitch for r in results]).tobytes(),
        array("f", [r.roll for r in results]).tobytes(),
    )


class ProcessTest(unittest.TestCase):
    def test_returns_a_named_result_with_an_action(self) -> None:
        result = Tracker().process(0.0, 0.0, 1.0)
        self.assertIsInstance(result, Result)
        self.assertEqual(result, Result(0.0, Action.NONE, -0.0, 0.0))
        self.assertIs(type(result.action), Action)

    def test_session_drives_the_recognisers(self) -> None:
        actions = set(Tracker().process_many(flat(SESSION)).action)
        self.assertTrue({Action.SIDE_NEGATIVE, Action.THRUST, Action.REPEAT} <= actions, actions)


class ProcessManyTest(unittest.TestCase):
    def setUp(self) -> None:
        self.expected = processed_one_by_one(SESSION)

    def buffers(self) -> List[Tuple[str, Callable[[], object]]]:
        floats = flat(SESSION)
        cases = [
            ("array('f')", lambda: floats),
            ("bytes", lambda: floats.tobytes()),
            ("bytearray", lambda: bytearray(floats.tobytes())),
            ("memoryview of array", lambda: memoryview(floats)),
            ("read-only memoryview", lambda: memoryview(floats.tobytes())),
            ("slice of a byte buffer", lambda: memoryview(b"pad" + floats.tobytes())[3:]),
            ("2-d memoryview", lambda: memoryview(floats).cast("B").cast("f", [len(SESSION), 3])),
            ("list of triples", lambda: SESSION),
            ("flat list", lambda: list(floats)),
            ("array('d')", lambda: array("d", floats)),
        ]
        if numpy is not None:
            rows = numpy.array(SESSION, dtype=numpy.float32)
            cases += [
                ("numpy (n, 3)", lambda: rows),
                ("numpy flat", lambda: rows.ravel()),
                ("numpy read-only", lambda: _read_only(rows)),
                ("numpy non-contiguous", lambda: numpy.repeat(rows, 2, axis=0)[::2]),
                ("numpy float64", lambda: rows.astype(numpy.float64)),
                ("numpy big-endian", lambda: rows.astype(">f4")),
            ]
        return cases

    def test_every_buffer_kind_matches_single_calls_bit_for_bit(self) -> None:
        for name, make in self.buffers():
            with self.subTest(name):
                columns = Tracker().process_many(make())
                self.assertEqual(column_bytes(columns), self.expected)

    def test_columns_are_arrays_of_float32_and_int32(self) -> None:
        columns = Tracker().process_many(flat(SESSION[:10]))
        self.assertEqual([c.typecode for c in columns], ["f", INT32, "f", "f"])
        self.assertEqual([len(c) for c in columns], [10] * 4)

    def test_batches_continue_where_the_last_call_stopped(self) -> None:
        tracker = Tracker()
        cut = 4000
        head = tracker.process_many(flat(SESSION[:cut]))
        tail = tracker.process_many(flat(SESSION[cut:]).tobytes())
        joined = tuple(h.tobytes() + t.tobytes() for h, t in zip(head, tail))
        self.assertEqual(joined, self.expected)

    def test_empty_batch_returns_empty_columns(self) -> None:
        tracker = Tracker()
        self.assertEqual([len(c) for c in tracker.process_many(b"")], [0] * 4)
        self.assertEqual(column_bytes(tracker.process_many(flat(SESSION))), self.expected)

    def test_rejects_what_is_not_float32_triples_without_processing(self) -> None:
        cases = [
            ("text", ["0", "0", "1"], TypeError),
            ("a number", 1.0, TypeError),
            ("pairs", [(0.0, 1.0), (0.0, 1.0)], TypeError),
            ("partial triple", array("f", [0.0, 0.0, 1.0, 0.0]), ValueError),
            ("13 bytes", bytes(13), ValueError),
        ]
        if numpy is not None:
            cases.append(("rows of four", numpy.zeros((3, 4), numpy.float32), ValueError))
        tracker = Tracker()
        for name, samples, error in cases:
            with self.subTest(name):
                with self.assertRaises(error):
                    tracker.process_many(samples)
        self.assertEqual(column_bytes(tracker.process_many(flat(SESSION))), self.expected)


def _read_only(rows: "numpy.ndarray") -> "numpy.ndarray":
    view = rows.view()
    view.flags.writeable = False
    return view


class SnapshotTest(unittest.TestCase):
    def test_copies_are_independent_snapshots(self) -> None:
        half = len(SESSION) // 2

        def after_first_half() -> Tracker:
            tracker = Tracker()
            tracker.process_many(flat(SESSION[:half]))
            return tracker

        expected = processed_one_by_one(SESSION[half:], after_first_half())
        for make_copy in (copy.copy, copy.deepcopy):
            with self.subTest(make_copy.__name__):
                original = after_first_half()
                snapshot = make_copy(original)
                self.assertIsInstance(snapshot, Tracker)
                original.process_many(flat(SESSION[:100]))  # must not reach the snapshot
                self.assertEqual(column_bytes(snapshot.process_many(flat(SESSION[half:]))), expected)

    def test_copy_from_takes_a_snapshot_and_resets(self) -> None:
        used = Tracker()
        used.process_many(flat(SESSION[:300]))
        other = Tracker()
        other.copy_from(used)
        self.assertEqual(
            column_bytes(other.process_many(flat(SESSION[300:]))),
            column_bytes(used.process_many(flat(SESSION[300:]))),
        )
        other.copy_from(Tracker())
        self.assertEqual(column_bytes(other.process_many(flat(SESSION))), processed_one_by_one(SESSION))

    def test_pickling_is_refused(self) -> None:
        with self.assertRaises(TypeError):
            pickle.dumps(Tracker())


class NamesAndVersionTest(unittest.TestCase):
    def test_action_enum_mirrors_the_library_codes_and_names(self) -> None:
        """Action is written out for type checkers and documentation; the
        library is the authority on codes and names, so the two must agree:
        same codes, and member names spelled from the library's short names
        ("side-" is SIDE_NEGATIVE)."""
        library_actions = []
        for code in range(MAX_ACTION_CODES):
            name = pexlan_sports.action_name(code)
            if name == "unknown":
                break
            library_actions.append((code, name))
        enum_actions = [(action.value, action.short_name) for action in Action]
        self.assertEqual(enum_actions, library_actions)
        for action in Action:
            self.assertEqual(action.name, enum_member_name(action.short_name))
        self.assertEqual(pexlan_sports.action_name(-1), "unknown")

    def test_package_and_library_versions_agree(self) -> None:
        self.assertEqual(pexlan_sports.library_version(), pexlan_sports.__version__)


if __name__ == "__main__":
    unittest.main()
