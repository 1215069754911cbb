#pragma once

#include "engine/renderer/cullable_twin.h"
#include "engine/renderer/render_object.h"
#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class MeshObject;
class RenderSceneGraph;
class RenderWorldServices;
class SceneGraph;
class StateReflectionStream;
struct UnitLodObjectDesc;

// A unit's level-of-detail switch over its meshes: each step names the meshes drawn while the
// object's height on screen lies in the step's range. Changes travel to the render-side twin.
class LODObject {
public:
    enum Record : u32 {
        SET_VISIBILITY = 0,
        SET_FORCED_STEP = 1,
        SET_BOUNDS = 2,
        SET_ORIENTATION_NODE = 3,
        SET_HEIGHT_OVERRIDE = 4,
        SET_CULLING = 5,
    };
    // Scripts hold LOD objects as light userdata; the tag tells them from other engine objects.
    enum : u32 { TYPE_TAG = 0x10D0B7EC, NO_STEP = 0xFFFFFFFF };
    // The class's render object class id; the render interface hands it out at start-up.
    static u32 class_id;

    // Bounding volume: box minimum, box maximum and the size the screen height is measured with.
    struct Bounds {
        float min[3], max[3];
        float radius;
    };

    LODObject(const UnitLodObjectDesc &description, SceneGraph *scene_graph, u32 node);
    ~LODObject() { tag = 0; }
    LODObject(const LODObject &) = delete;
    LODObject &operator=(const LODObject &) = delete;

    // Unregistered objects keep the change and send nothing.
    void set_visibility(bool visible);
    void set_culling(bool enabled);
    void set_forced_step(u32 step);
    // Only the twin takes the bounds: `bounds` stays the unit resource's record.
    void set_bounds(const Bounds &bounds);
    void set_orientation_node(u32 scene_graph_render_id, u32 node);
    // 0 or more: the height on screen to choose by; negative: measure it.
    void set_height_override(float height);

    u32 tag;
    RenderObjectReference reference;
    const UnitLodObjectDesc *description;
    SceneGraph *scene_graph;
    u32 node;
    u32 culling_flags;
    Bounds bounds;

private:
    // Appends `record` (its head filled in) to the create stream (visibility) or the update
    // stream; null when the object is not registered.
    template <typename Payload> u8 *write(bool visibility_stream, u32 kind, Payload record);
};

// The render thread's LOD object: chooses the steps to draw for a view. The render world keeps it
// in the culling sets its flags name, like a mesh.
class RenderLODObject : public CullableTwin {
public:
    enum : u32 { NO_STEP = 0xFFFFFFFF, NO_SLOT = 0xFFFFFFFF };
    static constexpr float MEASURE_HEIGHT = -10000.0f;

    struct Member {
        u32 class_id;
        u32 object; // render object id until resolved, then the slot
    };
    struct Step {
        explicit Step(Allocator &a) : members(a) {}
        float upper, lower;
        Array<Member> members;
    };

    // `mesh_ids` are the render ids of the unit's meshes, which the steps name by index.
    RenderLODObject(Allocator &a, const LODObject &lod, const u32 *mesh_ids, u32 mesh_count,
                    u32 occlusion_id);

    // Takes in the scene graph twin and turns the step members' ids into slots.
    void resolve(RenderWorldServices &world) override;
    // Kinds 1-4; the render world handles 0 and 5 itself.
    static void apply_record(RenderLODObject &lod, RenderWorldServices &world, u32 kind, const void *payload);
    void apply(u32 kind, const void *payload) override {
        if (world) apply_record(*this, *world, kind, payload);
    }

    u32 culling_flags() const override { return cull_flags; }
    u32 scene_graph_id() const override { return graph_id; }
    u32 node() const override { return node_index; }
    Matrix4x4 own_pose() const override;
    void bounds(Vector4 &min, Vector4 &max) const override {
        min = bounds_min;
        max = bounds_max;
    }

    // Appends the slots of the members of the chosen steps.
    static void collect_step_objects(const RenderLODObject &lod, const Matrix4x4 &view_projection,
                                     Array<u32> &out, float multiplier, u32 forced_step,
                                     float height_override);
    // The fraction of the view's height that a cube of half-size `radius` around the node's origin
    // covers, capped at 1.
    static float screen_height(const Matrix4x4 &view_projection, const Matrix4x4 &node_world, float radius);
    Matrix4x4 node_pose() const;

    u32 occlusion_id;
    float sort_value;
    u32 node_index;
    u32 graph_id; // the render id of the scene graph that places it
    RenderSceneGraph *scene_graph;
    RenderWorldServices *world;     // set when it is resolved
    Vector4 bounds_min, bounds_max; // w = 1
    float radius;
    u32 cull_flags;
    u32 forced_step;
    float height_override;
    Array<Step> steps;
};

// Builds a registered LOD object's twin on the render world's memory. `source` is a
// RenderLODSource.
struct RenderLODSource {
    const LODObject *lod;
    const MeshObject *const *meshes;
    u32 mesh_count;
    u32 occlusion_id;
};
void *make_render_lod_object(void *source, StateReflectionStream &buffer);

} // namespace tarrowen
