#!/usr/bin/env bash
# Runs every benchmark of the release build.
set -euo pipefail
dir=$1
status=0
for b in "$dir"/bench/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" || status=1
done
exit $status
