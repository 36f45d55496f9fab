#!/usr/bin/env bash
# Builds the library and the example host, then prints the events it
# recognises in a bundled scripted session. Usage: scripts/run-example.sh [FILE]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/example"

# shellcheck source=ensure-deps.sh
. "$root/scripts/ensure-deps.sh"
ensure_deps

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPEXLAN_SPORTS_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target print_events >/dev/null
"$build/examples/print_events" "${1:-$root/examples/demo_session.csv}"
