#!/usr/bin/env bash
# Builds the optimised engine and runs it on the sample game.
#   tools/run.sh [dx11] [engine arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
EXE=ulmgard2_dx12
if [ "${1:-}" = dx11 ]; then EXE=ulmgard2; shift; fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DULM_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target "$EXE"
exec build/release/bin/$EXE "$@"
