#!/usr/bin/env bash
# scripts/fuzz.sh BUILD SECONDS [JOBS]: runs every fuzz target in BUILD/fuzzers for SECONDS,
# JOBS of them at a time. Each works on its corpus in BUILD/corpus/<target>, kept from run to
# run and seeded from fuzz/seeds/<target> and the seeds kelmo-fuzz-seeds writes. A crash, a
# sanitizer report or a leak leaves its input in BUILD/crashes/ and fails the run.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
jobs=${3:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
"$build/kelmo-fuzz-seeds" "$build/seeds"
mkdir -p "$build/crashes" "$build/logs"

run_one() {
    local name=$1 build=$2 seconds=$3 root=$4
    local corpus="$build/corpus/$name" log="$build/logs/$name.log"
    mkdir -p "$corpus"
    local seeds=()
    for dir in "$root/fuzz/seeds/$name" "$build/seeds/$name"; do
        [[ -d $dir ]] && seeds+=("$dir")
    done
    if "$build/fuzzers/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/crashes/$name-" \
        "$corpus" "${seeds[@]}" >"$log" 2>&1; then
        local runs
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz $name: ${runs:-?} runs in ${seconds} s, no findings"
    else
        echo "fuzz $name: FAILED (log $log)"
        grep -E 'ERROR|SUMMARY|artifact|Test unit written' "$log" | head -20
        return 1
    fi
}
export -f run_one

ls "$build/fuzzers" | sed 's/_fuzz$//' |
    xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$build" "$seconds" "$root"
