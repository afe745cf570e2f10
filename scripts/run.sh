#!/usr/bin/env bash
# Installs what is missing and builds the programs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" release
echo "run: built in $top/build/release (the terminal program is not part of the tree yet)"
