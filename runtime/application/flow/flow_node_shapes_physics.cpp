/*
 * Keeps the shapes of the physics node types in a table built at compile time and finds them by
 * type. Entries take their slot sizes from the field types, except CLEANUP_ACTORS:
 * reading_a_byte() cuts the size of its "only_sleeping" slot to 1, since that node reads a single
 * byte there. The word is looked up by field name, so the entry follows the field if the kind's
 * layout changes.
 */
#include "application/flow/flow_node_shapes.h"

namespace tarrowen {
namespace flow {

namespace {

namespace kinds = flow::kinds;

// Physics actors, actor creation and pushes, movers and the raycast.
constexpr KindShape PHYSICS[] = {
    checked(kinds::SET_ACTOR_COLLISION_ENABLED),
    checked(kinds::SET_ACTOR_LINEAR_DAMPING),
    checked(kinds::SET_ACTOR_ANGULAR_DAMPING),
    checked(kinds::WAKE_ACTOR),
    checked(kinds::PUT_ACTOR_TO_SLEEP),
    checked(kinds::SET_ACTOR_VELOCITY),
    checked(kinds::SET_ACTOR_ANGULAR_VELOCITY),
    checked(kinds::SET_ACTOR_POSITION),
    checked(kinds::ADD_ACTOR_TORQUE_IMPULSE),
    checked(kinds::SET_ACTOR_ROTATION),
    checked(kinds::ADD_ACTOR_VELOCITY),
    checked(kinds::ADD_ACTOR_IMPULSE),
    checked(kinds::IS_ACTOR_STATIC),
    checked(kinds::IS_ACTOR_DYNAMIC),
    checked(kinds::IS_ACTOR_KINEMATIC),
    checked(kinds::IS_ACTOR_COLLISION_ENABLED),
    checked(kinds::IS_ACTOR_PHYSICAL),
    checked(kinds::IS_ACTOR_SLEEPING),
    checked(kinds::ACTOR_UNIT),
    checked(kinds::GET_ACTOR_LINEAR_DAMPING),
    checked(kinds::GET_ACTOR_ANGULAR_DAMPING),
    checked(kinds::GET_ACTOR_CENTER_OF_MASS),
    checked(kinds::GET_ACTOR_ANGULAR_VELOCITY),
    checked(kinds::GET_ACTOR_VELOCITY),
    checked(kinds::GET_ACTOR_POSITION),
    checked(kinds::GET_ACTOR_ROTATION),
    checked(kinds::SET_GRAVITY),
    checked(kinds::CREATE_ACTOR),
    checked(kinds::DESTROY_ACTOR),
    checked(kinds::SPHERICAL_PUSH),
    checked(kinds::PUSH_ACTORS),
    reading_a_byte(kinds::CLEANUP_ACTORS, word(kinds::CLEANUP_ACTORS, "only_sleeping")),
    checked(kinds::GET_MOVER_RADIUS),
    checked(kinds::GET_MOVER_MAX_SLOPE_ANGLE),
    checked(kinds::GET_MOVER_STANDING_FRAMES),
    checked(kinds::GET_MOVER_FLYING_FRAMES),
    checked(kinds::SET_MOVER_MAX_SLOPE_ANGLE),
    checked(kinds::GET_MOVER_POSITION),
    checked(kinds::GET_MOVER_CENTER),
    checked(kinds::SET_MOVER_POSITION),
    checked(kinds::MOVE_MOVER),
    checked(kinds::GET_MOVER_COLLISION_FLAGS),
    checked(kinds::GET_MOVER_COLLIDING_ACTOR),
    checked(kinds::MOVER_UNIT),
    checked(kinds::RAYCAST),
};

} // namespace

// Copies the matching entry into shape and returns true, or returns false and leaves shape alone.
// node_shape() calls this after the control, value and scene groups; a physics kind left out of
// PHYSICS would fall through to the effect group.
bool physics_node_shape(u32 type, NodeShape &shape) {
    return shape_in(PHYSICS, type, shape);
}

} // namespace flow
} // namespace tarrowen
