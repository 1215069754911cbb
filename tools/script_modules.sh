#!/usr/bin/env bash
# Writes docs/script_modules.md, every script table and function of an engine running a game with
# STEAMLO=local and the release plug-ins, each function with the line of its arguments and results
# as written in the file (a function without one gets a line saying so). The sanitized
# application_tests plays that game; its test then passes unless a line is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/build-env.sh
configure_sanitize > /dev/null
cmake --build build/sanitize --target application_tests -- -j"$(nproc)" > /dev/null
mkdir -p docs
ULM_WRITE_SCRIPT_MODULES=1 build/sanitize/bin/application_tests \
    --gtest_filter=ScriptModulesRunTest.* > /dev/null || true
echo "wrote docs/script_modules.md"
missing=$(grep -c "(arguments and results not written yet)$" docs/script_modules.md || true)
if [ "$missing" -gt 0 ]; then
  echo "$missing functions have no line of their arguments and results yet: write them in docs/script_modules.md" >&2
  exit 1
fi
