#pragma once

#include "application/flow/flow_nodes.h"

// Nodes that create, destroy and push a unit's physics actors, switch a level volume's collision,
// and the data setters of the physics event nodes.
namespace tarrowen {
namespace flow_nodes {

// The trigger function of one of these node types; null for other types.
TriggerFunction physics_trigger(u32 type);
// The data setter of a physics event node type (12 to 15); null for other types.
DataHandler physics_data_handler(u32 type);

// What a physics event hands its event node: two objects with the generations they had when the
// event was posted, and the event's own data. Shorter records are padded to this size.
struct PhysicsEventPayload {
    u64 a;
    u32 a_generation;
    u32 padding_a;
    u64 b;
    u32 b_generation;
    u32 padding_b;
    u8 data[40];
};
static_assert(sizeof(PhysicsEventPayload) == 72);

} // namespace flow_nodes
} // namespace tarrowen
