#!/usr/bin/env bash
# Runs the whole test suite several times in a row while every core is kept
# busy, to find the tests whose verdict depends on how fast the machine is.
# Not part of CI: it takes a while.
#
#   scripts/soak.sh                # the README's suite, 5 runs, in build/
#   scripts/soak.sh --sanitizer    # the sanitizer stage of .ci/run, once, in build-asan/
#
# Environment: SOAK_RUNS (runs, default 5; 1 with --sanitizer), SOAK_LOAD_SECONDS
# (the most a load generator may run, default 3600: it stops by itself even
# when this script is killed), SOAK_JOBS (ctest's parallel jobs, default the
# number of cores). Each run's output goes to build-soak-logs/; the summary
# line of every run is printed, then the failed tests of all runs.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

sanitizer=0
if [ "${1:-}" = "--sanitizer" ]; then
    sanitizer=1
    shift
fi
if [ "$sanitizer" -eq 1 ]; then
    build="${1:-$root/build-asan}"
    runs="${SOAK_RUNS:-1}"
else
    build="${1:-$root/build}"
    runs="${SOAK_RUNS:-5}"
fi
jobs="${SOAK_JOBS:-$(nproc)}"
load_seconds="${SOAK_LOAD_SECONDS:-3600}"
logs="$root/build-soak-logs"
mkdir -p "$logs"

# The load generator: Debian's stress-ng, installed when missing.
if ! command -v stress-ng >/dev/null 2>&1; then
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get install -y stress-ng || {
        "${sudo[@]}" apt-get update && "${sudo[@]}" apt-get install -y stress-ng
    }
fi

# Built first, on a quiet machine as far as this script goes.
if [ "$sanitizer" -eq 1 ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DSURFEX_SANITIZERS=address,undefined -DSURFEX_BUILD_BENCHMARKS=OFF -DBUILD_SHARED_LIBS=ON
    ctest_filter=(--label-exclude gui)
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
    "$root/scripts/install-deps.sh"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    ctest_filter=()
fi
cmake --build "$build" --parallel

load_pid=""
stop_load() {
    if [ -n "$load_pid" ]; then
        kill "$load_pid" 2>/dev/null || true
        wait "$load_pid" 2>/dev/null || true
        load_pid=""
    fi
}
trap stop_load EXIT

tag="$([ "$sanitizer" -eq 1 ] && echo sanitizer || echo suite)"
summary=()
passed_runs=0
for run in $(seq 1 "$runs"); do
    log="$logs/$tag-run-$run.log"
    # One stressor a core, for this run only; its own time limit ends it if
    # this script does not.
    stress-ng --cpu "$(nproc)" --timeout "${load_seconds}s" --quiet &
    load_pid=$!
    start=$(date +%s)
    status=0
    "$root/scripts/netns.sh" ctest --test-dir "$build" --output-on-failure --no-tests=error \
        --parallel "$jobs" "${ctest_filter[@]}" >"$log" 2>&1 || status=$?
    stop_load
    line="$(grep -E '^[0-9]+% tests passed' "$log" || echo 'no ctest summary')"
    summary+=("$tag run $run: $line ($(($(date +%s) - start)) s)")
    echo "${summary[-1]}"
    [ "$status" -eq 0 ] && passed_runs=$((passed_runs + 1))
done

echo
echo "==== $tag soak: $passed_runs of $runs runs green ===="
printf '%s\n' "${summary[@]}"
for run in $(seq 1 "$runs"); do
    log="$logs/$tag-run-$run.log"
    if grep -q -E '\*\*\*Failed|\*\*\*Timeout|\*\*\*Exception' "$log"; then
        echo "-- failed in run $run (see $log):"
        grep -E '^ *[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception)' "$log" || true
    fi
done
[ "$passed_runs" -eq "$runs" ]
