#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the unit and GUI tests and the tests
# that close windows at every moment of their work. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDOCHARVEST_ASAN=ON -DDOCHARVEST_WERROR=ON \
    -DDOCHARVEST_BENCH=OFF >/dev/null
cmake --build build-asan
cd build-asan
# A session bus started from inside the sanitizer's allocator can deadlock.
export DBUS_SESSION_BUS_ADDRESS=disabled:
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run() {
    if [ -z "${DISPLAY:-}" ]; then
        xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" ctest --output-on-failure -j2 --timeout 900 "$@"
    else
        ctest --output-on-failure -j2 --timeout 900 "$@"
    fi
}
run -L 'unit|gui'
run -R 'ClosingAtAnyMoment|ClosingDuringPageWait'
