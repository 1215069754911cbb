/*
 * Keeps the shapes of camera, light, material, unit transform and unit data node types in a
 * constant table, searched by type. Each shape is derived from the kind's field list: a field's
 * word position and value type become one slot pair, and the end of the last field gives the word
 * count. For instance, a vector input of type 'v' at word 2 becomes the slot {2, 12}, and a
 * quaternion 'q' at word 3 becomes {3, 16}. Constants count towards the words but give no slot.
 */
#include "application/flow/flow_node_shapes.h"

namespace tarrowen {
namespace flow {

namespace {

namespace kinds = flow::kinds;

// Cameras, lights, materials, unit transforms and unit data.
constexpr KindShape SCENE[] = {
    checked(kinds::SET_CAMERA_LOCAL_POSITION),
    checked(kinds::SET_CAMERA_LOCAL_ROTATION),
    checked(kinds::GET_CAMERA_LOCAL_POSITION),
    checked(kinds::GET_CAMERA_WORLD_POSITION),
    checked(kinds::GET_CAMERA_LOCAL_ROTATION),
    checked(kinds::GET_CAMERA_WORLD_ROTATION),
    checked(kinds::MOVE_CAMERA),
    checked(kinds::CAMERA_SCREEN_TO_WORLD),
    checked(kinds::CAMERA_SCREEN_DIRECTION),
    checked(kinds::CAMERA_WORLD_TO_SCREEN),
    checked(kinds::CAMERA_POINT_IN_VIEW),
    checked(kinds::SET_UNIT_POSE),
    checked(kinds::GET_LOCAL_POSITION),
    checked(kinds::GET_LOCAL_SCALE),
    checked(kinds::GET_WORLD_POSITION),
    checked(kinds::GET_LOCAL_ROTATION),
    checked(kinds::GET_WORLD_ROTATION),
    checked(kinds::SET_LOCAL_POSITION),
    checked(kinds::SET_LOCAL_SCALE),
    checked(kinds::SET_LOCAL_ROTATION),
    checked(kinds::TRANSLATE_NODE),
    checked(kinds::ROTATE_NODE),
    checked(kinds::LINK_UNIT),
    checked(kinds::SET_UNIT_VISIBILITY),
    checked(kinds::UPDATE_UNIT),
    checked(kinds::GET_UNIT_DATA_TABLE),
    checked(kinds::GET_UNIT_DATA_NUMBER),
    checked(kinds::GET_UNIT_DATA_BOOL),
    checked(kinds::GET_UNIT_DATA_STRING),
    checked(kinds::GET_UNIT_DATA_VECTOR3),
    checked(kinds::GET_UNIT_DATA_QUATERNION),
    checked(kinds::SET_UNIT_DATA_NUMBER),
    checked(kinds::SET_UNIT_DATA_BOOL),
    checked(kinds::SET_UNIT_DATA_STRING),
    checked(kinds::SET_UNIT_DATA_VECTOR3),
    checked(kinds::SET_UNIT_DATA_QUATERNION),
    checked(kinds::GET_ACTOR_COUNT),
    checked(kinds::GET_ACTOR),
    checked(kinds::GET_UNIT_MOVER),
    checked(kinds::GET_UNIT_LIGHT),
    checked(kinds::GET_UNIT_CAMERA),
    checked(kinds::GET_UNIT_MESH),
    checked(kinds::UNIT_IS_RESOURCE),
    checked(kinds::UNIT_IS_ALIVE),
    checked(kinds::GET_UNIT_NAME),
    checked(kinds::GET_UNIT_RESOURCE_NAME),
    checked(kinds::SET_UNIT_MOVER),
    checked(kinds::SET_LIGHT_INTENSITY),
    checked(kinds::SET_LIGHT_VOLUMETRIC_INTENSITY),
    checked(kinds::SET_LIGHT_FALLOFF_START),
    checked(kinds::SET_LIGHT_FALLOFF_END),
    checked(kinds::SET_LIGHT_SPOT_ANGLE_START),
    checked(kinds::SET_LIGHT_SPOT_ANGLE_END),
    checked(kinds::SET_LIGHT_ENABLED),
    checked(kinds::SET_LIGHT_COLOR),
    checked(kinds::SET_LIGHT_LOCAL_POSITION),
    checked(kinds::SET_LIGHT_TYPE),
    checked(kinds::SET_LIGHT_LOCAL_ROTATION),
    checked(kinds::MOVE_LIGHT),
    checked(kinds::GET_LIGHT_LOCAL_POSITION),
    checked(kinds::GET_LIGHT_WORLD_POSITION),
    checked(kinds::GET_LIGHT_COLOR),
    checked(kinds::GET_LIGHT_LOCAL_ROTATION),
    checked(kinds::GET_LIGHT_WORLD_ROTATION),
    checked(kinds::GET_LIGHT_FALLOFF_START),
    checked(kinds::GET_LIGHT_FALLOFF_END),
    checked(kinds::GET_LIGHT_INTENSITY),
    checked(kinds::GET_LIGHT_VOLUMETRIC_INTENSITY),
    checked(kinds::GET_LIGHT_MATERIAL),
    checked(kinds::GET_MESH_MATERIAL),
    checked(kinds::SET_MATERIAL_VARIABLE),
    checked(kinds::SET_MATERIAL_SHADER_PASS_FLAG),
};

} // namespace

// Linear search that copies the first match, with shape untouched when nothing matches. The entry
// order has no effect on the result as long as each type is listed once. Since the shapes come
// from the kinds themselves, a change to a kind's fields needs no edit here, while a new scene
// kind does need an entry in SCENE, or node_shape() will go on to the later groups and return
// false for it.
bool scene_node_shape(u32 type, NodeShape &shape) {
    return shape_in(SCENE, type, shape);
}

} // namespace flow
} // namespace tarrowen
