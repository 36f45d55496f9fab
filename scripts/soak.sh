#!/usr/bin/env bash
# Soak: builds an optimised tree and pushes a billion samples (by default)
# through trackers on several threads, checking every call's invariants and,
# now and then, that a snapshot agrees with its original bit for bit. Not part
# of scripts/test.sh; its last report is in docs/reliability.md.
# Usage: scripts/soak.sh [build-dir] [soak options, e.g. --samples 4000000000 --threads 8]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/soak
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    build=$1
    shift
fi

# shellcheck source=ensure-deps.sh
. "$root/scripts/ensure-deps.sh"
ensure_deps build commands googletest

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target pexlan_soak
"$build/tests/reliability/pexlan_soak" "$@"
