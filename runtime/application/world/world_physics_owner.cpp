#include "application/world/world_physics_owner.h"

#include "application/scene_graph/scene_graph.h"
#include "application/world/world.h"
#include "engine/physics/actor.h"

namespace tarrowen {

LineObject *WorldPhysicsOwner::create_line_object() {
    return world->create_line_object(*world->line_drawers[0]);
}

void WorldPhysicsOwner::destroy_line_object(LineObject *lines) {
    world->destroy_line_object(*world->line_drawers[0], lines);
}

void WorldPhysicsOwner::dispatch_line_object(void *, LineObject *lines) {
    // Rendering takes the lines: what the physics world draws after this goes with the next frame.
    world->dispatch_line_object(lines);
    lines->reset();
}

void WorldPhysicsOwner::reset_line_object(LineObject *lines) {
    lines->reset();
}

bool WorldPhysicsOwner::source_pose(const Actor &actor, Matrix4x4 &pose) {
    if (actor.scene_graph) {
        if (actor.node >= actor.scene_graph->node_count) return false;
        pose = actor.scene_graph->world[actor.node];
        return true;
    }
    if (actor.entity_scene_graphs) {
        const auto *component = static_cast<const SceneGraphComponent *>(actor.entity_scene_graphs);
        const Matrix4x4 *p = component->world_pose(actor.entity, actor.node == Actor::NONE ? 0 : actor.node);
        if (!p) return false;
        pose = *p;
        return true;
    }
    return false;
}

void WorldPhysicsOwner::set_entity_pose(const Actor &, const Quaternion &, const Vector3 &) {}

} // namespace tarrowen
