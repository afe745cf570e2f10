#!/usr/bin/env bash
# Configures and builds one flavour of the tree.
#   scripts/build.sh [release|asan|tsan|fuzz] [target...]
# (default: release, every target; PELICAN_JOBS sets the parallel jobs)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-release}
shift $(( $# > 0 ? 1 : 0 ))
targets=()
for target in "$@"; do targets+=(--target "$target"); done
build="$top/build/$flavour"
args=(-G Ninja -S "$top" -B "$build" -DPELICAN_WERROR=ON)
case "$flavour" in
    release) args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    asan) args+=(-DCMAKE_BUILD_TYPE=Debug -DPELICAN_SANITIZE=address -DPELICAN_BENCH=OFF) ;;
    tsan) args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELICAN_SANITIZE=thread -DPELICAN_BENCH=OFF) ;;
    fuzz) args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELICAN_FUZZ=ON
                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    *) echo "build: unknown flavour '$flavour' (release, asan, tsan, fuzz)" >&2; exit 2 ;;
esac
echo "build: $flavour in $build${*:+ ($*)}"
cmake "${args[@]}" >/dev/null || { echo "build: configuring $flavour failed" >&2; exit 1; }
cmake --build "$build" "${targets[@]}" --parallel "${PELICAN_JOBS:-$(nproc)}" || { echo "build: building $flavour failed" >&2; exit 1; }
