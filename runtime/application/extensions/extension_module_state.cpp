/*
 * Holds the state the extension systems share, with helpers that find the navigation plug-in,
 * release locomotion records and test points against the navigation mesh or physics world. The
 * state is a function-local static, built on first use with its pointers null. The navigation and
 * physics tests use their pointers without a check, so these must be set first.
 */
#include "application/extensions/extension_module_state.h"

#include "application/plugin/plugin_api.h"
#include "application/plugin/plugin_manager.h"
#include "application/script/interface/physics_world_script.h"
#include "engine/physics/mover.h"
#include "engine/physics/physics_queries.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"

#include <cstdio>

namespace tarrowen::extensions {

ExtensionModuleState &module_state() {
    static ExtensionModuleState state;
    return state;
}

const NavigationQueries *find_navigation_queries() {
    const PluginApi *plugin = PluginManager::find_plugin(IdString32("navigation"));
    return plugin && plugin->get_api ? static_cast<const NavigationQueries *>(plugin->get_api()) : nullptr;
}

void release_step(AiLocomotionTables &t) {
    for (u16 id : t.active) {
        // An id already in the queue is passed over, so it is neither warned about nor queued a
        // second time.
        if (unit_reference::dereference(t.records[id].unit) || is_queued(t, id)) continue;
        char text[128];
        snprintf(text, sizeof(text),
                 "AI locomotion extension %u lost its unit before it was released; released now",
                 unsigned(id));
        logging::log(LOG_WARNING, "EngineExtension", text);
        queue_release(t, id);
    }
    // Releasing waits until the loop over the active ids has ended; the loop itself only queues.
    release_pending(t);
}

bool on_navmesh(const ExtensionModuleState &s, const Vector3 &p) {
    float altitude, a[3], b[3], c[3];
    return s.navigation->triangle_from_pos(s.navigation_world, &p.x, 1.0f, 1.0f, &altitude, a, b, c);
}

bool falling_test(ExtensionModuleState &s, const Mover &mover, const Vector3 &centre) {
    PhysicsQueryFilter filter = {PhysicsQueryFilter::BOTH, 0, 0};
    if (!physics_world_script::find_collision_filter("filter_environment_overlap", filter)) {
        static bool warned = false;
        if (!warned)
            logging::log(LOG_WARNING, "EngineExtension",
                         "The physics properties have no collision filter `filter_environment_overlap`; "
                         "AI units are never reported falling");
        warned = true;
        return false;
    }
    // Half the mover's radius and contact offset together: 0.3 and 0.1 give 0.2.
    const float r = 0.5f * (mover.radius + mover.contact_offset);
    OverlapShape shape;
    shape.type = OverlapShape::CAPSULE;
    Matrix3x3 rotation;
    math::matrix3x3_from_quaternion(&rotation, s.falling_test_orientation);
    for (u32 row = 0; row < 3; ++row) {
        // The rotation fills the upper three rows and the translation goes in row 3, the layout
        // the pose reads elsewhere use too.
        for (u32 col = 0; col < 3; ++col)
            shape.pose.m[row][col] = rotation.m[row][col];
        shape.pose.m[row][3] = 0.0f;
    }
    shape.pose.m[3][0] = centre.x;
    shape.pose.m[3][1] = centre.y;
    shape.pose.m[3][2] = centre.z;
    shape.pose.m[3][3] = 1.0f;
    shape.size = {r, 1.5f, r};
    Allocator &a = s.query_allocator ? *s.query_allocator : memory_globals::default_allocator();
    OverlapResult result(a);
    s.physics_world->overlap(shape, filter, result);
    // Falling needs both signs of contact to be absent: no hit flag and no actor in the result.
    return !result.hit && result.actors.size() == 0;
}

} // namespace tarrowen::extensions
