#!/usr/bin/env bash
# Fuzzes every target of a fuzz build at once for the given seconds:
#   fuzz/run_long.sh build/fuzz 600
# New inputs go to each target's work folder in the build tree; crashes are
# written to build/fuzz/fuzz/artifacts. Copy a reproducer into
# fuzz/corpus/<name>/ once it is fixed, so that every test run replays it.
set -euo pipefail
build=${1:?build folder}
seconds=${2:-600}
list="$build/fuzz/targets.txt"
[ -f "$list" ] || { echo "no $list: build the fuzz targets first (make fuzz-build)" >&2; exit 1; }
pids=()
names=()
while IFS='|' read -r name binary corpus work options; do
    [ -n "$name" ] || continue
    mkdir -p "$work"
    # shellcheck disable=SC2086
    "$binary" $options -max_total_time="$seconds" -print_final_stats=1 "$work" "$corpus" \
        >"$build/fuzz/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
    echo "fuzzing $name for ${seconds}s (log: $build/fuzz/$name.log)"
done <"$list"
status=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz/${names[$i]}.log" | grep -o '[0-9]*$' || true)
        echo "${names[$i]}: no failure in ${runs:-?} runs"
    else
        echo "${names[$i]}: FAILED, see $build/fuzz/${names[$i]}.log" >&2
        status=1
    fi
done
exit $status
