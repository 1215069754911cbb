/*
 * Keeps the build-time table of shapes for input, touch, animation and particle node types and
 * looks a type up in it.
 */
#include "application/flow/flow_node_shapes.h"

namespace tarrowen {
namespace flow {

namespace {

namespace kinds = flow::kinds;

// Input events, the touch panel, animation and particle effects.
constexpr KindShape EFFECTS[] = {
    checked(kinds::BUTTON_INPUT_EVENT),
    checked(kinds::AXIS_INPUT_EVENT),
    checked(kinds::TOUCH_CONTACT_COUNT),
    checked(kinds::TOUCH_CONTACT_LOCATION_DELTA),
    checked(kinds::TOUCH_CONTACT_LOCATION),
    checked(kinds::TOUCH_CONTACT_IS_PRIMARY),
    checked(kinds::TOUCH_CONTACT_PRESSURE),
    checked(kinds::TOUCH_CONTACT_EDGE),
    checked(kinds::SET_SIMULATED_TOUCH_PANEL_ENABLED),
    checked(kinds::PLAY_ANIMATION),
    checked(kinds::PLAY_SIMPLE_ANIMATION),
    checked(kinds::SIMPLE_ANIMATION_CONTROLLER),
    checked(kinds::ANIMATION_EVENT),
    checked(kinds::SET_ANIMATION_VARIABLE),
    checked(kinds::GET_ANIMATION_VARIABLE),
    checked(kinds::SET_CONSTRAINT_TARGET),
    checked(kinds::PARTICLE_EFFECT),
    checked(kinds::LEVEL_PARTICLE_EFFECT),
    checked(kinds::SET_PARTICLE_VARIABLE),
};

} // namespace

// Reached last from node_shape(), after the other groups have failed to match, so false here means
// that no group knows the type. The caller's shape is then unchanged.
bool effect_node_shape(u32 type, NodeShape &shape) {
    return shape_in(EFFECTS, type, shape);
}

} // namespace flow
} // namespace tarrowen
