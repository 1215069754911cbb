#pragma once

#include "engine/scene/render_camera.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/utility/dynamic_data_store.h"

namespace tarrowen {

class SceneGraph;

// A unit's camera as scripts and Flow see it: the projection and the scene-graph node that places
// it. Its matrices live in its render-side twin.
class Camera {
public:
    enum : u32 { TYPE_TAG = 0x967D35E4 };
    enum Record : u32 { SET_PROJECTION = 0, SET_POST_PROJECTION = 1 };
    // The class's render object class id; the render interface hands it out at start-up.
    static u32 class_id;

    Camera(Allocator &a, SceneGraph *scene_graph, u32 node, const CameraProjection &projection);
    // Takes the other camera's scene graph, node, projection, name and script data.
    Camera(Allocator &a, const Camera &other);
    ~Camera();
    Camera(const Camera &) = delete;
    Camera &operator=(const Camera &) = delete;

    // Send the projection or the post-projection transform to the twin; unregistered cameras send
    // nothing.
    void reflect_projection();
    void set_post_projection_transform(const Matrix4x4 &transform);

    // The world matrix of the camera's node.
    const Matrix4x4 &pose() const;
    static Vector3 screen_to_world(const Camera &c, float x, float y, float depth, u32 width, u32 height);
    static Vector2 world_to_screen(const Camera &c, const Vector3 &p, u32 width, u32 height, float &depth);
    // Whether the point is strictly inside the frustum; `distance` is its smallest signed distance to
    // the six frustum planes (above 0 inside).
    static bool inside_frustum(const Camera &c, const Vector3 &p, u32 width, u32 height, float &distance);

    u32 tag;
    RenderObjectReference reference;
    ChildAllocator allocator; // "Camera"
    SceneGraph *scene_graph;
    u32 node;
    CameraProjection projection;
    u32 name;
    DynamicData data;

private:
    void *write(u32 kind, u32 payload_size);
};

} // namespace tarrowen
