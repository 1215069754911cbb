#pragma once

#include "application/flow/flow_context.h"
#include "application/unit/unit_reference.h"
#include "foundation/utility/math_types.h"

// What the camera, light and unit transform nodes share: units and nodes named by slots, and the
// writes of a scene-graph node's local transform.
namespace tarrowen {

class SceneGraph;

namespace flow {

enum : u32 { MOVING_FRAMES = 5 };

// The reference in a unit slot; none when the slot is not connected.
UnitReference unit_reference_in(const FlowContext *context, u32 slot);
// The unit the slot's reference resolves to; null when unconnected or gone.
Unit *unit_in(const FlowContext *context, u32 slot);
// The first node of the unit named by the id slot's upper 32 bits; the root when the slot is not
// connected or the unit has no such node.
u32 named_node(const FlowContext *context, const Unit &unit, u32 name_slot);
// Dispatches port list `port` of the lists that start at `lists`.
void fire_list(FlowContext *context, const u32 *lists, u32 port = 0);
// The id32 of a string slot's text.
u32 text_id(const FlowContext *context, u32 slot);
// The world's time step of the current update; 0 without a world.
float frame_time(const FlowContext *context);

// Replaces the node's rotation by the quaternion's (scaled to unit length), keeping position and
// scale, and marks the node changed.
void set_node_rotation(SceneGraph &graph, u32 node, const Quaternion &rotation);
// Moves the node by the offset and by velocity x the frame time (each when connected), marks it
// changed and keeps the unit moving. False, with nothing changed, when the unit is gone.
bool move_node(UnitReference unit, SceneGraph &graph, u32 node, const FlowContext *context, u32 offset_slot,
               u32 velocity_slot);
// The next physics update places the kinematic bodies of the unit and of every unit linked below
// it at their nodes instead of sweeping them there.
void mark_kinematic_teleport(Unit &unit);

} // namespace flow
} // namespace tarrowen
