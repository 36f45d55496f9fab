"""The Python binding's cost, for scripts/bench.sh: Tracker.process_many per
sample on the benchmark streams, and each batch call and the single-sample
call against the C call it wraps.

Usage: python3 bench/python_bench.py STREAM-DIR OUT
STREAM-DIR holds NAME.f32 files (x, y, z float32 triples) as written by
``pexlan_sports_bench --write-streams``. Prints the tables and writes
"stream ns-per-sample" lines of process_many to OUT. The binding finds the
library through PEXLAN_SPORTS_LIBRARY. The comparisons with C need numpy
(Debian: python3-numpy), whose arrays the batch calls read in place.
"""

import ctypes
import os
import statistics
import sys
import time
from typing import Callable, Tuple

from pexlan_sports import Session, Tracker, events, resample
from pexlan_sports._input_library import CEvent, input_library
from pexlan_sports._library import CResult, library

STREAMS = ("rest", "swinging", "thrusts", "pumped", "hostile")
REPETITIONS = 15
BATCH_REPETITIONS = 7
SAMPLE_BYTES = 12  # x, y, z as float32

# The batch comparisons: a device at about 250 Hz, jittered, resampled to 100 Hz.
DEVICE_REPORTS = 10_000_000  # reports
DEVICE_PERIOD_US = 4_000  # us between reports
DEVICE_JITTER = 0.3  # share of a period each time moves at most
DEVICE_STREAM = "swinging"  # the motion, repeated
GRID_RATE_HZ = 100
SINGLE_CALLS = 200_000  # Tracker.process calls per timing

# The goals: a batch call at most this many times its C call per grid
# sample, one process() call at most this many times the raw ctypes call.
BATCH_GOAL = 1.3
SINGLE_GOAL = 2.0


def median_seconds(run: Callable[[], object], repetitions: int) -> float:
    """Median wall time of run(), after one run to warm up."""
    run()
    times = []
    for _ in range(repetitions):
        start = time.perf_counter_ns()
        run()
        times.append(time.perf_counter_ns() - start)
    return statistics.median(times) / 1e9


def process_many_table(stream_dir: str, out_path: str) -> None:
    with open(out_path, "w", encoding="ascii") as out:
        print(f"{'stream':<10} {'ns per sample':>14}")
        for name in STREAMS:
            samples = read_stream(stream_dir, name)
            tracker = Tracker()
            ns = median_seconds(lambda: tracker.process_many(samples), REPETITIONS) * 1e9
            ns /= len(samples) // SAMPLE_BYTES
            print(f"{name:<10} {ns:14.2f}")
            out.write(f"{name} {ns:.3f}\n")
    print("(Tracker.process_many, median wall time)")


def read_stream(stream_dir: str, name: str) -> bytes:
    with open(os.path.join(stream_dir, name + ".f32"), "rb") as f:
        return f.read()


def device_reports(numpy, samples: bytes) -> Tuple[object, object]:
    """int64 times and (n, 3) float32 values of a jittered device."""
    rng = numpy.random.default_rng(1)
    motion = numpy.frombuffer(samples, numpy.float32).reshape(-1, 3)
    values = numpy.resize(motion, (DEVICE_REPORTS, 3))
    steps = DEVICE_PERIOD_US * (1 + rng.uniform(-DEVICE_JITTER, DEVICE_JITTER, DEVICE_REPORTS))
    return numpy.cumsum(numpy.rint(steps).astype(numpy.int64)), values


def c_resample(numpy, times, values) -> Callable[[], int]:
    """One raw C call over all reports into outputs made beforehand."""
    lib = input_library()
    capacity = int((times[-1] - times[0]) * GRID_RATE_HZ // 1_000_000 + 2)
    out_t = numpy.empty(capacity, numpy.int64)
    out_v = numpy.empty((capacity, 3), numpy.float32)
    used, written = ctypes.c_size_t(), ctypes.c_size_t()

    def run() -> int:
        handle = lib.pexlan_sports_resampler_create(None, None)
        lib.pexlan_sports_resampler_process_columns(
            handle, times.ctypes.data, values.ctypes.data, len(times), used,
            out_t.ctypes.data, out_v.ctypes.data, capacity, written,
        )
        lib.pexlan_sports_resampler_destroy(handle)
        return written.value

    return run


def c_events(times, values) -> Callable[[], int]:
    """Raw C calls of a session over all reports, events only."""
    lib = input_library()
    room = 1 << 16  # events per call
    buffer = (CEvent * room)()
    used, written, tracked = ctypes.c_size_t(), ctypes.c_size_t(), ctypes.c_size_t()

    def run() -> int:
        handle = lib.pexlan_sports_session_create(None, None)
        done = total = 0
        while done < len(times) or written.value > room - 2:
            lib.pexlan_sports_session_process_columns(
                handle, times.ctypes.data + 8 * done, values.ctypes.data + 12 * done,
                len(times) - done, used, buffer, room, written, None, 2**64 - 1, tracked,
            )
            done += used.value
            total += written.value
        lib.pexlan_sports_session_destroy(handle)
        return total

    return run


def single_call_ns() -> Tuple[float, float]:
    """ns per Tracker.process() call, and per raw ctypes call of the same
    C function with the package's prototype."""
    lib = library()
    raw_function, handle, result = lib.pexlan_sports_process, lib.pexlan_sports_create(), CResult()
    process = Tracker().process

    def raw_calls() -> None:
        for _ in range(SINGLE_CALLS):
            raw_function(handle, 0.1, 0.2, 1.0, result)

    def binding_calls() -> None:
        for _ in range(SINGLE_CALLS):
            process(0.1, 0.2, 1.0)

    raw = median_seconds(raw_calls, BATCH_REPETITIONS)
    binding = median_seconds(binding_calls, BATCH_REPETITIONS)
    lib.pexlan_sports_destroy(handle)
    return binding / SINGLE_CALLS * 1e9, raw / SINGLE_CALLS * 1e9


def against_c_table(stream_dir: str) -> None:
    try:
        import numpy
    except ImportError:
        print("(Python against C skipped: numpy is not installed; Debian: python3-numpy)")
        return
    times, values = device_reports(numpy, read_stream(stream_dir, DEVICE_STREAM))
    grid_samples = len(resample(times, values).t_us)
    rows = []
    for name, python_run, c_run in (
        ("Resampler.process_many", lambda: resample(times, values),
         c_resample(numpy, times, values)),
        ("events()", lambda: events(times, values), c_events(times, values)),
        ("Session.process_many", lambda: Session().process_many(times, values),
         c_events(times, values)),
    ):
        python_ns = median_seconds(python_run, BATCH_REPETITIONS) / grid_samples * 1e9
        c_ns = median_seconds(c_run, BATCH_REPETITIONS) / grid_samples * 1e9
        rows.append((name, "ns/grid sample", python_ns, c_ns, BATCH_GOAL))
    rows.append(("Tracker.process", "ns/call", *single_call_ns(), SINGLE_GOAL))
    print(f"{DEVICE_REPORTS} reports of a {1e6 / DEVICE_PERIOD_US:.0f} Hz device, "
          f"{grid_samples} grid samples at {GRID_RATE_HZ} Hz; numpy arrays in place")
    print(f"{'call':<24} {'unit':<15} {'Python':>9} {'C':>9} {'ratio':>7} {'goal':>6}")
    for name, unit, python_ns, c_ns, goal in rows:
        ratio = python_ns / c_ns
        verdict = "" if ratio <= goal else "  over the goal"
        print(f"{name:<24} {unit:<15} {python_ns:9.2f} {c_ns:9.2f} {ratio:7.3f} "
              f"{goal:6.2f}{verdict}")
    print("(median wall time; C: the same C calls through ctypes with everything made "
          "beforehand; Tracker.process against the raw ctypes call)")


def main() -> None:
    stream_dir, out_path = sys.argv[1], sys.argv[2]
    process_many_table(stream_dir, out_path)
    print()
    against_c_table(stream_dir)


if __name__ == "__main__":
    main()
