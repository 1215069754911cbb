#pragma once

#include "application/rendering/resource_generator/resource_generator.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

// Raised by the scripts' bake request; the first static shadow map that redraws clears it.
extern u8 static_shadow_bake_request;

namespace resource_generator {

// "static_shadow_mapping": one shadow map of a directional light over a fixed square of the world
// for casters that do not move. The matrix follows the shading environment every run; the map is
// redrawn only on a bake request while "ssm_enabled" is 1.
struct StaticShadowMapping : Modifier {
    StaticShadowMapping()
        : Modifier(STATIC_SHADOW_MAPPING), light_direction(0), expose_rotation(0), output(0),
          world_to_shadow(), mask_material(0) {}

    void load(ConstConfigItem item);
    void render(u64 base_key, u32 *order_counter, GeneratorContext &context);

    u32 light_direction;
    u32 expose_rotation;
    u32 output;
    Matrix4x4 world_to_shadow;
    u32 mask_material;
};

// The static map's camera: placed n + R behind the centre along the (unnormalised) direction,
// turned by the rotation in degrees about it.
struct StaticShadowCamera {
    Matrix4x4 pose;
    float near_range, far_range, half_extent;
};
StaticShadowCamera static_shadow_camera(const Vector3 &centre, const Vector3 &direction, float near_value,
                                        float far_value, float radius, float rotation_degrees);

} // namespace resource_generator

} // namespace tarrowen
