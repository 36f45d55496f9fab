# Sourced by the scripts in this folder: installs, from Debian, whatever the
# build needs and this machine lacks. Extra package names may be passed as
# arguments: ensure_deps PACKAGE...
ensure_deps() {
    # python3 runs several tests, pkg-config the installed-consumer test, and
    # CLI11 parses the tools' command lines; help2man writes their man pages.
    # The package tests: dpkg-dev and lintian build and check the .deb, the
    # Python ones build the wheel and install it into a fresh venv.
    local wanted=(cmake ninja-build g++ libgtest-dev libcli11-dev python3 pkg-config help2man
        dpkg-dev lintian python3-venv python3-pip python3-setuptools python3-wheel "$@")
    local missing=()
    local package
    for package in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$package")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "installing from Debian: ${missing[*]}"
        local sudo=()
        [ "$(id -u)" -eq 0 ] || sudo=(sudo)
        "${sudo[@]}" apt-get update -qq
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
    fi
}
