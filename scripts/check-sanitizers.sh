#!/usr/bin/env bash
# Runs the test suite built with clang under the address and undefined
# behaviour sanitizers; then the replay tool and the synthesizer, built the
# same way, on the bundled sessions and on malformed files (the fuzz
# corpora); then the threaded relay test under the thread sanitizer. Each
# sanitizer gets a build tree of its own; its flags are given on that tree's
# configure line only. The trees link the library statically, so every test
# program carries the sanitizer runtime itself; the tests that need the
# shared library (the Python binding, the install and package checks) stay
# with the ordinary build.
# Usage: scripts/check-sanitizers.sh [build-root]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
builds=${1:-"$root/build/sanitizers"}
jobs=$(nproc)

address_flags="-fsanitize=address,undefined -fno-sanitize-recover=all"
thread_flags="-fsanitize=thread"
debug_flags="-O1 -g -fno-omit-frame-pointer"

export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# A fresh cache each time: the configure line alone decides the tree.
configure() {
    local tree=$1 flags=$2
    rm -f "$builds/$tree/CMakeCache.txt"
    cmake -S "$root" -B "$builds/$tree" -G Ninja -DCMAKE_BUILD_TYPE= \
        -DCMAKE_C_COMPILER=clang -DCMAKE_C_FLAGS="$flags $debug_flags" \
        -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$flags $debug_flags" \
        -DBUILD_SHARED_LIBS=OFF -DPEXLAN_SPORTS_WERROR=ON >"$builds/$tree.configure.log"
}

# Guards against a tree that quietly lost its flags.
expect_instrumented() {
    local binary=$1 symbol=$2
    nm "$binary" | grep "$symbol" >/dev/null || {  # grep -q would cut nm short
        echo "sanitizers: $binary lacks $symbol: the sanitizer flags did not apply"
        exit 1
    }
}

mkdir -p "$builds"

echo "sanitizers: address + undefined behaviour, whole test suite"
configure address-undefined "$address_flags"
cmake --build "$builds/address-undefined" -j "$jobs"
expect_instrumented "$builds/address-undefined/tests/pexlan_sports_tests" __asan_init
ctest --test-dir "$builds/address-undefined" --output-on-failure -j "$jobs"

# Exit 0, or 2 for malformed input; any other status or a sanitizer report
# fails the run.
run_tool() {
    local log=$builds/tool.log status=0
    "$@" >/dev/null 2>"$log" || status=$?
    if [ "$status" -ne 0 ] && [ "$status" -ne 2 ] || grep -E "Sanitizer|runtime error" "$log" >/dev/null; then
        cat "$log"
        echo "sanitizers: '$*' ended with status $status"
        exit 1
    fi
}

echo "sanitizers: address + undefined behaviour, the tools on bundled and malformed files"
tools=$builds/address-undefined/tools
replay_inputs=("$root"/data/sessions/*.csv "$root"/fuzz/corpus/recording_reader/*)
for input in "${replay_inputs[@]}"; do
    run_tool "$tools/replay/pexlan-replay" "$input"
    run_tool "$tools/replay/pexlan-replay" --events --skip-bad --svg "$builds/timeline.svg" "$input"
    run_tool "$tools/replay/pexlan-replay" --summary --units ms2 "$input"
    run_tool "$tools/replay/pexlan-replay" --events --skip-bad --resample 100 --time-unit ms "$input"
done
scripts=("$root"/data/sessions/*.synth "$root"/fuzz/corpus/synth_script/*)
for script in "${scripts[@]}"; do
    run_tool "$tools/synth/pexlan-synth" "$script"
done
echo "sanitizers: pexlan-replay on ${#replay_inputs[@]} files, pexlan-synth on ${#scripts[@]}, all clean"

echo "sanitizers: thread, threaded relay test"
configure thread "$thread_flags"
cmake --build "$builds/thread" -j "$jobs" --target pexlan_sports_threading_test
expect_instrumented "$builds/thread/tests/pexlan_sports_threading_test" __tsan_init
"$builds/thread/tests/pexlan_sports_threading_test"

echo "sanitizers: 2 builds clean"
