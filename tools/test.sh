#!/usr/bin/env bash
# Builds the tests and the fuzz targets in one clang configuration with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs the tests (each benchmark's result check among them, untimed),
# runs every fuzz target over a fixed set of inputs (several targets at once), and checks that the optimised g++ build of the run command compiles
# (beside the tests, at the lowest priority), calls no trapped global operator new or delete, and runs
# the sample game and the games of tests/release_runs.
# The test programs are clang's; the engine, plug-ins and tools build with both compilers.
# Prints the wall and CPU time of each phase.
#   tools/test.sh [--no-sanitize] [--no-fuzz] [--no-release] [ctest arguments...]
# Each fuzz target replays its seed corpus, then tries RUNS inputs (tests/fuzz/targets.cmake; else
# FUZZ_RUNS, default 20000) from seed 1, so every run of one commit tries the same inputs.
# FUZZ_JOBS (default: the cores this process may use) is how many fuzz targets run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

SANITIZE=ON
FUZZ=1
RELEASE=1
while [ $# -gt 0 ]; do
  case "$1" in
    --no-sanitize) SANITIZE=OFF; shift ;;
    --no-fuzz) FUZZ=0; shift ;;
    --no-release) RELEASE=0; shift ;;
    *) break ;;
  esac
done

# Phase times: wall clock, and the CPU time of the child processes that have finished. The table
# is printed at the end, also when a phase fails.
TIMES_FILE=$(mktemp)
FUZZ_OUT=""
cpu_now() {
  times >"$TIMES_FILE"
  CPU_NOW=$(awk 'NR == 2 { t = 0; for (i = 1; i <= NF; i++) { split($i, p, "m"); t += p[1] * 60 + p[2] } print t }' "$TIMES_FILE")
}
time_line() { # name wall-start cpu-start [wall-end cpu-end: now]
  awk -v n="$1" -v w0="$2" -v w1="${4:-$EPOCHREALTIME}" -v c0="$3" -v c1="${5:-$CPU_NOW}" \
    'BEGIN { printf "%-16s %7.1f s wall %8.1f s CPU", n, w1 - w0, c1 - c0 }'
}
cpu_now
START_WALL=$EPOCHREALTIME START_CPU=$CPU_NOW
PHASE_WALL=$START_WALL PHASE_CPU=$CPU_NOW
SUMMARY=""
phase_line() { # printed now and in the table at the end
  echo "time: $1"
  SUMMARY+="  $1"$'\n'
}
phase_done() {
  cpu_now
  phase_line "$(time_line "$1" "$PHASE_WALL" "$PHASE_CPU")"
  PHASE_WALL=$EPOCHREALTIME PHASE_CPU=$CPU_NOW
}
finish() {
  # A failed phase leaves no build running behind it.
  if [ -n "${RELEASE_PID:-}" ]; then kill -TERM -- "-$RELEASE_PID" 2>/dev/null || true; fi
  cpu_now
  printf 'time: phases\n%s  %s\n' "$SUMMARY" "$(time_line total "$START_WALL" "$START_CPU")"
  rm -rf "$TIMES_FILE" $FUZZ_OUT ${RELEASE_LOG:-} ${RELEASE_LOG:+$RELEASE_LOG.*}
}
trap finish EXIT

tools/install-deps.sh
phase_done "dependencies"

. tools/build-env.sh
JOBS=$(nproc)

# The sanitized build is clang's: the fuzz targets come from the same objects as the tests.
# Without the sanitizers the tests build with clang alone and the fuzz targets apart.
if [ "$SANITIZE" = ON ]; then
  BUILD=build/sanitize
  configure_sanitize
  FUZZ_BUILD=$BUILD
else
  BUILD=build/test-nosan
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DULM_SANITIZE=OFF >/dev/null
  FUZZ_BUILD=build/fuzz
fi
phase_done "configure"

# The run command builds optimised executables with the default compiler; make sure that build
# stays clean too. It takes the navigation library's release variant (no check texts), so both
# variants compile in every run. It builds from the start, beside the tests' build, the tests and
# the fuzz runs, at the lowest priority, on the cores they leave idle (the links and the last
# objects of the tests' build leave some): started after the tests' build it ran minutes past the
# fuzz runs on two cores. Its output and phase line come after them.
RELEASE_PID=""
if [ "$RELEASE" = 1 ]; then
  RELEASE_LOG=$(mktemp)
  release_build() {
    local wall=$EPOCHREALTIME TIMES_FILE=$RELEASE_LOG.times
    configure_release && cmake --build build/release -j "$JOBS"
    local status=$?
    cpu_now
    echo "$wall $EPOCHREALTIME $CPU_NOW $status" >"$RELEASE_LOG.done"
    # The test command counts a child's CPU when the child ends: staying until it asks keeps this
    # build's CPU out of the phase that runs when it finishes.
    while [ ! -e "$RELEASE_LOG.go" ]; do sleep 0.1; done
  }
  # A process group of its own (job control on for the start), so that an early exit can stop the
  # whole build; not a session of its own, which the scheduler would weigh as much as this one,
  # whatever its priority.
  export -f release_build configure_release cpu_now
  export RELEASE_LOG JOBS
  set -m
  nice -n 19 bash -c release_build >"$RELEASE_LOG" 2>&1 &
  RELEASE_PID=$!
  set +m
fi

cmake --build "$BUILD" -j "$JOBS"
phase_done "build tests"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
# The packages above include a Vulkan driver (lavapipe): a GPU test that finds no Vulkan device
# fails here instead of skipping, so this command never passes by skipping them.
export TRW_REQUIRE_VULKAN=1
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# lavapipe rasterises on one thread a core unless told: with a test or a game on every core, the
# threads of the engines beside each other only contend (an engine run took a fifth more CPU). A
# quarter of the cores each from 8 cores; below that each engine rasterises on its submitting thread.
if [ -z "${LP_NUM_THREADS:-}" ]; then
  LP_NUM_THREADS=$((JOBS / 4))
  [ "$LP_NUM_THREADS" -ge 2 ] || LP_NUM_THREADS=0
  export LP_NUM_THREADS
fi
# A test that hangs fails after 15 minutes with its output, instead of running out the CI clock.
(cd "$BUILD" && ctest --no-tests=error --output-on-failure --timeout 900 -j "$JOBS" "$@")
phase_done "ctest"

if [ "$FUZZ" = 1 ] && grep -q '^ulm_fuzz_target' tests/fuzz/targets.cmake; then
  if [ "$FUZZ_BUILD" = build/fuzz ]; then
    configure_fuzz
    cmake --build "$FUZZ_BUILD" -j "$JOBS" --target fuzzers
    phase_done "build fuzz"
  fi
  # The same inputs every run, so one commit gets one verdict: each target replays its whole seed
  # corpus, then explores from a fixed seed for a fixed number of inputs (RUNS in
  # tests/fuzz/targets.cmake, else FUZZ_RUNS). The comparison hints stay off: their table is
  # indexed by code addresses, which differ from run to run, as does every address unless address
  # randomisation is off. Nor does libFuzzer reread its work folder each second (-reload=0): nothing
  # else writes there, and a reread at a time set by the clock moves every later heap address,
  # which steers code that branches on addresses (alignment, pointer order). Exploring is
  # tools/fuzz.sh.
  FUZZ_OUT=$(mktemp -d)
  FUZZ_FIXED=""
  if setarch -R true 2>/dev/null; then FUZZ_FIXED="setarch -R"; fi
  export FUZZ_OUT FUZZ_BUILD FUZZ_FIXED ROOT
  fuzz_one() {
    local name=$1 runs=$2 work seeds
    work=$(mktemp -d)
    seeds=$(find "$ROOT/tests/fuzz/corpus/$name" -type f | wc -l)
    mkdir -p "$ROOT/build/fuzz-artifacts"
    rm -f "$ROOT/build/fuzz-artifacts/$name-test-"*
    if $FUZZ_FIXED "$FUZZ_BUILD/fuzz/$name" -seed=1 -use_cmp=0 -reload=0 -runs="$runs" -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$ROOT/build/fuzz-artifacts/$name-test-" "$work" "$ROOT/tests/fuzz/corpus/$name" \
      >"$FUZZ_OUT/$name.log" 2>&1; then
      echo "fuzz: $name passed, $(sed -n 's/^stat::number_of_executed_units: //p' "$FUZZ_OUT/$name.log") inputs ($seeds seeds)" \
        >"$FUZZ_OUT/$name.line"
    else
      echo "fuzz: $name FAILED ($seeds seeds, at most $runs inputs)" >"$FUZZ_OUT/$name.line"
      touch "$FUZZ_OUT/$name.failed"
    fi
    rm -rf "$work"
  }
  export -f fuzz_one
  sed -n 's/^ulm_fuzz_target(\([a-z0-9_]*\).*/\1/p' tests/fuzz/targets.cmake | while read -r name; do
    runs=$(sed -n "s/^ulm_fuzz_target($name .*RUNS \([0-9]*\).*/\1/p" tests/fuzz/targets.cmake)
    echo "$name ${runs:-${FUZZ_RUNS:-20000}}"
  done | xargs -P "${FUZZ_JOBS:-$JOBS}" -L 1 bash -c 'fuzz_one "$1" "$2"' _
  cat "$FUZZ_OUT"/*.line
  failed=0
  for mark in "$FUZZ_OUT"/*.failed; do
    [ -e "$mark" ] || continue
    failed=1
    name=$(basename "$mark" .failed)
    echo "--- fuzz target $name failed; the end of its log:"
    tail -50 "$FUZZ_OUT/$name.log"
    for input in "$ROOT/build/fuzz-artifacts/$name-test-"*; do
      [ -e "$input" ] || continue
      echo "reproduce: $FUZZ_BUILD/fuzz/$name $input"
    done
  done
  phase_done "fuzz"
  [ "$failed" = 0 ] || exit 1
fi

if [ "$RELEASE" = 1 ]; then
  while [ ! -e "$RELEASE_LOG.done" ] && kill -0 "$RELEASE_PID" 2>/dev/null; do sleep 0.2; done
  touch "$RELEASE_LOG.go"
  wait "$RELEASE_PID" || true
  RELEASE_PID=""
  cat "$RELEASE_LOG"
  [ -e "$RELEASE_LOG.done" ] || { echo "release build: stopped before it finished"; exit 1; }
  read -r release_wall0 release_wall1 release_cpu release_status <"$RELEASE_LOG.done"
  after=$(awk -v w0="$PHASE_WALL" -v w1="$EPOCHREALTIME" 'BEGIN { printf "%.1f", w1 - w0 }')
  phase_line "$(time_line "release build" "$release_wall0" 0 "$release_wall1" "$release_cpu") (beside the tests; $after s after them)"
  # Its CPU is in its own line, not in the next phase's.
  PHASE_WALL=$EPOCHREALTIME PHASE_CPU=$(awk -v a="$PHASE_CPU" -v b="$release_cpu" 'BEGIN { print a + b }')
  [ "$release_status" = 0 ] || exit 1
  # The optimised engine calls no trapped global operator new or delete, runs the sample game on a
  # real X display (the window loads the driver) and the games of tests/release_runs: the first two
  # beside the runs, their output after the runs' results.
  # A run takes seconds on an idle machine and many times that with every core busy (the level's
  # 600 frames took 264 s, the sample's 300 more than 120, beside six other runs on seven busy
  # cores): the bound, the sample's display run's too, only ends a hung one.
  run_seconds=${RELEASE_RUN_SECONDS:-900}
  tools/check_new_delete.sh >"$RELEASE_LOG.new_delete" 2>&1 &
  new_delete=$!
  DISPLAY_RUN_SECONDS=$run_seconds tools/display_run.sh >"$RELEASE_LOG.display" 2>&1 &
  display=$!
  release_failed=0
  RELEASE_RUN_SECONDS=$run_seconds tools/release_runs.sh || release_failed=1
  wait "$new_delete" || release_failed=1
  cat "$RELEASE_LOG.new_delete"
  wait "$display" || release_failed=1
  cat "$RELEASE_LOG.display"
  [ "$release_failed" = 0 ] || exit 1
  phase_done "release run"
fi

echo "tests: all passed"
