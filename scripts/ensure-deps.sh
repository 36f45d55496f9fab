# shellcheck shell=bash
# Sourced by the scripts in this folder: installs, from Debian, what the
# calling script needs and this machine lacks. A script names its needs, as
# the groups below or as single packages:
#     ensure_deps build commands
#     ensure_deps build commands libfoo-dev
# Another apt-get or dpkg at work (another build, an unattended upgrade) is
# waited for, up to PEXLAN_SPORTS_APT_WAIT seconds (default 1800), not failed on.

# The Debian packages each need takes.
declare -gA pexlan_sports_deps=(
    # configuring and compiling
    [build]="cmake ninja-build g++"
    # pexlan-synth, pexlan-replay and pexlan-live parse their arguments with CLI11
    [commands]="libcli11-dev"
    # pexlan-live reads game controllers through SDL2; its network sources and
    # outputs take zlib's CRC-32, nlohmann-json, libwebsockets with OpenSSL
    # and libqrencode
    [live]="libsdl2-dev zlib1g-dev nlohmann-json3-dev libwebsockets-dev libssl-dev libqrencode-dev"
    # its tests' stand-in phones (Python's websockets), the Godot client's
    # headless engine, and Node for the browser client
    [live-tests]="python3-websockets godot3-server nodejs"
    # any tree configured with its tests
    [googletest]="libgtest-dev"
    # the rest of the suite: python3 runs several tests, pkg-config the
    # installed-consumer tests, help2man writes the man pages the install
    # tests check, dpkg-dev and lintian build and check the Debian packages,
    # the Python ones build the wheel and install it into a fresh venv
    [tests]="python3 pkg-config help2man dpkg-dev lintian python3-venv python3-pip python3-setuptools python3-wheel"
    # the Python binding's tests with numpy arrays and on a local Dask cluster
    [python]="python3-numpy python3-dask python3-distributed"
    # the sanitizer builds and fuzzing
    [reliability]="clang libclang-rt-14-dev"
    # Google Benchmark, callgrind, and Python for the binding's and the replay's timings
    [bench]="libbenchmark-dev valgrind python3"
)

ensure_deps() {
    local need package
    local -a wanted=() missing=()
    for need in "$@"; do
        if [ -n "${pexlan_sports_deps[$need]+set}" ]; then
            read -ra package <<<"${pexlan_sports_deps[$need]}"
            wanted+=("${package[@]}")
        else
            wanted+=("$need")
        fi
    done
    for package in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
            && [[ " ${missing[*]} " != *" $package "* ]]; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -gt 0 ] || return 0

    echo "installing from Debian: ${missing[*]}"
    local wait=${PEXLAN_SPORTS_APT_WAIT:-1800}
    local -a apt=(env DEBIAN_FRONTEND=noninteractive apt-get -qq -o "DPkg::Lock::Timeout=$wait")
    [ "$(id -u)" -eq 0 ] || apt=(sudo "${apt[@]}")
    # The package lists are updated only when they lack a package or are too
    # old to install from.
    if pexlan_sports_installable "${missing[@]}" && "${apt[@]}" install -y "${missing[@]}"; then
        return 0
    fi
    pexlan_sports_apt_update "$wait" "${apt[@]}"
    "${apt[@]}" install -y "${missing[@]}"
}

# Whether apt knows a version of every package to install (each package it
# knows gets one Candidate line).
pexlan_sports_installable() {
    [ "$(apt-cache policy "$@" 2>/dev/null | grep -c 'Candidate: [^(]')" -eq $# ]
}

# apt-get update takes the package lists' lock, which DPkg::Lock::Timeout does
# not cover: while another apt-get holds it, try again, up to the wait.
# pexlan_sports_apt_update SECONDS APT-GET-COMMAND...
pexlan_sports_apt_update() {
    local deadline=$((SECONDS + $1)) output told=0
    shift
    until output=$("$@" update 2>&1); do
        if [[ $output != *"Could not get lock"* ]] || [ $SECONDS -ge $deadline ]; then
            echo "$output" >&2
            return 1
        fi
        [ $told = 1 ] || echo "waiting for another apt-get to finish updating the package lists"
        told=1
        sleep 5
    done
}
