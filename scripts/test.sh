#!/usr/bin/env bash
# Builds everything and runs every test. Installs what it needs from Debian
# first, so it works on a fresh machine. Usage: scripts/test.sh [build-dir]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-"$root/build/test"}
jobs=$(nproc)

# shellcheck source=ensure-deps.sh
. "$root/scripts/ensure-deps.sh"
# python3 for the binding's tests, pkg-config for the installed-consumer test.
ensure_deps python3 pkg-config

werror=OFF
[ "${CI:-}" = true ] && werror=ON

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPEXLAN_SPORTS_WERROR="$werror"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
