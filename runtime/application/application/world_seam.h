#pragma once

#include "engine/physics/physics_step_settings.h"

// The world settings a script passes to `new_world`.
namespace tarrowen {

class Allocator;

// The world options a script passes to `new_world`, as bit positions of `WorldSettings::options`.
enum WorldOption : u32 {
    WORLD_DISABLE_SOUND = 0,
    WORLD_DISABLE_PHYSICS = 1,
    WORLD_DISABLE_RENDERING = 2,
    WORLD_ENABLE_REPLAY = 3,
    WORLD_DISABLE_APEX_CLOTH = 4,
    WORLD_APEX_LOD_RESOURCE_BUDGET = 5,
    WORLD_ENABLE_UMBRA = 6,
    WORLD_ENABLE_VOLUMETRICS = 7,
    WORLD_DISABLE_ESRAM = 8,
};

struct WorldSettings {
    bool has(WorldOption option) const { return (options >> option) & 1; }

    u32 options = 0;
    PhysicsStepSettings physics;
};

} // namespace tarrowen
