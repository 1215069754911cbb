/*
 * Serves the physics world's requests to the world around it: line objects to draw with, and poses
 * read for actors or written back from them. Line calls are passed on to `World` with its first
 * drawer. Pose calls pick the source from whichever pointers the actor carries.
 */
#include "application/world/world_physics_owner.h"

#include "application/entity/scene_graph_component.h"
#include "application/entity/transform_component.h"
#include "application/world/world.h"
#include "engine/physics/actor.h"
#include "engine/scene_graph/scene_graph.h"

namespace tarrowen {

LineObject *WorldPhysicsOwner::create_line_object() {
    return world->create_line_object(*world->line_drawers[0]);
}

// Has to name the same drawer as the create call above, because `World` ignores an object whose
// recorded owner differs.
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

// The actor's own scene graph comes first, then its entity's scene graph, then its entity's
// transform. On false, `pose` is left untouched.
bool WorldPhysicsOwner::source_pose(const Actor &actor, Matrix4x4 &pose) {
    const Matrix4x4 *p = nullptr;
    if (actor.scene_graph) {
        // With a node count of 4, nodes 0 to 3 pass.
        if (actor.node >= actor.scene_graph->node_count) return false;
        p = &actor.scene_graph->world[actor.node];
    } else if (actor.entity_scene_graphs) {
        const auto *graphs = static_cast<const SceneGraphComponent *>(actor.entity_scene_graphs);
        // An actor that names no node follows node 0 of its entity's graph.
        p = graphs->world_pose(actor.entity, actor.node == Actor::NONE ? 0 : actor.node);
    } else if (actor.entity_transforms) {
        p = static_cast<const TransformComponent *>(actor.entity_transforms)->world_pose(actor.entity);
    }
    if (!p) return false;
    pose = *p;
    return true;
}

// Writes back to entities only: an actor with just a `scene_graph` of its own changes nothing
// here. The order of choice matches `source_pose`.
void WorldPhysicsOwner::set_entity_pose(const Actor &actor, const Quaternion &rotation,
                                        const Vector3 &position) {
    if (actor.entity_scene_graphs) {
        auto &graphs = *static_cast<SceneGraphComponent *>(actor.entity_scene_graphs);
        const u32 instance = graphs.lookup(actor.entity);
        SceneGraph *graph = graphs.scene_graph(actor.entity);
        const u32 node = actor.node == Actor::NONE ? 0 : actor.node;
        if (!graph || node >= graph->node_count) return;
        graph->set_world_pose_from_actor(node, rotation, position);
        // Runs after the node has its new pose, so that the component updates the instance from
        // it.
        graphs.update_instance(instance);
    } else if (actor.entity_transforms) {
        auto &transforms = *static_cast<TransformComponent *>(actor.entity_transforms);
        // Instance 0 means the entity has no transform, and the pose is dropped.
        if (const u32 instance = transforms.lookup(actor.entity))
            transforms.set_world_rotation_position(instance, rotation, position);
    }
}

} // namespace tarrowen
