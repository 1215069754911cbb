#pragma once

#include "foundation/types.h"

// The world settings a script passes to `new_world`.
namespace tarrowen {

class Allocator;

// The physics settings every new world starts from; the application keeps the defaults and the
// physics set-up overwrites all but `enabled` from the settings.
struct WorldPhysicsSettings {
    u8 enabled = 1;
    float apex_lod_resource_budget = 1.0f;
    i32 step_frequency = 60;
    i32 max_substeps = 4;
    u8 async_timestep = 0;
    u8 sync_on_low_framerate = 1;
    u8 apex_async_timestep = 0;
    u8 swept_integration = 1;
};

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
    WorldPhysicsSettings physics;
};

} // namespace tarrowen
