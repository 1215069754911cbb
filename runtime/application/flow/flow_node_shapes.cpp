/*
 * Holds the shape tables for control and value node types and answers which shape a node type has.
 * Each entry is built by the consteval checked(), so the field walk happens during the build and a
 * lookup is only a linear scan and a copy. A kind with more than eight slots, or with a field
 * whose type or role the shape cannot hold, stops the build at its table entry. node_shape() is
 * the entry point for all groups; the scene, physics and effect tables sit behind functions of the
 * same form.
 */
#include "application/flow/flow_node_shapes.h"

namespace tarrowen {
namespace flow {

namespace {

namespace kinds = flow::kinds;

// Control and the events of other units and levels.
constexpr KindShape CONTROL[] = {
    checked(kinds::DELAY),
    checked(kinds::ONCE),
    checked(kinds::GATE),
    checked(kinds::FLIP_FLOP),
    checked(kinds::BRANCH),
    checked(kinds::RANDOM_OUTPUT),
    checked(kinds::SHUFFLE_OUTPUT),
    checked(kinds::SEQUENCE),
    checked(kinds::FOR_LOOP),
    checked(kinds::WHILE_LOOP),
    checked(kinds::TIMER),
    checked(kinds::COMPARE_NUMBERS),
    checked(kinds::UNSPAWN_UNIT),
    checked(kinds::TRIGGER_UNIT_EVENT),
    checked(kinds::RETURN_TO_PARENT),
    checked(kinds::TRIGGER_LEVEL_EVENT),
};

// Math, vectors, bools, scoped variables, conversions and texts.
constexpr KindShape VALUES[] = {
    checked(kinds::SET_FLOW_NUMBER),
    checked(kinds::SET_FLOW_BOOL),
    checked(kinds::SET_FLOW_VECTOR3),
    checked(kinds::SET_FLOW_QUATERNION),
    checked(kinds::SET_FLOW_STRING),
    checked(kinds::SET_FLOW_UNIT),
    checked(kinds::SET_FLOW_ID),
    checked(kinds::GET_FLOW_NUMBER),
    checked(kinds::GET_FLOW_BOOL),
    checked(kinds::GET_FLOW_VECTOR3),
    checked(kinds::GET_FLOW_QUATERNION),
    checked(kinds::GET_FLOW_STRING),
    checked(kinds::GET_FLOW_UNIT),
    checked(kinds::GET_FLOW_ID),
    checked(kinds::FLOAT_CEIL),
    checked(kinds::FLOAT_FLOOR),
    checked(kinds::FLOAT_FRACTION),
    checked(kinds::FLOAT_ROUND),
    checked(kinds::FLOAT_SIGN),
    checked(kinds::FLOAT_SQUARE_ROOT),
    checked(kinds::FLOAT_SQUARE),
    checked(kinds::FLOAT_ABSOLUTE),
    checked(kinds::COSINE),
    checked(kinds::SINE),
    checked(kinds::TANGENT),
    checked(kinds::ARC_COSINE),
    checked(kinds::ARC_SINE),
    checked(kinds::BOOL_NOT),
    checked(kinds::NUMBER_TO_BOOL),
    checked(kinds::INTEGER_TO_NUMBER),
    checked(kinds::RESOLUTION),
    checked(kinds::FLOAT_ADD),
    checked(kinds::FLOAT_SUBTRACT),
    checked(kinds::FLOAT_MULTIPLY),
    checked(kinds::FLOAT_DIVIDE),
    checked(kinds::FLOAT_POWER),
    checked(kinds::FLOAT_MODULO),
    checked(kinds::FLOAT_MAX),
    checked(kinds::FLOAT_MIN),
    checked(kinds::ARC_TANGENT_2),
    checked(kinds::FLOAT_EQUAL),
    checked(kinds::FLOAT_NOT_EQUAL),
    checked(kinds::FLOAT_LESS),
    checked(kinds::FLOAT_LESS_OR_EQUAL),
    checked(kinds::FLOAT_GREATER),
    checked(kinds::FLOAT_GREATER_OR_EQUAL),
    checked(kinds::RANDOM_FLOAT),
    checked(kinds::BOOL_AND),
    checked(kinds::BOOL_OR),
    checked(kinds::BOOL_XOR),
    checked(kinds::BOOL_EQUAL),
    checked(kinds::BOOL_NOT_EQUAL),
    checked(kinds::FLOAT_CLAMP),
    checked(kinds::FLOAT_LERP),
    checked(kinds::NORMALIZE_TO_RANGE),
    checked(kinds::FLOAT_ACCUMULATOR),
    checked(kinds::VECTOR3_ADD),
    checked(kinds::VECTOR3_SUBTRACT),
    checked(kinds::VECTOR3_MULTIPLY),
    checked(kinds::VECTOR3_CROSS),
    checked(kinds::RANDOM_VECTOR3),
    checked(kinds::VECTOR3_SCALE),
    checked(kinds::VECTOR3_ADD_SCALAR),
    checked(kinds::VECTOR3_SUBTRACT_SCALAR),
    checked(kinds::VECTOR3_DIVIDE_SCALAR),
    checked(kinds::VECTOR3_NORMALIZE),
    checked(kinds::VECTOR3_LENGTH),
    checked(kinds::VECTOR3_DOT),
    checked(kinds::VECTOR3_EQUAL),
    checked(kinds::VECTOR3_NOT_EQUAL),
    checked(kinds::VECTOR3_LERP),
    checked(kinds::SPLIT_VECTOR3),
    checked(kinds::MAKE_VECTOR3),
    checked(kinds::RANDOM_UNIT_VECTOR),
    checked(kinds::LOOK_ROTATION),
    checked(kinds::QUATERNION_FROM_EULER),
    checked(kinds::QUATERNION_TO_EULER),
    checked(kinds::QUATERNION_FROM_AXIS_ANGLE),
    checked(kinds::QUATERNION_TO_AXIS_ANGLE),
    checked(kinds::QUATERNION_AXES),
    checked(kinds::QUATERNION_ADD_EULER),
    checked(kinds::QUATERNION_SCALE_EULER),
    checked(kinds::QUATERNION_EQUAL),
    checked(kinds::QUATERNION_NOT_EQUAL),
    checked(kinds::QUATERNION_LERP),
    checked(kinds::PRINT),
    checked(kinds::VECTOR3_TO_TEXT),
    checked(kinds::NUMBER_TO_TEXT),
    checked(kinds::BOOL_TO_TEXT),
    checked(kinds::QUATERNION_TO_TEXT),
    checked(kinds::ID_TO_TEXT),
    checked(kinds::TEXT_TO_ID),
    checked(kinds::NUMBER_TO_VECTOR3),
    checked(kinds::CONCATENATE_TEXT),
    checked(kinds::COPY_TEXT),
    checked(kinds::TEXT_EQUAL),
    checked(kinds::TEXT_NOT_EQUAL),
    checked(kinds::TEXT_LENGTH),
    checked(kinds::POSITION_AND_ROTATION),
    checked(kinds::FRAME_TIME),
    checked(kinds::TIME_SINCE_LAUNCH),
    checked(kinds::PLATFORM),
    checked(kinds::BUILD),
    checked(kinds::SOURCE_PLATFORM),
};

} // namespace

// Scans VALUES from the top and copies the first entry whose type matches. On false the caller's
// shape is left as it was, so it must not be read without testing the result. A new math, vector,
// bool, variable, conversion or text kind has to be added to VALUES to be found here.
bool value_node_shape(u32 type, NodeShape &shape) {
    return shape_in(VALUES, type, shape);
}

// Asks the groups in turn and stops at the first that knows the type, so the shape is written at
// most once. A value type such as FLOAT_ADD is compared with all 16 control entries before VALUES
// is searched; a type in no table costs a scan of every group and gives false. Control types have
// no function of their own, so they are found only through this one. Were a type listed in two
// groups, the earlier group's shape would win, which is why an entry that moves between tables
// should be removed from the old one.
bool node_shape(u32 type, NodeShape &shape) {
    return shape_in(CONTROL, type, shape) || value_node_shape(type, shape) || scene_node_shape(type, shape) ||
           physics_node_shape(type, shape) || effect_node_shape(type, shape);
}

} // namespace flow
} // namespace tarrowen
