/*
 * Creates and frees the shading environments a world owns, listing each in an array that
 * destruction searches by pointer. Teardown runs in a fixed order: script handles are dropped
 * first, then the render objects, then the memory, and last the list slot.
 */
#include "application/rendering/shading_environment.h"
#include "application/script/lua_environment.h"
#include "application/world/world.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/error_handler.h"

namespace tarrowen {

ShadingEnvironment *World::create_shading_environment(IdString64 resource_name) {
    static const IdString64 TYPE("shading_environment");
    ShadingEnvironment *e = make_new<ShadingEnvironment>(allocator, allocator, proxy);
    e->set_resource(
        *static_cast<const ShadingEnvironmentResource *>(resources->get_void_ptr(TYPE, resource_name)),
        resources);
    // Capacity doubles plus ten, so an empty list reserves 10 and a full one of 10 reserves 30.
    if (shading_environments.size() == shading_environments.capacity())
        shading_environments.reserve(shading_environments.capacity() * 2 + 10);
    shading_environments.push_back(e);
    return e;
}

void World::destroy_shading_environment(ShadingEnvironment *environment) {
    u32 i = 0;
    while (i < shading_environments.size() && shading_environments[i] != environment)
        ++i;
    // Swapping an unknown pointer in would free another world's environment or corrupt the list.
    if (i == shading_environments.size())
        error_handler::error(CRASH_KIND_FATAL, "runtime/application/world/world", __LINE__,
                             "tarrowen::World::destroy_shading_environment",
                             "Shading environment not found in world '%s'", name.c_str() ? name.c_str() : "");
    // Scripts may hold the environment and its materials: their handles die with them.
    if (lua_environment) {
        lua_environment->forget_object(environment);
        for (const ShadingEnvironment::MaterialEntry &e : environment->materials)
            lua_environment->forget_object(e.material);
    }
    // Has to come before the delete, since it works on the live environment.
    environment->destroy_render_objects();
    make_delete(allocator, environment);
    // The last entry fills the hole, so removal shifts nothing but list order is not kept. For the
    // last entry itself this is a harmless self-assignment.
    shading_environments[i] = shading_environments.back();
    shading_environments.pop_back();
}

} // namespace tarrowen
