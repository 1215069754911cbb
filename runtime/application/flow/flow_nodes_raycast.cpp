/*
 * Casts a ray into the physics world from a flow node's slots and writes the closest hit into the
 * node's output block in the instance. raycast runs cast and then fires the node's list, so the
 * nodes after it read finished results. cast may return early without touching the block, and the
 * list fires even then.
 */
#include "application/flow/flow_nodes_raycast.h"

#include "application/flow/flow_physics_slots.h"
#include "application/script/interface/physics_world_script.h"
#include "engine/physics/actor.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/memory/temp_allocator.h"

#include <float.h>
#include <math.h>

namespace tarrowen {
namespace flow_nodes {

namespace {

using flow::connected;
using flow::lists_at;
using flow::word;
namespace kinds = flow::kinds;
using flow::read_slot;
using flow::write_slot;

// The named filter when the name slot is connected and the physics properties know it; the
// default filter otherwise.
PhysicsQueryFilter filter_of(const FlowContext *context, u32 kind, u32 name_slot) {
    // Starts from the default, so an unknown name still leaves a usable filter. The buffer is
    // zeroed and one byte longer than the field, so a name that fills the field still ends in a
    // zero.
    PhysicsQueryFilter filter = physics_world_script::default_filter();
    if (connected(name_slot)) {
        char name[flow::STRING_FIELD_SIZE + 1] = {};
        memcpy(name, flow::text_at(context, name_slot), flow::text_length(context, name_slot));
        physics_world_script::find_collision_filter(name, filter);
    }
    // Set last, so the node's query kind holds whatever type the named filter brought with it.
    filter.type = kind;
    return filter;
}

void write_vector(u8 *at, const Vector3 &v) {
    memcpy(at, &v, sizeof v);
}

void cast(FlowContext *context, const u32 *data) {
    constexpr auto &K = kinds::RAYCAST;
    constexpr u32 FROM = word(K, "from"), DIRECTION = word(K, "direction"), BLOCK = word(K, "^");
    if (!connected(data[FROM]) || !connected(data[DIRECTION]) || !connected(data[BLOCK])) return;
    Vector3 d = read_slot<Vector3>(context, data[DIRECTION]);
    const float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    // Scales the direction to length 1, so (0, 3, 4) becomes (0, 0.6, 0.8); below 0.0001 it
    // becomes zero and the division is skipped.
    d = length < 0.0001f ? Vector3{0, 0, 0} : Vector3{d.x / length, d.y / length, d.z / length};
    const PhysicsRay ray = {read_slot<Vector3>(context, data[FROM]), d,
                            read_slot<float>(context, data[word(K, "max_distance")], FLT_MAX)};
    PhysxPhysicsWorld *physics = flow::physics_of(context);
    if (!physics) return;
    TempAllocator scratch;
    // Declared after scratch and so destroyed before it, which keeps the allocator alive as long
    // as the result uses it.
    RaycastResult result(scratch);
    physics->raycast(ray, filter_of(context, data[word(K, "query")], data[word(K, "collision_filter")]),
                     nullptr, result);
    u8 *block = context->instance + data[BLOCK];
    const u32 hit = result.hit != 0;
    memcpy(block + RAYCAST_HIT, &hit, 4);
    const Vector3 zero = {0, 0, 0};
    // A miss writes zeros for distance, position and normal, so only the hit flag tells a miss
    // from a hit at distance 0.
    const float distance = hit ? result.closest.distance : 0.0f;
    write_vector(block + RAYCAST_POSITION, hit ? result.closest.position : zero);
    write_vector(block + RAYCAST_NORMAL, hit ? result.closest.normal : zero);
    memcpy(block + RAYCAST_DISTANCE, &distance, 4);
    // A miss keeps the previous hit's unit and actor.
    if (!hit) return;
    Actor *actor = physics_world_script::live_actor(result.closest.actor);
    // Stored before the null test, so a hit whose actor is no longer live clears the actor left by
    // an earlier cast.
    flow::write_u64(block + RAYCAST_ACTOR, reinterpret_cast<u64>(actor));
    if (!actor) return;
    const UnitReference unit = flow::reference_of(actor->unit);
    memcpy(block + RAYCAST_UNIT, &unit, 4);
}

void raycast(FlowContext *context, const u32 *data, u32) {
    cast(context, data);
    flow::fire_list_at(context, data, lists_at(kinds::RAYCAST));
}

} // namespace

TriggerFunction raycast_trigger(u32 type) {
    return type == kinds::RAYCAST.type ? raycast : nullptr;
}

} // namespace flow_nodes
} // namespace tarrowen
