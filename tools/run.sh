#!/usr/bin/env bash
# Builds the optimised engine and the sample game, runs the sample headless and prints its log.
#   tools/run.sh [dx11] [engine arguments...]
# The engine reads its data beside itself, so the sample is written into the build's bin folder;
# the game logs to sample_game.log in the working folder, which is that bin folder.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
EXE=ulmgard2_dx12
if [ "${1:-}" = dx11 ]; then EXE=ulmgard2; shift; fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DULM_TESTS=OFF -DULM_WENDRAL_DEV=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target "$EXE" sample_data
cd build/release/bin
# Headless machines have no display for the main window: SDL's dummy video driver stands in.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy}
fi
rm -f sample_game.log
status=0
"./$EXE" "$@" || status=$?
if [ -f sample_game.log ]; then
  echo "--- build/release/bin/sample_game.log"
  cat sample_game.log
fi
exit "$status"
