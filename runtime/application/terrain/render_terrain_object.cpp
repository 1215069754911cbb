/*
 * Keeps the render-side state of a terrain and builds the one grid mesh it is drawn with. The
 * constructor copies what it needs from the TerrainObject and fills in buffer descriptions,
 * `allocate_resources` turns these into device resources and a batch, and `resolve` links the twin
 * to its scene graph and materials. Later changes arrive through `apply` as raw records. Materials
 * are held by render object id, and their pointers are looked up again whenever the list changes
 * or a refresh is asked for.
 */
#include "application/terrain/render_terrain_object.h"
#include "application/terrain/terrain_object_records.h"

#include "application/unit/unit_resource.h"
#include "engine/renderer/render_world_services.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/renderer/state_reflection_stream.h"
#include "engine/scene/material.h"
#include "engine/scene/render_material.h"
#include "engine/scene/render_scene_graph.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/utility/unaligned.h"

#include <algorithm>
#include <cstring>

namespace tarrowen {

namespace {

enum : u32 { SEMANTIC_POSITION = 0 };

// Writes the triangles of grid columns x0 to x1 in vertical strips, so that vertices of one row
// are still recent when the next row uses them. Too wide a range is cut into pieces of b - 2 = 22
// columns, which are narrow enough not to be cut again. For the full grid (0 to 32) that gives
// columns 0 to 22 by recursion, then 22 to 32 in the loops below; both pieces use vertex column
// 22.
void strip(Array<u16> &out, u32 x0, u32 x1, u32 y0, u32 y1) {
    const u32 b = RenderTerrainObject::STRIP_LIMIT, pitch = RenderTerrainObject::GRID_SIDE;
    u32 x = x0;
    while (x1 - x + 1 >= b) {
        strip(out, x, x + b - 2, y0, y1);
        x += b - 2;
    }
    // Degenerate triangles over grid row 0 start the strip, whatever its first row.
    if (2 * (x1 - x) + 1 > b && x != x1) {
        // For 22 columns 2 * 22 + 1 = 45 exceeds 24 and these 22 zero-area triangles are written;
        // for the last 10 columns 21 does not, so none are. They draw nothing but touch the row's
        // vertices in order.
        for (u32 c = x; c < x1; ++c) {
            out.push_back(u16(c));
            out.push_back(u16(c));
            out.push_back(u16(c + 1));
        }
    }
    for (u32 r = y0; r < y1; ++r) {
        for (u32 c = x; c < x1; ++c) {
            const u32 a = pitch * r + c;
            // Two triangles share the diagonal from a + 1 to a + pitch: the first cell gives 0,
            // 33, 1 and 1, 33, 34. The largest index is 1088, so 16 bits are enough.
            for (u32 i : {a, a + pitch, a + 1, a + 1, a + pitch, a + pitch + 1})
                out.push_back(u16(i));
        }
    }
}

} // namespace

// The patch nodes are borrowed from the terrain's description, not copied, so the description must
// outlive this twin. A terrain without a scene graph gets the id 0xFFFFFFFF, and an entry without
// a material gets NOT_REGISTERED. Material pointers start null because the render world is not
// known yet.
RenderTerrainObject::RenderTerrainObject(Allocator &a, const TerrainObject &terrain)
    : CullableTwin(TerrainObject::class_id()), allocator(&a), node_index(terrain.node),
      graph_id(terrain.scene_graph ? terrain.scene_graph->render_id : 0xFFFFFFFF), scene_graph(nullptr),
      world(nullptr), flags(terrain.description->flags), nodes(terrain.description->patch_nodes.data()),
      node_count(terrain.description->patch_nodes.size()), material_slot(terrain.material_slot), layers{},
      layer_count(terrain.layer_count), pass_flags(terrain.pass_flags), materials(a), vertices(a),
      indices(a), vertex_buffer{}, index_buffer{}, vertex_description{}, patch_buffer{}, batch{} {
    memcpy(bounds_min, terrain.description->bounds, sizeof bounds_min);
    memcpy(bounds_max, terrain.description->bounds + 3, sizeof bounds_max);
    memcpy(layers, terrain.layers, sizeof layers);
    for (const TerrainObject::MaterialEntry &e : terrain.materials)
        materials.push_back(
            {e.slot, e.material ? e.material->reference.id : u32(RenderObjectReference::NOT_REGISTERED),
             nullptr});
    std::sort(materials.begin(), materials.end(),
              [](const MaterialEntry &x, const MaterialEntry &y) { return x.slot < y.slot; });

    // Handles start as NONE until allocation. The descriptions keep the addresses of the member
    // arrays `vertices` and `indices`, so the object must stay where it was built.
    vertex_buffer.resource = {RenderResource::VERTEX_BUFFER, render_resource_handle::NONE};
    vertex_buffer.update_mode = BUFFER_UPDATE_STATIC;
    vertex_buffer.vertex_count = GRID_VERTICES;
    vertex_buffer.stride = GRID_VERTEX_BYTES;
    vertex_buffer.data_source_kind = BUFFER_SOURCE_CONTAINER;
    vertex_buffer.data_source = &vertices;
    index_buffer.resource = {RenderResource::INDEX_BUFFER, render_resource_handle::NONE};
    index_buffer.update_mode = BUFFER_UPDATE_STATIC;
    index_buffer.index_width = 0;
    index_buffer.data_source_kind = BUFFER_SOURCE_CONTAINER;
    index_buffer.data_source = &indices;
    vertex_description.resource = {RenderResource::VERTEX_DESCRIPTION, render_resource_handle::NONE};
    vertex_description.elements[0] = {SEMANTIC_POSITION, FORMAT_FLOAT2, 0, 0, 0, {}};
    vertex_description.element_count = 1;
    patch_buffer.resource = {RenderResource::RAW_BUFFER, render_resource_handle::NONE};
    patch_buffer.update_mode = 1;
}

RenderTerrainObject::~RenderTerrainObject() {}

void RenderTerrainObject::grid_indices(Array<u16> &out) {
    out.clear();
    strip(out, 0, GRID_SIDE - 1, 0, GRID_SIDE - 1);
}

// Vertices are written row by row, matching the `pitch * r + c` numbering in `strip`, with both
// coordinates running from 0 to 1: column 16 gives 16 / 32 = 0.5. The arrays and the index count
// must be complete before the `alloc` calls, which read the data through the descriptions.
void RenderTerrainObject::allocate_resources(RenderResourceContext &context) {
    vertices.resize(GRID_VERTICES * GRID_VERTEX_BYTES);
    float *v = reinterpret_cast<float *>(vertices.data());
    for (u32 row = 0; row < GRID_SIDE; ++row) {
        for (u32 column = 0; column < GRID_SIDE; ++column) {
            *v++ = float(column) / float(GRID_SIDE - 1);
            *v++ = float(row) / float(GRID_SIDE - 1);
        }
    }
    grid_indices(indices);
    index_buffer.index_count = indices.size();
    context.alloc(&index_buffer.resource);
    context.alloc(&vertex_buffer.resource);
    context.alloc(&vertex_description.resource);
    context.alloc(&patch_buffer.resource);
    // The batch copies the resource heads by value, so it is filled after allocation; earlier it
    // would copy NONE handles. The grid has 6210 indices, hence 2070 primitives: 2048 for the
    // cells and 22 degenerate ones.
    batch = {};
    batch.resources[0] = vertex_description.resource;
    batch.resources[1] = vertex_buffer.resource;
    batch.resources[2] = index_buffer.resource;
    batch.resource_count = 3;
    batch.primitive_type = 0;
    batch.primitive_count = indices.size() / 3;
    batch.first_index = 0;
    batch.vertex_count = GRID_VERTICES;
    batch.instance_count = 1;
}

void RenderTerrainObject::deallocate_resources(RenderResourceContext &context) {
    context.dealloc(&index_buffer.resource);
    context.dealloc(&vertex_buffer.resource);
    context.dealloc(&vertex_description.resource);
    context.dealloc(&patch_buffer.resource);
}

// `world` must be set first: the material lookup goes through it, and the shader refresh uses it
// without a null test.
void RenderTerrainObject::resolve(RenderWorldServices &w) {
    world = &w;
    scene_graph = w.scene_graph(graph_id);
    resolve_materials();
    refresh_material_shaders();
}

// The class is checked before the cast, so an id that names another kind of object leaves the
// entry null. Without a world every entry becomes null.
void RenderTerrainObject::resolve_materials() {
    for (MaterialEntry &e : materials) {
        const RenderObject *o = world ? static_cast<const RenderObject *>(world->find_object(e.id)) : nullptr;
        e.material = o && o->object_class == Material::class_id
                         ? static_cast<RenderMaterial *>(const_cast<RenderObject *>(o))
                         : nullptr;
    }
}

// A material copied from its resource leaves its shader to its owner, as a mesh's does: the
// terrain gives each its shader and its template's values.
void RenderTerrainObject::refresh_material_shaders() {
    for (MaterialEntry &e : materials)
        if (e.material)
            RenderMaterial::setup(*e.material, world->shader_manager(), e.material->material_template,
                                  nullptr, 1);
}

// Records are copied out of the payload before use, which asks no alignment of it. Kinds without a
// case here are ignored.
void RenderTerrainObject::apply(u32 kind, const void *payload) {
    switch (kind) {
    case TerrainObject::SET_LAYERS: {
        TerrainLayersRecord r;
        memcpy(&r, payload, sizeof r);
        material_slot = r.material_slot;
        // The count is capped at the array's 16 entries, while the loop copies all 16 whatever the
        // count, so no layer of an earlier record remains.
        layer_count = std::min(r.layer_count, u32(TerrainObject::MAX_LAYERS));
        for (u32 i = 0; i < TerrainObject::MAX_LAYERS; ++i)
            layers[i] = {reinterpret_cast<const void *>(r.layers[i].texture), r.layers[i].role};
        break;
    }
    case TerrainObject::SET_PASS_FLAGS:
        pass_flags = load_record<TerrainPassFlagsRecord>(payload).pass_flags;
        break;
    case TerrainObject::SET_MATERIALS: {
        const TerrainMaterialsRecord r = load_record<TerrainMaterialsRecord>(payload);
        const u32 list = r.list_offset;
        materials.clear();
        // Entries lie at `list_offset` from the payload's start, 8 bytes each: with an offset of
        // 16, entry 1 has its slot at 24 and its id at 28. Shaders are not set here; that is left
        // to the REFRESH_MATERIALS record.
        for (u32 i = 0; i < r.count; ++i)
            materials.push_back({load_unaligned<u32>(payload, list + 8 * i),
                                 load_unaligned<u32>(payload, list + 8 * i + 4), nullptr});
        std::sort(materials.begin(), materials.end(),
                  [](const MaterialEntry &x, const MaterialEntry &y) { return x.slot < y.slot; });
        resolve_materials();
        break;
    }
    case TerrainObject::REFRESH_MATERIALS:
        resolve_materials();
        if (world) refresh_material_shaders();
        break;
    default:
        break;
    }
}

Matrix4x4 RenderTerrainObject::own_pose() const {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

void RenderTerrainObject::bounds(Vector4 &min, Vector4 &max) const {
    min = {bounds_min[0], bounds_min[1], bounds_min[2], 1.0f};
    max = {bounds_max[0], bounds_max[1], bounds_max[2], 1.0f};
}

// Null means either that the slot is absent or that its material is unresolved, so callers can't
// tell the two apart.
const RenderMaterial *RenderTerrainObject::find_material(u32 slot) const {
    for (const MaterialEntry &e : materials)
        if (e.slot == slot) return e.material;
    return nullptr;
}

// Both pointers are cast unchecked: `terrain` must be a TerrainObject and the stream's owner a
// RenderWorldServices. The same allocator provides the twin's memory and that of its arrays.
void *make_render_terrain_object(void *terrain, StateReflectionStream &buffer) {
    RenderWorldServices &world = *static_cast<RenderWorldServices *>(buffer.owner);
    return make_new<RenderTerrainObject>(world.render_allocator(), world.render_allocator(),
                                         *static_cast<const TerrainObject *>(terrain));
}

} // namespace tarrowen
