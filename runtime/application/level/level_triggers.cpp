/*
 * Builds static box actors from the level resource's trigger records and carries their events into
 * the level's Flow. Spawning packs a node index and a port into the event ids of the actor;
 * trigger_flow_event takes such an id apart again, puts the event's record on the node and fires
 * the port. Both methods depend on flow_data: without it actors are still created, but no event
 * reaches a node.
 */
#include "application/flow/flow_nodes.h"
#include "application/flow/runtime.h"
#include "application/level/level.h"
#include "application/level/level_resource.h"
#include "application/world/world.h"
#include "engine/physics/actor.h"
#include "engine/physics/actor_desc.h"
#include "engine/physics/actor_resource.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/utility/math_helpers.h"

#include <cstring>

// The level's static box triggers: each hands what enters or leaves it to one node of the level's
// Flow, named by the event ids (node << 16 | port, port 0 enter and 1 leave).
namespace tarrowen {

namespace {

const u64 TRIGGER_ACTOR_NAME = 0x338AF087E0CFDB5Cull;

} // namespace

void Level::spawn_trigger_actors(const ObjectSetFilter &filter) {
    const LevelHeader &h = level_resource::header(block);
    trigger_actors.reserve(h.trigger_actor_count);
    if (!world->physics_world || h.trigger_actor_count == 0) return;
    const PhysicsProperties &properties = physics_properties::required();
    const PhysicsMaterialTemplate material = properties.material_template(IdString32("default"));
    const IdString64 name(TRIGGER_ACTOR_NAME);
    for (u32 i = 0; i < h.trigger_actor_count; ++i) {
        if (!filter.includes(level_resource::trigger_actor_object_sets(block, i),
                             level_resource::trigger_actor_object_set_count(block, i)))
            continue;
        // Record layout in bytes: matrix at 0, half extents at 64, Flow node at 76, actor template
        // at 80, shape template at 84.
        const u8 *record = trigger_actor_records + level_resource::TRIGGER_ACTOR_SIZE * i;
        Matrix4x4 local;
        memcpy(&local, record, 64);
        const u32 node = level_resource::word(record, 76);
        ActorDesc desc(*allocator);
        desc.actor = properties.actor_template(IdString32(level_resource::word(record, 80)));
        // Events that are not set below must stay at NONE, so that they name no node.
        for (u32 &id : desc.ids)
            id = Actor::NONE;
        // Node 5 gives 0x50000 for enter and 0x50001 for leave.
        desc.ids[ACTOR_EVENT_TRIGGER_ENTER] = node << 16;
        desc.ids[ACTOR_EVENT_TRIGGER_ENTER + 1] = (node << 16) | 1;
        ShapeDesc shape;
        // Must come before the field writes: it zeroes the members that are not set here.
        memset(static_cast<void *>(&shape), 0, sizeof shape);
        shape.type = SHAPE_BOX;
        memcpy(shape.half_extents, record + 64, 12);
        shape.shape = properties.shape_template(IdString32(level_resource::word(record, 84)));
        shape.material = material;
        shape.local_pose = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        desc.shapes.push_back(shape);
        // The record's matrix is relative to the level, so the level's pose is applied after it.
        // The identity shape pose keeps the box centred on the actor.
        Actor *actor =
            world->physics_world->create_actor(desc, make_new<TemplateShapeFlags>(*allocator, 0u),
                                               math::multiply(local, pose), this, nullptr, nullptr, &name);
        if (!actor) continue; // the physics world said why
        actor->level_owned = 1;
        // Filtered or failed records add nothing, so an index into trigger_actors is not a record
        // index.
        trigger_actors.push_back(actor);
        if (flow_data) {
            flow::FlowContext context = flow_context();
            flow_nodes::set_data(&context, flow::node(flow_data, node), flow_nodes::RAW_VALUE_KEY, actor);
        }
    }
}

void Level::trigger_flow_event(u32 id, const void *record) {
    if (!flow_data) return;
    flow::FlowContext context = flow_context();
    const flow::FlowNode *node = flow::node(flow_data, id >> 16);
    // Stored before the event fires, so that what the event runs can find the record on the node.
    flow_nodes::set_data(&context, node, 0, record);
    // The Flow call wants the halves the other way round, port above node: 0x50001 becomes
    // 0x10005.
    flow::trigger_unit_event(&context, (id >> 16) | (id & 0xFFFF) << 16);
    world->flush_flow_events();
}

} // namespace tarrowen
