"""Per-sample cost of the Python binding's Tracker.process_many on the
benchmark streams, for scripts/bench.sh.

Usage: python3 bench/python_bench.py STREAM-DIR OUT
STREAM-DIR holds NAME.f32 files (x, y, z float32 triples) as written by
``pexlan_sports_bench --write-streams``. Prints a table and writes
"stream ns-per-sample" lines to OUT. The binding finds the library through
PEXLAN_SPORTS_LIBRARY.
"""

import os
import statistics
import sys
import time

from pexlan_sports import Tracker

STREAMS = ("rest", "swinging", "thrusts", "pumped", "hostile")
REPETITIONS = 15
SAMPLE_BYTES = 12  # x, y, z as float32


def ns_per_sample(samples: bytes) -> float:
    """Median wall time of one process_many over the whole stream, per sample."""
    count = len(samples) // SAMPLE_BYTES
    tracker = Tracker()
    tracker.process_many(samples)  # warm up: library loaded, pages touched
    times = []
    for _ in range(REPETITIONS):
        start = time.perf_counter_ns()
        tracker.process_many(samples)
        times.append(time.perf_counter_ns() - start)
    return statistics.median(times) / count


def main() -> None:
    stream_dir, out_path = sys.argv[1], sys.argv[2]
    with open(out_path, "w", encoding="ascii") as out:
        print(f"{'stream':<10} {'ns per sample':>14}")
        for name in STREAMS:
            with open(os.path.join(stream_dir, name + ".f32"), "rb") as f:
                samples = f.read()
            ns = ns_per_sample(samples)
            print(f"{name:<10} {ns:14.2f}")
            out.write(f"{name} {ns:.3f}\n")
    print("(Tracker.process_many, median wall time)")


if __name__ == "__main__":
    main()
