#pragma once

#include "engine/renderer/render_object.h"
#include "foundation/collection/array.h"

namespace tarrowen {

class Material;
class MaterialManager;
struct RenderContext;
class RenderDevice;
class RenderMeshObject;
class RenderCamera;
class RenderResourceSet;
class SceneGraph;
class ShaderData;
struct MeshGeometry;
struct Skin;

// What a mesh object is made from: the mesh record of a unit resource or a scene.
struct MeshObjectPrototype {
    u32 culling_flags;
    u64 pass_flags;
    u32 name; // IdString32
    SceneGraph *scene_graph;
    u32 node;
    float bounding_volume[6]; // local box: min x, y, z, then max x, y, z
    u32 reserved;             // carried to the render side unread
    const Skin *skin;         // null: not skinned
};

// One renderable mesh of a unit: its geometry, one material per material slot and its place in
// the unit's scene graph. Registered meshes send their changes to their render-side twin
// (RenderMeshObject) as state-reflection records; unregistered ones send nothing.
class MeshObject {
public:
    enum : u32 { TYPE_TAG = 0x167E7974, NO_ID = 0xFFFFFFFF };
    enum Record : u32 {
        SET_VISIBILITY = 0,
        SET_PASS_FLAGS = 1,
        SET_MATERIALS = 2,
        SET_INSTANCE_KEY = 3,
        ADD_RESOURCE = 4,
        REMOVE_RESOURCE = 5,
        SET_SORT_VALUE = 6,
        SET_SKINNING = 7,
        SET_SSM_VISIBILITY = 8,
        SET_CULLING = 9,
    };
    // The class's render object class id; the render interface hands it out at start-up.
    static u32 class_id;

    // The old material's render object id (NO_ID when it had none) and the new material.
    struct Replaced {
        u32 old_id;
        Material *material;
    };

    MeshObject(Allocator &a, const MeshObjectPrototype &prototype, MeshGeometry *geometry);
    ~MeshObject();
    MeshObject(const MeshObject &) = delete;
    MeshObject &operator=(const MeshObject &) = delete;

    // Copies of the manager's materials, by slot name. A missing name is fatal unless the
    // missing-material level is "warning", which logs and takes a fallback material.
    void assign_materials(MaterialManager *manager, u64 unit_resource_name);
    // Replaces the material of every slot of the name: from a single-material resource, from the
    // set's material `material_name`, or a fallback without a resource or with a set lacking it.
    // Sends nothing; the caller registers the new material and reflects the materials.
    Replaced set_material(u32 slot_name, const void *material_resource, u32 material_name);
    // Replaces every slot's material from the single-material resource (fallbacks for null),
    // appending {old id, new material} per slot.
    void set_all_materials(Array<Replaced> &out, const void *material_resource);
    // A fresh material drawing with the substitute shader of "missing_shader".
    static Material *fallback_material(Allocator &a);

    void set_visibility(bool set, u8 mask);
    void set_ssm_visibility(u8 value);
    void set_culling(bool enabled);
    void set_shader_pass_flags(u64 mask);
    void set_instance_key(u32 key);
    void set_explicit_sort_value(u32 value);
    void reflect_materials();
    void reflect_skinning();

    // The material of a draw range; null when the range names no slot or the slot has none.
    Material *batch_material(u32 batch) const;
    // The component count of the first blend-weight channel's format; 0 without one.
    u32 skin_weight_count() const;

    // Writes one draw per batch of the render mesh into the context (render thread).
    static void render(RenderMeshObject &mesh, RenderContext &context, const RenderCamera &camera,
                       RenderDevice *device, const RenderResourceSet *resources, u64 sort_key_bits,
                       const ShaderData *store);

    u32 tag;
    RenderObjectReference reference; // id and the world's current buffer
    Allocator *allocator;
    u32 culling_flags;
    u8 visibility_flags;
    u64 pass_flags;
    u32 name;
    SceneGraph *scene_graph;
    u32 node;
    MeshGeometry *geometry;
    float bounding_volume[6];
    u32 reserved;
    const Skin *skin;
    Array<Material *> materials;

private:
    // Appends `record` (its head filled in) and `tail` zeroed bytes to the update stream; null
    // when the mesh is not registered.
    template <typename Payload> u8 *write(u32 kind, Payload record, u32 tail = 0);
    Material *take_material(u32 slot, Material *material);
};

} // namespace tarrowen
