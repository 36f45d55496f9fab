#!/usr/bin/env python3
"""Replays real recordings through pexlan-replay and counts, per gesture
label, the events the tracker recognised: a look at how it behaves on real
motion. Optional: no test runs this, and the recordings are not part of the
repository (their terms forbid redistribution); it reads them where they lie.

It expects, under the data folder, one folder per recording set holding
csv/labels.csv (a column `file` naming a CSV of x,y,z in g beside it and a
column `label`; optionally `punch_start` and `punch_end`, the labelled rows)
and those CSV files.

Usage: scripts/replay-real-recordings.py [--data DIR] [--replay PATH]
"""

import argparse
import collections
import csv
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "python"))  # the binding of this checkout
DEFAULT_DATA = ROOT.parent / "shared" / "data" / "real"
REPLAY_CANDIDATES = [ROOT / "build" / name / "tools" / "replay" / "pexlan-replay"
                     for name in ("example", "test")]


def event_names():
    """The names pexlan-replay writes for events, from the library itself."""
    import pexlan_sports

    try:
        return [action.short_name for action in pexlan_sports.Action
                if action is not pexlan_sports.Action.NONE]
    except pexlan_sports.LibraryNotFoundError as error:
        sys.exit(str(error))


def events_of(replay, recording):
    """The recognised events as (action, first, last) tuples."""
    result = subprocess.run([str(replay), "--events", str(recording)], capture_output=True,
                            text=True, check=True)
    rows = csv.DictReader(result.stdout.splitlines())
    return [(row["action"], int(row["first_sample"]), int(row["last_sample"])) for row in rows]


def overlaps(event, start, end):
    return event[1] < end and event[2] >= start


def tally_set(replay, folder):
    """Per label: recordings, recordings with any event inside the labelled
    rows (all rows when the set labels whole files), and events per action."""
    per_label = collections.defaultdict(lambda: {"files": 0, "hit": 0,
                                                  "events": collections.Counter()})
    with open(folder / "csv" / "labels.csv", newline="") as labels:
        for row in csv.DictReader(labels):
            events = events_of(replay, folder / "csv" / row["file"])
            if "punch_start" in row:
                start, end = int(row["punch_start"]), int(row["punch_end"])
                events = [e for e in events if overlaps(e, start, end)]
            entry = per_label[row["label"]]
            entry["files"] += 1
            entry["hit"] += 1 if events else 0
            entry["events"].update(action for action, _, _ in events)
    return per_label


def print_table(name, per_label, actions):
    print(f"\n{name}: events per recording (inside the labelled motion where marked)")
    header = f"{'label':<11} {'files':>5} {'any':>5} " + " ".join(f"{a:>13}" for a in actions)
    print(header)
    print("-" * len(header))
    for label, entry in sorted(per_label.items()):
        files = entry["files"]
        counts = " ".join(f"{entry['events'][a] / files:>13.2f}" for a in actions)
        print(f"{label:<11} {files:>5} {entry['hit'] / files:>5.0%} {counts}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", type=pathlib.Path, default=DEFAULT_DATA,
                        help=f"folder of recording sets (default {DEFAULT_DATA})")
    parser.add_argument("--replay", type=pathlib.Path,
                        help="pexlan-replay to run (default: the one scripts/run-example.sh "
                             "or scripts/test.sh built)")
    args = parser.parse_args()
    replay = args.replay or next((p for p in REPLAY_CANDIDATES if p.exists()), None)
    if replay is None:
        sys.exit("no pexlan-replay found: run scripts/run-example.sh first, or pass --replay")
    sets = sorted(p.parent.parent for p in args.data.glob("*/csv/labels.csv"))
    if not sets:
        sys.exit(f"no recording sets (*/csv/labels.csv) under {args.data}")
    actions = event_names()
    for folder in sets:
        print_table(folder.name, tally_set(replay, folder), actions)


if __name__ == "__main__":
    main()
