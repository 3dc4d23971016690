#!/bin/sh
# Builds rirered and runs the demo (./build.sh demo) or every test
# (./build.sh test), and the longer checks:
#   ./build.sh sanitize        the whole suite built with AddressSanitizer and
#                              UndefinedBehaviorSanitizer (build-sanitize/)
#   ./build.sh gc-stress       the whole suite under collector stress
#                              (build-gc-stress/)
#   ./build.sh fuzz [SECONDS]  each fuzz target for SECONDS (default 60;
#                              build-fuzz/, corpora in build-fuzz/corpus/)
#   ./build.sh stress [RUNS]   the thread stress program RUNS times (default
#                              100); RIRERED_STRESS_OPS and
#                              RIRERED_STRESS_SPAWN scale it (defaults 100000
#                              operations per thread, 10000 threads made)
# Installs the Debian packages the build needs, only when some are missing,
# so a second run starts at once.
set -eu
cd "$(dirname "$0")"

packages="cmake make g++ gcc pkg-config libgc-dev libgtest-dev libedit-dev gdb"

# Extra package names may follow (those of one check only).
install_missing_packages() {
    missing=""
    for p in $packages "$@"; do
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

# What the collector needs under AddressSanitizer: no fake stacks (the
# collector must see every pointer on the real stack) and no leak check
# (memory held only by the collected heap looks leaked to it).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_stack_use_after_return=0:detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Configures, builds and runs the whole suite in build directory $1 with
# the CMake options that follow.
suite() {
    dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DRIRERED_WERROR=ON -DRIRERED_BENCH=OFF "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

# Runs each fuzz target for $1 seconds on its corpus, seeded from the test
# scripts and examples. A finding stops the run with the fuzzer's report.
# RIRERED_FUZZ_SEED fixes the fuzzers' random seed (0, the default, lets
# each run pick its own), so that a run can be repeated input for input.
fuzz() {
    seconds=$1
    seed=${RIRERED_FUZZ_SEED:-0}
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIRERED_FUZZ=ON \
        -DRIRERED_SANITIZE=address,undefined -DRIRERED_TESTS=OFF -DRIRERED_BENCH=OFF >/dev/null
    cmake --build build-fuzz -j "$jobs"
    corpus=build-fuzz/corpus
    mkdir -p "$corpus/translator" "$corpus/numbers" "$corpus/programs" build-fuzz/findings
    cp tests/scripts/*/*.zu examples/*.zu "$corpus/translator/" 2>/dev/null || true
    for n in 0 -0 1.5 -2.5e-3 1e308 5e-324 0x1f " 12 " nan inf 9007199254740993; do
        printf '%s' "$n" > "$corpus/numbers/$(printf '%s' "$n" | od -An -tx1 | tr -d ' \n')"
    done
    cp tests/scripts/*/*.zu "$corpus/programs/" 2>/dev/null || true
    build-fuzz/fuzz/fuzz_translator -seed="$seed" -max_total_time="$seconds" -timeout=20 \
        -artifact_prefix=build-fuzz/findings/ "$corpus/translator"
    build-fuzz/fuzz/fuzz_numbers -seed="$seed" -max_total_time="$seconds" -timeout=20 \
        -artifact_prefix=build-fuzz/findings/ "$corpus/numbers"
    # Each input is a whole program built by the C compiler: long inputs
    # from the start, and a generous time per input.
    build-fuzz/fuzz/fuzz_programs -seed="$seed" -max_total_time="$seconds" -timeout=120 -len_control=0 -max_len=256 \
        -artifact_prefix=build-fuzz/findings/ "$corpus/programs"
}

# Runs the thread stress program $1 times; each run must print its two
# lines of success within ten minutes.
stress() {
    runs=$1
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIRERED_TESTS=OFF >/dev/null
    cmake --build build -j "$jobs"
    ops=${RIRERED_STRESS_OPS:-100000}
    spawn=${RIRERED_STRESS_SPAWN:-10000}
    expected=$(printf 'shared operations exact: true\nthreads joined: true')
    i=1
    while [ "$i" -le "$runs" ]; do
        out=$(timeout 600 ./build/bin/rirered run tests/stress/threads.zu "$ops" "$spawn") || {
            echo "stress run $i failed (status $?)" >&2
            exit 1
        }
        if [ "$out" != "$expected" ]; then
            printf 'stress run %s printed:\n%s\n' "$i" "$out" >&2
            exit 1
        fi
        echo "stress run $i of $runs passed"
        i=$((i + 1))
    done
}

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
    sanitize)
        install_missing_packages
        suite build-sanitize -DRIRERED_SANITIZE=address,undefined
        ;;
    gc-stress)
        install_missing_packages
        # One marker thread: with one per processor, the many forced
        # collections spend their time waking the markers.
        export GC_MARKERS=1
        suite build-gc-stress -DRIRERED_GC_STRESS=ON
        ;;
    fuzz)
        # libFuzzer ships with the compiler runtime of clang's version.
        install_missing_packages clang
        install_missing_packages "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
        fuzz "${2:-60}"
        ;;
    stress)
        install_missing_packages
        stress "${2:-100}"
        ;;
    *)
        echo "usage: $0 demo | test | sanitize | gc-stress | fuzz [SECONDS] | stress [RUNS]" >&2
        exit 2
        ;;
esac
