#!/bin/bash
# Executions a second of fuzz targets, each run from its seeds alone for a while into a corpus of
# its own that is thrown away afterwards (so one run does not start from what an earlier one found).
#
#   bench/fuzz_rate.sh <folder of fuzz_* binaries> <seeds folder> <seconds> [target ...]
#   FUZZ_RATE_REPEAT=N bench/fuzz_rate.sh ...   (the seeds alone, each run N times, no mutation)
#
# With FUZZ_RATE_REPEAT every seed file is run N times over instead (seconds is not used): the
# executions a second of the seeds themselves, from the time of N runs less that of one (the
# start-up), for comparing two builds on the same work. A fuzzing run's figure depends on where
# its mutations lead (an input the parser refuses early runs faster than the seed).
#
# The seeds folder holds one folder per target (as `make fuzz-seeds` makes it); a target without
# one there starts from fuzz/seeds/<target>. Without targets every fuzz_* binary of the folder
# is run. Prints per target: the runs libFuzzer reports it did, the seconds, executions a second,
# and the 1-minute load average at the end of the run (a loaded machine gives lower figures).
# DW_FUZZ_DATA names the sample data the game-data targets copy (default: the normal build's).
set -u
bin=$1
seeds=$2
seconds=$3
shift 3
here=$(cd "$(dirname "$0")/.." && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in "$bin"/fuzz_*; do targets+=("$(basename "$f" | sed 's/^fuzz_//')"); done
fi
printf '%-16s %8s %6s %8s %6s\n' target runs s exec/s load1
for t in "${targets[@]}"; do
    from=$seeds/$t
    [ -d "$from" ] || from=$here/fuzz/seeds/$t
    if [ -n "${FUZZ_RATE_REPEAT:-}" ]; then
        files=("$from"/*)
        start=$(date +%s.%N)
        "$bin/fuzz_$t" -runs=1 "${files[@]}" >/dev/null 2>&1 || { echo "$t: the seeds failed" >&2; exit 1; }
        mid=$(date +%s.%N)
        "$bin/fuzz_$t" -runs="$FUZZ_RATE_REPEAT" "${files[@]}" >/dev/null 2>&1 ||
            { echo "$t: the seeds failed" >&2; exit 1; }
        end=$(date +%s.%N)
        load=$(cut -d' ' -f1 /proc/loadavg)
        runs=$(( (FUZZ_RATE_REPEAT - 1) * ${#files[@]} ))
        python3 -c "import sys; r, s = int(sys.argv[1]), float(sys.argv[2]) - 2 * float(sys.argv[3]) + float(sys.argv[4]); \
print('%-16s %8d %6.1f %8.1f %6s' % (sys.argv[5], r, s, r / s if s > 0 else 0.0, sys.argv[6]))" \
            "$runs" "$end" "$mid" "$start" "$t" "$load"
        continue
    fi
    corpus=$(mktemp -d)
    out=$("$bin/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "$from" 2>&1)
    load=$(cut -d' ' -f1 /proc/loadavg)
    rm -rf "$corpus"
    runs=$(echo "$out" | sed -n 's/^stat::number_of_executed_units: *//p')
    secs=$(echo "$out" | sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p')
    rate=$(echo "$out" | sed -n 's/^stat::average_exec_per_sec: *//p')
    if [ -z "$runs" ]; then
        echo "$t: no final statistics (the run failed):" >&2
        echo "$out" | tail -20 >&2
        exit 1
    fi
    printf '%-16s %8s %6s %8s %6s\n' "$t" "$runs" "$secs" "$rate" "$load"
done
