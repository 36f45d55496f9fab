#!/usr/bin/env bash
# The README's first command: builds the commands, replays a bundled session
# through a tracker, prints the events it recognised and draws the session's
# timeline as an SVG picture, then says where the commands are and how to run
# them by name. Installs what it needs from Debian first.
# Usage: scripts/run-example.sh [build-dir]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-"$root/build/example"}
session=data/sessions/mixed_session.csv

# shellcheck source=ensure-deps.sh
. "$root/scripts/ensure-deps.sh"
ensure_deps build commands

# Quiet unless something goes wrong.
quietly() {
    local log
    if ! log=$("$@" 2>&1); then
        echo "$log" >&2
        exit 1
    fi
}
# Everything an install holds is built, so that the tree can be installed.
quietly cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPEXLAN_SPORTS_BUILD_TESTS=OFF -DPEXLAN_SPORTS_BUILD_EXAMPLES=OFF
quietly cmake --build "$build"

timeline="$build/mixed_session.svg"
echo "Events recognised in $session:"
echo
"$build/tools/replay/pexlan-replay" --events --svg "$timeline" "$root/$session"
echo
echo "Timeline: $timeline"
echo
echo "The commands:"
for command in "$build"/tools/*/pexlan-*; do
    [ -f "$command" ] && [ -x "$command" ] && echo "    $command"
done
echo "To run them by name, install them into ~/.local:"
echo
echo "    cmake --install $build --prefix ~/.local"
case ":$PATH:" in
*":$HOME/.local/bin:"*) ;;
*)
    echo "    export PATH=\"\$HOME/.local/bin:\$PATH\"   # ~/.local/bin is not on PATH yet"
    ;;
esac
