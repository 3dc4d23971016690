#!/bin/sh
# Builds rirered and runs the demo (./build.sh demo) or every test
# (./build.sh test). Installs the Debian packages the build needs, only
# when some are missing, so a second run starts at once.
set -eu
cd "$(dirname "$0")"

packages="cmake make g++ gcc pkg-config libgc-dev libgtest-dev libedit-dev gdb"

install_missing_packages() {
    missing=""
    for p in $packages; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $p"
        fi
    done
    [ -z "$missing" ] && return 0
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    echo "installing:$missing"
    $sudo apt-get update </dev/null
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing </dev/null
}

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-}" in
    demo)
        install_missing_packages
        cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIRERED_TESTS=OFF >/dev/null
        cmake --build build -j "$jobs"
        ./build/bin/rirered run examples/hello.zu
        ;;
    test)
        install_missing_packages
        cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DRIRERED_WERROR=ON >/dev/null
        cmake --build build-test -j "$jobs"
        ctest --test-dir build-test --output-on-failure -j "$jobs"
        ;;
    *)
        echo "usage: $0 demo | test" >&2
        exit 2
        ;;
esac
