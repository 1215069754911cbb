#pragma once

#include "application/terrain/terrain_object.h"
#include "engine/renderer/cullable_twin.h"
#include "engine/renderer/device/batch_description.h"

namespace tarrowen {

class RenderMaterial;
class RenderSceneGraph;
class RenderWorldServices;
class StateReflectionStream;

// The payload of a layers record (kind 0): the slot name, the layer count and the layers.
struct TerrainLayersRecord {
    u32 class_id, object_id;
    u32 material_slot;
    u32 layer_count;
    struct Layer {
        u64 texture; // the texture resource's address
        u32 role;
        u32 padding;
    } layers[TerrainObject::MAX_LAYERS];
};

// The render thread's terrain: one 33 x 33 vertex grid, drawn instanced over the patches chosen
// for each camera. The render world keeps it in the culling sets its flags name.
class RenderTerrainObject : public CullableTwin {
public:
    enum : u32 {
        GRID_SIDE = 33,
        GRID_VERTICES = GRID_SIDE * GRID_SIDE,
        GRID_VERTEX_BYTES = 8,
        STRIP_LIMIT = 24,
        PATCH_BYTES = 32,
        FORMAT_FLOAT2 = 1,
    };
    struct MaterialEntry {
        u32 slot;
        u32 id;                   // the material's render object id
        RenderMaterial *material; // null until resolved, or when the id names no material
    };

    RenderTerrainObject(Allocator &a, const TerrainObject &terrain);
    ~RenderTerrainObject() override;

    // Builds the grid and allocates the index buffer, the vertex buffer, the vertex description
    // and the patch buffer.
    void allocate_resources(RenderResourceContext &context) override;
    void deallocate_resources(RenderResourceContext &context) override;
    // Takes in its scene graph and materials.
    void resolve(RenderWorldServices &world) override;
    // Kinds 0 and 3 to 5; the render world handles kind 2 itself.
    void apply(u32 kind, const void *payload) override;

    u32 culling_flags() const override { return flags; }
    u32 scene_graph_id() const override { return graph_id; }
    u32 node() const override { return node_index; }
    Matrix4x4 own_pose() const override;
    void bounds(Vector4 &min, Vector4 &max) const override;

    // The grid's 16-bit indices: strips of at most STRIP_LIMIT columns, each after degenerate
    // triangles over row 0.
    static void grid_indices(Array<u16> &out);
    const RenderMaterial *find_material(u32 slot) const;

    Allocator *allocator;
    u32 node_index;
    u32 graph_id;
    RenderSceneGraph *scene_graph;
    RenderWorldServices *world; // set when it is resolved
    float bounds_min[3], bounds_max[3];
    u32 flags;
    const TerrainPatchNode *nodes;
    u32 node_count;
    u32 material_slot;
    TerrainObject::Layer layers[TerrainObject::MAX_LAYERS];
    u32 layer_count;
    u64 pass_flags;
    Array<MaterialEntry> materials; // sorted by slot

    Array<u8> vertices;
    Array<u16> indices;
    VertexBufferDescription vertex_buffer;
    IndexBufferDescription index_buffer;
    VertexDescription vertex_description;
    RawBufferDescription patch_buffer;
    BatchDescription batch;

private:
    void resolve_materials();
    void refresh_material_shaders();
};

// Builds a registered terrain's twin on the render world's memory (the proxy's builder).
void *make_render_terrain_object(void *terrain, StateReflectionStream &buffer);

} // namespace tarrowen
