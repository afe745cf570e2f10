#!/usr/bin/env bash
# Installs what is missing, checks the layer order of the includes, builds, and runs every
# test: the normal build, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# the threaded tests under ThreadSanitizer, then every fuzz target for a bounded time.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${PELICAN_JOBS:-$(nproc)}
"$top/scripts/setup.sh"
python3 "$top/scripts/check_layers.py" || { echo "test: the layer check failed" >&2; exit 1; }

run_tests() {
    local flavour=$1; shift
    echo "test: running the $flavour tests"
    ctest --test-dir "$top/build/$flavour" --output-on-failure -j "$jobs" "$@" ||
        { echo "test: $flavour tests failed" >&2; exit 1; }
}

"$top/scripts/build.sh" release
run_tests release

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$top/scripts/build.sh" asan
run_tests asan

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
"$top/scripts/build.sh" tsan
run_tests tsan -L threads

"$top/scripts/fuzz.sh" 20
echo "test: all passed"
