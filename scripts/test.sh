#!/usr/bin/env bash
# Builds everything and runs every test. Installs what it needs from Debian
# first, so it works on a fresh machine. Usage: scripts/test.sh [build-dir]
# PEXLAN_SPORTS_QUICK=1 skips the reliability checks (sanitizer builds,
# fuzzing, cross-build comparison) for a quick local run; CI runs them all.
# PEXLAN_SPORTS_FUZZ_SECONDS sets the fuzzing time per target (default 60).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-"$root/build/test"}
jobs=$(nproc)

# shellcheck source=ensure-deps.sh
. "$root/scripts/ensure-deps.sh"
# clang and its sanitizer and libFuzzer runtimes for the reliability checks.
ensure_deps clang libclang-rt-14-dev

werror=OFF
[ "${CI:-}" = true ] && werror=ON

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPEXLAN_SPORTS_WERROR="$werror"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

if [ "${PEXLAN_SPORTS_QUICK:-0}" = 1 ] && [ "${CI:-}" != true ]; then
    echo "quick run: reliability checks skipped"
else
    reliability=$build/reliability
    "$root/scripts/check-sanitizers.sh" "$reliability/sanitizers"
    "$root/scripts/fuzz.sh" "$reliability/fuzz" "${PEXLAN_SPORTS_FUZZ_SECONDS:-60}"
    "$root/scripts/check-determinism.sh" "$reliability/determinism"
fi
