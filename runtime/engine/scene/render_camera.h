#pragma once

#include "engine/renderer/render_object.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class Camera;
class RenderSceneGraph;
class StateReflectionStream;

// What a camera projects with; record kind 0 carries it whole.
struct CameraProjection {
    enum Type : u32 { ORTHOGRAPHIC = 0, PERSPECTIVE = 1 };
    // Perspective only: from the vertical fov and the aspect, explicit bounds at the near plane,
    // or bounds as half-angle tangents.
    enum FrustumMode : u32 { FROM_FOV = 0, NEAR_BOUNDS = 1, TANGENT_BOUNDS = 2 };
    float near_range, far_range, vertical_fov;
    float left, right, bottom, top;
    u32 projection_type;
    u32 frustum_mode;
};
static_assert(sizeof(CameraProjection) == 36);

// A plane a x + b y + c z = d with (a, b, c) of unit length; the inner side is where
// a x + b y + c z - d > 0.
struct CameraPlane {
    float a, b, c, d;
};

namespace camera {
// Row-vector matrices: p' = p x M, depth 0 at the near plane and 1 at the far plane.
Matrix4x4 projection_matrix(const CameraProjection &p, float aspect);
Matrix4x4 perspective_matrix(const CameraProjection &p, float aspect);
// Near, far, left, right, bottom, top.
void frustum_planes(const Matrix4x4 &view_projection, CameraPlane planes[6]);
Matrix4x4 identity();
Vector4 transform(const Vector4 &v, const Matrix4x4 &m);
} // namespace camera

// The matrices of a camera: the render world keeps one per registered camera, and camera math
// builds temporary ones on the stack.
class RenderCamera : public RenderObject {
public:
    enum : u32 { NO_NODE = 0xFFFFFFFF };
    static constexpr float FIXED_FOV = 0.9599311f; // 55 degrees

    // A camera placed directly by the pose.
    RenderCamera(const CameraProjection &projection, const Matrix4x4 &pose);
    // The twin of a registered camera; its scene graph is set by the render world.
    explicit RenderCamera(const Camera &camera);

    void apply(u32 kind, const void *payload) override { apply_record(*this, kind, payload); }
    static void apply_record(RenderCamera &c, u32 kind, const void *payload);
    // Shifts the matrices into the previous ones and rebuilds them for the output size; an aspect
    // of exactly -1 means width / height.
    static void update_frustum(RenderCamera &c, float width, float height, float aspect);
    // The camera-space corners of the part of the frustum between the two distances past the near
    // plane: near corners 0-3, far corners 4-7.
    static void frustum_slice_corners(Vector3 out[8], const RenderCamera &c, float slice_start,
                                      float slice_end);

    u32 node;
    u32 scene_graph_id;
    RenderSceneGraph *scene_graph;
    CameraProjection projection;
    Matrix4x4 view;
    Matrix4x4 projection_matrix;
    Matrix4x4 pose;
    Matrix4x4 previous_pose;
    Matrix4x4 previous_view;
    Matrix4x4 previous_projection;
    CameraPlane planes[6];
    float aspect;
    float width;
    float height;
    Matrix4x4 post_projection;
    Matrix4x4 fixed_fov_projection;
    float fixed_fov;
    Matrix4x4 view_projection;
};

// Builds a registered camera's twin on the render world's memory.
void *make_render_camera(void *camera, StateReflectionStream &buffer);

} // namespace tarrowen
