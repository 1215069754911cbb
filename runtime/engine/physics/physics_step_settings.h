#pragma once

#include "foundation/types.h"

namespace tarrowen {

// The step settings every new physics world copies. The application keeps one, filled from the
// "physx" settings by the physics set-up.
struct PhysicsStepSettings {
    u8 enabled = 1; // the application's; the physics world does not read it
    float apex_lod_resource_budget = 1.0f;
    i32 step_frequency = 60; // steps per second
    i32 max_substeps = 4;    // most steps per update
    u8 async_timestep = 0;
    u8 sync_on_low_framerate = 1;
    u8 apex_async_timestep = 0;
    u8 swept_integration = 1; // continuous collision detection in the scene
};

} // namespace tarrowen
