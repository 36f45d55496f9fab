#!/usr/bin/env bash
# The README's first command: builds the replay tool, replays a bundled
# session through a tracker, prints the events it recognised and draws the
# session's timeline as an SVG picture. Installs what it needs from Debian
# first. Usage: scripts/run-example.sh [build-dir]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-"$root/build/example"}
session=data/sessions/mixed_session.csv

# shellcheck source=ensure-deps.sh
. "$root/scripts/ensure-deps.sh"
ensure_deps

# Quiet unless something goes wrong.
quietly() {
    local log
    if ! log=$("$@" 2>&1); then
        echo "$log" >&2
        exit 1
    fi
}
quietly cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPEXLAN_SPORTS_BUILD_TESTS=OFF
quietly cmake --build "$build" --target pexlan-replay

timeline="$build/mixed_session.svg"
echo "Events recognised in $session:"
echo
"$build/tools/replay/pexlan-replay" --events --svg "$timeline" "$root/$session"
echo
echo "Timeline: $timeline"
