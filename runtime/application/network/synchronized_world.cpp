/*
 * Carries out the synchronizer's requests on a World. Every unit reference is resolved again on
 * each call and its world compared, so a unit that is gone or lives in another world is refused.
 * Spawning and destroying run inside `world_call`, while `place` writes the root node directly.
 */
#include "application/network/synchronized_world.h"

#include "application/application/application.h"
#include "application/plugin/c_api/c_api_world.h"
#include "application/unit/remote_unit.h"
#include "application/unit/unit.h"
#include "application/world/world_call.h"
#include "foundation/resource/resource_manager.h"

namespace tarrowen {

namespace {

const IdString64 UNIT_TYPE("unit");
// Frames a placed mirror stays in the moving list.
const u32 MOVING_FRAMES = 5;

} // namespace

bool EngineSynchronizedWorld::live() {
    // Without an application, a set world counts as live.
    return world && (!application || application->has_world(world));
}

UnitReference EngineSynchronizedWorld::spawn(IdString64 resource, const Matrix4x4 &pose, bool mirror) {
    if (!live() || !world->resource_manager()->can_get(UNIT_TYPE, resource)) return UNIT_REFERENCE_NONE;
    UnitReference unit = UNIT_REFERENCE_NONE;
    // The unit's Flow may release the world: the synchronizer then finds it gone.
    world_call(*world, [&] {
        unit = plugin_api::world::spawn_unit(*world, resource, pose);
        if (mirror)
            if (Unit *u = unit_reference::dereference(unit)) prepare_remote_unit(*u);
    });
    return unit;
}

bool EngineSynchronizedWorld::exists(UnitReference unit) {
    const Unit *u = unit_reference::dereference(unit);
    return u && u->world == world;
}

void EngineSynchronizedWorld::destroy(UnitReference unit) {
    if (exists(unit)) world_call(*world, [&] { world->destroy_unit(unit_reference::dereference(unit)); });
}

bool EngineSynchronizedWorld::moved_pose(UnitReference unit, Matrix4x4 &pose) {
    const Unit *u = unit_reference::dereference(unit);
    if (!u || u->world != world || u->scene_graph.node_count == 0) return false;
    // A unit on neither list has not moved lately; `pose` stays untouched then.
    if (u->moving_index == UNIT_NOT_LISTED && u->awake_index == UNIT_NOT_LISTED) return false;
    pose = u->scene_graph.world[0];
    return true;
}

bool EngineSynchronizedWorld::place(UnitReference unit, const Matrix3x3 &rotation, const Vector3 &position) {
    Unit *u = unit_reference::dereference(unit);
    if (!u || u->world != world) return false;
    // A unit without nodes has nothing to place but still exists, and false would make the caller
    // forget it.
    if (u->scene_graph.node_count == 0) return true;
    NodeTransform &root = u->scene_graph.local[0];
    root.rot = rotation;
    root.pos = position;
    u->scene_graph.mark_changed(0);
    // Each placement asks for MOVING_FRAMES again, so a mirror placed every frame stays listed and
    // leaves the list after the placements stop.
    world->set_moving(u, MOVING_FRAMES);
    return true;
}

} // namespace tarrowen
