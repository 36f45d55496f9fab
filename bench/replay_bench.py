"""pexlan-replay with and without --resample on the same timed recording,
for scripts/bench.sh.

Usage: python3 bench/replay_bench.py SYNTH REPLAY SESSION-SCRIPT

Scripts the session's motion, repeated, as a device reporting at a given
rate (jittered times, lost reports, seconds in the time column) with
pexlan-synth, then times `pexlan-replay FILE` (the time column checked and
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


def main() -> None:
    synth, replay, session = sys.argv[1:4]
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
