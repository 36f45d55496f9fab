"""pexlan-replay, run on recording files for the events it gives, and the
package's events in the same form, so that the two compare exactly."""

from __future__ import annotations

import csv
import io
import os
import subprocess
import unittest
from typing import Dict, List, Sequence, Tuple

from bundled import float_bits
from pexlan_sports import EventTable

REPLAY_VARIABLE = "PEXLAN_REPLAY"

#: An event as both give it: action name and code, first and last sample,
#: duration, the float32 bits of both peaks, and the first and last grid
#: times (0 for steady samples, where the tool has no time columns).
EventRow = Tuple[str, int, int, int, int, int, int, int, int]

#: The tool's flags that take a value, and the keyword of recording_events()
#: that does the same.
KEYWORDS = {
    "--resample": "resample_hz",
    "--axes": "axes",
    "--columns": "columns",
    "--units": "units",
    "--time-unit": "time_unit",
}


def replay_tool(test: unittest.TestCase) -> str:
    path = os.environ.get(REPLAY_VARIABLE)
    if not path:
        test.skipTest(f"{REPLAY_VARIABLE} is not set (ctest sets it to the built pexlan-replay)")
    return path


def tool_events(test: unittest.TestCase, path: str, flags: Sequence[str] = ()) -> List[EventRow]:
    """pexlan-replay --events with flags on one file."""
    run = subprocess.run([replay_tool(test), "--events", *flags, path], capture_output=True,
                         text=True, timeout=120)
    test.assertEqual(run.returncode, 0, run.stderr)
    rows = []
    for row in csv.DictReader(io.StringIO(run.stdout)):
        rows.append((
            row["action"], int(row["action_code"]), int(row["first_sample"]),
            int(row["last_sample"]), int(row["duration_samples"]),
            float_bits(float(row["peak_deviation_g"])), float_bits(float(row["peak_abs_lift_g"])),
            int(row.get("first_t_us", 0)), int(row.get("last_t_us", 0)),
        ))
    return rows


def event_rows(table: EventTable) -> List[EventRow]:
    return [
        (e.action_name, int(e.action), e.first_index, e.last_index, e.duration_samples,
         float_bits(e.peak_deviation), float_bits(e.peak_abs_lift), e.first_us, e.last_us)
        for e in table.rows()
    ]


def keywords(flags: Sequence[str]) -> Dict[str, object]:
    """recording_events()'s keywords for the tool's flags (--events aside)."""
    pairs = [flag for flag in flags if flag != "--events"]
    found: Dict[str, object] = {}
    for flag, value in zip(pairs[::2], pairs[1::2]):
        found[KEYWORDS[flag]] = int(value) if flag == "--resample" else value
    return found
