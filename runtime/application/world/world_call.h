#pragma once

#include "application/application/application.h"
#include "application/unit/unit.h"
#include "application/world/world.h"

namespace tarrowen {

// Runs a call into the world that may run scripts before it returns: an update and its callbacks,
// Flow events, spawns and destroys with the units' Flow, level loads. The engine frames under it
// still use the world and its units, so a release of the world or a unit destroy asked for meanwhile
// waits for the outermost such call to end. True when the world is gone then.
template <typename Call> bool world_call(World &world, Call call) {
    ++world.script_calls;
    call();
    if (!world.end_script_call()) return false;
    world.application->release_world(&world);
    return true;
}

// The same for a call into a unit that runs its Flow; a unit of no world runs it alone.
template <typename Call> bool unit_world_call(Unit &unit, Call call) {
    if (unit.world) return world_call(*unit.world, call);
    call();
    return false;
}

} // namespace tarrowen
