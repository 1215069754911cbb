#!/usr/bin/env bash
# Builds the optimised engine and the sample game, runs the sample headless and prints its log.
#   tools/run.sh [dx11] [engine arguments...]
#   tools/run.sh session
# The engine reads its data beside itself, so the sample is written into the build's bin folder;
# the game logs to sample_game.log in the working folder, which is that bin folder.
# "session" runs the session sample instead: a host and a client engine, each in a folder of its own
# under build/release/session, meet over loopback (the client joins the host's lobby at its
# address), exchange RPCs and mirror a moving crate; both logs are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
EXE=ulmgard2_dx12
MODE=sample
if [ "${1:-}" = dx11 ]; then EXE=ulmgard2; shift; fi
if [ "${1:-}" = session ]; then MODE=session; shift; fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DULM_TESTS=OFF -DULM_WENDRAL_DEV=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target "$EXE" sample_data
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
  printf 'return { lobby_port = %d, join_address = "127.0.0.1:%d", timeout = 20 }\n' "$PORT" "$PORT" \
    >"$ROOT/source/scripts/setup.lua"
  for role in host client; do
    build/release/tools/write_sample_data "$ROOT/source" "$ROOT/$role" "$ROOT/source/$role.ini" >/dev/null
    cp "build/release/bin/$EXE" "$ROOT/$role/"
  done
  (cd "$ROOT/host" && exec timeout 60 "./$EXE" --network-ip 127.0.0.1 "$@") &
  host=$!
  status=0
  (cd "$ROOT/client" && exec timeout 60 "./$EXE" --network-ip 127.0.0.1 "$@") || status=$?
  wait "$host" || status=$?
  for role in host client; do
    echo "--- $ROOT/$role/sample_game.log"
    cat "$ROOT/$role/sample_game.log" 2>/dev/null || true
  done
  exit "$status"
fi

cd build/release/bin
rm -f sample_game.log
status=0
"./$EXE" "$@" || status=$?
if [ -f sample_game.log ]; then
  echo "--- build/release/bin/sample_game.log"
  cat sample_game.log
fi
exit "$status"
