#!/usr/bin/env bash
# Writes docs/script_modules.md, the engine's script modules and their functions, from what the
# registrars register (the sanitized application_tests runs them; its list test then passes).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/build-env.sh
configure_sanitize > /dev/null
cmake --build build/sanitize --target application_tests -- -j"$(nproc)" > /dev/null
mkdir -p docs
ULM_WRITE_SCRIPT_MODULES=1 build/sanitize/bin/application_tests \
    --gtest_filter=ScriptModuleListTest.* > /dev/null
echo "wrote docs/script_modules.md"
