#pragma once

#include "engine/scene/light.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

struct ShaderDataBlock;

namespace resource_generator {

struct ShadowAtlas;

// What the per-light variables of one proxy draw are computed from.
struct LightDrawContext {
    // The light pose's rows normalized (a row shorter than 0.0001 becomes zero); w as in the pose.
    Vector4 x_axis, forward, up, position;
    // Face 0's world-to-shadow-map matrices of the two map kinds; zero without such a map.
    Matrix4x4 dynamic_shadow_matrix, cached_shadow_matrix;
    LightState state;
    const ShadowAtlas *atlas; // null: the light is drawn without shadow
    u32 light_index;          // in the render world's visible light list
    float shadow_intensity;
    const RenderLight *light;
    float time;
};

// The colour factor of a light's flicker value at the time; 1 without flicker.
float flicker_factor(u32 value, float time);

LightDrawContext make_light_draw_context(const RenderLight &light, u32 light_index, const ShadowAtlas *atlas,
                                         float shadow_intensity, float time);
// The context's pose as a matrix: the normalized axes and the position.
Matrix4x4 light_pose(const LightDrawContext &context);

struct LightVariableBinding;
// Writes one variable's value at every location of the binding into a draw's constant data.
using LightVariableSetter = void (*)(u8 *constants, const LightVariableBinding &binding,
                                     const LightDrawContext &context);

// Where one light variable lives in a pass's constant data.
struct LightVariableBinding {
    enum : u32 { NONE = 0xFFFFFFFF, MAX_LOCATIONS = 4 };
    u32 locations[MAX_LOCATIONS]; // NONE after the last one
    u16 klass, count;             // as the last location declares it
    u32 stride;
    // Bytes a setter may write at each location: the smallest span the declarations allow, so
    // that a shader declaring a variable smaller than its value is never written past.
    u32 size;
    LightVariableSetter setter;
};

enum : u32 { LIGHT_VARIABLE_COUNT = 13 };

// The thirteen variables in the order their bindings are made and applied.
struct LightVariableRow {
    u32 name;
    LightVariableSetter setter;
};
const LightVariableRow *light_variable_table();

// Fills `out` (room for LIGHT_VARIABLE_COUNT) with the variables the pass's own constant buffers
// declare, in table order; returns how many. Variables of shared buffers are not bound.
u32 bind_light_variables(LightVariableBinding *out, const ShaderDataBlock &pass);

// Runs the setters in order.
void apply_light_variables(u8 *constants, const LightVariableBinding *bindings, u32 count,
                           const LightDrawContext &context);

} // namespace resource_generator

} // namespace tarrowen
