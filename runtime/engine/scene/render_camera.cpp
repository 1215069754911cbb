/*
 * Builds a camera's view, projection and frustum planes from its settings and its pose. Records
 * only overwrite the stored settings; update_frustum turns them into matrices, so a change shows
 * after its next call. The slice corners and the planes both depend on what that call left behind.
 * Camera space has x to the right, y forward and z up, which is why the y row of the projections
 * carries depth.
 */
#include "engine/scene/render_camera.h"

#include "engine/renderer/render_world_services.h"
#include "engine/renderer/state_reflection_stream.h"
#include "engine/scene/camera.h"
#include "engine/scene/render_scene_graph.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/utility/math_helpers.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

namespace camera {

Matrix4x4 identity() {
    Matrix4x4 m = {};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

// Does not divide by w; a caller that wants a point has to.
Vector4 transform(const Vector4 &v, const Matrix4x4 &m) {
    const float in[4] = {v.x, v.y, v.z, v.w};
    float out[4];
    for (int c = 0; c < 4; ++c)
        out[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c] + in[3] * m.m[3][c];
    return {out[0], out[1], out[2], out[3]};
}

Matrix4x4 perspective_matrix(const CameraProjection &p, float aspect) {
    const float n = p.near_range, f = p.far_range;
    float l, r, b, t;
    if (p.frustum_mode == CameraProjection::NEAR_BOUNDS) {
        l = p.left, r = p.right, b = p.bottom, t = p.top;
    } else if (p.frustum_mode == CameraProjection::TANGENT_BOUNDS) {
        // The tangents count outwards on each side, so left and bottom are negated: near 0.1 with
        // left 1 and right 1 gives -0.1 to 0.1. NEAR_BOUNDS takes signed values as they are.
        l = -n * p.left, r = n * p.right, b = -n * p.bottom, t = n * p.top;
    } else {
        // A 90 degree fov with near 0.1 and aspect 2 gives t = 0.1 and r = 0.2.
        t = tanf(p.vertical_fov / 2) * n;
        r = t * aspect;
        b = -t;
        l = -r;
    }
    Matrix4x4 m = {};
    m.m[0][0] = 2 * n / (r - l);
    // Shifts an off-centre frustum to the middle and is 0 for a symmetric one. It sits in the y
    // row, so the divide by w, which is y, turns it into a constant offset.
    m.m[1][0] = (r + l) / (l - r);
    m.m[1][1] = (t + b) / (b - t);
    // With m[3][2], maps depth after the divide: y = near gives 0 and y = far gives 1.
    m.m[1][2] = f / (f - n);
    m.m[1][3] = 1;
    m.m[2][1] = 2 * n / (t - b);
    m.m[3][2] = -n * f / (f - n);
    return m;
}

Matrix4x4 projection_matrix(const CameraProjection &p, float aspect) {
    if (p.projection_type == CameraProjection::PERSPECTIVE) return perspective_matrix(p, aspect);
    // An unknown type projects with the identity and is not reported.
    if (p.projection_type != CameraProjection::ORTHOGRAPHIC) return identity();
    const float l = p.left, r = p.right, b = p.bottom, t = p.top, n = p.near_range, f = p.far_range;
    Matrix4x4 m = {};
    m.m[0][0] = 2 / ((r - l) * aspect);
    m.m[3][0] = -(r + l) / (r - l);
    m.m[2][1] = 2 / (t - b);
    m.m[3][1] = -(t + b) / (t - b);
    m.m[1][2] = 1 / (f - n);
    m.m[3][2] = -n / (f - n);
    // Here w stays 1, so depth runs linearly from near to far.
    m.m[3][3] = 1;
    return m;
}

void frustum_planes(const Matrix4x4 &m, CameraPlane planes[6]) {
    float c[4][4]; // column j
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            c[j][i] = m.m[i][j];
    // With row vectors each clip coordinate is the point times one column, so 0 <= z <= w, -w <= x
    // <= w and -w <= y <= w become sums and differences of columns.
    float p[6][4];
    for (int i = 0; i < 4; ++i) {
        p[0][i] = c[2][i];
        p[1][i] = c[3][i] - c[2][i];
        p[2][i] = c[0][i] + c[3][i];
        p[3][i] = c[3][i] - c[0][i];
        p[4][i] = c[1][i] + c[3][i];
        p[5][i] = c[3][i] - c[1][i];
    }
    for (int k = 0; k < 6; ++k) {
        const float length = sqrtf(p[k][0] * p[k][0] + p[k][1] * p[k][1] + p[k][2] * p[k][2]);
        // Dividing by the normal's length makes plane distances true lengths, as depth sorting
        // expects. The last term changes sign because a plane is stored as a x + b y + c z = d.
        planes[k] = {p[k][0] / length, p[k][1] / length, p[k][2] / length, -p[k][3] / length};
    }
}

} // namespace camera

// The matrices are identities and the planes zero until the first update_frustum.
RenderCamera::RenderCamera(const CameraProjection &projection, const Matrix4x4 &pose)
    : RenderObject(Camera::class_id), node(NO_NODE), scene_graph_id(NO_NODE), scene_graph(nullptr),
      projection(projection), view(camera::identity()), projection_matrix(camera::identity()), pose(pose),
      previous_pose(pose), previous_view(camera::identity()), previous_projection(camera::identity()),
      planes(), aspect(1), width(0), height(0), post_projection(camera::identity()),
      fixed_fov_projection(camera::identity()), fixed_fov(FIXED_FOV), view_projection(camera::identity()) {}

RenderCamera::RenderCamera(const Camera &c) : RenderCamera(c.projection, camera::identity()) {
    node = c.node;
    // Only the graph's id is taken; until the render world sets the pointer, the camera keeps its
    // identity pose.
    scene_graph_id = c.scene_graph ? c.scene_graph->render_id : NO_NODE;
}

// The settings start after the 8-byte record head. Other kinds are ignored.
void RenderCamera::apply_record(RenderCamera &c, u32 kind, const void *payload) {
    const u8 *p = static_cast<const u8 *>(payload);
    if (kind == Camera::SET_PROJECTION)
        memcpy(&c.projection, p + 8, sizeof c.projection);
    else if (kind == Camera::SET_POST_PROJECTION)
        memcpy(&c.post_projection, p + 8, sizeof c.post_projection);
}

void RenderCamera::update_frustum(RenderCamera &c, float width, float height, float aspect) {
    // Must come before the rebuild. A second call with nothing changed makes previous equal to
    // current, and after the first call the previous view and projection are still identities.
    c.previous_pose = c.pose;
    c.previous_view = c.view;
    c.previous_projection = c.projection_matrix;
    c.width = width;
    c.height = height;
    c.aspect = aspect == -1.0f ? width / height : aspect;
    // A camera without a usable node keeps the pose it has, which is how directly placed cameras
    // work.
    if (c.node != NO_NODE && c.scene_graph && c.node < c.scene_graph->world.size())
        c.pose = c.scene_graph->world[c.node];
    c.view = math::inverse(c.pose);
    Matrix4x4 projection = camera::projection_matrix(c.projection, c.aspect);
    if (c.projection.projection_type == CameraProjection::PERSPECTIVE &&
        c.projection.frustum_mode == CameraProjection::FROM_FOV) {
        // Keeps the depth terms and replaces the scales: 55 degrees gives 1 / t of about 1.92, and
        // aspect 2 halves that for x. Other frustum modes leave fixed_fov_projection untouched.
        Matrix4x4 fixed = projection;
        const float t = tanf(c.fixed_fov / 2);
        fixed.m[0][0] = 1 / (t * c.aspect);
        fixed.m[2][1] = 1 / t;
        fixed.m[1][0] = fixed.m[1][1] = 0;
        c.fixed_fov_projection = math::multiply(fixed, c.post_projection);
    }
    c.projection_matrix = math::multiply(projection, c.post_projection);
    c.view_projection = math::multiply(c.view, c.projection_matrix);
    camera::frustum_planes(c.view_projection, c.planes);
}

void RenderCamera::frustum_slice_corners(Vector3 out[8], const RenderCamera &c, float slice_start,
                                         float slice_end) {
    // Clip-space corners; entry i + 4 is the far end of the edge that starts at entry i.
    static const float CORNERS[8][3] = {{1, -1, 0}, {-1, -1, 0}, {1, 1, 0}, {-1, 1, 0},
                                        {1, -1, 1}, {-1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    const Matrix4x4 inverse = math::inverse(c.projection_matrix);
    for (int i = 0; i < 8; ++i) {
        const Vector4 v = camera::transform({CORNERS[i][0], CORNERS[i][1], CORNERS[i][2], 1}, inverse);
        out[i] = {v.x / v.w, v.y / v.w, v.z / v.w};
    }
    // Turns distances past the near plane into fractions of an edge: with near 1 and far 101, a
    // slice start of 10 gives 0.1, which lies at depth 11.
    const float s = 1 / (c.projection.far_range - c.projection.near_range);
    for (int i = 0; i < 4; ++i) {
        // Copied first, because both entries are overwritten below.
        const Vector3 n = out[i], f = out[i + 4];
        const Vector3 d = {f.x - n.x, f.y - n.y, f.z - n.z};
        const float a = slice_start * s, b = slice_end * s;
        out[i] = {n.x + d.x * a, n.y + d.y * a, n.z + d.z * a};
        out[i + 4] = {n.x + d.x * b, n.y + d.y * b, n.z + d.z * b};
    }
}

// The buffer's owner must be the render world's services. The twin comes from their allocator, so
// it has to be freed there.
void *make_render_camera(void *camera, StateReflectionStream &buffer) {
    RenderWorldServices &world = *static_cast<RenderWorldServices *>(buffer.owner);
    return make_new<RenderCamera>(world.render_allocator(), *static_cast<const Camera *>(camera));
}

} // namespace tarrowen
