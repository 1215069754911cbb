#pragma once

#include "foundation/types.h"

namespace tarrowen {

class Unit;

namespace unit_parameters {

enum : u32 {
    MESH = 0xC560E7F6,
    MESH_MATERIAL = 0x46311E3A,
    LIGHT = 0x5577E098,
    LIGHT_COLOR = 0x06776DDA,
    LIGHT_ENABLED = 0xF298010F,
    LIGHT_INTENSITY = 0x32F447E5,
    LIGHT_FALLOFF_START = 0x34071EC3,
    LIGHT_FALLOFF_END = 0xEC298102,
    LIGHT_SPOT_ANGLE_START = 0x0C3C0BAB,
    LIGHT_SPOT_ANGLE_END = 0x9014EB76,
    CAMERA = 0x4A727664,
    CAMERA_VERTICAL_FOV = 0x0C38867A,
    CAMERA_NEAR_RANGE = 0x38229129,
    CAMERA_FAR_RANGE = 0xD597F500,
    COMPONENT_X = 0x8295151A, // also red
    COMPONENT_Y = 0x9A5DB2CD, // also green
    COMPONENT_Z = 0x88A824E8, // also blue
    COMPONENT_W = 0x22727CB1,
};

// Sets one parameter of every render object of the unit that the target selects: six words {object
// kind, object name, parameter, then for meshes material slot, variable and component, for light
// colours the component}. Kinds, parameters and components not known here change nothing.
void set_render_object_parameter(Unit &unit, const u32 *target, float value);

} // namespace unit_parameters
} // namespace tarrowen
