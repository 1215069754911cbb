#pragma once

#include "engine/renderer/cullable_twin.h"
#include "foundation/collection/array.h"

namespace tarrowen {

class JobManager;
class RenderCamera;
class RenderInterface;
class RenderResourceContext;
class RenderResourceSet;
class RenderWorld;
class ShaderData;
class StateReflectionStream;
class UmbraCuller;
struct CulledDraw;
struct RenderContext;

// What a callback object made its user data with: created on the main thread at registration.
struct CallbackCreationContext {
    Allocator *allocator; // the render world's
    RenderInterface *render_interface;
    void *owner; // the owner's registration record
};

// One view of the world, handed to every view callback.
struct CallbackViewContext {
    const RenderCamera *camera;
    RenderResourceSet *resource_map;
    Array<RenderContext *> *render_contexts; // the first is the view's own
    ShaderData *shader_data;                 // null when the view has none
    UmbraCuller *occlusion;                  // null without loaded occlusion data
    JobManager *job_manager;
    RenderWorld *world;
};

// One draw item of the object in a draw job.
struct CallbackJobContext {
    const CulledDraw *view;
    RenderContext *render_context;
    RenderResourceContext *resource_context;
    u32 slot;
};

// Where a culled callback object is: its flags, local bounds and the node that places it.
struct CallbackCullingInfo {
    u32 flags; // CullableTwin's bits
    Vector4 min, max;
    float radius;
    u32 node;           // CullableTwin::NO_NODE: the identity
    u32 scene_graph_id; // the render scene graph the node is in
};

// A render object whose render-side behaviour is a table of functions over its user data. Every
// function may be null.
struct CallbackBlock {
    u32 reserved;
    u32 id; // 0xFFFFFFFF until registered
    StateReflectionStream **buffer;
    void *(*create)(const CallbackCreationContext &context, Allocator &a);
    void (*destroy)(void *user, Allocator &a);
    void (*create_resources)(void *user, RenderResourceContext *context);
    void (*release_resources)(void *user, RenderResourceContext *context);
    void (*attach)(void *user, RenderWorld &world);
    void (*view_render)(void *user, const CallbackViewContext &view);
    void (*object_render)(void *user, const CallbackJobContext &job);
    void (*state)(void *user, u32 kind, const void *payload, u32 size, RenderWorld &resolver);
    void (*culling_info)(void *user, CallbackCullingInfo &out);
};

// The render-side twin: the block, its culling flags (CULL_NONE without culling info) and the user
// data create returned.
class RenderCallbackObject : public CullableTwin {
public:
    RenderCallbackObject();

    u32 culling_flags() const override { return flags; }
    u32 scene_graph_id() const override { return info.scene_graph_id; }
    u32 node() const override { return info.node; }
    Matrix4x4 own_pose() const override;
    void bounds(Vector4 &min, Vector4 &max) const override;

    CallbackBlock block;
    u32 flags;
    CallbackCullingInfo info;
    void *user;
};

} // namespace tarrowen
