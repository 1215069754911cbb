/*
 * Turns a local light into shadow cameras and into the matrix that addresses its atlas region.
 * shadow_face yields a pose and a shape, make_face_camera builds a padded projection from them,
 * and world_to_atlas remaps a view projection to a region. Matrices act on row vectors: axes in
 * rows 0 to 2, translation in row 3.
 */
#include "application/rendering/resource_generator/shadow_mapping/shadow_atlas_faces.h"

#include "engine/scene/render_camera.h"
#include "foundation/memory/allocator.h"
#include "foundation/utility/math_helpers.h"

namespace tarrowen {

namespace resource_generator {

namespace {

// Rows x, y (view direction) and z of each cube face.
constexpr float CUBE_FACES[6][3][3] = {
    {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
};

const float HALF_PI = 1.5707964f;

} // namespace

// An omni light keeps only its position and falloff end; its rotation rows are replaced, so the
// faces stay aligned with the world axes however the light is turned. A face index of 6 or more
// falls back to face 0.
ShadowFace shadow_face(const LightState &light, const Matrix4x4 &light_pose, u32 face) {
    ShadowFace out;
    out.pose = light_pose;
    out.shape = light;
    if (light.type != LightState::OMNI) return out;
    const u32 f = face < 6 ? face : 0;
    for (u32 row = 0; row < 3; ++row)
        for (u32 k = 0; k < 3; ++k)
            out.pose.m[row][k] = CUBE_FACES[f][row][k];
    out.pose.m[0][3] = out.pose.m[1][3] = out.pose.m[2][3] = 0;
    out.shape = LightState();
    out.shape.falloff_end = light.falloff_end;
    out.shape.spot_angle_end = HALF_PI;
    out.shape.flags = LightState::CASTS_SHADOWS;
    out.shape.type = LightState::SPOT;
    return out;
}

// Padding 4 at resolution 512 gives 1 - 8 / 512 = 0.984375. The scale is positive only while
// resolution exceeds twice the padding.
float face_padding_scale(u32 padding, u32 resolution) {
    return 1.0f - 2.0f * float(padding) / float(resolution);
}

RenderCamera *make_face_camera(Allocator &allocator, const ShadowFace &face, u32 padding, u32 resolution) {
    const LightState &s = face.shape;
    CameraProjection projection = {};
    projection.near_range = 0.1f;
    Matrix4x4 pose = face.pose;
    if (s.type == LightState::BOX) {
        // A box keeps its minimum in falloff_start, box_min_y, spot_angle_start and its maximum in
        // falloff_end, spot_angle_end, box_max_z; the camera starts on its near face.
        projection.projection_type = CameraProjection::ORTHOGRAPHIC;
        projection.far_range = s.spot_angle_end - s.box_min_y;
        projection.left = s.falloff_start;
        projection.right = s.falloff_end;
        projection.bottom = s.spot_angle_start;
        projection.top = s.box_max_z;
        // Depth is measured from the box's minimum: with a minimum of -2 and a maximum of 6 the
        // origin steps back 2 and far_range is 8.
        for (u32 k = 0; k < 3; ++k)
            pose.m[3][k] += pose.m[1][k] * s.box_min_y;
    } else {
        projection.projection_type = CameraProjection::PERSPECTIVE;
        projection.frustum_mode = CameraProjection::FROM_FOV;
        projection.far_range = s.falloff_end;
        projection.vertical_fov = s.spot_angle_end;
    }
    RenderCamera *camera = make_new<RenderCamera>(allocator, projection, pose);
    const float scale = face_padding_scale(padding, resolution);
    camera->post_projection = camera::identity();
    camera->post_projection.m[0][0] = camera->post_projection.m[1][1] = scale;
    RenderCamera::update_frustum(*camera, 1.0f, 1.0f, 1.0f);
    return camera;
}

// The y scale is negative because v runs downwards. For region {0.5, 0, 0.25, 0.25} the corner
// (-1, 1) lands on (0.5, 0) and (1, -1) on (0.75, 0.25).
Matrix4x4 world_to_atlas(const Matrix4x4 &view_projection, const float region[4]) {
    Matrix4x4 t = camera::identity();
    t.m[0][0] = region[2] / 2;
    t.m[1][1] = -region[3] / 2;
    t.m[3][0] = region[0] + region[2] / 2;
    t.m[3][1] = region[1] + region[3] / 2;
    return math::multiply(view_projection, t);
}

} // namespace resource_generator

} // namespace tarrowen
