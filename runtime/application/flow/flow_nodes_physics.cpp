/*
 * Carries out the flow nodes that act on physics actors and fills the output records of the
 * physics event nodes. Trigger functions resolve a unit or actor from the node's slots, act on it
 * and mostly fire the node's list. Data handlers go the other way: they take an event payload,
 * check that its two objects are still the ones the event was about, and write pointers, unit
 * reference and contact data into the flow instance. Both sides meet in that instance memory,
 * whose layout is checked at compile time. The two functions at the end map node types to these
 * functions.
 */
#include "application/flow/flow_nodes_physics.h"

#include "application/flow/flow_node_kinds.h"
#include "application/flow/flow_physics_slots.h"
#include "application/flow/flow_random.h"
#include "application/unit/unit_resource.h"
#include "engine/physics/actor.h"
#include "engine/physics/actor_resource.h"
#include "engine/physics/physics_properties.h"
#include "engine/physics/physx/vehicle.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/temp_printf.h"
#include "pxl/pxl.h"

namespace tarrowen {
namespace flow_nodes {

namespace {

using flow::actor_at;
using flow::connected;
using flow::fire_list_at;
using flow::place;
using flow::read_slot;
using flow::reference_of;
using flow::unit_at;
using flow::word;
using memory_globals::NewDeleteTrapOff;
namespace kinds = flow::kinds;

// An exact test: negative zero counts as zero, while a tiny value such as 0.00001 does not.
bool is_zero(const Vector3 &v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// The id of a name slot's text, read within its field.
IdString32 name_at(const FlowContext *context, u32 slot) {
    return IdString32(flow::text_at(context, slot), flow::text_length(context, slot));
}

// The unit and the slot index of the actor named by the node's name slot; null when either is
// missing or the unit has no such actor.
static_assert(flow::same_word("unit actor", kinds::CREATE_ACTOR, kinds::DESTROY_ACTOR));
// index has a meaning only when the result is not null; on an early return it is never written,
// and callers leave it uninitialised. An index outside the unit's slots counts as not found, so
// with three slots only 0 to 2 pass.
Unit *named_actor(const FlowContext *context, const u32 *data, u32 &index) {
    constexpr u32 ACTOR = word(kinds::CREATE_ACTOR, "actor");
    Unit *unit = unit_at(context, data[word(kinds::CREATE_ACTOR, "unit")]);
    if (!unit || !connected(data[ACTOR])) return nullptr;
    index = unit->find_actor(name_at(context, data[ACTOR]).id());
    return index < unit->actors.size() ? unit : nullptr;
}

void create_actor(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::CREATE_ACTOR;
    u32 index;
    if (Unit *unit = named_actor(context, data, index))
        unit->create_actor(index, read_slot<float>(context, data[word(K, "velocity_inheritance")]));
    // Fires even when the unit or the actor name was not found, so the flow goes on after a failed
    // creation.
    fire_list_at(context, data, lists_at(K));
}

// A slot without an actor has nothing to destroy, so the vehicle is not asked.
void destroy_actor(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::DESTROY_ACTOR;
    u32 index;
    Unit *unit = named_actor(context, data, index);
    if (unit && unit->actors[index]) {
        const IdString32 name = name_at(context, data[word(K, "actor")]);
        // The vehicle knows its actor by name id, so the name is compared and not the pointer. A
        // match leaves the actor in place and logs an error; the list below fires in both cases.
        if (unit->vehicle && unit->vehicle->actor_name == name.id())
            logging::log_error(
                "Flow", temp_printf("Actor `%s` is used by vehicle in unit `%s` and cannot be destroyed.",
                                    name.to_string(), unit->resource->name.to_string()));
        else
            unit->destroy_actor(index);
    }
    fire_list_at(context, data, lists_at(K));
}

// The same change of linear velocity for any body: P k / (m + k), at a point as an impulse of the
// body's mass, which also turns it.
void push_body(Actor &actor, const Vector3 &push, float mass_offset, const Vector3 *point) {
    if (point)
        actor.push_at(push, mass_offset, *point);
    else
        actor.push(push, mass_offset);
}

// A node's world pose, the root's for -1; the identity for a unit without nodes.
const Matrix4x4 &node_pose(const Unit &unit, i32 node) {
    // Static, because the function returns a reference that has to outlive the call.
    static const Matrix4x4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // Any negative index means the root, so a failed node lookup falls back to node 0. An index
    // past the node count gives the identity instead.
    const u32 index = node < 0 ? 0u : u32(node);
    return index < unit.scene_graph.node_count ? unit.scene_graph.world[index] : identity;
}

// The test is on the PhysX type, which kinematic bodies share with simulated ones. px_actor must
// not be null.
bool is_rigid_body(const Actor &actor) {
    return actor.px_actor->is<physx::PxRigidDynamic>() != nullptr;
}

// The factor scales the integer draw to a fraction: a draw of 0 gives a, and 16384 gives about
// 0.5, so between 2 and 4 the result is about 3.
float lerp_random(float a, float b) {
    return a + float(flow::random15()) * 3.051851e-05f * (b - a);
}

// Creates the unit's dynamic actors and pushes each away from one node's position. A missing unit
// or node slot logs an error and returns before the list, so the flow stops here in those two
// cases.
void spherical_push(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SPHERICAL_PUSH;
    Unit *unit = unit_at(context, data[word(K, "unit")]);
    if (!unit) {
        logging::log_error("Flow", "The node 'Spherical Push' are missing 'Unit'");
        return;
    }
    if (!connected(data[word(K, "node")])) {
        logging::log_error("Flow", "The node 'Spherical Push' are missing 'From Object'");
        return;
    }
    // The node's name id is the upper half of the 64-bit slot: 0x1234567800000000 gives
    // 0x12345678.
    const u32 from = u32(read_slot<u64>(context, data[word(K, "node")]) >> 32);
    const Matrix4x4 &from_pose = node_pose(*unit, unit->find_node(from));
    // Row 3 of the pose holds the translation. It is copied out before the loop creates actors, so
    // the loop no longer reads the node's pose.
    const Vector3 origin = {from_pose.m[3][0], from_pose.m[3][1], from_pose.m[3][2]};
    const float inheritance = read_slot<float>(context, data[word(K, "velocity_inheritance")]);
    const float strength = read_slot<float>(context, data[word(K, "strength")], 10.0f);
    const float mass_offset = read_slot<float>(context, data[word(K, "mass_offset")], 5.0f);
    const Vector3 zero = {0, 0, 0};
    const Vector3 low = read_slot<Vector3>(context, data[word(K, "offset_min")], zero),
                  high = read_slot<Vector3>(context, data[word(K, "offset_max")], zero);
    // Without physics properties the loop does not run at all, but the list still fires.
    const PhysicsProperties *properties = physics_properties::current();
    // Only the resource's descriptions say which actors are dynamic.
    for (u32 i = 0; properties && i < unit->resource->actors.size(); ++i) {
        const ActorResource &description = *unit->resource->actors[i];
        if (!(properties->actor_template(IdString32(description.actor_template)).flags & 1)) continue;
        const u32 index = unit->find_actor(description.name);
        if (index == UNIT_NO_ACTOR) continue;
        // Creation comes before the push because the push needs a body. The result is checked
        // again, since it may be null or not a dynamic body in spite of its description.
        Actor *actor = unit->create_actor(index, inheritance);
        if (!actor || !is_rigid_body(*actor)) continue;
        const physx::PxVec3 p = actor->px_actor->getGlobalPose().p;
        Vector3 d = {p.x - origin.x, p.y - origin.y, p.z - origin.z};
        const float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
        // Makes the direction a unit vector, so strength alone sets the size of the push: a
        // distance of (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8), which strength 10 turns
        // into (6, 0, 8). An actor nearer than 0.0001 gets a zero push, which avoids a division by
        // almost nothing.
        d = length >= 0.0001f ? Vector3{d.x / length, d.y / length, d.z / length} : zero;
        const Vector3 push = {d.x * strength, d.y * strength, d.z * strength};
        // Two zero bounds mean no offset was asked for, so the push is given without a point.
        if (is_zero(low) && is_zero(high)) {
            push_body(*actor, push, mass_offset, nullptr);
            continue;
        }
        Vector3 offset = low;
        // Equal bounds use low as it is and draw no random numbers. Otherwise three numbers are
        // drawn, z first; another order would hand the same draws to different axes.
        if (memcmp(&low, &high, sizeof low) != 0) {
            offset.z = lerp_random(low.z, high.z);
            offset.y = lerp_random(low.y, high.y);
            offset.x = lerp_random(low.x, high.x);
        }
        // The offset is in the root node's space and the push needs a world position, hence the
        // transform by node 0.
        const Vector3 point = math::transform_point(node_pose(*unit, 0), offset);
        push_body(*actor, push, mass_offset, &point);
    }
    fire_list_at(context, data, lists_at(K));
}

// Pushes one given actor or a unit's actors with the same vector. A connected actor slot takes
// precedence: if it yields no dynamic body, the unit is not tried, and the list fires all the
// same.
void push_actors(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::PUSH_ACTORS;
    const Vector3 push = read_slot<Vector3>(context, data[word(K, "push")], Vector3{0, 0, 10});
    const float mass_offset = read_slot<float>(context, data[word(K, "mass_offset")], 1.0f);
    const Vector3 offset = read_slot<Vector3>(context, data[word(K, "local_offset")], Vector3{0, 0, 0});
    auto push_one = [&](Actor &actor) {
        // An offset is measured from the root of the actor's unit, so an actor without a unit is
        // pushed without a point.
        if (is_zero(offset) || !actor.unit) {
            push_body(actor, push, mass_offset, nullptr);
            return;
        }
        const Vector3 point = math::transform_point(node_pose(*actor.unit, 0), offset);
        push_body(actor, push, mass_offset, &point);
    };
    if (connected(data[word(K, "actor")])) {
        Actor *actor = actor_at(context, data[word(K, "actor")]);
        // The single actor only has to be a dynamic body by type; in the unit's loop
        // is_simulated_dynamic decides.
        if (actor && is_rigid_body(*actor)) push_one(*actor);
    } else if (Unit *unit = unit_at(context, data[word(K, "unit")])) {
        for (Actor *actor : unit->actors)
            if (actor && actor->is_simulated_dynamic()) push_one(*actor);
    }
    fire_list_at(context, data, lists_at(K));
}

// Destroys a unit's dynamic bodies, either all of them or only the sleeping ones. Without a unit
// it logs an error and returns before the list fires.
void cleanup_actors(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::CLEANUP_ACTORS;
    Unit *unit = unit_at(context, data[word(K, "unit")]);
    if (!unit) {
        logging::log_error("Flow", "The node 'Cleanup Actors' are missing 'Unit'");
        return;
    }
    // The slot is a byte offset into the instance, and one byte is read there. Unconnected counts
    // as 0, which removes awake and sleeping bodies alike; 1 removes only sleeping ones, and any
    // other value removes none.
    const u8 only_sleeping =
        connected(data[word(K, "only_sleeping")]) ? context->instance[data[word(K, "only_sleeping")]] : 0;
    for (u32 i = 0; i < unit->actors.size(); ++i) {
        // Slots may be empty, so the pointer is tested before its PhysX body is asked for.
        const Actor *actor = unit->actors[i];
        const physx::PxRigidDynamic *body = actor ? actor->px_actor->is<physx::PxRigidDynamic>() : nullptr;
        if (body && (only_sleeping == 0 || (only_sleeping == 1 && body->isSleeping())))
            unit->destroy_actor(i);
    }
    fire_list_at(context, data, lists_at(K));
}

// Port 0 turns the volume's own actor's collision on, other ports off; a dynamic body is woken.
void physics_volume(FlowContext *context, const u32 *data, u32 entry) {
    constexpr auto &K = kinds::PHYSICS_VOLUME;
    // The actor comes from the node's own record in the instance: the ^ word gives the record's
    // offset, and this_actor its place within it.
    Actor *actor = actor_at(context, data[word(K, "^")] + place(K, "this_actor"));
    if (!actor) return;
    // The port is the upper half of entry: 0x00000000 is port 0 and turns collision on, 0x00010000
    // is port 1 and turns it off. The lower 16 bits play no part.
    actor->set_collision_enabled((entry >> 16) == 0);
    if (physx::PxRigidDynamic *body = actor->px_actor->is<physx::PxRigidDynamic>()) {
        NewDeleteTrapOff trap; // the physics layer calls into Bullet
        body->wakeUp();
    }
}

// An object of the event while it still has the generation it had then; null otherwise.
Actor *event_actor(u64 handle, u32 generation) {
    // The pool has to confirm the address before sequence is read, since the actor may be gone by
    // now. The generation then catches an address used again: an event posted with generation 7
    // does not match an actor that now has 8.
    Actor *actor = handle ? ActorPool::live_actor(reinterpret_cast<const void *>(handle)) : nullptr;
    return actor && actor->sequence == generation ? actor : nullptr;
}
Mover *event_mover(u64 handle, u32 generation) {
    Mover *mover = handle ? MoverPool::live_mover(reinterpret_cast<const void *>(handle)) : nullptr;
    return mover && mover->sequence == generation ? mover : nullptr;
}

// The unit reference, padding, B and A, as the pair events store them.
constexpr auto &PAIR = kinds::ACTOR_PAIR_EVENT;
// Offsets within a record, not words of the node's data; write_pair uses them for several kinds.
constexpr u32 PAIR_UNIT = place(PAIR, "other_unit"), PAIR_B = place(PAIR, "other_actor"),
              PAIR_A = place(PAIR, "this_actor");
// ACTOR_CONTACT_EVENT is not in this list, so its handler writes through its own offsets and not
// through write_pair.
static_assert(place(kinds::PHYSICS_VOLUME, "other_unit") == PAIR_UNIT &&
              place(kinds::PHYSICS_VOLUME, "other_actor") == PAIR_B &&
              place(kinds::PHYSICS_VOLUME, "this_actor") == PAIR_A &&
              place(kinds::MOVER_PAIR_EVENT, "other_unit") == PAIR_UNIT &&
              place(kinds::MOVER_PAIR_EVENT, "other_mover") == PAIR_B &&
              place(kinds::MOVER_PAIR_EVENT, "this_mover") == PAIR_A &&
              place(kinds::MOVER_CONTACT_EVENT, "other_unit") == PAIR_UNIT &&
              place(kinds::MOVER_CONTACT_EVENT, "other_actor") == PAIR_B &&
              place(kinds::MOVER_CONTACT_EVENT, "this_mover") == PAIR_A);
// Null pointers are stored as 0, so an object that has died since the event replaces whatever the
// record held before.
void write_pair(u8 *record, UnitReference unit, const void *b, const void *a) {
    memcpy(record + PAIR_UNIT, &unit, 4);
    // Clears the four bytes after the 4-byte unit reference, so no old data stays in the padding.
    memset(record + PAIR_UNIT + 4, 0, 4);
    flow::write_u64(record + PAIR_B, reinterpret_cast<u64>(b));
    flow::write_u64(record + PAIR_A, reinterpret_cast<u64>(a));
}

// The event's block of outputs: the first word of each of these kinds.
static_assert(word(PAIR, "^") == 0 && word(kinds::ACTOR_CONTACT_EVENT, "^") == 0 &&
              word(kinds::MOVER_CONTACT_EVENT, "^") == 0 && word(kinds::MOVER_PAIR_EVENT, "^") == 0);
// Word 0 of the node's data holds the record's byte offset in the instance, which is why one
// function serves all four event kinds.
u8 *record_of(const FlowContext *context, const FlowNode *node) {
    return context->instance + node->data()[word(PAIR, "^")];
}

// The type is not checked: value has to point to a complete PhysicsEventPayload, as the contact
// handlers copy its whole data array.
const PhysicsEventPayload &payload_of(const void *value) {
    return *static_cast<const PhysicsEventPayload *>(value);
}

// b is resolved once and used for both the pointer and its unit, so the two agree: when b is gone,
// its pointer is 0 and the unit is the reference of null.
void actor_pair_data(FlowContext *context, const FlowNode *node, u32, const void *value) {
    const PhysicsEventPayload &e = payload_of(value);
    const Actor *b = event_actor(e.b, e.b_generation);
    write_pair(record_of(context, node), reference_of(b ? b->unit : nullptr), b,
               event_actor(e.a, e.a_generation));
}

void actor_contact_data(FlowContext *context, const FlowNode *node, u32, const void *value) {
    const PhysicsEventPayload &e = payload_of(value);
    const Actor *b = event_actor(e.b, e.b_generation);
    constexpr auto &K = kinds::ACTOR_CONTACT_EVENT;
    u8 *record = record_of(context, node);
    flow::write_u64(record + place(K, "this_actor"), reinterpret_cast<u64>(event_actor(e.a, e.a_generation)));
    flow::write_u64(record + place(K, "other_actor"), reinterpret_cast<u64>(b));
    const UnitReference unit = reference_of(b ? b->unit : nullptr);
    memcpy(record + place(K, "other_unit"), &unit, 4);
    // The contact's own data after the unit, to the block's end.
    static_assert(place(K, "other_unit") + 4 + sizeof PhysicsEventPayload::data <= block_bytes(K));
    // Starts right behind the 4-byte unit reference, where write_pair would put padding; the
    // assertion above keeps the 40 bytes inside the block.
    memcpy(record + place(K, "other_unit") + 4, e.data, sizeof e.data);
}

void mover_contact_data(FlowContext *context, const FlowNode *node, u32, const void *value) {
    const PhysicsEventPayload &e = payload_of(value);
    const Actor *b = event_actor(e.b, e.b_generation);
    u8 *record = record_of(context, node);
    // Written before the contact data, so the padding that write_pair clears cannot wipe any of
    // it.
    write_pair(record, reference_of(b ? b->unit : nullptr), b, event_mover(e.a, e.a_generation));
    // The contact's position, normal, direction and length.
    memcpy(record + place(kinds::MOVER_CONTACT_EVENT, "position"), e.data, sizeof e.data);
}

void mover_pair_data(FlowContext *context, const FlowNode *node, u32, const void *value) {
    const PhysicsEventPayload &e = payload_of(value);
    const Mover *b = event_mover(e.b, e.b_generation);
    // As in mover_unit, the owner is taken to be a Unit; a mover that is gone gives the reference
    // of null.
    write_pair(record_of(context, node), reference_of(b ? static_cast<const Unit *>(b->owner) : nullptr), b,
               event_mover(e.a, e.a_generation));
}

} // namespace

// Event kinds handled by physics_data_handler get null here, as they have a data handler and no
// trigger in this file.
TriggerFunction physics_trigger(u32 type) {
    switch (type) {
    case kinds::CREATE_ACTOR.type:
        return create_actor;
    case kinds::DESTROY_ACTOR.type:
        return destroy_actor;
    case kinds::SPHERICAL_PUSH.type:
        return spherical_push;
    case kinds::PUSH_ACTORS.type:
        return push_actors;
    case kinds::CLEANUP_ACTORS.type:
        return cleanup_actors;
    case kinds::PHYSICS_VOLUME.type:
        return physics_volume;
    default:
        return nullptr;
    }
}

// A kind added here needs its ^ at word 0, because record_of relies on it.
DataHandler physics_data_handler(u32 type) {
    switch (type) {
    case kinds::ACTOR_PAIR_EVENT.type:
        return actor_pair_data;
    case kinds::ACTOR_CONTACT_EVENT.type:
        return actor_contact_data;
    case kinds::MOVER_CONTACT_EVENT.type:
        return mover_contact_data;
    case kinds::MOVER_PAIR_EVENT.type:
        return mover_pair_data;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
