#!/usr/bin/env bash
# Runs the threaded tests under ThreadSanitizer: builds the test programs below in build/tsan
# (clang, -fsanitize=thread, no other sanitizer, no fuzz targets) and runs, in each, the test suites
# of the files listed for it, RUNS times (default 1; thread interleavings differ from run to run).
# Then it runs the sample game on the ThreadSanitizer engine as many times ("sample_game" among the
# programs chooses it alone); reports from inside the uninstrumented Vulkan driver are suppressed by
# tools/tsan-engine.supp, each named there.
# Every report is kept in build/tsan/logs/; the command fails when a test fails, the game does not
# exit 0, or a report came.
#   tools/tsan.sh [runs] [program...]        e.g. tools/tsan.sh 5 navigation_tests
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=1
if [ $# -gt 0 ]; then
  RUNS=$1
  shift
fi
. tools/build-env.sh

# program: the test files (or folders of them) whose suites it runs.
PROGRAMS=(
  "foundation_tests: tests/foundation/thread tests/foundation/memory"
  "application_tests: tests/application/rendering/render_interface_test.cpp
     tests/application/rendering/render_interface_worlds_test.cpp
     tests/application/rendering/render_world_test.cpp tests/application/rendering/render_world_view_test.cpp
     tests/application/rendering/render_world_proxy_test.cpp tests/application/world
     tests/application/network/connection_soak_test.cpp"
  "navigation_tests: tests/navigation/world tests/navigation/threads tests/navigation/memory"
  "engine_tests: tests/engine/physics tests/engine/animation/animation_state_machine_manager_test.cpp"
  "pxl_tests: tests/platform/pxl/stepping_test.cpp"
  "wendral_plugin_tests: tests/plugins/wendral/world_test.cpp"
  "steamlo_tests: tests/platform/steamlo/threads_test.cpp"
  "steam_network_tests: tests/steam/network/steam_voip_test.cpp"
  "online_tests: tests/online/async_function_test.cpp tests/online/crypto_test.cpp"
  "d3d11_render_device_tests: tests/d3d11_render_device/deferred_dispatch_test.cpp"
)

GAME=1
if [ $# -gt 0 ]; then
  chosen=()
  for entry in "${PROGRAMS[@]}"; do
    for program in "$@"; do
      [ "${entry%%:*}" != "$program" ] || chosen+=("$entry")
    done
  done
  PROGRAMS=("${chosen[@]}")
  GAME=0
  for program in "$@"; do [ "$program" != sample_game ] || GAME=1; done
fi
TARGETS=("${PROGRAMS[@]%%:*}")
# The engine and the sample game written beside it (its data, navigation data and plug-in).
[ "$GAME" = 0 ] || TARGETS+=(ulmgard2_dx12 sample_data)

CC=clang CXX=clang++ cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DULM_TSAN=ON >/dev/null
cmake --build build/tsan -j "${JOBS:-$(nproc)}" --target "${TARGETS[@]}"

LOGS=build/tsan/logs
rm -rf "$LOGS"
mkdir -p "$LOGS"
# Keep going after a report so one run shows them all; both stacks of a lock-order inversion.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=0:second_deadlock_stack=1:history_size=4}
export TRW_REQUIRE_VULKAN=1
failed=0
for entry in "${PROGRAMS[@]}"; do
  program=${entry%%:*}
  # The suites the files define (value-parameterised ones run as <prefix>/<suite>).
  suites=$(grep -rhoE '^(TYPED_)?TEST(_F|_P)?\(\w+' ${entry#*:} --include='*.cpp' | sed 's/.*(//' | sort -u)
  filter=$(for s in $suites; do printf '%s.*:*/%s.*:' "$s" "$s"; done)
  for run in $(seq "$RUNS"); do
    log=$LOGS/$program.$run.log
    status=0
    (cd build/tsan && bin/"$program" --gtest_filter="${filter%:}") >"$log" 2>&1 || status=$?
    reports=$(grep -c '^WARNING: ThreadSanitizer:' "$log" || true)
    tests=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?.*/\1/p' "$log")
    echo "tsan: $program run $run: ${tests:-0} tests passed, $reports reports (exit $status)"
    if [ "$status" != 0 ]; then
      failed=1
      # A program that stopped before its summary: say where.
      [ -n "$tests" ] || tail -5 "$log" | sed 's/^/  /'
    fi
  done
done
if [ "$GAME" = 1 ]; then
  # Headless: SDL's dummy video driver stands in for a display, as in tools/run.sh.
  export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy}
  suppressions=$PWD/tools/tsan-engine.supp
  for run in $(seq "$RUNS"); do
    log=$LOGS/sample_game.$run.log
    status=0
    (cd build/tsan/bin && rm -f sample_game.log &&
      TSAN_OPTIONS="$TSAN_OPTIONS:suppressions=$suppressions:print_suppressions=1" \
        timeout -k 5 600 ./ulmgard2_dx12) >"$log" 2>&1 || status=$?
    reports=$(grep -c '^WARNING: ThreadSanitizer:' "$log" || true)
    suppressed=$(sed -n 's/^ThreadSanitizer: Matched \([0-9]*\) suppressions.*/\1/p' "$log")
    echo "tsan: sample_game run $run: exit $status, $reports reports (${suppressed:-0} inside the driver suppressed)"
    if [ "$status" != 0 ] || [ "$reports" != 0 ]; then
      failed=1
      tail -5 "$log" | sed 's/^/  /'
    fi
  done
fi
if [ "$failed" = 1 ]; then
  echo "--- reports (first line of each, with the top frame in our code):"
  grep -h '^SUMMARY: ThreadSanitizer' "$LOGS"/*.log | sort | uniq -c | sort -rn
  grep -h '^\[  FAILED  \]' "$LOGS"/*.log | sort -u
  echo "logs: $LOGS/"
  exit 1
fi
echo "tsan: no reports"
