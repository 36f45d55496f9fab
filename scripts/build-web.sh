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
rm -rf "$out/recordings"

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

cp "$root"/web/*.html "$root"/web/*.css "$root"/web/*.js "$out/"
# The tests load the page's modules in Node, which takes .js files for ES
# modules only when a package.json says so.
echo '{ "type": "module" }' >"$out/package.json"

# The recordings the page offers: its own demo, then every recording bundled
# in data/, so new ones appear in the list without touching the page.
recordings=()
add_recordings() {  # source directory, destination below $out/recordings
    local from=$1 to=$2 csv
    [ -d "$from" ] || return 0
    while IFS= read -r -d '' csv; do
        if [[ ! "$csv" =~ ^[A-Za-z0-9._/-]+$ ]]; then
            echo "build-web: skipping $from/$csv: use letters, digits, . _ - / in names" >&2
            continue
        fi
        mkdir -p "$(dirname "$out/recordings/$to$csv")"
        cp "$from/$csv" "$out/recordings/$to$csv"
        recordings+=("$to$csv")
    done < <(find "$from" -maxdepth 2 -name '*.csv' -printf '%P\0' | sort -z)
}
add_recordings "$root/web/recordings" ""
add_recordings "$root/data" "data/"
{
    echo '['
    separator=' '
    for csv in "${recordings[@]}"; do
        printf '  %s{"name": "%s", "url": "recordings/%s"}\n' "$separator" "${csv%.csv}" "$csv"
        separator=','
    done
    echo ']'
} >"$out/recordings.json"

echo "build-web: page ready in $out"
