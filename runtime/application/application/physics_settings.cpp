/*
 * Turns the "physx" settings into SDK parameters and world-step defaults, then creates the SDK
 * from them. Each key is looked up in the platform's own section first, then in the common one,
 * and a built-in default covers the rest.
 */
#include "application/application/physics_settings.h"

#include "application/application/application.h"
#include "application/application/application_options.h"
#include "application/application/settings_values.h"
#include "engine/physics/physics_sdk.h"
#include "foundation/memory/memory_globals.h"

namespace tarrowen {

namespace {

struct PhysicsKeys {
    ConstConfigItem platform, common;

    ConstConfigItem operator[](const char *key) const {
        // With step_frequency 60 in the common section and 30 in the platform's, the result is 30.
        // Only nil falls through, so a platform value of false still overrides a common true.
        const ConstConfigItem item = platform[key];
        return item.is_nil() ? common[key] : item;
    }
};

} // namespace

void read_physics_settings(ConstConfigItem root, const char *platform_name, PhysicsSdkParams &sdk,
                           PhysicsStepSettings &world) {
    const ConstConfigItem physx = root["physx"];
    // The platform's section is nested inside "physx", beside the common keys.
    const PhysicsKeys keys = {physx[platform_name], physx};

    sdk.cpu_dispatcher_threads = settings::integer_or(keys["cpu_dispatcher_threads"], 2);
    sdk.gpu_acceleration = settings::bool_or(keys["gpu_acceleration"], false);
    sdk.cloth_lod_unit_cost = settings::float_or(keys["apex_cloth_lod_unit_cost"], 0.0001f);

    world.apex_lod_resource_budget = settings::float_or(keys["apex_lod_resource_budget"], 1.0f);
    world.step_frequency = settings::integer_or(keys["step_frequency"], 60);
    world.max_substeps = settings::integer_or(keys["max_substeps"], 4);
    world.async_timestep = settings::bool_or(keys["async_timestep"], false);
    world.sync_on_low_framerate = settings::bool_or(keys["sync_on_low_framerate"], true);
    world.apex_async_timestep = settings::bool_or(keys["apex_async_timestep"], false);
    world.swept_integration = settings::bool_or(keys["swept_integration"], true);
}

void Application::setup_physics() {
    PhysicsSdkParams sdk;
    // Also overwrites the shared default_physics_settings, not just the local SDK parameters.
    read_physics_settings(settings_root(), options->platform_name.c_str(), sdk, default_physics_settings);
    Allocator &physx = memory_globals::physx_allocator();
    // The allocator is passed twice: once to create the SDK, once for the SDK to make its meshes
    // from.
    physics = make_new<PhysicsSdk>(physx, physx, job_manager, sdk);
}

} // namespace tarrowen
