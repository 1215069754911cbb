/*
 * Ties a projection and a scene-graph node to a render-side twin, and answers questions about
 * points on the spot. Changes leave through write, which puts the object's head in front of each
 * payload. The conversions and the frustum test don't need the twin: they build their matrices
 * from the projection and the node's current world matrix, so they work for unregistered cameras
 * too.
 */
#include "engine/scene/camera.h"

#include "engine/renderer/state_reflection_stream.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/utility/math_helpers.h"

#include <cfloat>
#include <cstring>

namespace tarrowen {

u32 Camera::class_id = 0;

Camera::Camera(Allocator &a, SceneGraph *scene_graph, u32 node, const CameraProjection &projection)
    : allocator("Camera", a, 1), scene_graph(scene_graph), node(node), projection(projection), name(0),
      data(allocator) {
    tag = TYPE_TAG;
}

// The reference isn't copied, so the new camera doesn't take over the other's registration.
Camera::Camera(Allocator &a, const Camera &other)
    : allocator("Camera", a, 1), scene_graph(other.scene_graph), node(other.node),
      projection(other.projection), name(other.name), data(allocator) {
    data.bytes = other.data.bytes;
    data.free_head = other.data.free_head;
    tag = TYPE_TAG;
}

Camera::~Camera() {
    data.bytes.set_capacity(0);
    tag = 0;
}

// payload_size includes the 8-byte head, and the returned pointer lies just past it. A matrix of
// 16 floats asks for 8 + 64 = 72 bytes and fills the last 64. Callers must test for null, the
// result for an unregistered camera.
void *Camera::write(u32 kind, u32 payload_size) {
    // Only registered cameras reach their twin; the others have no stream to write into.
    StateReflectionStream *s = reference.registered();
    if (!s) return nullptr;
    u8 *p = static_cast<u8 *>(s->update_stream(0).write(kind, payload_size, 4));
    const u32 head[2] = {class_id, reference.id};
    memcpy(p, head, sizeof head);
    return p + sizeof head;
}

void Camera::reflect_projection() {
    if (void *p = write(SET_PROJECTION, 8 + sizeof projection)) memcpy(p, &projection, sizeof projection);
}

void Camera::set_post_projection_transform(const Matrix4x4 &transform) {
    if (void *p = write(SET_POST_PROJECTION, 8 + sizeof transform)) memcpy(p, &transform, sizeof transform);
}

const Matrix4x4 &Camera::pose() const {
    return scene_graph->world[node];
}

Vector3 Camera::screen_to_world(const Camera &c, float x, float y, float depth, u32 width, u32 height) {
    const float w = float(width), h = float(height);
    // Pixels map to -1..1 on both axes: at width 1920, x = 0 gives -1, 960 gives 0 and 1920 gives
    // 1. Width and height must not be 0.
    const Vector4 s = {(2 * x - w) / w, (2 * y - h) / h, depth, 1};
    const Matrix4x4 inverse = math::inverse(camera::projection_matrix(c.projection, w / h));
    const Vector4 q = camera::transform(camera::transform(s, inverse), c.pose());
    return {q.x / q.w, q.y / q.w, q.z / q.w};
}

Vector2 Camera::world_to_screen(const Camera &c, const Vector3 &p, u32 width, u32 height, float &depth) {
    const float w = float(width), h = float(height);
    Vector4 v = camera::transform({p.x, p.y, p.z, 1}, math::inverse(c.pose()));
    // Pushes view-space y away from zero on its own side; exactly 0 becomes +1e-7.
    v.y = v.y >= 0 ? v.y + 1e-7f : v.y - 1e-7f;
    const Vector4 k = camera::transform(v, camera::projection_matrix(c.projection, w / h));
    depth = k.z / k.w;
    return {(k.x / k.w + 1) * w * 0.5f, (k.y / k.w + 1) * h * 0.5f};
}

bool Camera::inside_frustum(const Camera &c, const Vector3 &p, u32 width, u32 height, float &distance) {
    RenderCamera temporary(c.projection, c.pose());
    RenderCamera::update_frustum(temporary, float(width), float(height), -1.0f);
    distance = FLT_MAX;
    for (const CameraPlane &plane : temporary.planes) {
        const float d = plane.a * p.x + plane.b * p.y + plane.c * p.z - plane.d;
        if (d < distance) distance = d;
    }
    // The smallest plane distance decides: 3 from one plane but -0.5 from another gives -0.5 and
    // fails, and a point lying on a plane gives 0 and fails as well.
    return distance > 0;
}

} // namespace tarrowen
