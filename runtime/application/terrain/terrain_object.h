#pragma once

#include "application/terrain/terrain_patches.h"
#include "engine/renderer/render_object.h"
#include "foundation/collection/array.h"

namespace tarrowen {

class Material;
class RenderCamera;
class RenderDevice;
class RenderResourceSet;
class RenderTerrainObject;
class RenderWorldProxy;
class ResourceManager;
class SceneGraph;
class ShaderData;
struct RenderContext;
struct UnitResource;
struct UnitTerrainDesc;

// What one terrain draw needs of its view.
struct TerrainRenderParams {
    RenderContext *context;
    RenderDevice *device;
    const RenderResourceSet *resources; // the named render resources, may be null
    const RenderCamera *camera;         // draws: near plane, far range, matrices
    const RenderCamera *lod_camera;     // chooses the patches: view-projection and position
    u64 sort_key;
    const ShaderData *store; // may be null
};

// A height-field terrain of a unit, drawn as a quadtree of instanced grid patches. Its changes
// travel to the render-side twin (RenderTerrainObject) while it is registered.
class TerrainObject {
public:
    enum Record : u32 {
        SET_LAYERS = 0,
        SET_VISIBILITY = 2,
        SET_PASS_FLAGS = 3,
        SET_MATERIALS = 4,
        REFRESH_MATERIALS = 5,
    };
    enum : u32 { MAX_LAYERS = 16, VALUES_PER_ENTRY = 5, VISIBILITY_FLAGS = 0x3 };
    // The first word, by which a script's handle is known for a terrain (as cameras and lights are).
    enum : u32 { TYPE_TAG = 0x7E44A1B2 };
    struct Layer {
        const void *texture; // a texture resource (its RenderResource head first), or null
        u32 role;
    };
    struct MaterialEntry {
        u32 slot;
        Material *material;
    };

    // `material_resource` null: the slot's material comes from the unit's material table, which
    // must have it.
    TerrainObject(Allocator &a, const UnitTerrainDesc &description, const UnitResource &unit,
                  const void *material_resource, ResourceManager *resource_manager);
    ~TerrainObject();
    TerrainObject(const TerrainObject &) = delete;
    TerrainObject &operator=(const TerrainObject &) = delete;

    static u32 class_id();

    // Records are written only while the terrain is registered.
    void set_visibility(u8 value);
    void set_shader_pass_flags(u64 flags);
    void reflect_materials();
    // Replaces the material of the slot, if the terrain has it; `proxy` null: only locally.
    void set_material(u32 slot, const void *material_resource, RenderWorldProxy *proxy);
    // The index-th value of the first layer entry of that name; 0 without one.
    u32 layer_value(u32 name, u32 index) const;

    // Fills the box's screen rectangle and visible flag from the view-projection; true when the
    // box is visible.
    static bool test_patch_box(TerrainPatchBox &box, const Matrix4x4 &view_projection);
    // Appends, for every visible region below the node, the coarsest patch fine enough for its
    // distance to the camera.
    static void select_patches(const TerrainPatchNode *nodes, u32 node_count, u32 node, const Vector3 &centre,
                               float width, float height, u32 level, const TerrainPatchView &view,
                               Array<TerrainPatch> &out);
    // Draws the twin for one camera: one draw of its grid instanced over the chosen patches.
    static void render(RenderTerrainObject &terrain, const TerrainRenderParams &params);

    u32 tag;
    RenderObjectReference reference;
    Allocator *allocator;
    SceneGraph *scene_graph; // set when the unit attaches the terrain
    u32 node;
    const UnitTerrainDesc *description;
    u32 material_slot;
    Layer layers[MAX_LAYERS];
    u32 layer_count;
    Array<MaterialEntry> materials; // sorted by slot
    u64 pass_flags;

private:
    // Appends a record of `payload_size` bytes to the update stream: `record` (its head filled in)
    // as far as it fits, zeroes after it; null when the terrain is not registered.
    template <typename Payload> u8 *write(u32 kind, Payload record, u32 payload_size = sizeof(Payload));
};

} // namespace tarrowen
