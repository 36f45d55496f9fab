#!/usr/bin/env bash
# Builds the benchmarks in Release, counts instructions per sample with
# callgrind, times the Python binding's process_many and its batch and
# single-sample calls against the C calls they wrap, then times the tracker
# against the floor and against the C API's calls, the input adapter against
# the tracker, copies against memcpy, pexlan-replay against its floors (a
# minimal reader; reading, tracking and formatting) and with --resample
# against plain replay, pexlan-live's overhead as a bridge on loopback, and one
# tracker per thread on 1 to 8 threads, and prints the tables.
# Installs what it needs from Debian first.
# Usage: scripts/bench.sh [build-dir]
#   BENCH_CPU=N          CPU the single-threaded runs are pinned to (default: the last)
#   BENCH_REPETITIONS=N  repetitions per benchmark; the table shows medians (default 9)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-"$root/build/bench"}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
repetitions=${BENCH_REPETITIONS:-9}

# shellcheck source=ensure-deps.sh
. "$root/scripts/ensure-deps.sh"
ensure_deps build commands live bench python3-numpy
# Debian's interpreter, which sees Debian's numpy, before any other on the PATH.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPEXLAN_SPORTS_BUILD_BENCHMARKS=ON -DPEXLAN_SPORTS_BUILD_TESTS=OFF \
    -DPEXLAN_SPORTS_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" --target pexlan_sports_bench pexlan_sports_instructions pexlan-replay \
    pexlan-synth pexlan_replay_floors pexlan_sports_latency pexlan-live pexlan_bridge_latency

bench="$build/bench/pexlan_sports_bench"
echo "== $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) CPUs; load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== instructions per sample (callgrind)"
"$root/scripts/instructions.sh" "$build" "$build/instructions.txt"
echo "== Python binding, pinned to CPU $cpu"
mkdir -p "$build/streams"
"$bench" --write-streams="$build/streams"
PYTHONPATH="$root/python" PEXLAN_SPORTS_LIBRARY="$build" PYTHONDONTWRITEBYTECODE=1 \
    taskset -c "$cpu" "$python" "$root/bench/python_bench.py" "$build/streams" "$build/python.txt"
echo "== single-threaded, pinned to CPU $cpu"
taskset -c "$cpu" "$bench" --benchmark_filter='^(Tracker|Floor|CBatch|CSingle|Adapter|Session|Copy)/' \
    --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    --instructions="$build/instructions.txt" --python="$build/python.txt"
# pexlan-replay reads a regular file on a thread of its own while it tracks,
# so it gets a second CPU.
second_cpu=$(( cpu > 0 ? cpu - 1 : cpu + 1 ))
echo "== pexlan-replay against its floors, and with and without --resample, on CPUs $cpu,$second_cpu"
taskset -c "$cpu,$second_cpu" "$python" "$root/bench/replay_bench.py" \
    "$build/tools/synth/pexlan-synth" "$build/tools/replay/pexlan-replay" \
    "$build/bench/pexlan_replay_floors" "$root/data/sessions/mixed_session.synth"
echo "== event latency on the bundled scripts, pinned to CPU $cpu"
taskset -c "$cpu" "$build/bench/pexlan_sports_latency" "$root"/data/sessions/*.synth
echo "== pexlan-live as a bridge: a report's datagram to its event's, loopback"
"$build/bench/pexlan_bridge_latency" "$build/tools/live/pexlan-live" "$root/data/sessions"
echo "== one tracker per thread"
"$bench" --benchmark_filter='^Threads/' --benchmark_repetitions="$repetitions"
