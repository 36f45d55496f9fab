"""pexlan-replay against its floors, and with and without --resample, for
scripts/bench.sh.

Usage: python3 bench/replay_bench.py SYNTH REPLAY FLOORS SESSION-SCRIPT

First, on five million lines of the session's samples (x,y,z in g), times
`pexlan-replay --summary` and `--events` against the parse floor, and the
default per-sample output against the floor of reading, tracking and
formatting (both floors are bench/replay_floors.cpp), alternately, and prints
their median wall times and the ratios with their goals.

Then scripts the session's motion, repeated, as a device reporting at a given
rate (jittered times, lost reports, seconds in the time column) with
pexlan-synth, times `pexlan-replay FILE` (the time column checked and
ignored, one sample per line) and `pexlan-replay --resample 100 FILE`
alternately, and prints their median wall times and the ratio.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

REPORT_RATES = (100, 250, 1000)  # Hz
REPEATS = 100  # copies of the session's motion: long enough that start-up does not count
REPETITIONS = 9  # runs of each command, alternating
FLOOR_LINES = 5_000_000  # lines of the recording measured against the floors
# (command arguments, floor mode, goal): the most each may take, in floors
FLOOR_GOALS = ((["--summary"], "parse", 1.5), (["--events"], "parse", 1.5),
               ([], "track-format", 1.15))


def motion_lines(script_path: str) -> str:
    """The session's motion, without its seed line (the recording sets its own)."""
    with open(script_path, encoding="utf-8") as f:
        return "".join(line for line in f if not line.lstrip().startswith("seed"))


def record(synth: str, script_path: str, rate: int, directory: str) -> str:
    script = os.path.join(directory, f"session@{rate}Hz.synth")
    recording = os.path.join(directory, f"session@{rate}Hz.csv")
    with open(script, "w", encoding="utf-8") as f:
        f.write(f"seed 7\nreports rate={rate} jitter=0.3 drop=0.05 unit=s\n")
        f.write(motion_lines(script_path) * REPEATS)
    with open(recording, "wb") as out:
        subprocess.run([synth, script], stdout=out, check=True)
    return recording


def seconds(command) -> float:
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def steady_recording(synth: str, script_path: str, directory: str) -> str:
    """The session's samples, repeated to FLOOR_LINES lines after the header."""
    rows = subprocess.run([synth, script_path], capture_output=True, text=True,
                          check=True).stdout.splitlines(keepends=True)
    header, samples = rows[0], rows[1:]
    copies, rest = divmod(FLOOR_LINES, len(samples))
    path = os.path.join(directory, "steady.csv")
    with open(path, "w", encoding="utf-8") as f:
        f.write(header)
        f.write("".join(samples) * copies)
        f.write("".join(samples[:rest]))
    return path


def against_floors(replay: str, floors: str, recording: str) -> None:
    commands = {}
    for args, floor, _ in FLOOR_GOALS:
        commands[" ".join(args) or "per sample"] = [replay, *args, recording]
        commands[floor] = [floors, floor, recording]
    for command in commands.values():
        seconds(command)  # warm up: binaries and file cached
    times = {name: [] for name in commands}
    for _ in range(REPETITIONS):
        for name, command in commands.items():
            times[name].append(seconds(command))
    median = {name: statistics.median(values) for name, values in times.items()}
    print(f"{'pexlan-replay':<16} {'ms':>8} {'floor':<13} {'floor ms':>9} {'ratio':>6} {'goal':>5}")
    for args, floor, goal in FLOOR_GOALS:
        name = " ".join(args) or "per sample"
        ratio = median[name] / median[floor]
        print(f"{name:<16} {median[name] * 1e3:8.1f} {floor:<13} {median[floor] * 1e3:9.1f} "
              f"{ratio:6.2f} {goal:5.2f}")
    print(f"(median wall time over {REPETITIONS} runs of each, alternating, on {FLOOR_LINES:,} "
          "lines; output to /dev/null)\n")


def main() -> None:
    synth, replay, floors, session = sys.argv[1:5]
    with tempfile.TemporaryDirectory() as directory:
        against_floors(replay, floors, steady_recording(synth, session, directory))
    print(f"{'recording':<22} {'lines':>8} {'replay ms':>10} {'--resample ms':>14} {'ratio':>7}")
    with tempfile.TemporaryDirectory() as directory:
        for rate in REPORT_RATES:
            recording = record(synth, session, rate, directory)
            with open(recording, "rb") as f:
                lines = sum(1 for _ in f) - 1
            plain_command = [replay, recording]
            resampled_command = [replay, "--resample", "100", recording]
            seconds(plain_command)  # warm up: binaries and file cached
            plain, resampled = [], []
            for _ in range(REPETITIONS):
                plain.append(seconds(plain_command))
                resampled.append(seconds(resampled_command))
            p, r = statistics.median(plain), statistics.median(resampled)
            name = f"session@{rate}Hz, {REPEATS}x"
            print(f"{name:<22} {lines:8d} {p * 1e3:10.1f} {r * 1e3:14.1f} {r / p:7.3f}")
    print("(median wall time of each command over the whole recording, per-sample rows to "
          "/dev/null; run alternately; ratio: --resample 100 to plain replay)")


if __name__ == "__main__":
    main()
