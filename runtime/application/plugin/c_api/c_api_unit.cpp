/*
 * Gives script modules and extensions checked access to a unit's scene graph. The functions that
 * take a reference resolve it first, then check what they rely on, such as the node index or the
 * world not being thread-locked, before they touch the node arrays. Local poses set by value go
 * through one helper that also marks the node changed and keeps the unit moving, while the pose
 * getters hand out pointers into the same arrays.
 */
#include "application/plugin/c_api/c_api_unit.h"
#include "application/plugin/c_api/c_api_unit_checks.h"
#include "engine/physics/actor.h"

#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"
#include "application/world/world.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/math_helpers.h"

#include <cstring>

namespace tarrowen::plugin_api::unit {

namespace {

// A node index past the graph would read or write past the unit's node arrays.
void check_node(const Unit &unit, u32 node, int line, const char *function, const char *name) {
    if (node >= unit.scene_graph.node_count)
        error_handler::assertion_failed("node < unit->scene_graph().node_count", SOURCE, line, function,
                                        "UnitApi %s failed, node index %u out of range in unit `%s`", name,
                                        node, unit.name.to_string());
}
// A macro so that __LINE__ is the caller's line. `function` must be a string literal, since it is
// joined to UNIT_API by literal concatenation.
#define CHECK_NODE(unit, node, function) check_node(unit, node, __LINE__, UNIT_API function, function)

// A linear search, so the lowest index wins among equal names. Not found is UINT32_MAX because 0
// is a valid node.
u32 find_node(const SceneGraph &graph, IdString32 name) {
    for (u32 i = 0; i < graph.node_count; ++i)
        if (graph.names[i] == name.id()) return i;
    return UINT32_MAX;
}

// Makes no checks of its own: callers must already have checked the thread lock and the node
// index.
void write_local(Unit &unit, u32 node, const LocalTransform &pose) {
    unit.scene_graph.local[node] = pose;
    unit.scene_graph.mark_changed(node);
    unit.world->set_moving(&unit, 5);
}

} // namespace

bool has_node(UnitReference reference, IdString32 name) {
    return find_node(RESOLVE(reference, "has_node").scene_graph, name) != UINT32_MAX;
}

u32 node(UnitReference reference, IdString32 name) {
    Unit &unit = RESOLVE(reference, "node");
    const u32 index = find_node(unit.scene_graph, name);
    UNIT_API_CHECK(index != UINT32_MAX, "index != SceneGraph::NOT_FOUND", "node",
                   "UnitApi node failed, node `%s` was not found in unit `%s`", name.to_string(),
                   unit.name.to_string());
    return index;
}

// A write through the returned pointer skips the change mark and the moving state that set_local
// adds.
LocalTransform *local_pose(UnitReference reference, u32 node) {
    Unit &unit = RESOLVE(reference, "local_pose");
    CHECK_NODE(unit, node, "local_pose");
    return &unit.scene_graph.local[node];
}

Matrix4x4 *world_pose(UnitReference reference, u32 node) {
    return world_pose(RESOLVE(reference, "world_pose"), node);
}

Matrix4x4 *world_pose(Unit &unit, u32 node) {
    CHECK_NODE(unit, node, "world_pose");
    return &unit.scene_graph.world[node];
}

void set_local(UnitReference reference, u32 node, const LocalTransform *pose) {
    Unit &unit = RESOLVE(reference, "set_local");
    UNIT_API_CHECK(!unit.world->is_thread_locked(), "!unit->world().is_thread_locked()", "set_local",
                   "Trying to write to scene graph for a unit whose physics is being updated.");
    CHECK_NODE(unit, node, "set_local");
    write_local(unit, node, *pose);
}

void teleport_local(UnitReference reference, u32 node, const LocalTransform *pose) {
    Unit &unit = RESOLVE(reference, "teleport_local");
    UNIT_API_CHECK(!unit.world->is_thread_locked(), "!unit->world().is_thread_locked()", "teleport_local",
                   "Trying to write to scene graph for a unit `%s` while world is locked.",
                   unit.name.to_string());
    // Just the named unit needs physics enabled; the units linked below it are not tested for it.
    UNIT_API_CHECK(is_any_physics_enabled(unit), "unit->is_any_physics_enabled()", "teleport_local",
                   "Trying to write to scene graph for a unit `%s` whose physics is not enabled.",
                   unit.name.to_string());
    CHECK_NODE(unit, node, "teleport_local");
    write_local(unit, node, *pose);

    // The kinematic bodies of the unit and of every unit linked below it, breadth first.
    TempAllocator scratch;
    Array<Unit *> queue(scratch);
    queue.reserve(10);
    queue.push_back(&unit);
    // The size is read again on each pass because the loop body appends children. With B and C
    // under A, and D under B, the order is A, B, C, D. The queue holds pointers, so `u` stays
    // valid when an append moves the array.
    for (u32 i = 0; i < queue.size(); ++i) {
        Unit &u = *queue[i];
        for (Actor *actor : u.actors) {
            // Empty actor slots are null, and an actor without a kinematic index has no kinematic
            // body to teleport.
            if (!actor || actor->kinematic_index == Actor::NONE) continue;
            UNIT_API_CHECK(
                !u.world->is_thread_locked(), "!u.world().is_thread_locked()", "teleport_local",
                "Trying to write to scene graph for a unit whose children have physics that is being "
                "updated.");
            // The next pose sync places the body at its node instead of sweeping it there.
            actor->teleport_pending = 1;
        }
        for (Unit *child = u.first_child; child; child = child->next_sibling)
            queue.push_back(child);
    }
}

Level *level(UnitReference reference) {
    return RESOLVE(reference, "level").level;
}

World *world(UnitReference reference) {
    return RESOLVE(reference, "world").world;
}

Matrix4x4 &delta_pose(UnitReference reference, u32 node, Matrix4x4 &out) {
    Unit &unit = RESOLVE(reference, "delta_pose");
    CHECK_NODE(unit, node, "delta_pose");
    const SceneGraph &graph = unit.scene_graph;
    // Without previous poses the current one stands in for them, so the product below cancels out
    // to the identity. For pure translations, a move from x = 1 to x = 3 gives a delta of x = 2.
    const Matrix4x4 &previous = graph.previous_world ? graph.previous_world[node] : graph.world[node];
    out = math::multiply(graph.world[node], math::inverse(previous));
    return out;
}

u32 num_scene_graph_items(UnitReference reference) {
    return RESOLVE(reference, "num_scene_graph_items").scene_graph.node_count;
}

i32 scene_graph_parent(UnitReference reference, u32 node) {
    Unit &unit = RESOLVE(reference, "scene_graph_parent");
    CHECK_NODE(unit, node, "scene_graph_parent");
    const u32 kind = unit.scene_graph.link_kind(node);
    // For a linked node the index belongs to the parent unit's graph. The returned number does not
    // tell the two kinds apart, so a caller must not assume it is a node of this unit.
    if (kind == SCENE_GRAPH_CHILD || kind == SCENE_GRAPH_LINKED) return i32(unit.scene_graph.parent(node));
    return -1;
}

void scene_graph_link(UnitReference reference, u32 node, i32 parent) {
    Unit &unit = RESOLVE(reference, "scene_graph_link");
    UNIT_API_CHECK(!unit.world->is_thread_locked(), "!unit->world().is_thread_locked()", "scene_graph_link",
                   "Trying to access scene graph for a unit whose physics is being updated.");
    CHECK_NODE(unit, node, "scene_graph_link");
    // Handled before the cast to u32, which would turn -1 into 4294967295 and fail the node check.
    if (parent < 0) {
        unit.scene_graph.unlink_node(node);
        return;
    }
    CHECK_NODE(unit, u32(parent), "scene_graph_link");
    unit.scene_graph.link_node(node, u32(parent));
}

void bones(UnitReference reference, Array<const char *> &out) {
    Unit &unit = RESOLVE(reference, "bones");
    const auto *data = static_cast<const char *>(
        unit.world->resource_manager()->get_void_ptr(IdString64("bones"), unit.resource->name));
    u32 counts[2];
    // Copied out rather than read through a cast pointer, as the data is addressed as plain
    // characters.
    memcpy(counts, data, sizeof counts);
    if (out.capacity() < counts[0]) out.reserve(counts[0]);
    // The names follow the two counts (8 bytes) and one 4-byte value for each item of both counts.
    // Counts of 3 and 2 put the first name at 8 + 4 * 5 = 28. The sum is taken in 64 bits so that
    // it cannot wrap.
    const char *name = data + 8 + 4 * (u64(counts[0]) + counts[1]);
    for (u32 i = 0; i < counts[0]; ++i) {
        out.push_back(name);
        // Names are packed back to back, each ended by a zero: after "hip" the next one starts 4
        // bytes on.
        name += strlen(name) + 1;
    }
}

void copy_scene_graph_local_from(UnitReference destination, UnitReference source) {
    // Resolved without the macro so that a failure tells which of the two references was bad.
    Unit &u1 = resolve(destination, __LINE__, UNIT_API "copy_scene_graph_local_from", "u1 != nullptr");
    Unit &u2 = resolve(source, __LINE__, UNIT_API "copy_scene_graph_local_from", "u2 != nullptr");
    UNIT_API_CHECK(!u2.world->is_thread_locked(), "!u2->world().is_thread_locked()",
                   "copy_scene_graph_local_from",
                   "Trying to access scene graph for a unit whose physics is being updated.");
    SceneGraph &d1 = u1.scene_graph;
    const SceneGraph &d2 = u2.scene_graph;
    // The loop below is bounded by the destination's count alone, so equal sizes keep its reads
    // inside the source. Nodes are paired by index, and their names are not compared.
    UNIT_API_CHECK(d1.node_count == d2.node_count, "d1._n == d2._n", "copy_scene_graph_local_from",
                   "Scene graphs must be same size");
    // Starts at 1 so that the destination keeps its own root transform and with it its placement.
    for (u32 i = 1; i < d1.node_count; ++i)
        d1.local[i] = d2.local[i];
    // Marks every node, the root included, instead of one mark per copied node. Unlike
    // write_local, this does not call set_moving.
    d1.changed.set_all();
}

} // namespace tarrowen::plugin_api::unit
#undef CHECK_NODE
