#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a bounded time.
#   scripts/fuzz.sh [seconds per target]   (default: 20)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
"$top/scripts/build.sh" fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for target in "$top"/build/fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="$work/$name"
    mkdir -p "$corpus"
    if [ -d "$top/fuzz/corpus/${name#fuzz_}" ]; then cp -r "$top/fuzz/corpus/${name#fuzz_}/." "$corpus/"; fi
    echo "fuzz: $name for ${seconds}s"
    if ! (cd "$work" && "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 \
            "$corpus" >"$work/$name.log" 2>&1); then
        echo "fuzz: $name FAILED" >&2
        tail -n 60 "$work/$name.log" >&2
        failed=1
    else
        grep -E '^#[0-9]+.*DONE' "$work/$name.log" | tail -n 1 || true
    fi
done
[ "$failed" -eq 0 ] && echo "fuzz: every target ran clean" || exit 1
