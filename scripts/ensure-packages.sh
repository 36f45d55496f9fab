#!/usr/bin/env bash
# Installs from Debian whatever building and testing the project needs and
# the machine lacks; does nothing when all of it is there. Shared by test.sh
# and run-example.sh, so both check the same list.
set -euo pipefail

need_packages=()
command -v cmake >/dev/null || need_packages+=(cmake)
command -v ninja >/dev/null || need_packages+=(ninja-build)
command -v g++ >/dev/null || need_packages+=(g++)
command -v python3 >/dev/null || need_packages+=(python3)
[ -e /usr/lib/x86_64-linux-gnu/cmake/GTest ] || [ -e /usr/lib/cmake/GTest ] \
    || need_packages+=(libgtest-dev)
[ -e /usr/share/cmake/CLI11 ] || [ -e /usr/lib/cmake/CLI11 ] || need_packages+=(libcli11-dev)
[ ${#need_packages[@]} -eq 0 ] && exit 0

echo "installing: ${need_packages[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "run as root, or install these Debian packages: ${need_packages[*]}" >&2
        exit 1
    fi
    as_root=(sudo)
fi
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${need_packages[@]}"
