#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts the terminal program on the SDL
# display. Arguments (a session address or token path) go to the program as its command line.
#   scripts/run.sh [address]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
# Only the two programs: the test command builds the tests, fuzz targets and benchmarks.
"$top/scripts/build.sh" release Pelicanterm.mobile Tubex.mobile
program="$top/build/release/programs/Pelicanterm.mobile"
if [[ ! -x "$program" ]]; then
    echo "run: $program was not built" >&2
    exit 1
fi
export PELICANTERM_DISPLAY=${PELICANTERM_DISPLAY:-sdl}
echo "run: starting $program on the ${PELICANTERM_DISPLAY} display${1:+ with $*}"
exec "$program" "$@"
