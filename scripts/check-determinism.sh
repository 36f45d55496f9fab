#!/usr/bin/env bash
# Builds the library and the stream digest driver with g++ and clang++, at -O0
# and -O2, at -O2 with -march=native, and as the Release configuration ships
# them (-O3, the stages inlined at link time where the toolchain can), each in
# a build tree of its own, and checks that every build prints the same digest
# of a long generated stream.
# On a difference, names the first sample where two builds part.
# Usage: scripts/check-determinism.sh [build-root]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
builds=${1:-"$root/build/determinism"}
jobs=$(nproc)
record_bytes=16  # one output record of the driver's --dump

# name|compiler|flags|build type
variants=(
    "gcc-O0|g++|-O0|"
    "gcc-O2|g++|-O2|"
    "gcc-O2-native|g++|-O2 -march=native|"
    "gcc-Release|g++||Release"
    "clang-O0|clang++|-O0|"
    "clang-O2|clang++|-O2|"
    "clang-O2-native|clang++|-O2 -march=native|"
    "clang-Release|clang++||Release"
)

build_variant() {
    local name=$1 compiler=$2 flags=$3 type=$4
    rm -f "$builds/$name/CMakeCache.txt"  # the configure line alone decides the tree
    cmake -S "$root" -B "$builds/$name" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
        -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS="$flags" \
        -DPEXLAN_SPORTS_BUILD_EXAMPLES=OFF >"$builds/$name.configure.log"
    cmake --build "$builds/$name" -j "$jobs" --target pexlan_stream_digest >/dev/null
}

driver_of() {
    echo "$builds/$1/tests/reliability/pexlan_stream_digest"
}

# Both builds write every output; cmp names the first differing byte.
explain_difference() {
    local reference=$1 other=$2
    "$(driver_of "$reference")" --dump "$builds/$reference.out" >/dev/null
    "$(driver_of "$other")" --dump "$builds/$other.out" >/dev/null || true
    local byte
    byte=$({ cmp "$builds/$reference.out" "$builds/$other.out" || true; } | awk '{print $5}' | tr -d ,)
    if [ -n "$byte" ]; then
        echo "  first differing output: sample $(((byte - 1) / record_bytes))"
    fi
}

mkdir -p "$builds"
reference=""
reference_digest=""
failed=0
for variant in "${variants[@]}"; do
    IFS='|' read -r name compiler flags type <<<"$variant"
    build_variant "$name" "$compiler" "$flags" "$type"
    description="$compiler${flags:+ $flags}${type:+, $type}"
    digest=$("$(driver_of "$name")")
    if [ -z "$reference" ]; then
        reference=$name
        reference_digest=$digest
        printf '%s\n' "$digest"
    fi
    if [ "$digest" = "$reference_digest" ]; then
        echo "determinism: $name ($description) matches $reference"
    else
        echo "determinism: $name ($description) DIFFERS from $reference:"
        printf '%s\n' "$digest"
        explain_difference "$reference" "$name"
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    exit 1
fi
echo "determinism: ${#variants[@]} builds agree bit for bit"
