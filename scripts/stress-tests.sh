#!/usr/bin/env bash
# Runs the whole-program tests (ctest label "program") N times, two to a core,
# beside twice as many busy processes as the machine has cores: a test that
# assumes how fast the machine is fails here before a busy CI host meets it.
#
#   scripts/stress-tests.sh [BUILD_DIR] [N] [ctest arguments...]
#
# BUILD_DIR defaults to build/asan (as ./test.sh builds it), N to 10. Further
# arguments go to ctest (-R NAME to run some of them). Each run's output is
# kept in BUILD_DIR/stress/; the script ends with the number of runs that passed
# and exits non-zero unless all did. The busy processes are its own, and it ends
# them however it ends (Ctrl-C and failures too).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/asan}")
runs=${2:-10}
shift $(($# < 2 ? $# : 2))
if [ ! -f "$build/CTestTestfile.cmake" ]; then
    echo "No tests in $build: build it first (./test.sh builds build/asan)." >&2
    exit 2
fi

cores=$(nproc)
busy=()
tests=
endLoad() {
    trap - EXIT INT TERM
    if [ -n "$tests" ]; then kill "$tests" 2>/dev/null || true; fi
    if [ ${#busy[@]} -gt 0 ]; then
        kill "${busy[@]}" 2>/dev/null || true
        wait "${busy[@]}" 2>/dev/null || true
    fi
}
trap endLoad EXIT
trap 'endLoad; exit 130' INT
trap 'endLoad; exit 143' TERM
for ((i = 0; i < 2 * cores; i++)); do
    bash -c 'while :; do :; done' &
    busy+=($!)
done
echo "Load: ${#busy[@]} busy processes on $cores cores; tests $((2 * cores)) at a time."

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
logs="$build/stress"
mkdir -p "$logs"
passed=0
for ((run = 1; run <= runs; run++)); do
    log="$logs/run-$run.log"
    started=$SECONDS
    # In the background, so that Ctrl-C or a kill ends the load at once; a
    # test that hangs fails after a quarter of an hour.
    (cd "$build" && exec ctest -L '^program$' -j $((2 * cores)) --timeout 900 \
        --output-on-failure "$@") >"$log" 2>&1 &
    tests=$!
    if wait "$tests"; then
        passed=$((passed + 1))
        outcome=passed
    else
        outcome=FAILED
    fi
    tests=
    summary=$(grep -aE 'tests passed|No tests were found' "$log" | tail -1 || true)
    echo "run $run/$runs: $outcome in $((SECONDS - started)) s: ${summary:-see $log}"
    grep -aE '^\s+[0-9]+ - .* \((Failed|Timeout|SEGFAULT|Subprocess aborted|Not Run)\)' "$log" |
        sed 's/^/    /' || true
done
echo "$passed of $runs runs passed (logs in $logs)"
[ "$passed" -eq "$runs" ]
