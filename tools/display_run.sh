#!/usr/bin/env bash
# Runs the optimised engine on the sample game with a real X display (a private Xvfb), as on a
# desktop: the window and its swap chain open for real, which loads the graphics driver. Fails
# when the engine does not exit 0 within the time limit; a failure prints the engine's output.
#   tools/display_run.sh [executable, default ulmgard2_dx12]
# Expects build/release to hold the executable and the sample game (tools/run.sh or the test
# command's release phase builds them). DISPLAY_RUN_SECONDS (default 120) bounds the run.
# DISPLAY_RUN_FOLDER runs the executable of another folder (a game written beside its own copy of
# the engine); with DISPLAY_RUN_OUTPUT the engine's output goes to that file and its exit status to
# that file with ".status" appended, and the caller judges them (tools/release_runs.sh).
# DISPLAY_RUN_VIDEODRIVER names SDL's video driver for the engine ("dummy": a window that presents
# nothing, so that no present paces the frames and the GPU may still be drawing when the game ends);
# by default the X display's.
# DISPLAY_RUN_DEADLOCK_SECONDS (default 120) is the engine's deadlock bound and its GPU wait's,
# unless the game's settings name them: with every core busy a frame can take longer than the
# engine's own 15 s with nothing stuck (a release run's frame of 17 window openings took over 15 s
# beside the other runs).
# The stock sample then plays from a copy of build/release/bin whose settings say so (its
# executable a hard link, the rest symbolic links), removed after the run.
set -euo pipefail
BIN=$(cd "$(dirname "$0")/../build/release/bin" 2>/dev/null && pwd || true)
EXE=${1:-ulmgard2_dx12}
SECONDS_LIMIT=${DISPLAY_RUN_SECONDS:-120}

work=$(mktemp -d)
own=""
xvfb_pid=""
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work" ${own:+"$own"}
}
trap cleanup EXIT

if [ -n "${DISPLAY_RUN_FOLDER:-}" ]; then
  cd "$DISPLAY_RUN_FOLDER"
else
  [ -n "$BIN" ] || { echo "display run: no build/release/bin" >&2; exit 1; }
  own=$(mktemp -d "$BIN/../display_run.XXXXXX")
  for entry in "$BIN"/*; do
    case "$(basename "$entry")" in
    "$EXE") ln -f "$entry" "$own/" 2>/dev/null || cp "$entry" "$own/" ;;
    settings.ini) cp "$entry" "$own/" ;;
    *) ln -s "$entry" "$own/" ;;
    esac
  done
  cd "$own"
fi
# The GPU wait's bound ("gpu_timeout" in the renderer's settings, 15 s unless set) gets the same
# seconds: on a busy machine the software GPU's first frame stood still for over 15 s.
bound_setting() { # key value: into the renderer's section when the key is the renderer's
  local entry="$1 = $2"
  if [ "$1" = gpu_timeout ] && grep -q 'renderer = {' settings.ini; then
    sed -i "0,/renderer = {/s//& $entry/" settings.ini
    return
  fi
  [ "$1" = gpu_timeout ] && entry="renderer = { $entry }"
  if grep -q '^win32 = {' settings.ini; then
    sed -i "0,/^win32 = {/s//& $entry/" settings.ini
  else
    printf '\nwin32 = { %s }\n' "$entry" >>settings.ini
  fi
}
if [ -f settings.ini ]; then
  grep -q deadlock_timeout settings.ini || bound_setting deadlock_timeout "${DISPLAY_RUN_DEADLOCK_SECONDS:-120}"
  grep -q gpu_timeout settings.ini || bound_setting gpu_timeout "${DISPLAY_RUN_DEADLOCK_SECONDS:-120}"
  # On Xvfb's display the engine would idle at the refresh rate between frames: a test steps at once.
  grep -q frame_limit settings.ini || bound_setting frame_limit 0
fi

# Xvfb picks a free display and writes its number once it accepts connections; the bound only ends
# a hung start (on a loaded machine the server did not report within 20 s).
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset 3>"$work/display" </dev/null \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
if ! read -r -t 300 number <"$work/display" || [ -z "$number" ]; then
  echo "display run: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

status=0
video=(-u SDL_VIDEODRIVER)
[ -z "${DISPLAY_RUN_VIDEODRIVER:-}" ] || video=(SDL_VIDEODRIVER="$DISPLAY_RUN_VIDEODRIVER")
env -u WAYLAND_DISPLAY "${video[@]}" DISPLAY=":$number" \
  timeout -k 5 "$SECONDS_LIMIT" "./$EXE" >"$work/engine.log" 2>&1 || status=$?
if [ -n "${DISPLAY_RUN_OUTPUT:-}" ]; then
  cp "$work/engine.log" "$DISPLAY_RUN_OUTPUT"
  echo "$status" >"$DISPLAY_RUN_OUTPUT.status"
  exit 0
fi
if [ "$status" != 0 ]; then
  [ "$status" != 124 ] || echo "display run: $EXE did not end within ${SECONDS_LIMIT}s" >&2
  echo "display run: $EXE on display :$number exited with $status; its output:" >&2
  tail -60 "$work/engine.log" >&2
  exit 1
fi
echo "display run: $EXE ran the sample on an X display and exited 0"
