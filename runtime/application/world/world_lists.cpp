/*
 * Looks up the world's occlusion culler, gathers its entities and destroys its navigation meshes.
 */
#include "application/application/application.h"
#include "application/entity/entity_manager.h"
#include "application/level/level.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/render_world.h"
#include "application/world/world.h"
#include "foundation/utility/error_handler.h"

namespace tarrowen {

UmbraCuller *World::umbra() {
    // Tested before the cache, so switching the queries off gives null even when a culler was
    // found earlier.
    if (!occlusion_queries_enabled) return nullptr;
    if (occlusion_cache) return occlusion_cache;
    RenderInterface *render_interface = application ? application->render_interface : nullptr;
    if (!render_interface) return nullptr;
    RenderWorld *render_world = nullptr;
    {
        // The lock covers the walk over the shared list of worlds; the culler is read after it is
        // released.
        ScopedLock lock(render_interface->worlds_lock);
        for (const RenderInterface::WorldEntry &e : render_interface->worlds)
            if (e.world == this) render_world = e.render_world;
    }
    // A world not registered yet is looked up again next time.
    if (render_world && render_world->culler) occlusion_cache = render_world->culler;
    return occlusion_cache;
}

// Asks for the entities owned by the world itself, then by each level in `levels`. Nested levels
// are not walked here, and `out` is not cleared first.
void World::entities(Array<Entity> &out) const {
    entity_manager->owned_entities(this, out);
    for (const Level *level : levels)
        entity_manager->owned_entities(level, out);
}

void World::destroy_navigation_mesh(navigation::Mesh *mesh) {
    u32 i = 0;
    while (i < navigation_meshes.size() && navigation_meshes[i] != mesh)
        ++i;
    // The index reaches the size only when no entry matched, so a mesh this world doesn't list is
    // a fatal error.
    if (i == navigation_meshes.size())
        error_handler::error(CRASH_KIND_FATAL, "runtime/application/world/world", __LINE__,
                             "tarrowen::World::destroy_navigation_mesh", "Navigation mesh not found");
    // The data pointer is stored in the mesh, so it has to be read before the mesh is deleted.
    allocator.deallocate(const_cast<void *>(mesh->data));
    mesh->release();
    make_delete(allocator, mesh);
    navigation_meshes.erase(&navigation_meshes[i]);
}

} // namespace tarrowen
