#!/usr/bin/env bash
# scripts/fuzz.sh BUILD SECONDS [JOBS]: runs every fuzz target in BUILD/fuzzers for SECONDS,
# JOBS of them at a time. Each works on its corpus in BUILD/corpus/<target>, kept from run to
# run and seeded from fuzz/seeds/<target> and the seeds kelmo-fuzz-seeds writes. A crash, a
# sanitizer report or a leak leaves its input in BUILD/crashes/ and fails the run.
#
# For a long run: FUZZ_TARGETS="packet directory" picks targets, FUZZ_FORK=N gives each target
# N worker processes on its one corpus, and FUZZ_RUNS=N ends a target once its workers have
# run N inputs together (SECONDS still caps it). A run with FUZZ_RUNS takes the targets one
# after another, each with JOBS workers unless FUZZ_FORK says otherwise: the slowest target then
# has the whole machine, as the fastest has, and none waits on a core behind the others.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
jobs=${3:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
"$build/kelmo-fuzz-seeds" "$build/seeds"
mkdir -p "$build/crashes" "$build/logs"

# The inputs a run went through: a single process states it at the end; a forking one when it
# reached FUZZ_RUNS, and otherwise as of its last finished job.
runs_in_log() {
    local log=$1 runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    [[ -n $runs ]] || runs=$(sed -n 's/^INFO: fuzzed for \([0-9]*\) iterations.*/\1/p' "$log")
    [[ -n $runs ]] || runs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -1)
    echo "${runs:-?}"
}

# The processor time in `times` output (the shell's line, then its children's), in whole
# seconds: on a busy machine, runs per processor second tell a target's speed.
children_cpu_seconds() {
    tail -1 | awk '{
        total = 0
        for (i = 1; i <= 2; ++i) { split($i, t, /[ms]/); total += t[1] * 60 + t[2] }
        printf "%d", total
    }'
}

run_one() {
    local name=$1 build=$2 seconds=$3 root=$4
    local corpus="$build/corpus/$name" log="$build/logs/$name.log"
    mkdir -p "$corpus"
    local seeds=() options=()
    for dir in "$root/fuzz/seeds/$name" "$build/seeds/$name"; do
        [[ -d $dir ]] && seeds+=("$dir")
    done
    # A forking run would go past a hang or a memory blow-up unless told not to.
    [[ -n ${FUZZ_FORK:-} ]] && options+=(-fork="$FUZZ_FORK" -ignore_timeouts=0 -ignore_ooms=0)
    [[ -n ${FUZZ_RUNS:-} ]] && options+=(-runs="$FUZZ_RUNS")
    local start=$SECONDS
    if "$build/fuzzers/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/crashes/$name-" "${options[@]}" \
        "$corpus" "${seeds[@]}" >"$log" 2>&1; then
        times > "$log.times"  # in this shell: a command substitution would count its own
        echo "fuzz $name: $(runs_in_log "$log") runs in $((SECONDS - start)) s" \
            "($(children_cpu_seconds < "$log.times") s of processor), no findings"
    else
        echo "fuzz $name: FAILED (log $log)"
        grep -E 'ERROR|SUMMARY|artifact|Test unit written' "$log" | head -20
        return 1
    fi
}
export -f run_one runs_in_log children_cpu_seconds

targets=${FUZZ_TARGETS:-$(ls "$build/fuzzers" | sed 's/_fuzz$//')}
for name in $targets; do
    [[ -x $build/fuzzers/${name}_fuzz ]] || { echo "fuzz: no target $name" >&2; exit 2; }
done
if [[ -n ${FUZZ_RUNS:-} ]]; then
    export FUZZ_FORK=${FUZZ_FORK:-$jobs}
    jobs=1
fi
start=$SECONDS
printf '%s\n' $targets |
    xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$build" "$seconds" "$root"
echo "fuzz: $(wc -w <<< "$targets") targets in $((SECONDS - start)) s"
