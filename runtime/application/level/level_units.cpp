/*
 * Spawns the level's units with indices in [first, end) and lays the level's data over them in
 * passes. Each unit is created with its overridden pose and materials; script data, light
 * settings, the resource's material list and Flow bindings follow, and the spawned events come
 * last. The passes share the `spawned` array, where a null entry marks a unit that this call did
 * not create. Bound Flow nodes are triggered through walk, which visits nested nodes without
 * recursion.
 */
#include "application/flow/flow_bindings.h"
#include "application/flow/flow_nodes.h"
#include "application/level/level.h"
#include "application/level/level_overrides.h"
#include "application/level/level_resource.h"
#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"
#include "application/world/world.h"
#include "engine/scene/light.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/math_helpers.h"

namespace tarrowen {

namespace {

const IdString64 MATERIAL_TYPE("material");
const u32 UNIT_KEY = IdString32("unit").id();

// Takes a 12-byte pair, slot then material id. The 64-bit id starts at byte 4 and may be
// misaligned, so it is copied out. Serves both the override records and the resource's own list.
void set_material(Unit &unit, ResourceManager &resources, const u8 *pair) {
    u32 slot;
    u64 material;
    memcpy(&slot, pair, 4);
    memcpy(&material, pair + 4, 8);
    unit.set_material(slot, resources.get_void_ptr(MATERIAL_TYPE, IdString64(material)));
}

// Children first, in list order, then the node's own trigger; the bound node goes with 0xFFFF
// above its index, children with their entries as listed. The load checked that no node is
// below itself.
void walk(flow::FlowContext &context, u32 root, Array<u32> &path, Array<u32> &cursor) {
    // The two arrays are parallel stacks: an entry and the position of its next child. Both are
    // empty again on return, so the caller can reuse them. A root 7 with children 3 and 4 triggers
    // 3, then 4, then 7.
    path.push_back(root);
    cursor.push_back(0);
    while (!path.empty()) {
        const u32 entry = path.back();
        const flow::FlowNode *node = flow::node(context.data, entry & 0xFFFF);
        const flow::FlowPortList *children = flow::nested_list(context.data, node);
        if (children && cursor.back() < children->count) {
            // The parent's position moves on before the child is pushed; otherwise the parent
            // would visit the same child again when the child is popped.
            path.push_back(children->entries()[cursor.back()++]);
            cursor.push_back(0);
            continue;
        }
        path.pop_back();
        cursor.pop_back();
        // A type outside the table or without a trigger is passed over; its children have already
        // run by then.
        if (node->type < flow::NODE_TYPE_COUNT && flow_nodes::NodeTriggerTable[node->type].trigger)
            flow_nodes::NodeTriggerTable[node->type].trigger(&context, node->data(), entry);
    }
}

} // namespace

// `end` must not exceed the header's unit count, which sizes `spawned`. `progress` may be null.
void Level::spawn_units(u32 first, u32 end, const ObjectSetFilter &filter, LevelProgress *progress) {
    const LevelHeader &h = level_resource::header(block);
    ResourceManager &resources = *world->resources;
    Array<Unit *> spawned(*allocator);
    // Sized for the whole level and not for the range, so that the resource's unit indices can be
    // used without subtracting `first`.
    spawned.resize(h.unit_count);
    for (Unit *&u : spawned)
        u = nullptr;

    for (u32 i = first; i < end; ++i) {
        if (progress) progress->due();
        if (!filter.includes(level_resource::unit_object_sets(block, i),
                             level_resource::unit_object_set_count(block, i)))
            continue;
        const level_resource::UnitRecord &r = *level_resource::unit_record(block, i);
        float position[3], rotation[4], scale[3];
        memcpy(position, r.position, 12);
        memcpy(rotation, r.rotation, 16);
        memcpy(scale, r.scale, 12);
        // Overrides replace the whole stored value. They apply in list order, so the last one of a
        // kind for a unit wins.
        for (const LevelOverride &o : overrides->records) {
            if (o.unit_id != r.unit_id) continue;
            if (o.kind == level_resource::OVERRIDE_POSITION) memcpy(position, o.value, 12);
            if (o.kind == level_resource::OVERRIDE_ROTATION) memcpy(rotation, o.value, 16);
            if (o.kind == level_resource::OVERRIDE_SCALE) memcpy(scale, o.value, 12);
        }
        // Composed only after the overrides, which are therefore in level space; the level's pose
        // then moves the result into the world.
        const Matrix4x4 world_pose = math::multiply(compose_level_pose(position, rotation, scale), pose);
        const void *node_overrides =
            r.node_override_count ? level_resource::at<u8>(block, r.node_overrides) : nullptr;
        Unit *unit = world->spawn_unit(r.unit_id, IdString64(r.resource), IdString64(r.material), world_pose,
                                       r.node_override_count, node_overrides, false, level_id, true);
        unit->level = this;
        spawned[i] = unit;
        units[i] = unit->reference;
        unit_indices[unit] = i;
        for (const LevelOverride &o : overrides->records)
            if (o.unit_id == r.unit_id && o.kind == level_resource::OVERRIDE_MATERIAL)
                set_material(*unit, resources, o.value);
    }

    // The table holds one 32-bit offset per unit, 0 for no script data: unit 3 reads the word 12
    // bytes in. This is a second loop, so every unit of the range exists before data is unpacked.
    if (h.unit_count)
        for (u32 i = first; i < end; ++i)
            if (const u32 data = level_resource::word(block, u64(h.unit_script_data) + 4ull * i);
                data && spawned[i])
                level_resource::unpack_dynamic_data_block(level_resource::at<u8>(block, data),
                                                          &spawned[i]->script_data);

    // A count word, then fixed-size records: unit index at 0, light name at 4, light state from 8,
    // material id at 64.
    const u32 lights = level_resource::word(block, h.light_overrides);
    for (u32 k = 0; k < lights; ++k) {
        const u8 *record =
            level_resource::at<u8>(block, h.light_overrides + 4 + level_resource::LIGHT_OVERRIDE_SIZE * k);
        const u32 index = level_resource::word(record, 0), name = level_resource::word(record, 4);
        // The range test comes first, so `spawned` is never read at an index outside this call's
        // units.
        Unit *unit = index >= first && index < end ? spawned[index] : nullptr;
        if (!unit) continue;
        for (Light *light : unit->lights) {
            if (light->name != name) continue;
            memcpy(&light->state, record + 8, sizeof(LightState));
            light->reflect_state();
            u64 material;
            memcpy(&material, record + 8 + 56, 8);
            // A zero id leaves the light's material as it is.
            if (material) unit->set_light_material(*light, material);
            // Only the first light of that name takes the record.
            break;
        }
    }

    // Entries vary in length: unit index, pair count, then the pairs. They can only be reached by
    // stepping from one to the next.
    const u8 *entry = level_resource::at<u8>(block, h.material_overrides + 4);
    for (u32 k = 0, n = level_resource::word(block, h.material_overrides); k < n; ++k) {
        const u32 index = level_resource::word(entry, 0), pairs = level_resource::word(entry, 4);
        if (index >= first && index < end && spawned[index])
            for (u32 p = 0; p < pairs; ++p)
                set_material(*spawned[index], resources, entry + 8 + level_resource::MATERIAL_PAIR_SIZE * p);
        // Also done for units that are skipped, or the next header would be read from the middle
        // of this entry's pairs.
        entry += 8 + level_resource::MATERIAL_PAIR_SIZE * u64(pairs);
    }

    if (flow_data) {
        flow::FlowContext context = flow_context();
        // Triggers wait until all bindings are stored, so a node that looks at another bound node
        // finds its unit already there.
        Array<u32> remembered(*allocator);
        for (u32 k = 0; k < h.flow_binding_count; ++k) {
            const u8 *binding =
                level_resource::at<u8>(block, h.flow_bindings + level_resource::FLOW_BINDING_SIZE * k);
            const u32 index = level_resource::word(binding, 0), node = level_resource::word(binding, 4);
            Unit *unit = index >= first && index < end ? spawned[index] : nullptr;
            if (!unit) continue;
            // The node takes the unit itself; a node that owns a binding (Unit Flow) also takes the
            // unit's returns.
            const flow::FlowNode *bound = flow::node(flow_data, node & 0xFFFF);
            flow_nodes::set_data(&context, bound, UNIT_KEY, unit);
            if (flow::binding_of(bound))
                unit->set_flow_spawner(flow_data, flow_instance, &flow_owner, node & 0xFFFF, nullptr);
            remembered.push_back(node);
        }
        Array<u32> path(*allocator), cursor(*allocator);
        // Node 12 starts as 0xFFFF000C; walk masks the upper half off to find the node but passes
        // the full entry to its trigger.
        for (u32 node : remembered)
            walk(context, (node & 0xFFFF) | 0xFFFF0000u, path, cursor);
    }

    // Kept last, so that a unit reacting to its event finds the whole range spawned, with
    // overrides and Flow bindings in place.
    for (u32 i = first; i < end; ++i) {
        if (!spawned[i]) continue;
        if (progress) progress->due();
        spawned[i]->trigger_spawned_event();
    }
}

} // namespace tarrowen
