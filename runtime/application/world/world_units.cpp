#include "application/rendering/render_world_proxy.h"
#include "application/rendering/volumetric_world.h"
#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"
#include "application/world/unit_lookup.h"
#include "application/world/world.h"
#include "engine/scene/render_scene_graph.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/error_context.h"

#include <atomic>
#include <cstring>

namespace tarrowen {

namespace {

const IdString64 UNIT_TYPE("unit");
const IdString64 MATERIAL_TYPE("material");

// Swaps the last unit into the hole and fixes its index.
void remove_indexed(Array<Unit *> &list, Unit *unit, u32 Unit::*index) {
    const u32 i = unit->*index;
    if (i == UNIT_NOT_LISTED) return;
    Unit *last = list.back();
    list[i] = last;
    last->*index = i;
    list.pop_back();
    unit->*index = UNIT_NOT_LISTED;
}

// Appends once, also when two jobs append the same unit at once. A job reads the index without the
// lock while another may be setting it under the lock, so both go through atomics; the main thread
// changes it only while no job lists units.
void append_locked(Mutex &lock, Array<Unit *> &list, Unit *unit, u32 Unit::*index) {
    std::atomic_ref<u32> listed(unit->*index);
    if (listed.load(std::memory_order_relaxed) != UNIT_NOT_LISTED) return;
    ScopedLock l(lock);
    if (listed.load(std::memory_order_relaxed) != UNIT_NOT_LISTED) return;
    listed.store(list.size(), std::memory_order_relaxed);
    list.push_back(unit);
}

} // namespace

Unit *World::spawn_unit(u64 unit_id, IdString64 resource_name, IdString64 material_name,
                        const Matrix4x4 &pose, u32 override_count, const void *overrides, bool run_spawn_flow,
                        u64 level_id, bool level_placement) {
    ErrorContextScope context("While spawning unit:", resource_name);
    const auto *resource =
        static_cast<const UnitResource *>(resources->get_void_ptr(UNIT_TYPE, resource_name));
    return spawn_unit_from_resource(unit_id, resource, material_name, pose, override_count, overrides,
                                    run_spawn_flow, level_id, level_placement);
}

Unit *World::spawn_unit_from_resource(u64 unit_id, const UnitResource *resource, IdString64 material_name,
                                      const Matrix4x4 &pose, u32 override_count, const void *overrides,
                                      bool run_spawn_flow, u64 level_id, bool level_placement) {
    ErrorContextScope context("While spawning unit:", resource->name);
    const void *material = nullptr;
    if (material_name.id()) {
        material = resources->get_void_ptr(MATERIAL_TYPE, material_name);
    } else if (const IdString64 default_material(resource->default_material); default_material.id()) {
        // Only a loaded default: asking for a missing one would serve the type's fallback.
        material = resources->find(MATERIAL_TYPE, default_material);
    }

    Unit *unit =
        make_new<Unit>(unit_allocator, unit_allocator, unit_id, resources, resource, material,
                       &flow_environment, this, pose, override_count, overrides, level_id, level_placement);
    units.push_back(unit);
    unit_lookup->add(unit);
    if (unit->needs_update() & UNIT_NEEDS_SCENE_UPDATE) set_moving(unit, 1);
    if (run_spawn_flow) unit->trigger_spawned_event();
    return unit;
}

void World::remove_from_lists(Unit *unit) {
    for (u32 i = 0; i < units.size(); ++i) {
        if (units[i] != unit) continue;
        units.erase(&units[i]);
        break;
    }
    remove_indexed(moving_units, unit, &Unit::moving_index);
    remove_indexed(awake_units, unit, &Unit::awake_index);
    remove_indexed(linked_units, unit, &Unit::linked_index);
}

bool World::has_level(const Level *level) const {
    for (const Level *l : levels)
        if (l == level) return true;
    return false;
}

void World::destroy_unit(Unit *unit) {
    if (unit->destroying) return; // its destruction runs already, or it waits to be freed
    // The volumes' remove records must come before the unit's own destroy records.
    if (volumetrics) volumetrics->unit_destroyed(*unit);
    particle_world->unlink_scene_graph(&unit->scene_graph);
    simple_animation_player->stop_all(unit->scene_graph);
    unit_lookup->remove(unit);
    remove_from_lists(unit);
    if (!script_calls) {
        make_delete(unit_allocator, unit);
        return;
    }
    // Inside a script call the engine frames below may still hold the unit (its running Flow, the
    // spawn or level load that ran it): it goes out of reach now and is freed when the call ends.
    unit->retire();
    retired_units.push_back(unit);
}

bool World::end_script_call() {
    if (--script_calls) return false;
    // What a retired unit's destructor has left to do runs no script.
    for (Unit *unit : retired_units)
        make_delete(unit_allocator, unit);
    retired_units.clear();
    if (!release_requested) return false;
    release_requested = 0;
    return true;
}

void World::detach_unit(Unit *unit) {
    // A pool may free a parked unit directly: the lookup must not hand it out meanwhile.
    unit_lookup->remove(unit);
    remove_from_lists(unit);
    simple_animation_player->stop_all(unit->scene_graph);
    unit->recycle();
}

void World::attach_unit(Unit *unit) {
    units.push_back(unit);
    unit_lookup->add(unit);
}

void World::set_moving(Unit *unit, u32 frames) {
    // Jobs may set it at once: one of their frames wins.
    std::atomic_ref<u32>(unit->moving_until_frame).store(frame + frames, std::memory_order_relaxed);
    append_locked(unit_list_lock, moving_units, unit, &Unit::moving_index);
}

void World::add_awake_unit(Unit *unit) {
    append_locked(unit_list_lock, awake_units, unit, &Unit::awake_index);
}

void World::link_unit(Unit *child, i32 child_node, Unit *parent, u16 parent_node) {
    if (child->linked_index == UNIT_NOT_LISTED) {
        child->linked_index = linked_units.size();
        linked_units.push_back(child);
    }
    SceneGraph &graph = child->scene_graph;
    const u32 node = u32(child_node);
    graph.local[node] = LocalTransform{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}, {1, 1, 1}};
    graph.mark_changed(node);
    graph.external_parent_poses = parent->scene_graph.world;
    graph.links[node] = (u32(parent_node) << 16) | SCENE_GRAPH_LINKED;
    child->set_link_parent(parent);
}

bool World::link_makes_loop(const Unit *child, const Unit *parent) {
    for (const Unit *u = parent; u; u = u->link_parent)
        if (u == child) return true;
    return false;
}

void World::unlink_unit(Unit *child) {
    remove_indexed(linked_units, child, &Unit::linked_index);
    child->scene_graph.unlink_external();
    if (child->link_parent) child->set_link_parent(nullptr);
}

void World::update_unit(Unit *unit) {
    SceneGraph &graph = unit->scene_graph;
    TempAllocator scratch;
    BitArray changed(scratch);
    changed.grow(graph.node_count);
    if (graph.previous_world && graph.node_count)
        memcpy(static_cast<void *>(graph.previous_world), graph.world,
               u64(graph.node_count) * sizeof(Matrix4x4));
    graph.update_transforms(&changed);
    StateReflectionStream *buffer = render_buffer();
    // A graph without a render twin has nobody to read its poses.
    if (!buffer || graph.render_id == RenderObjectReference::NOT_REGISTERED) return;
    Array<u32> nodes(scratch);
    RenderSceneGraph::reflect_changed(buffer->update_stream(0), graph, changed, nodes);
}

} // namespace tarrowen
