#include "application/application/application.h"
#include "application/plugin/plugin_manager.h"
#include "application/rendering/render_device_kind.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/render_world.h"
#include "application/rendering/render_world_proxy.h"
#include "application/script/lua_environment.h"
#include "application/world/world.h"
#include "engine/scene/umbra_culler.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/resource/resource_manager.h"

namespace tarrowen {

namespace {

// A float member as it is; any other member's value word read as an integer, so an integer gives
// its number and a bool 0 or 1.
float umbra_setting(ConstConfigItem umbra, const char *key, float default_value) {
    const ConstConfigItem item = umbra[key];
    if (item.is_nil()) return default_value;
    if (item.type == ConstConfigItem::FLOAT) return item.to_float();
    return float(i32(item.value));
}

} // namespace

World *Application::new_world(LuaEnvironment *lua_environment, const WorldConfig &config, const char *name) {
    CullingSettings culling;
    bool has_occlusion_data = false;
    if (config.occlusion_enabled) {
        const IdString64 tome_type("tome");
        TempAllocator256 temp;
        Array<u64> tomes(temp);
        resource_manager->list_resources(tome_type, tomes);
        // Occlusion data belongs to one level; with several the world cannot tell which.
        if (tomes.size() == 1) {
            has_occlusion_data = true;
            culling.occlusion_tome = resource_manager->get_void_ptr(tome_type, IdString64(tomes[0]));
            const ConstConfigItem umbra = settings_root()["umbra"];
            culling.portal_query_distance = umbra_setting(umbra, "portal_query_distance", 0.0f);
            culling.portal_query_accurate_occlusion_threshold =
                umbra_setting(umbra, "portal_query_accurate_occlusion_threshold", 128.0f);
            culling.portal_query_contribution_threshold_distance =
                umbra_setting(umbra, "portal_query_contribution_threshold_distance", 225.0f);
            culling.portal_query_contribution_threshold =
                umbra_setting(umbra, "portal_query_contribution_threshold", 0.0f);
        }
    }

    // The render world and the proxy are the render interface's from here: it frees them when the
    // world is unregistered.
    const bool excluded = config.rendering_disabled;
    RenderWorld *render_world =
        make_new<RenderWorld>(*render_interface, *render_interface, render_interface->shader_manager,
                              job_manager, has_occlusion_data ? &culling : nullptr);
    RenderWorldProxy *proxy =
        make_new<RenderWorldProxy>(*render_interface, *render_interface, render_interface, !excluded);
    render_world->proxy = proxy;
    proxy->current = render_world->acquire_buffer(render_interface->frame_number);

    World *world = make_new<World>(allocator, resource_manager, job_manager, proxy, this, physics,
                                   input_manager, lua_environment, config, *entity_manager,
                                   debug_name_components, data_components, has_occlusion_data);
    world->set_name(name);
    world->render_objects = proxy; // units register their meshes, cameras and lights here
    render_interface->register_world(world, render_world, proxy, excluded, name);
    PluginManager::world_created(world);
    worlds.push_back(world);
    return world;
}

void Application::release_world(World *world) {
    if (world->script_calls) {
        world->release_requested = 1;
        return;
    }
    // Every object the world handed to scripts dies with it, as scripts see it.
    if (LuaEnvironment *env = world->lua_environment) {
        env->forget_owner(world);
        // What its physics world gave out (actors, raycasts, overlaps) as well.
        if (world->physics_world) env->forget_owner(world->physics_world);
    }
    make_delete(allocator, world);
    PluginManager::world_released(world);
    // Hands over what the world's destruction wrote, then frees the render world and the proxy.
    render_interface->unregister_world(world);
    for (u32 i = 0; i < worlds.size(); ++i) {
        if (worlds[i] != world) continue;
        worlds.erase(&worlds[i]);
        break;
    }
}

bool Application::has_world(const World *world) const {
    for (const World *w : worlds)
        if (w == world) return !w->release_requested;
    return false;
}

} // namespace tarrowen
