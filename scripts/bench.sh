#!/usr/bin/env bash
# Runs every benchmark of the release build. The triangulator's comparison
# with earcut also gets the real-world outlines, written from the shapefiles
# of Debian's python3-geopandas.
set -euo pipefail
dir=$1
status=0
shapes="$dir/bench/real_shapes.txt"
/usr/bin/python3 "$(dirname "$0")/../bench/real_shapes.py" "$shapes"
for b in "$dir"/bench/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    args=()
    [ "$(basename "$b")" = bench_triangulate ] && args=(--shapes="$shapes")
    "$b" "${args[@]}" || status=1
done
exit $status
