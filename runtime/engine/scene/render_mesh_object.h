#pragma once

#include "engine/renderer/render_object.h"
#include "foundation/collection/array.h"

namespace tarrowen {

class MeshObject;
class RenderMaterial;
class RenderSceneGraph;
class RenderWorldServices;
class StateReflectionStream;
struct MeshGeometry;
struct Skin;

// One draw range of a render mesh: its prepared draw header and the material it draws with.
struct RenderBatch {
    u8 *description; // see draw_description.h
    u32 material_id; // render object id of the batch's material
    RenderMaterial *material;
    u32 bone_set;
};

// The render thread's twin of a MeshObject.
class RenderMeshObject : public RenderObject {
public:
    // Copies the mesh's fields and prepares one draw header per draw range of its geometry.
    RenderMeshObject(Allocator &a, const MeshObject &mesh, u32 occlusion_id, u64 resource_tag);
    ~RenderMeshObject() override;

    // Looks every batch's material up in the render world's object table and recomputes the merge
    // hashes. A material id that names no material leaves the batch without one (it draws nothing).
    static void resolve(RenderMeshObject &mesh, RenderWorldServices &world);
    // Every kind of the class; kind 2 stores the batches' material ids and resolves. Kinds 8 and 9
    // only feed the render world's own culling and shadow lists.
    static void apply_record(RenderMeshObject &mesh, RenderWorldServices &world, u32 kind,
                             const void *payload);
    static void update_merge_hashes(RenderMeshObject &mesh);

    u32 occlusion_id;
    Allocator *allocator;
    u32 node;
    u32 scene_graph_id;
    RenderSceneGraph *scene_graph; // set by the render world
    const MeshGeometry *geometry;
    float bounding_volume[6];
    u32 mesh_reserved;
    const Skin *skin;
    Array<RenderBatch> batches;
    u32 culling_flags;
    u8 visibility_flags;
    u64 pass_flags;
    u32 instance_key;
    u64 explicit_sort_bits;
    u32 reserved_word;
};

// Builds a registered mesh's twin on the render world's memory (the buffer's owner is the render
// world's services). `source` is a RenderMeshSource.
struct RenderMeshSource {
    const MeshObject *mesh;
    u32 occlusion_id;
    u64 resource_tag;
};
void *make_render_mesh_object(void *source, StateReflectionStream &buffer);

} // namespace tarrowen
