#pragma once

#include "engine/physics/physics_step_settings.h"
#include "foundation/collection/dynamic_string.h"

// Stand-ins for the world code until it exists: what the application creates, names and destroys
// of it. The real types replace these with the same names.
namespace tarrowen {

class Allocator;
class Application;
class DataComponentManager;
class DebugNameComponent;
class InputManager;
class JobManager;
class LuaEnvironment;
class ResourceManager;
class Unit;
class PhysicsSdk;
struct RenderProxy;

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

// What a world is made with.
struct WorldServices {
    ResourceManager *resource_manager;
    JobManager *job_manager;
    RenderProxy *render_proxy;
    Application *application;
    PhysicsSdk *physics;
    InputManager *input_manager;
    LuaEnvironment *lua_environment;
    WorldSettings settings;
    DebugNameComponent *debug_name_components;
    DataComponentManager *data_components;
    bool has_occlusion_data;
};

class World {
public:
    World(Allocator &allocator, const WorldServices &services) : services(services), name(allocator) {}
    void set_name(const char *text) { name = text; }
    RenderProxy *render_proxy() const { return services.render_proxy; }

    WorldServices services;
    DynamicString name;
};

} // namespace tarrowen
