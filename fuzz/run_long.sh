#!/usr/bin/env bash
# Runs every fuzz target of build-fuzz for the given number of seconds
# (default 600), all at once, each from its seed corpus and on in its own
# growing corpus, and prints the inputs run per target. Crashes, sanitizer
# reports, timeouts and out-of-memory inputs are kept in
# build-fuzz/artifacts/<target>/; the script then exits 1.
#
# The inputs of earlier findings (fuzz/regressions/<target>/) are run first.
#
# Usage: fuzz/run_long.sh [seconds]    (run fuzz/build.sh first)
# With FUZZ_FORK=n each target runs n worker processes (libFuzzer -fork);
# FUZZ_TARGETS="situation input" runs only those targets; FUZZ_SEED=n fixes
# the random seed.
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORVELT_FUZZ_BUILD:-$top/build-fuzz}"
seconds="${1:-600}"
targets="${FUZZ_TARGETS:-definitions situation notes input recording settings check}"

declare -A max_len=([definitions]=32768 [situation]=50000 [notes]=16384 [input]=2048 [recording]=16384
    [settings]=8192 [check]=32768)
declare -A extra=([definitions]="-dict=$top/fuzz/definitions.dict"
    [check]="-dict=$top/fuzz/definitions.dict" [settings]="-dict=$top/fuzz/settings.dict")
# The definition reader's byte-string search is guided by memcmp tracing;
# the other targets start the sample universe for every input, where that
# tracing of the same search only costs time.
declare -A memcmp=([definitions]=1 [situation]=0 [notes]=0 [input]=0 [recording]=0 [settings]=1
    [check]=1)
# With FUZZ_SEED=n every target starts from the same random seed, so that a
# run can be repeated (CI does this).
seed_option=""
if [ -n "${FUZZ_SEED:-}" ]; then
    seed_option="-seed=$FUZZ_SEED"
fi
fork="${FUZZ_FORK:-0}"
fork_option=""
if [ "$fork" -gt 0 ]; then
    fork_option="-fork=$fork"
fi

# First the inputs of earlier findings, each once.
status=0
declare -A regression_failed=()
for target in $targets; do
    regressions="$top/fuzz/regressions/$target"
    if [ -d "$regressions" ]; then
        if ! ASAN_OPTIONS=detect_leaks=1:intercept_memcmp=0 \
            "$build/fuzz/fuzz_$target" "$regressions"/* >"$build/regressions_$target.log" 2>&1; then
            echo "fuzz_$target: an earlier finding fails again; see $build/regressions_$target.log"
            status=1
            regression_failed[$target]=1
        else
            echo "fuzz_$target: $(ls "$regressions" | wc -l) earlier findings pass"
        fi
    fi
done

pids=()
for target in $targets; do
    corpus="$build/corpus/$target"
    artifacts="$build/artifacts/$target"
    mkdir -p "$corpus" "$artifacts"
    log="$build/fuzz_$target.log"
    # shellcheck disable=SC2086
    ASAN_OPTIONS=detect_leaks=1:intercept_memcmp=${memcmp[$target]} \
        UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
        $fork_option $seed_option \
        -max_len="${max_len[$target]}" -print_final_stats=1 \
        -artifact_prefix="$artifacts/" ${extra[$target]:-} \
        "$corpus" "$build/seeds/$target" >"$log" 2>&1 &
    pids+=($!)
done

i=0
passed=0
failed=0
for target in $targets; do
    wait "${pids[$i]}"
    rc=$?
    i=$((i + 1))
    log="$build/fuzz_$target.log"
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    if [ -z "$runs" ]; then
        # Fork mode reports its running total as "#N: cov: ...".
        runs=$(grep -oE '^#[0-9]+' "$log" | tr -d '#' | tail -1)
    fi
    if [ "$rc" -ne 0 ] || [ -n "${regression_failed[$target]:-}" ]; then
        status=1
        failed=$((failed + 1))
        echo "fuzz_$target: FAILED (exit $rc) after ${runs:-?} inputs; see $log"
        grep -E 'ERROR|runtime error|invariant|abort|SUMMARY|Test unit written' "$log" | head -20
    else
        passed=$((passed + 1))
        echo "fuzz_$target: ${runs:-?} inputs in ${seconds} s, no findings"
    fi
done
echo "fuzz: $passed passed, $failed failed"
exit $status
