#!/usr/bin/env bash
# Lists the functions of the optimised engine and its plug-ins that call the global operator new or
# delete, directly or through the shared standard library, and fails when any is not allowed: the engine traps those operators on its own threads
# ("Don't use delete!"), so a standard container or algorithm that allocates (a vector, a string, a
# stable sort's buffer) ends the game the first time it runs. Inlined standard-library code shows
# up in the function that uses it; a template the compiler kept out of line shows up under its own
# name, with the element type that says who instantiated it.
#   tools/check_new_delete.sh [build folder, default build/release]
# Allowed: deleting destructors (reached only by a delete expression, which the trap reports at
# run time), the physics layer (namespace physx, platform/pxl), which the engine calls with the
# trap suspended, and in the development plug-in the generator, which runs on a thread of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${1:-build/release}/bin

status=0
for file in "$BIN/ulmgard2_dx12" "$BIN/ulmgard2" "$BIN"/plugins/*.so; do
  [ -e "$file" ] || continue
  # Function labels and the calls and tail calls in them that reach an operator new or delete
  # (_Znw, _Zna, _Zdl, _Zda in any variant, also through the PLT), or a function of the shared
  # standard library other than the few that allocate nothing (threads, condition variables, the
  # clock, terminate handlers, the throw helpers): a string or stream member there allocates unseen.
  found=$(objdump -d --no-show-raw-insn "$file" | awk '
    /^[0-9a-f]+ <.*>:$/ { fn = $2; gsub(/^<|>:$/, "", fn); next }
    /(call|jmp)[^<]*<_Z(nw|na|dl|da)[^>]*>/ {
      if (fn ~ /^_Z(nw|na|dl|da)/ || fn ~ /D0Ev(\.cold)?$/) next
      print fn
      next
    }
    /(call|jmp)[^<]*<_Z(NSt|NKSt|St|NSs|NKSs)[^>]*@plt>/ {
      target = $0; sub(/.*</, "", target); sub(/@plt>.*/, "", target)
      if (target ~ /^_ZNSt(18condition_variable|6thread|6chrono)/ || target ~ /^_ZSt[0-9]+(__throw_|terminate|set_terminate)/) next
      print fn " (through " target ")"
    }' | sort -u | c++filt | grep -v 'physx::' || true)
  # The development plug-in runs the generator on a thread of its own, which the trap does not
  # watch: the functions the generator's library defines may allocate.
  generator=${BIN%/bin}/lib/libwendralgeneration.a
  if [[ $file == *_dev.so && -n $found && -e $generator ]]; then
    found=$(grep -vxFf <(nm -C --defined-only "$generator" | sed -n 's/^[0-9a-f]* [A-Za-z] //p' | sort -u) \
      <<<"$found" || true)
  fi
  if [ -n "$found" ]; then
    echo "check_new_delete: $file calls the global operator new or delete (trapped on the engine's threads) in:"
    sed 's/^/  /' <<<"$found"
    status=1
  fi
done
if [ "$status" = 0 ]; then
  echo "check_new_delete: no engine function calls the global operator new or delete"
else
  echo "check_new_delete: use the engine's allocators and containers (foundation/collection) instead"
fi
exit "$status"
