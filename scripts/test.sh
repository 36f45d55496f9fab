#!/usr/bin/env bash
# Builds everything and runs every test. Installs what it needs from Debian
# first, so it works on a fresh machine. Usage: scripts/test.sh [build-dir]
# PEXLAN_SPORTS_WEB=OFF leaves out the browser page and its tests
# (WebAssembly build with emscripten, headless Chromium, npm packages).
# PEXLAN_SPORTS_QUICK=1 skips the reliability checks (sanitizer builds,
# fuzzing, cross-build comparison) and, unless PEXLAN_SPORTS_WEB=ON is given,
# the browser page, and installs neither's tools, for a quick local run; CI
# runs them all.
# PEXLAN_SPORTS_FUZZ_SECONDS sets the fuzzing time per target (default 60).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-"$root/build/test"}
jobs=$(nproc)

quick=0
[ "${PEXLAN_SPORTS_QUICK:-0}" = 1 ] && [ "${CI:-}" != true ] && quick=1

# The browser tests (on unless PEXLAN_SPORTS_WEB=OFF or quick) need
# emscripten, Chromium and Node.js with npm.
web_default=ON
[ "$quick" = 1 ] && web_default=OFF
web=${PEXLAN_SPORTS_WEB:-$web_default}
web_packages=()
if [ "$web" = ON ]; then
    web_packages=(emscripten chromium)
    command -v node >/dev/null || web_packages+=(nodejs)
    command -v npm >/dev/null || web_packages+=(npm)
fi

# shellcheck source=ensure-deps.sh
. "$root/scripts/ensure-deps.sh"
reliability_needs=()
[ "$quick" = 1 ] || reliability_needs=(reliability)
ensure_deps build commands live googletest tests live-tests python "${reliability_needs[@]}" \
    "${web_packages[@]}"

werror=OFF
[ "${CI:-}" = true ] && werror=ON

if [ "$web" = ON ]; then
    # The browser tests' own packages, exactly as locked.
    (cd "$root/web" && npm ci --no-audit --no-fund)
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPEXLAN_SPORTS_WERROR="$werror" -DPEXLAN_SPORTS_BUILD_WEB="$web"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

if [ "$quick" = 1 ]; then
    echo "quick run: reliability checks skipped"
else
    reliability=$build/reliability
    "$root/scripts/check-sanitizers.sh" "$reliability/sanitizers"
    "$root/scripts/fuzz.sh" "$reliability/fuzz" "${PEXLAN_SPORTS_FUZZ_SECONDS:-60}"
    "$root/scripts/check-determinism.sh" "$reliability/determinism"
fi
