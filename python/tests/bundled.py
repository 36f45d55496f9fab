"""The bundled sessions (data/sessions, steady at 100 Hz), their golden events
(tests/golden), and the native driver that renders them as a device would
report them and gives the library's own events for comparison."""

from __future__ import annotations

import csv
import os
import struct
import subprocess
import unittest
from typing import List, NamedTuple, Tuple

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SESSIONS_DIR = os.path.join(ROOT, "data", "sessions")
GOLDEN_DIR = os.path.join(ROOT, "tests", "golden")
SESSION_NAMES = ("mixed_session", "pump_workout", "tennis_rally")
DRIVER_VARIABLE = "PEXLAN_EVENTS_DRIVER"

Sample = Tuple[float, float, float]


def float_bits(value: float) -> int:
    """The bits of value as a float32."""
    return struct.unpack("<I", struct.pack("<f", value))[0]


def session_path(name: str) -> str:
    return os.path.join(SESSIONS_DIR, name + ".csv")


def load_session(name: str) -> List[Sample]:
    """x, y, z rows of a bundled session."""
    with open(session_path(name), newline="") as f:
        rows = list(csv.reader(f))[1:]
    return [(float(x), float(y), float(z)) for x, y, z in rows]


def golden_events(name: str) -> List[Tuple[object, ...]]:
    """The golden events of a session: action name and code, first and last
    sample, duration, and the float32 bits of both peaks."""
    with open(os.path.join(GOLDEN_DIR, name + ".events.csv"), newline="") as f:
        rows = list(csv.reader(f))[1:]
    return [
        (n, int(a), int(first), int(last), int(d), float_bits(float(p)), float_bits(float(q)))
        for n, a, first, last, d, p, q in rows
    ]


class Rendering(NamedTuple):
    """How a session is reported: nominal rate, phase and jitter (shares of
    a report period), share of reports dropped, and the random seed."""

    report_hz: int
    phase: float
    jitter: float
    drops: float
    seed: int


def driver(test: unittest.TestCase) -> str:
    path = os.environ.get(DRIVER_VARIABLE)
    if not path:
        test.skipTest(f"{DRIVER_VARIABLE} is not set (ctest sets it to the built driver)")
    return path


def rendered_reports(
    test: unittest.TestCase, name: str, rendering: Rendering
) -> Tuple[List[int], List[Sample], str]:
    """The session's reports as a device at rendering would give them: times,
    values, and the same as t_us,x,y,z text."""
    text = subprocess.run(
        [driver(test), "render", session_path(name)] + [str(v) for v in rendering],
        check=True, capture_output=True, text=True,
    ).stdout
    times, values = [], []
    for line in text.splitlines()[1:]:
        t, x, y, z = line.split(",")
        times.append(int(t))
        values.append((float(x), float(y), float(z)))
    return times, values, text


def native_events(test: unittest.TestCase, reports_text: str) -> List[Tuple[int, ...]]:
    """The library's events, onsets and ends, for reports pushed one at a
    time through its C++ session at 100 Hz: phase, action, first and last
    index and time, duration, and the float32 bits of both peaks."""
    text = subprocess.run(
        [driver(test), "events", "100", "50000", "remote"],
        input=reports_text, check=True, capture_output=True, text=True,
    ).stdout
    events = []
    for line in text.splitlines():
        fields = line.split(",")
        events.append(tuple(int(v) for v in fields[:7]) + tuple(int(v, 16) for v in fields[7:]))
    return events
