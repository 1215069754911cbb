#!/usr/bin/env bash
# Explores with the fuzz targets: runs the chosen targets (all by default) side by side for the
# given time each, from fresh random seeds, starting from their seed corpora. Each find (crash,
# leak, timeout, out-of-memory) is kept under build/fuzz-artifacts/ and printed with the line that
# replays it (also in <find>.reproduce).
#   tools/fuzz.sh [seconds] [target...]        e.g. tools/fuzz.sh 300 bundle save_blob
# seconds defaults to 60; FUZZ_JOBS (default: the cores this process may use) is how many targets
# run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
SECONDS_EACH=60
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  SECONDS_EACH=$1
  shift
fi
. tools/build-env.sh
mapfile -t ALL < <(sed -n 's/^ulm_fuzz_target(\([a-z0-9_]*\).*/\1/p' tests/fuzz/targets.cmake)
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=("${ALL[@]}")
for name in "${TARGETS[@]}"; do
  if ! printf '%s\n' "${ALL[@]}" | grep -qx "$name"; then
    echo "fuzz: no target '$name' in tests/fuzz/targets.cmake" >&2
    exit 2
  fi
done

# Not the tests' build: that one leaves out the comparison hooks that steer exploration.
configure_fuzz
cmake --build build/fuzz -j "$(nproc)" --target "${TARGETS[@]}"

OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
mkdir -p build/fuzz-artifacts
export OUT ROOT SECONDS_EACH
explore() {
  local name=$1 work
  work=$(mktemp -d)
  # A find is named after the target and the input's hash, so earlier finds stay beside it.
  if "$ROOT/build/fuzz/fuzz/$name" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$ROOT/build/fuzz-artifacts/$name-" "$work" \
    "$ROOT/tests/fuzz/corpus/$name" >"$OUT/$name.log" 2>&1; then
    echo "fuzz: $name found nothing in ${SECONDS_EACH}s," \
      "$(sed -n 's/^stat::number_of_executed_units: //p' "$OUT/$name.log") inputs"
  else
    echo "fuzz: $name FOUND A FAULT"
    local find
    find=$(sed -n 's/^Test unit written to \(.*\)/\1/p' "$OUT/$name.log" | tail -1)
    cp "$OUT/$name.log" "$ROOT/build/fuzz-artifacts/$name.log"
    echo "  log: build/fuzz-artifacts/$name.log"
    if [ -n "$find" ]; then
      echo "build/fuzz/fuzz/$name ${find#"$ROOT/"}" >"$find.reproduce"
      echo "  reproduce: $(cat "$find.reproduce")"
    fi
    touch "$OUT/$name.found"
  fi
  rm -rf "$work"
}
export -f explore
printf '%s\n' "${TARGETS[@]}" | xargs -P "${FUZZ_JOBS:-$(nproc)}" -I{} bash -c 'explore "$1"' _ {}

if compgen -G "$OUT/*.found" >/dev/null; then
  cat <<'HELP'
To keep a find: mend the fault, then copy the input into the target's seed corpus under a name that
says what it holds, e.g.
  cp build/fuzz-artifacts/<target>-crash-<hash> tests/fuzz/corpus/<target>/<what-it-holds>
tools/test.sh replays every seed on every run, so the seed is the find's regression test; where
the fault sits in a reader that has unit tests, add a test with the smallest input that shows it.
HELP
  exit 1
fi
