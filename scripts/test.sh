#!/usr/bin/env bash
# Builds everything and runs every test. Installs what it needs from Debian
# first, so it works on a fresh machine. Usage: scripts/test.sh [build-dir]
# PEXLAN_SPORTS_WEB=OFF leaves out the browser page and its tests
# (WebAssembly build with emscripten, headless Chromium, npm packages).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-"$root/build/test"}
jobs=$(nproc)

need_packages=()
command -v cmake >/dev/null || need_packages+=(cmake)
command -v ninja >/dev/null || need_packages+=(ninja-build)
command -v g++ >/dev/null || need_packages+=(g++)
[ -e /usr/lib/x86_64-linux-gnu/cmake/GTest ] || [ -e /usr/lib/cmake/GTest ] \
    || need_packages+=(libgtest-dev)
web=${PEXLAN_SPORTS_WEB:-ON}
if [ "$web" = ON ]; then
    command -v em++ >/dev/null || need_packages+=(emscripten)
    [ -x /usr/bin/chromium ] || need_packages+=(chromium)
    command -v node >/dev/null || need_packages+=(nodejs)
    command -v npm >/dev/null || need_packages+=(npm)
fi
if [ ${#need_packages[@]} -gt 0 ]; then
    echo "installing: ${need_packages[*]}"
    apt-get update -qq && apt-get install -y -qq "${need_packages[@]}"
fi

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
