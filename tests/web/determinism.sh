#!/usr/bin/env bash
# One game, bit for bit: the native build and the WebAssembly build under
# node play the same autopilot matches and must print identical reports.
#   determinism.sh <native turfstack> <turfstack_node.js> [first seed] [last seed]
# Seeds run side by side, one per processor (JOBS= to choose).
set -euo pipefail
native=$1
wasm=$2
first=${3:-1}
last=${4:-20}
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export native wasm work
play() {
    local seed=$1
    "$native" --headless --autopilot --seed "$seed" --data-dir "$work/native-$seed" >"$work/native-$seed.json" 2>/dev/null
    node "$wasm" --headless --autopilot --seed "$seed" --data-dir "$work/wasm-$seed" >"$work/wasm-$seed.json" 2>/dev/null
    if [ ! -s "$work/native-$seed.json" ] || [ ! -s "$work/wasm-$seed.json" ]; then
        echo "seed $seed: a build printed no report" >&2
        return 1
    fi
    if ! cmp -s "$work/native-$seed.json" "$work/wasm-$seed.json"; then
        echo "seed $seed: the reports differ" >&2
        diff <(tr ',' '\n' <"$work/native-$seed.json") <(tr ',' '\n' <"$work/wasm-$seed.json") | head -20 >&2 || true
        return 1
    fi
}
export -f play
if ! seq "$first" "$last" | xargs -P "$jobs" -I{} bash -c 'play {}'; then
    echo "determinism: native and WebAssembly reports differ" >&2
    exit 1
fi
echo "determinism: native and WebAssembly reports identical for seeds $first-$last"
