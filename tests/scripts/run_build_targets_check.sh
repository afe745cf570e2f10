#!/usr/bin/env bash
# Checks that scripts/run.sh builds the two programs and nothing else: run.sh runs from a copy
# of the scripts with a cmake on the PATH that only records its command lines, and the targets
# of its build line must be the two programs; ninja then lists what those targets are made from
# in the build tree given as $1, and no test, fuzz target or benchmark may be among it.
#   run_build_targets_check.sh BUILD_TREE
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/../.." && pwd)"
tree=${1:?the build tree to ask ninja about}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/scripts" "$work/bin"
cp "$top/scripts/run.sh" "$top/scripts/build.sh" "$work/scripts/"
printf '#!/bin/sh\necho "setup: skipped by the check"\n' >"$work/scripts/setup.sh"
# One line per call, its arguments separated by tabs.
cat >"$work/bin/cmake" <<STUB
#!/usr/bin/env bash
(IFS=\$'\t'; echo "\$*") >>"$work/cmake.log"
STUB
chmod +x "$work/scripts/setup.sh" "$work/bin/cmake"
# The programs are never built, so run.sh ends with its message that they are missing.
PATH="$work/bin:$PATH" "$work/scripts/run.sh" >"$work/run.log" 2>&1 || true

build_line=$(grep -m1 -P '^--build\t' "$work/cmake.log" || true)
if [ -z "$build_line" ]; then
    echo "FAILED: run.sh ran no cmake --build; it said:" >&2
    cat "$work/run.log" >&2
    exit 1
fi
mapfile -t targets < <(tr '\t' '\n' <<<"$build_line" | grep -A1 -x -- --target | grep -v -x -e --target -e -- | sort)
if [ "${targets[*]:-}" != "Pelicanterm.mobile Tubex.mobile" ]; then
    echo "FAILED: run.sh builds '${targets[*]:-every target}' instead of the two programs" >&2
    echo "its build line: ${build_line//$'\t'/ }" >&2
    exit 1
fi
echo "ok: run.sh builds ${targets[*]}"

inputs=$(ninja -C "$tree" -t inputs "${targets[@]}")
if [ -z "$inputs" ]; then
    echo "FAILED: ninja knows no inputs of ${targets[*]} in $tree" >&2
    exit 1
fi
stray=$(grep -E '(^|/)(tests|fuzz|bench)/' <<<"$inputs" || true)
if [ -n "$stray" ]; then
    echo "FAILED: the programs' build takes in tests, fuzz targets or benchmarks:" >&2
    head -20 <<<"$stray" >&2
    exit 1
fi
echo "ok: the programs are made from $(wc -l <<<"$inputs") inputs, none of them a test, fuzz target or benchmark"
