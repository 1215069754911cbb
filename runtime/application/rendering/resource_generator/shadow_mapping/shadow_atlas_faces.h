#pragma once

#include "engine/scene/light.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class Allocator;
class RenderCamera;

namespace resource_generator {

// One shadow face of a local light: omni lights have six looking along -X, +X, -Y, +Y, -Z, +Z,
// spot and box lights one with the light's own pose.
struct ShadowFace {
    Matrix4x4 pose;
    // What the camera and the coverage read: the light's own block, or for an omni face a 90 degree
    // spot reaching the light's falloff end.
    LightState shape;
};

inline u32 shadow_face_count(const LightState &light) {
    return light.type == LightState::OMNI ? 6 : 1;
}
ShadowFace shadow_face(const LightState &light, const Matrix4x4 &light_pose, u32 face);

// The x and y scale that keeps `padding` texels free on every side of a face's region.
float face_padding_scale(u32 padding, u32 resolution);

// The face's camera on `allocator` (frame scratch), its frustum up to date.
RenderCamera *make_face_camera(Allocator &allocator, const ShadowFace &face, u32 padding, u32 resolution);

// Maps world positions into the region {x, y, width, height} (atlas units, v downwards).
Matrix4x4 world_to_atlas(const Matrix4x4 &view_projection, const float region[4]);

} // namespace resource_generator

} // namespace tarrowen
