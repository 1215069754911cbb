#include "application/services/flock_visualizer.h"

#include "application/unit/unit.h"
#include "application/world/world.h"
#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_blender_manager.h"
#include "engine/animation/animation_state_machine.h"
#include "engine/animation/blender_scene_graph_binding.h"
#include "engine/physics/flock_agent.h"
#include "engine/scene/mesh_object.h"
#include "foundation/utility/vector3_ops.h"

#include <cfloat>
#include <cmath>

namespace tarrowen {

namespace {

enum : u32 { MOVING_FOREVER = 0x7FFFFFFF };

const Matrix4x4 IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

u32 find_variable(Unit &unit, IdString32 name) {
    AnimationStateMachine *machine = unit.animation_state_machine;
    return machine ? machine->find_variable(name.id()) : FlockTemplatePoser::NONE;
}

// The machine, then the blender, whose clips the world's player evaluates, then the blender's
// pose into the unit's nodes (root motion stays out: the template keeps its place). The player
// also applies what other blenders queued since the last update, which it would at the next.
void pose(Unit &unit, u32 variable, float value, float time) {
    if (AnimationStateMachine *machine = unit.animation_state_machine) {
        if (variable != FlockTemplatePoser::NONE) machine->set_variable(variable, value);
        Array<u8> events(*unit.allocator);
        machine->update(time, events);
    }
    AnimationBlender *blender = unit.animation_blender;
    if (!blender) return;
    blender->update_time(time);
    unit.world->animation_player.update();
    blender->blend_layers(time);
    blender->accumulate_root_motion();
    const AnimationBlenderManager &manager = *unit.world->animation_blenders;
    for (u32 i = 0; i < manager.blenders.size(); ++i)
        if (manager.blenders[i] == blender) manager.bindings[i]->apply(false);
}

} // namespace

FlockTemplatePoser FlockVisualizer::poser = {find_variable, pose};

FlockVisualizer::FlockVisualizer(Allocator &backing, Array<FlockAgent> &members, World &world, i64 first)
    : allocator("flock_visualier", backing), members(&members), world(&world), first(first), units(allocator),
      resources(allocator), materials(allocator), animation_slots(allocator), assigned(allocator),
      changed(allocator), order(allocator), material_names(allocator),
      templates(allocator), camera_position{0, 0, 0}, camera_direction{0, 0, 0} {}

// Display units update their scene graph every frame: they are posed from outside.
UnitReference FlockVisualizer::spawn_display_unit(IdString64 resource, IdString64 material) {
    Unit *unit = world->spawn_unit(0, resource, material, IDENTITY);
    if (!unit) return UNIT_REFERENCE_NONE;
    world->set_moving(unit, MOVING_FOREVER);
    return unit->reference;
}

void FlockVisualizer::add_unit(IdString64 resource, IdString64 material) {
    const UnitReference unit = spawn_display_unit(resource, material);
    const u32 slot = units.size();
    u32 m = 0;
    while (m < material_names.size() && material_names[m] != material)
        ++m;
    if (m == material_names.size()) material_names.push_back(material);
    units.push_back(unit);
    resources.push_back(resource);
    materials.push_back(m);
    animation_slots.push_back(-1);
    assigned.push_back(i32(slot));
    changed.push_back(1);
    order.push_back(slot);
}

void FlockVisualizer::clear_units() {
    for (UnitReference r : units)
        if (Unit *unit = unit_reference::dereference(r)) world->destroy_unit(unit);
    units.clear();
    resources.clear();
    materials.clear();
    animation_slots.clear();
    assigned.clear();
    changed.clear();
    order.clear();
}

void FlockVisualizer::set_templates(Unit *const *units_, u32 count) {
    templates.clear();
    for (u32 s = 0; s < count; ++s)
        templates.push_back(units_[s]->reference);
    if (count == 0) return;
    const u32 speed = poser.find_variable(*units_[0], IdString32("speed"));
    for (u32 s = 0; s < count; ++s) {
        units_[s]->set_unit_visibility(false, UNIT_ALL_CONTEXTS, false);
        poser.pose(*units_[s], speed, float(s / PHASES) * 0.5f, float(s % PHASES) * 0.2f);
    }
}

void FlockVisualizer::visualize() {
    if (units.empty()) return;
    sort_order();
    assign_detail();
    for (u32 i = 0; i < units.size(); ++i)
        update_slot(i);
}

u32 FlockVisualizer::next_level(u32 level, float speed) {
    switch (level) {
    case 0:
        return speed > 0.75f ? 2 : speed > 0.15f ? 1 : 0;
    case 1:
        return speed < 0.05f ? 0 : speed > 0.4f ? 2 : 1;
    default:
        return speed < 0.1f ? 0 : speed < 0.3f ? 1 : 2;
    }
}

float FlockVisualizer::slot_scale(u32 slot) {
    return 1.0f + (float(slot % 11) - 5.0f) * 0.02f;
}

// Null past the flock's members: the flock may hold fewer than the slots ask for.
const FlockAgent *FlockVisualizer::member(u32 slot) const {
    const i64 index = first + i64(slot);
    return index >= 0 && index < i64(members->size()) ? &(*members)[u32(index)] : nullptr;
}

// Squared distance to the camera; members behind it sort after those in front.
float FlockVisualizer::camera_metric(u32 slot) const {
    const FlockAgent *m = member(slot);
    if (!m) return FLT_MAX;
    const Vector3 offset = vector3::subtract(m->position, camera_position);
    const float d = vector3::dot(offset, offset);
    return vector3::dot(offset, camera_direction) < 0.0f ? 2.0f * d + 100.0f : d;
}

// Insertion sort: stable, and quick on last frame's nearly sorted order.
void FlockVisualizer::sort_order() {
    const u32 n = order.size();
    Array<float> metric(allocator);
    metric.resize(n);
    for (u32 slot = 0; slot < n; ++slot)
        metric[slot] = camera_metric(slot);
    for (u32 k = 1; k < n; ++k) {
        const u32 slot = order[k];
        u32 j = k;
        for (; j > 0 && metric[order[j - 1]] > metric[slot]; --j)
            order[j] = order[j - 1];
        order[j] = slot;
    }
}

// The slot at order position k wants the resource of the k-th added unit; it takes one from a
// later slot that has it and does not want it itself.
void FlockVisualizer::assign_detail() {
    const u32 n = order.size();
    u32 searched = 0;
    for (u32 k = 0; k < n; ++k) {
        const u32 slot = order[k];
        const IdString64 wanted = resources[k];
        if (assigned[slot] < 0 || resources[u32(assigned[slot])] == wanted) continue;
        if (searched < k + 1) searched = k + 1;
        for (; searched < n; ++searched) {
            const u32 other = order[searched];
            const i32 unit = assigned[other];
            if (unit >= 0 && resources[u32(unit)] == wanted && resources[searched] != wanted) {
                swap_units(slot, other);
                break;
            }
        }
    }
}

// The material stays with the slot: units that change slots change materials with a respawn.
void FlockVisualizer::swap_units(u32 slot, u32 other) {
    const u32 a = u32(assigned[slot]), b = u32(assigned[other]);
    assigned[slot] = i32(b);
    assigned[other] = i32(a);
    if (materials[a] != materials[b]) {
        const u32 m = materials[a];
        materials[a] = materials[b];
        materials[b] = m;
        respawn(a);
        respawn(b);
    }
    changed[slot] = changed[other] = 1;
}

void FlockVisualizer::respawn(u32 index) {
    if (Unit *old = unit_reference::dereference(units[index])) world->destroy_unit(old);
    units[index] = spawn_display_unit(resources[index], material_names[materials[index]]);
}

void FlockVisualizer::update_slot(u32 i) {
    FlockAgent *m = const_cast<FlockAgent *>(member(i));
    if (!m || m->mode == HIDDEN_MEMBER) return;
    if (m->mode == FlockAgent::HOLD) {
        m->mode = HIDDEN_MEMBER;
        if (assigned[i] >= 0)
            if (Unit *unit = unit_reference::dereference(units[u32(assigned[i])]))
                unit->set_unit_visibility(false, UNIT_ALL_CONTEXTS, false);
        assigned[i] = -1;
        return;
    }

    const float speed = std::sqrt(vector3::dot(m->velocity, m->velocity)) * 0.2f;
    const u32 level = animation_slots[i] < 0 ? 0 : u32(animation_slots[i]) / PHASES;
    const i32 slot = i32(PHASES * next_level(level, speed) + i % PHASES);
    if (slot != animation_slots[i]) {
        animation_slots[i] = slot;
        changed[i] = 1;
    }

    if (assigned[i] < 0) return;
    const u32 shown = u32(assigned[i]);
    Unit *unit = unit_reference::dereference(units[shown]);
    if (!unit) return;
    if (changed[i]) {
        const u32 value = (materials[shown] + 1) * 256 + u32(slot);
        for (MeshObject *mesh : unit->meshes)
            if (mesh->visibility_flags) mesh->set_instance_key(value);
        changed[i] = 0;
    }
    pose_unit(*unit, *m, i);
}

// The root follows the member; the other nodes take the template's pose. Only the nodes both
// graphs have are copied, and a slot without a template keeps its pose.
void FlockVisualizer::pose_unit(Unit &unit, const FlockAgent &m, u32 i) {
    const Vector3 u = m.up;
    Vector3 f = vector3::subtract(m.heading, vector3::scale(u, vector3::dot(m.heading, u)));
    const float length = std::sqrt(vector3::dot(f, f));
    f = length < 0.0001f ? Vector3{0, 0, 0} : vector3::scale(f, 1.0f / length);
    const Vector3 rows[3] = {vector3::cross(f, u), f, u};
    LocalTransform root;
    for (u32 r = 0; r < 3; ++r) {
        root.rot.m[r][0] = rows[r].x;
        root.rot.m[r][1] = rows[r].y;
        root.rot.m[r][2] = rows[r].z;
    }
    root.pos = m.position;
    const float s = slot_scale(i);
    root.scale = {s, s, s};
    SceneGraph &graph = unit.scene_graph;
    graph.local[0] = root;

    const u32 t = u32(animation_slots[i]);
    Unit *source = t < templates.size() ? unit_reference::dereference(templates[t]) : nullptr;
    if (source) {
        const SceneGraph &from = source->scene_graph;
        const u32 n = graph.node_count < from.node_count ? graph.node_count : from.node_count;
        // The local transforms come too: the scene update recomputes the nodes under the moved
        // root from them, which keeps the copied pose relative to the member.
        for (u32 k = 1; k < n; ++k) {
            graph.world[k] = from.world[k];
            graph.local[k] = from.local[k];
        }
    }
    graph.changed.set_all();
}

} // namespace tarrowen
