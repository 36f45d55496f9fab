#!/usr/bin/env bash
# Builds everything and runs every test. Installs what it needs from Debian
# first, so it works on a fresh machine. Usage: scripts/test.sh [build-dir]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-"$root/build/test"}
jobs=$(nproc)

need_packages=()
command -v cmake >/dev/null || need_packages+=(cmake)
command -v ninja >/dev/null || need_packages+=(ninja-build)
command -v g++ >/dev/null || need_packages+=(g++)
command -v python3 >/dev/null || need_packages+=(python3)  # differential test
[ -e /usr/lib/x86_64-linux-gnu/cmake/GTest ] || [ -e /usr/lib/cmake/GTest ] \
    || need_packages+=(libgtest-dev)
if [ ${#need_packages[@]} -gt 0 ]; then
    echo "installing: ${need_packages[*]}"
    apt-get update -qq && apt-get install -y -qq "${need_packages[@]}"
fi

werror=OFF
[ "${CI:-}" = true ] && werror=ON

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPEXLAN_SPORTS_WERROR="$werror"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
