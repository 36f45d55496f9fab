#!/usr/bin/env bash
# Builds the browser page: compiles the tracker's own sources to WebAssembly
# with Debian's emscripten and lays the page out, ready to serve, in OUTDIR.
# Usage: scripts/build-web.sh [OUTDIR]   (default: build/web-site)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-"$root/build/web-site"}

if ! command -v em++ >/dev/null; then
    echo "build-web: em++ not found; install Debian's emscripten: apt-get install emscripten" >&2
    exit 1
fi
# Debian's emscripten runs its JavaScript optimizer with the system's node
# modules, which live outside node's default search path.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

mkdir -p "$out"

warnings=(-Wall -Wextra -Wpedantic)
if [ "${PEXLAN_WEB_WERROR:-}" = 1 ]; then
    warnings+=(-Werror)
fi

# The same floating-point rules as the native library (never contract or
# reorder), so the module gives the same output bits.
exported=_pexlan_web_create,_pexlan_web_clone,_pexlan_web_destroy,_pexlan_web_process
exported+=,_malloc,_free
em++ -std=c++17 -O2 -ffp-contract=off -fno-exceptions "${warnings[@]}" \
    -I"$root/include" -I"$root/src" \
    "$root"/src/*.cpp "$root/web/tracker_glue.cpp" \
    -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createTrackerModule \
    -sENVIRONMENT=web -sFILESYSTEM=0 \
    -sALLOW_MEMORY_GROWTH=1 -sABORTING_MALLOC=0 \
    -sEXPORTED_FUNCTIONS="$exported" \
    -o "$out/pexlan_tracker.js"

cp "$root/web/tracker.js" "$out/"

echo "build-web: page ready in $out"
