#!/usr/bin/env bash
# Runs the optimised engine on the games of tests/release_runs, for faults that show only there (the
# global new/delete trap is compiled out under the sanitizers). Each folder tests/release_runs/<name>
# holds files laid over a copy of samples/ (same relative paths; a file replaces the sample's) and
# expect.txt, which is not copied: one statement a line, '#' starts a comment line,
#   exit N        the engine's exit status (default 0)
#   log: <text>   must appear in the engine's output and log, each after the one before
#   not: <text>   must appear in neither
#   env: NAME=VALUE  set in the engine's environment
#   [EXE] <statement>  a log:, not: or env: statement for the run on that executable only
#   engine: NAME  the one executable to run: ulmgard2_dx12 (a game for Direct3D 12 only; say why in
#                 a comment) or ulmgard2 (the Direct3D 11 build only). Without it the game plays on
#                 both, as two runs: <name> on ulmgard2_dx12 and <name>.ulmgard2 on ulmgard2
#   plugin: NAME_dev.so   that development plug-in of build/release/bin/plugins in place of the
#                 release one of the same name
#   viewer: on    build/release/tools/visual_debug_viewer serves as the game's visual-debug viewer
#                 (its output comes after the engine's and the log's)
#   repeat: N     the engine plays the game N times, each play judged as above (a fault that shows in
#                 some plays of many); the first that fails ends the run
# The game is written by build/release/tools/write_sample_data beside a copy of the engine under
# build/release/release_runs/<name> (<name>.ulmgard2 for the Direct3D 11 build's run of a game
# both play) and run on a private X display (tools/display_run.sh).
#   tools/release_runs.sh [name...]     (default: every folder; name.ulmgard2 plays one engine's run)
# RELEASE_RUN_SECONDS (default 120) bounds each run against a hang; a run should take a few
# seconds, but the sample's level (debug_draw) takes half a minute alone and up to a minute beside
# the other runs of both executables on a loaded machine.
# RELEASE_RUN_JOBS (default: the cores this process may use) runs go at once, each on its own X
# display (Xvfb picks a free one), in its own folder, its ports chosen by the system; the longest of
# the last invocation start first, and the results print whole, in the order of the names. The
# navigation data of the sample's arena and yard is made once and copied into each game's source
# before its own files (a run's own nav/ files win).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
RELEASE=$ROOT/build/release
RUNS=$RELEASE/release_runs

names=()
declare -A named
for name in "$@"; do
  [ -n "${named[$name]:-}" ] || names+=("$name")
  named[$name]=1
done
if [ ${#names[@]} = 0 ]; then
  for dir in tests/release_runs/*/; do
    [ -d "$dir" ] && names+=("$(basename "$dir")")
  done
fi
JOBS=${RELEASE_RUN_JOBS:-$(nproc)}

# Each game's runs: one per executable it plays on. A run is named by its folder, with
# ".ulmgard2" for the Direct3D 11 build's run of a game that plays on both.
runs=()
for name in "${names[@]}"; do
  runs+=("$name")
  expect=tests/release_runs/$name/expect.txt
  if [ -f "$expect" ] && ! grep -q '^engine: ' "$expect"; then runs+=("$name.ulmgard2"); fi
done

# Prints what of the expectations the output misses, and a warning about the game's settings keys;
# the exit status is the expected one's.
check_expectations() { # expect.txt output executable
  awk -v expect="$1" -v exe="$3" '
    { text = text $0 "\n" }
    END {
      status = 0; at = 1
      while ((getline line < expect) > 0) {
        if (line ~ /^[ \t]*(#|$)/) continue
        if (line ~ /^\[[a-z0-9_]+\] /) {
          if (substr(line, 2, index(line, "]") - 2) != exe) continue
          line = substr(line, index(line, "]") + 2)
        }
        if (line ~ /^exit [0-9]+[ \t]*$/) { split(line, w, " "); status = w[2] + 0; continue }
        if (line ~ /^log: /) {
          want = substr(line, 6)
          found = index(substr(text, at), want)
          if (!found) { print "missing, or out of order: " want; failed = 1 }
          else at += found - 1 + length(want)
          continue
        }
        if (line ~ /^(env|engine|plugin|viewer|repeat): /) continue
        if (line ~ /^not: /) {
          want = substr(line, 6)
          if (index(text, want)) { print "present: " want; failed = 1 }
          continue
        }
        print "expect.txt: cannot read: " line; failed = 1
      }
      # Every game here names only keys the engine reads in its settings.
      if (index(text, "] settings.ini: ")) { print "present: a warning about a key of settings.ini"; failed = 1 }
      print "exit " status
      exit failed
    }' "$2"
}

# The sample's bot needs the arena's navigation data, as the sample's own build writes it, and the
# crowd of the sample's level its generated navigation: the same for every run, so made once here.
NAV=$RUNS/.nav
rm -rf "$NAV"
mkdir -p "$NAV/source"
if [ -x "$RELEASE/tools/write_arena_navdata" ]; then
  "$RELEASE/tools/write_arena_navdata" "$NAV/source/arena.navdata" >/dev/null
fi
if [ -x "$RELEASE/tools/generate_navdata" ]; then
  "$RELEASE/tools/generate_navdata" tools/sample_data/yard.nav_generation "$NAV/generated" 2>/dev/null &&
    mv "$NAV/generated/yard.NavData" "$NAV/source/yard.navdata"
fi

# One run, its result lines on the standard output; fails when the run does.
release_run() { # run: the game's folder name, with .ulmgard2 for its Direct3D 11 run
  local name=$1
  local spec=$ROOT/tests/release_runs/${name%.ulmgard2}
  if [ ! -f "$spec/expect.txt" ]; then
    echo "release run $name: no $spec/expect.txt"
    return 1
  fi
  local work=$RUNS/$name
  rm -rf "$work"
  mkdir -p "$work/game"
  cp -r samples "$work/source"
  mkdir -p "$work/source/nav"
  cp "$NAV"/source/* "$work/source/nav/" 2>/dev/null || true
  (cd "$spec" && find . -type f ! -path ./expect.txt) | while read -r file; do
    mkdir -p "$(dirname "$work/source/$file")"
    cp "$spec/$file" "$work/source/$file"
  done
  if ! "$RELEASE/tools/write_sample_data" "$work/source" "$work/game" >"$work/write.log" 2>&1; then
    echo "release run $name: the game does not compile:"
    cat "$work/write.log"
    return 1
  fi
  local EXE PLUGIN
  EXE=$(sed -n 's/^engine: //p' "$spec/expect.txt")
  [ "$name" = "${name%.ulmgard2}" ] || EXE=ulmgard2
  EXE=${EXE:-ulmgard2_dx12}
  # The engine reads its data and plug-ins beside itself.
  ln -f "$RELEASE/bin/$EXE" "$work/game/$EXE" 2>/dev/null || cp "$RELEASE/bin/$EXE" "$work/game/$EXE"
  PLUGIN=$(sed -n 's/^plugin: //p' "$spec/expect.txt")
  if [ -n "$PLUGIN" ]; then
    mkdir "$work/game/plugins"
    ln -s "$RELEASE"/bin/plugins/* "$work/game/plugins/"
    rm -f "$work/game/plugins/${PLUGIN%_dev.so}_release.so"
    ln -s "$RELEASE/bin/plugins/$PLUGIN" "$work/game/plugins/${PLUGIN%_dev.so}.so"
  else
    ln -s "$RELEASE/bin/plugins" "$work/game/plugins"
  fi
  local viewer=""
  : >"$work/viewer.txt"
  if grep -q '^viewer: on' "$spec/expect.txt"; then
    "$RELEASE/tools/visual_debug_viewer" "$work/game" >"$work/viewer.txt" 2>&1 &
    viewer=$!
    for _ in $(seq 100); do [ -s "$work/game/viewer_port.txt" ] && break; sleep 0.05; done
  fi

  local run_env status problems expected plays play started=$EPOCHREALTIME
  mapfile -t run_env < <(sed -n -e 's/^env: //p' -e "s/^\[$EXE\] env: //p" "$spec/expect.txt")
  plays=$(sed -n 's/^repeat: //p' "$spec/expect.txt")
  for ((play = 1; play <= ${plays:-1}; ++play)); do
    env "${run_env[@]}" DISPLAY_RUN_FOLDER=$work/game DISPLAY_RUN_OUTPUT=$work/output.txt \
      DISPLAY_RUN_SECONDS=${RELEASE_RUN_SECONDS:-120} tools/display_run.sh "$EXE"
    awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f\n", b - a }' >"$work/seconds"
    status=$(cat "$work/output.txt.status")
    [ -z "$viewer" ] || wait "$viewer" || true
    cat "$work/output.txt" "$work/game/sample_game.log" "$work/viewer.txt" >"$work/all.txt" 2>/dev/null || true
    problems=$(check_expectations "$spec/expect.txt" "$work/all.txt" "$EXE" || true)
    expected=$(sed -n 's/^exit //p' <<<"$problems")
    problems=$(grep -v '^exit ' <<<"$problems" || true)
    if [ "$status" != "$expected" ]; then
      problems+=$'\n'"exit status $status, expected $expected"
    fi
    if [ -n "${problems//[$'\n']/}" ]; then
      [ -z "$plays" ] || problems=" (play $play of $plays)"$'\n'"$problems"
      echo "release run $name FAILED:${problems}" | sed '/^$/d'
      echo "--- the end of its output and log ($work/all.txt):"
      tail -60 "$work/all.txt"
      return 1
    fi
  done
  echo "release run $name: passed (exit $status)"
}

# Each run writes its result to results/<i> and then its exit status to results/<i>.status; the
# results print in the order of the names as soon as a run and those before it are done.
results=$(mktemp -d)
cleanup() {
  local running
  running=$(jobs -pr)
  [ -z "$running" ] || kill $running 2>/dev/null || true
  rm -rf "$results"
}
trap cleanup EXIT

failed=0
printed=0
print_done() {
  while [ "$printed" -lt ${#runs[@]} ] && [ -e "$results/$printed.status" ]; do
    cat "$results/$printed"
    [ "$(cat "$results/$printed.status")" = 0 ] || failed=1
    printed=$((printed + 1))
  done
}
done_count() { local files=("$results"/*.status); [ -e "${files[0]}" ] && echo ${#files[@]} || echo 0; }
# The longest runs of the last invocation start first (their seconds file), so that none of them
# ends the phase alone; runs without one keep the order of the names.
mapfile -t order < <(for i in "${!runs[@]}"; do
  echo "$i $(cat "$RUNS/${runs[$i]}/seconds" 2>/dev/null || echo 0)"
done | sort -s -k2,2gr | cut -d' ' -f1)
launched=0
for i in "${order[@]}"; do
  while [ $((launched - $(done_count))) -ge "$JOBS" ]; do
    wait -n || true
    print_done
  done
  {
    set +e
    (set -e; release_run "${runs[$i]}") >"$results/$i" 2>&1
    # Renamed into place whole: the shell reads a status as soon as the file is there, and an empty
    # one, created but not yet written, read as a failure of a run that passed.
    echo "$?" >"$results/$i.status.part"
    mv "$results/$i.status.part" "$results/$i.status"
  } &
  launched=$((launched + 1))
done
while [ "$printed" -lt ${#runs[@]} ]; do
  wait -n || [ -n "$(jobs -pr)" ] || { print_done; break; }
  print_done
done
if [ "$printed" -lt ${#runs[@]} ]; then
  echo "release runs: ${runs[$printed]} stopped before it reported"
  failed=1
fi
exit "$failed"
