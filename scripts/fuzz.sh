#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under the address and undefined
# behaviour sanitizers, replays each target's seed corpus (fuzz/corpus/NAME
# belongs to the target pexlan_fuzz_NAME), then fuzzes each target for a
# bounded time. A crash is copied into the target's corpus as a regression
# input and fails the run: fix the fault, then commit the input.
# Usage: scripts/fuzz.sh [build-dir] [seconds-per-target]   (0 seconds: replay only)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-"$root/build/fuzz"}
seconds=${2:-60}
jobs=$(nproc)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

rm -f "$build/CMakeCache.txt"  # the configure line alone decides the tree
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -O1 -g" \
    -DBUILD_SHARED_LIBS=OFF -DPEXLAN_SPORTS_BUILD_FUZZERS=ON -DPEXLAN_SPORTS_BUILD_TESTS=OFF \
    -DPEXLAN_SPORTS_BUILD_EXAMPLES=OFF -DPEXLAN_SPORTS_WERROR=ON >"$build.configure.log"
names=()
for corpus in "$root"/fuzz/corpus/*/; do
    names+=("$(basename "$corpus")")
done
cmake --build "$build" -j "$jobs" --target "${names[@]/#/pexlan_fuzz_}"

# Keeps what libFuzzer left behind for a failed target as regression inputs.
keep_crashes() {
    local name=$1 artifacts=$2
    for artifact in "$artifacts"/*; do
        [ -e "$artifact" ] || continue
        cp "$artifact" "$root/fuzz/corpus/$name/regression-$(basename "$artifact")"
        echo "fuzz: $name: kept $(basename "$artifact") in fuzz/corpus/$name/ as a regression input"
    done
}

fuzz_target() {
    local name=$1 corpus=$root/fuzz/corpus/$1
    local binary=$build/fuzz/pexlan_fuzz_$name work=$build/runs/$name
    rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"

    # Each corpus file run once: the regression inputs of earlier crashes too.
    "$binary" -artifact_prefix="$work/artifacts/" "$corpus"/* >"$work/replay.log" 2>&1 || {
        tail -40 "$work/replay.log"
        echo "fuzz: $name: a corpus input fails"
        return 1
    }
    local inputs
    inputs=$(find "$corpus" -type f | wc -l)
    if [ "$seconds" -eq 0 ]; then
        echo "fuzz: $name: $inputs corpus inputs pass"
        return 0
    fi

    # New inputs go to the scratch corpus, never into the repository.
    if ! "$binary" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$work/artifacts/" "$work/corpus" "$corpus" >"$work/fuzz.log" 2>&1; then
        tail -60 "$work/fuzz.log"
        keep_crashes "$name" "$work/artifacts"
        echo "fuzz: $name: FAILED"
        return 1
    fi
    local runs
    runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$work/fuzz.log")
    echo "fuzz: $name: $inputs corpus inputs pass; $runs executions in ${seconds} s, no failure"
}

failed=0
for name in "${names[@]}"; do
    fuzz_target "$name" || failed=1
done
exit "$failed"
