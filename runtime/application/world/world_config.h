#pragma once

#include "engine/physics/physics_step_settings.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

// The options a world is made with, copied whole into it. `new_world` fills the leading flags from
// the script's arguments; the cloth fields and the step settings start from the application's
// world defaults.
struct WorldConfig {
    u8 physics_disabled = 0;
    u8 sound_disabled = 0;
    u8 rendering_disabled = 0;
    u8 replay_enabled = 0;
    u8 occlusion_enabled = 0;
    u8 volumetrics_enabled = 0;
    u8 apex_cloth_enabled = 1;
    float apex_lod_resource_budget = 1.0f;
    // The application's further world defaults: the physics step of the world's physics world.
    i32 step_frequency = 60;
    i32 max_substeps = 4;
    u8 async_timestep = 0;
    u8 sync_on_low_framerate = 1;
    u8 apex_async_timestep = 0;
    u8 swept_integration = 1;
    IdString64 surface_properties;

    // The six leading flags off, the rest from the application's physics step settings.
    static WorldConfig from_defaults(const PhysicsStepSettings &defaults) {
        WorldConfig c;
        c.apex_lod_resource_budget = defaults.apex_lod_resource_budget;
        c.step_frequency = defaults.step_frequency;
        c.max_substeps = defaults.max_substeps;
        c.async_timestep = defaults.async_timestep;
        c.sync_on_low_framerate = defaults.sync_on_low_framerate;
        c.apex_async_timestep = defaults.apex_async_timestep;
        c.swept_integration = defaults.swept_integration;
        return c;
    }
    // What the world's physics world steps with.
    PhysicsStepSettings physics_step() const {
        PhysicsStepSettings s;
        s.apex_lod_resource_budget = apex_lod_resource_budget;
        s.step_frequency = step_frequency;
        s.max_substeps = max_substeps;
        s.async_timestep = async_timestep;
        s.sync_on_low_framerate = sync_on_low_framerate;
        s.apex_async_timestep = apex_async_timestep;
        s.swept_integration = swept_integration;
        return s;
    }
};

} // namespace tarrowen
