/*
 * Draws a terrain as one instanced batch, with one instance for each selected patch. render
 * selects the patches with the LOD camera, sorts them by their distance to a plane of the view
 * camera, and writes them in that order to the terrain's patch buffer. It then records the draw
 * and fills the constants inside the returned command: first the shader helpers' variables, then
 * the terrain's own through Variables. Nothing is recorded when no patch is visible or the
 * material has no shader for this recorder.
 */
#include "application/terrain/render_terrain_object.h"

#include "application/unit/unit_resource.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/resources/shader_object.h"
#include "engine/scene/material.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_material.h"
#include "engine/scene/render_scene_graph.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/unaligned.h"

#include <algorithm>
#include <cstring>

namespace tarrowen {

namespace {

// The ids are matched against the names a shader declares. MAX_MATERIAL_BINDINGS is the length of
// a stack array in render.
enum : u32 {
    PATCH_BUFFER_VARIABLE = 0xF2DE3925,
    HMAP_SIZE = 0x590C7106,
    INV_HMAP_SIZE = 0x5D3D3914,
    TERRAIN_SIZE = 0xAA464213,
    LOD_CAMERA_POS = 0x862904D2,
    MAX_MATERIAL_BINDINGS = 64,
};

// Stands in for the pose of a terrain that has no scene graph, or whose node index is past the
// graph's end.
const Matrix4x4 IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// The draw's handle of a texture: a render target's is that of its instance in the current swap
// chain.
u32 texture_handle_for(const void *texture, RenderDevice *device) {
    const RenderResource *r = static_cast<const RenderResource *>(texture);
    // The range test relies on the order of the enum: each type from RENDER_TARGET to BACK_BUFFER
    // has to be a RenderTargetDescription, or the cast below reads the wrong object. Without a
    // device or a matching instance, the resource's own handle is used.
    if (r->type >= RenderResource::RENDER_TARGET && r->type <= RenderResource::BACK_BUFFER) {
        const RenderTargetDescription *t =
            device ? device->find_render_target(*static_cast<const RenderTargetDescription *>(texture),
                                                NO_SWAP_CHAIN)
                   : nullptr;
        return t ? t->resource.handle : r->handle;
    }
    return r->handle;
}

// Where the pass declares a variable: its resource contexts first, then its constants.
struct Variables {
    const ShaderObject &shader;
    u8 *data;

    // Writes one match only, and a context wins over a constant of the same name. An undeclared
    // name writes nothing. The size is not checked against the declaration, so the caller has to
    // pass the right one.
    void first(u32 id, const void *value, u32 size) const {
        for (const ShaderResourceContext &c : shader.description.contexts) {
            if (c.name != id) continue;
            memcpy(data + c.offset, value, size);
            return;
        }
        const ShaderObjectBindings &b = shader.bindings;
        for (u32 i = 0; i < b.names.size(); ++i) {
            if (b.names[i] != id) continue;
            memcpy(data + b.variables[i].offset, value, size);
            return;
        }
    }
    // Unlike first, this fills each declaration of the name, among contexts and constants alike.
    void every(u32 id, const void *value, u32 size) const {
        for (const ShaderResourceContext &c : shader.description.contexts)
            if (c.name == id) memcpy(data + c.offset, value, size);
        const ShaderObjectBindings &b = shader.bindings;
        for (u32 i = 0; i < b.names.size(); ++i)
            if (b.names[i] == id) memcpy(data + b.variables[i].offset, value, size);
    }
};

void set_terrain_variables(const RenderTerrainObject &t, const Variables &v, RenderDevice *device,
                           const Vector3 &camera) {
    static const u32 HMAP = IdString32("hmap").id(), BLEND_MASK = IdString32("blend_mask").id();
    // Layer 0 is used as the height map whatever its role says.
    const void *height_map = t.layer_count > 0 ? t.layers[0].texture : nullptr;
    const u32 hmap = height_map ? texture_handle_for(height_map, device) : 0;
    v.first(HMAP, &hmap, 4);
    for (u32 i = 0; i < t.layer_count; ++i) {
        // The first blend mask that has a texture wins. Without one the variable is left as it
        // was.
        if (t.layers[i].role != UnitTerrainDesc::Layer::BLEND_MASK || !t.layers[i].texture) continue;
        const u32 mask = texture_handle_for(t.layers[i].texture, device);
        v.first(BLEND_MASK, &mask, 4);
        break;
    }
    v.first(PATCH_BUFFER_VARIABLE, &t.patch_buffer.resource.handle, 4);
    // Textures and render targets keep their width and height in the same words.
    float size[2] = {1, 1};
    if (height_map) {
        const DDSImage &image = *static_cast<const DDSImage *>(height_map);
        size[0] = float(image.width);
        size[1] = float(image.height);
    }
    // Without a height map the size stays 1 by 1, so the inverse is 1 and not a division by zero.
    // A map of 512 by 256 gives 0.001953125 and 0.00390625.
    const float inverse[2] = {1 / size[0], 1 / size[1]};
    const float extents[3] = {t.bounds_max[0] - t.bounds_min[0], t.bounds_max[1] - t.bounds_min[1],
                              t.bounds_max[2] - t.bounds_min[2]};
    v.every(HMAP_SIZE, size, 8);
    v.every(INV_HMAP_SIZE, inverse, 8);
    v.every(TERRAIN_SIZE, extents, 12);
    v.every(LOD_CAMERA_POS, &camera, 12);
}

} // namespace

void TerrainObject::render(RenderTerrainObject &t, const TerrainRenderParams &p) {
    const RenderSceneGraph *graph = t.scene_graph;
    const Matrix4x4 &world =
        graph && t.node_index < graph->world.size() ? graph->world[t.node_index] : IDENTITY;
    const RenderCamera &camera = *p.camera, &lod = *p.lod_camera;

    TerrainPatchView view;
    // Includes the terrain's world pose, so the walk can test boxes in the terrain's own space.
    view.view_projection = math::multiply(world, math::multiply(lod.view, lod.projection_matrix));
    const Vector3 lod_position = {lod.pose.m[3][0], lod.pose.m[3][1], lod.pose.m[3][2]};
    view.camera = math::transform_point(math::inverse(world), lod_position);
    // The walk starts from a centre at z = 0 and keeps that height, so the camera's height has no
    // effect on which patches split; only its horizontal distance counts.
    view.camera.z = 0;
    memcpy(view.plane, &camera.planes[0], sizeof view.plane);
    const float width = t.bounds_max[0] - t.bounds_min[0], height = t.bounds_max[1] - t.bounds_min[1];
    view.base_size = width;

    // The patch array takes its memory from scratch, so scratch has to be declared first and be
    // destroyed last.
    TempAllocator scratch;
    Array<TerrainPatch> patches(scratch);
    select_patches(t.nodes, t.node_count, 0, {0, 0, 0}, width, height, 0, view, patches);
    // Leaving here also keeps n above zero for the average depth below.
    if (patches.empty()) return;
    std::sort(patches.begin(), patches.end(), [](const TerrainPatch &x, const TerrainPatch &y) {
        return x.plane_distance < y.plane_distance;
    });

    const RenderMaterial *m = t.find_material(t.material_slot);
    RenderContext &context = *p.context;
    if (!m || context.recorder_value >= m->instance.slots.size()) return;
    const ShaderInstance::Slot &slot = m->instance.slots[context.recorder_value];
    if (!slot.shader) return;
    const ShaderObject &shader = *slot.shader;
    const u64 pass_flags = t.pass_flags | m->pass_flags;
    // binding points at record and constants, and constants at layout. All of them are locals, so
    // they have to stay in scope until the render call has returned.
    ShaderRecord record = {shader.resource, shader.description.pass_count, 0,
                           static_cast<ShaderPassRecord *>(const_cast<void *>(shader.description.passes))};
    const ShaderConstantLayout layout = {slot.block ? shader.description.data_size : 0};
    const ShaderConstantData constants = {&layout, slot.block ? slot.block->data : nullptr};
    const ShaderBinding binding = {&record, layout.constant_size ? &constants : nullptr};

    const u32 n = patches.size();
    // Works on a copy, so that the size of this draw's data does not change the terrain's own
    // description.
    RawBufferDescription buffer = t.patch_buffer;
    buffer.size = n * RenderTerrainObject::PATCH_BYTES;
    if (u8 *out = static_cast<u8 *>(context.update_raw_buffer(buffer, 4, p.sort_key, &binding, pass_flags))) {
        for (const TerrainPatch &patch : patches) {
            const float level = float(patch.level);
            // Bytes 0 to 7 hold the centre, 8 to 15 width and height, 16 to 23 morph range and
            // start, and 28 to 31 the level as a float. Each 8-byte copy takes two neighbouring
            // fields, so the field order of TerrainPatch must not change.
            memcpy(out, &patch.x, 8);
            memcpy(out + 8, &patch.width, 8);
            memcpy(out + 16, &patch.morph_range, 8);
            memcpy(out + 28, &level, 4);
            out += RenderTerrainObject::PATCH_BYTES;
        }
    }

    float depth = 0;
    for (const TerrainPatch &patch : patches)
        depth += std::max(patch.plane_distance, 0.0f);
    // Patches behind the plane count as 0. Distances of -10, 20 and 70 with a far range of 1000
    // give 90 / 3 / 1000 = 0.03.
    depth = depth / float(n) / camera.projection.far_range;
    depth = std::clamp(depth, 0.0f, 1.0f);
    BatchDescription batch;
    batch.copy_from(t.batch);
    batch.instance_count = n;
    u8 *command = static_cast<u8 *>(context.render(batch, binding, p.sort_key, pass_flags, depth));
    if (!command) return;
    // The offset counts from the start of the command; 0 is taken to mean that there are no
    // constants to fill.
    const u32 constant_offset = load_unaligned<u32>(command, DRAW_CONSTANT_OFFSET);
    if (!constant_offset) return;
    u8 *data = command + constant_offset;

    ShaderMaterialBinding bindings[MAX_MATERIAL_BINDINGS];
    u32 binding_count = 0;
    for (u32 i = 0; i < m->texture_names.size() && binding_count < MAX_MATERIAL_BINDINGS; ++i)
        bindings[binding_count++] = {m->texture_names[i], m->texture_handles[i]};
    const ShaderDrawContext draw = {p.device,
                                    shader.description.contexts.data(),
                                    shader.description.contexts.size(),
                                    data,
                                    bindings,
                                    binding_count,
                                    p.resources,
                                    p.store,
                                    {t.bounds_min[0], t.bounds_min[1], t.bounds_min[2]},
                                    {t.bounds_max[0], t.bounds_max[1], t.bounds_max[2]},
                                    &world,
                                    &camera.view,
                                    &camera.projection_matrix,
                                    &camera.view_projection,
                                    &world};
    shader_helper::apply_object_variables(shader.bindings, draw);
    if (p.store) {
        shader_helper::apply_store_variables(shader.bindings, draw);
        shader_helper::apply_store_arrays(shader.bindings, draw);
        shader_helper::apply_store_resources(shader.bindings, draw);
    }
    // Runs last, so the terrain's values replace whatever the helpers wrote to the same variables.
    // The camera passed is the flattened one in the terrain's own space, the same one the patches
    // were selected with.
    set_terrain_variables(t, {shader, data}, p.device, view.camera);
}

} // namespace tarrowen
