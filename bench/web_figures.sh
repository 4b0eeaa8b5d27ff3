#!/usr/bin/env bash
# The browser build's figures beside the native game's:
#   web_figures.sh <native turfstack> <site folder>
# Browser: see web_figures.js. Native: the same autopilot match in a window
# under the virtual display (Mesa's llvmpipe, software like SwiftShader), at
# 390x844 and at 780x1688 pixels; frame time is the wall time of 600 frames
# drawn back to back, less that of a 60-frame run (start-up), over 540.
set -euo pipefail
native=$1
site=$2
node "$(dirname "$0")/web_figures.js" "$site"
run() {  # size frames -> seconds
    local start end
    start=$(date +%s.%N)
    xvfb-run -a -s "-screen 0 1600x1800x24" env LIBGL_ALWAYS_SOFTWARE=1 \
        "$native" --window "$1" --autopilot --screenshot "$tmp/shot.png" --frames "$2" --data-dir "$tmp/data" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 390x844 780x1688; do
    short=$(run "$size" 60)
    long=$(run "$size" 600)
    printf 'native under llvmpipe at %s: %.1f ms a frame\n' "$size" "$(echo "($long - $short) * 1000 / 540" | bc -l)"
done
