/*
 * Treats the bodies first, then the nodes, and updates the simulated actors after both.
 */
#include "application/unit/remote_unit.h"

#include "application/unit/unit.h"
#include "engine/physics/actor.h"
#include "engine/physics/physx/physx_physics_world.h"

namespace tarrowen {

void prepare_remote_unit(Unit &unit) {
    for (Actor *actor : unit.actors)
        if (actor && actor->is_simulated_dynamic()) actor->world->set_kinematic(actor, true);
    SceneGraph &graph = unit.scene_graph;
    // Starts at 1 because node 0 becomes the parent; linking it to itself would form a cycle.
    for (u32 node = 1; node < graph.node_count; ++node) {
        const u32 kind = graph.link_kind(node);
        if (kind == SCENE_GRAPH_CHILD || kind == SCENE_GRAPH_LINKED) continue;
        graph.link_node(node, 0);
        graph.mark_changed(node);
    }
    unit.update_simulated_actors();
}

} // namespace tarrowen
