#!/usr/bin/env bash
# Builds the optimised engine and the sample game, runs the sample headless and prints its log.
#   tools/run.sh [dx11] [engine options...]
#   tools/run.sh [dx11] session [steam] [engine options...]
#   tools/run.sh [dx11] path/to/game [engine options...]
#   tools/run.sh --help
# The engine reads its data beside itself, so the sample is written into the build's bin folder;
# the game logs to sample_game.log in the working folder, which is that bin folder, and saves its
# last frame there as sample_game.dds, which is converted to sample_game.png beside it. "dx11"
# plays it on the Direct3D 11 build (ulmgard2), which draws the same image.
# "session" runs the session sample instead: a host and a client engine, each in a folder of its own
# under build/release/session, meet over loopback (the client joins the host's lobby at its
# address), exchange RPCs and mirror a moving crate; both logs are printed. "session steam" plays it
# over the stand-in's Steam daemon instead: steamlo_daemon serves build/release/session/steamlo/
# daemon.sock, the engines (users "host" and "client", STEAMLO=unix:...) meet in a Steam lobby, and
# the daemon is stopped by its pid afterwards.
# A folder (one holding settings.ini) is your own game: its data is written beside a copy of the
# engine under build/release/games/<folder name>, and the engine runs there; its log is printed.
# A relative game folder is taken from where the command is run. Each phase's time (install, build,
# data, play) is printed as it ends.
set -euo pipefail
CALLER=$PWD
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF_USAGE'
Usage: tools/run.sh [dx11] [GAME_FOLDER] [engine options...]
       tools/run.sh [dx11] session [steam] [engine options...]
Builds the optimised engine, writes the game's data beside it, plays it and prints its log.
  (nothing)     the sample game (samples/), its last frame saved as build/release/bin/sample_game.png
  GAME_FOLDER   your own game: a folder holding settings.ini (README.md, "Make and run a game")
  dx11          plays on the Direct3D 11 build (ulmgard2) instead of the Direct3D 12 one
  session       the two-engine network sample over loopback; "session steam" over the Steam stand-in
Engine options begin with a dash (ulmgard2_dx12 --help lists them); "--" passes the rest to the
game's scripts.
EOF_USAGE
}

EXE=ulmgard2_dx12
MODE=sample
TRANSPORT=lan
GAME=
case "${1:-}" in -h | --help | help) usage; exit 0 ;; esac
if [ "${1:-}" = dx11 ]; then EXE=ulmgard2; shift; fi
if [ "${1:-}" = session ]; then
  MODE=session
  shift
  if [ "${1:-}" = steam ]; then TRANSPORT=steam; shift; fi
elif [ -n "${1:-}" ] && [ "${1#-}" = "$1" ]; then
  # Anything else that is not an option names a game folder, relative to where the person stands.
  case "$1" in /*) folder=$1 ;; *) folder=$CALLER/$1 ;; esac
  if [ ! -d "$folder" ]; then
    echo "tools/run.sh: $1 is neither a game folder nor one of dx11, session, steam (tools/run.sh --help)" >&2
    exit 2
  fi
  if [ ! -f "$folder/settings.ini" ]; then
    echo "tools/run.sh: $1 holds no settings.ini, so it is no game folder (tools/run.sh --help)" >&2
    exit 2
  fi
  GAME=$(cd "$folder" && pwd)
  MODE=game
  shift
fi

# Each phase's wall time, printed when it ends.
PHASE_START=$EPOCHREALTIME
phase_done() {
  awk -v n="$1" -v t0="$PHASE_START" -v t1="$EPOCHREALTIME" 'BEGIN { printf "tools/run.sh: %s took %.1f s\n", n, t1 - t0 }'
  PHASE_START=$EPOCHREALTIME
}

# Runs the engine in the working folder and waits for it. An engine that has written "[Log end]" to
# its log has nothing left to do: if it is still there RUN_EXIT_SECONDS (default 30) later, this says
# what it waits for and ends it, instead of sitting silent.
# Prints a log without start-up's checkpoints ("STARTUP:" lines), which are for the engine's own
# developers; the file keeps them.
print_log() {
  echo "--- $1 (start-up checkpoints left out here)"
  grep -v '\] STARTUP: ' "$2" || true
}

# The log is the game's "local_console_log" in the working folder: any *.log there.
play() {
  "$@" &
  local pid=$! ended=""
  while kill -0 "$pid" 2>/dev/null; do
    if [ -z "$ended" ] && grep -qs '^\[Log end\]' ./*.log; then ended=$SECONDS; fi
    if [ -n "$ended" ] && [ $((SECONDS - ended)) -ge "${RUN_EXIT_SECONDS:-30}" ]; then
      echo "tools/run.sh: the engine wrote [Log end] ${RUN_EXIT_SECONDS:-30} s ago and has not exited: ending it (pid $pid)" >&2
      kill -KILL "$pid" 2>/dev/null || true
      break
    fi
    sleep 0.2
  done
  wait "$pid"
}

tools/install-deps.sh
phase_done install
# The compiler cache's settings and the release configuration the test command uses: a clone of
# a built tree builds from the cache.
. tools/build-env.sh
configure_release
# One job per core, as far as the memory allows (about 1.5 GB a compiler at most); JOBS overrides.
if [ -z "${JOBS:-}" ]; then
  JOBS=$(nproc)
  by_memory=$(awk '/MemAvailable/ { print int($2 / 1500000) }' /proc/meminfo 2>/dev/null || echo 0)
  if [ "${by_memory:-0}" -ge 1 ] && [ "$by_memory" -lt "$JOBS" ]; then JOBS=$by_memory; fi
fi
TARGETS=("$EXE")
if [ "$TRANSPORT" = steam ]; then TARGETS+=(steamlo_daemon); fi
cmake --build build/release -j "$JOBS" --target "${TARGETS[@]}"
phase_done build
# The sample's data, with the data writer and the plug-ins a game's copy of the engine takes.
cmake --build build/release -j "$JOBS" --target sample_data
# Headless machines have no display for the main window: SDL's dummy video driver stands in.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy}
fi

if [ "$MODE" = session ]; then
  ROOT=build/release/session
  PORT=47600
  rm -rf "$ROOT"
  mkdir -p "$ROOT"
  cp -r samples/session "$ROOT/source"
  # It draws with the game sample's render configuration and shaders.
  cp samples/render.render_config "$ROOT/source/"
  cp -r samples/shaders "$ROOT/source/"
  printf 'return { lobby_port = %d, join_address = "127.0.0.1:%d", timeout = 20, timeout_frames = 600, transport = "%s" }\n' \
    "$PORT" "$PORT" "$TRANSPORT" \
    >"$ROOT/source/scripts/setup.lua"
  for role in host client; do
    build/release/tools/write_sample_data "$ROOT/source" "$ROOT/$role" "$ROOT/source/$role.ini" >/dev/null
    cp "build/release/bin/$EXE" "$ROOT/$role/"
  done
  phase_done data
  daemon=
  host_env=()
  client_env=()
  if [ "$TRANSPORT" = steam ]; then
    SOCKET="$PWD/$ROOT/steamlo/daemon.sock"
    build/release/bin/steamlo_daemon --socket "$SOCKET" &
    daemon=$!
    for _ in $(seq 100); do [ -S "$SOCKET" ] && break; sleep 0.1; done
    host_env=(STEAMLO="unix:$SOCKET" STEAMLO_USER=host STEAMLO_ACCOUNT=1 STEAMLO_APP_ID=480)
    client_env=(STEAMLO="unix:$SOCKET" STEAMLO_USER=client STEAMLO_ACCOUNT=2 STEAMLO_APP_ID=480)
  fi
  (cd "$ROOT/host" && exec env "${host_env[@]}" timeout 60 "./$EXE" --network-ip 127.0.0.1 "$@") &
  host=$!
  status=0
  (cd "$ROOT/client" && exec env "${client_env[@]}" timeout 60 "./$EXE" --network-ip 127.0.0.1 "$@") || status=$?
  wait "$host" || status=$?
  if [ -n "$daemon" ]; then
    kill "$daemon"
    wait "$daemon" || status=$?
  fi
  phase_done play
  for role in host client; do
    if [ -f "$ROOT/$role/sample_game.log" ]; then print_log "$ROOT/$role/sample_game.log" "$ROOT/$role/sample_game.log"; fi
  done
  exit "$status"
fi

if [ "$MODE" = game ]; then
  ROOT="build/release/games/$(basename "$GAME")"
  rm -rf "$ROOT"
  mkdir -p "$ROOT"
  build/release/tools/write_sample_data "$GAME" "$ROOT"
  cp "build/release/bin/$EXE" "$ROOT/"
  if [ -d build/release/bin/plugins ]; then cp -r build/release/bin/plugins "$ROOT/"; fi
  phase_done data
  cd "$ROOT"
  status=0
  play "./$EXE" "$@" || status=$?
  phase_done play
  # The log file is the one the game's settings name ("local_console_log"); print the usual one.
  for log in *.log; do
    [ -f "$log" ] || continue
    print_log "$ROOT/$log" "$log"
  done
  exit "$status"
fi

phase_done data
cd build/release/bin
rm -f ./*.log sample_game.dds sample_game.png
status=0
play "./$EXE" "$@" || status=$?
phase_done play
if [ -f sample_game.log ]; then
  print_log build/release/bin/sample_game.log sample_game.log
fi
if [ -f sample_game.dds ]; then
  # Debian's python3-pil reads the uncompressed DDS the engine writes.
  /usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])' \
    sample_game.dds sample_game.png
  echo "--- the last frame: $PWD/sample_game.dds"
  echo "--- as a PNG:       $PWD/sample_game.png"
fi
exit "$status"
