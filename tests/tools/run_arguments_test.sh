#!/usr/bin/env bash
# tools/run.sh's own arguments: --help says how it is used, and a word it does not know or a
# folder that is no game is refused with a line saying so, before anything is installed or built;
# a relative game folder is read from where the command is run.
set -uo pipefail
cd "$(dirname "$0")/../.."
failed=0
expect() { # status text command...
  local status=$1 text=$2 out got
  shift 2
  out=$("$@" 2>&1)
  got=$?
  if [ "$got" != "$status" ] || [[ "$out" != *"$text"* ]]; then
    echo "FAILED: $* exited $got (expected $status) and printed:"
    echo "$out"
    echo "(expected it to hold: $text)"
    failed=1
  fi
}
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
expect 0 "Usage: tools/run.sh [dx11] [GAME_FOLDER]" tools/run.sh --help
expect 0 "Usage: tools/run.sh" tools/run.sh -h
expect 2 "nosuchdir is neither a game folder nor one of dx11, session, steam" tools/run.sh nosuchdir
expect 2 "sesion is neither a game folder" tools/run.sh sesion
expect 2 "is neither a game folder" tools/run.sh dx11 nosuchdir
expect 2 "holds no settings.ini, so it is no game folder" tools/run.sh "$empty"
# A relative folder is the one where the command is run, not one in the project.
mkdir "$empty/game"
expect 2 "game holds no settings.ini" bash -c "cd '$empty' && '$PWD/tools/run.sh' game"
exit "$failed"
