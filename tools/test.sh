#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer, runs the tests,
# gives every fuzz target a short bounded run over its seed corpus,
# and checks that the optimised build of the run command compiles.
#   tools/test.sh [--no-sanitize] [--no-fuzz] [--no-release] [ctest arguments...]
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

tools/install-deps.sh
JOBS=$(nproc)
BUILD=build/test
[ "$SANITIZE" = OFF ] && BUILD=build/test-nosan

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DULM_SANITIZE=$SANITIZE >/dev/null
cmake --build "$BUILD" -j "$JOBS"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
(cd "$BUILD" && ctest --no-tests=error --output-on-failure -j "$JOBS" "$@")

# The run command builds optimised executables; make sure that build stays clean too.
if [ "$RELEASE" = 1 ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DULM_TESTS=OFF >/dev/null
  cmake --build build/release -j "$JOBS"
fi

if [ "$FUZZ" = 1 ] && grep -q '^ulm_fuzz_target' tests/fuzz/targets.cmake; then
  FUZZ_BUILD=build/fuzz
  CC=clang CXX=clang++ cmake -S . -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DULM_FUZZ=ON -DULM_TESTS=OFF >/dev/null
  cmake --build "$FUZZ_BUILD" -j "$JOBS" --target fuzzers
  for f in "$FUZZ_BUILD"/fuzz/*; do
    name=$(basename "$f")
    corpus="$ROOT/tests/fuzz/corpus/$name"
    work=$(mktemp -d)
    echo "fuzz: $name (${FUZZ_SECONDS:-15}s)"
    "$f" -max_total_time="${FUZZ_SECONDS:-15}" -rss_limit_mb=2048 -print_final_stats=0 \
      "$work" "$corpus" >"$work.log" 2>&1 || { tail -50 "$work.log"; exit 1; }
    rm -rf "$work" "$work.log"
  done
fi
echo "tests: all passed"
