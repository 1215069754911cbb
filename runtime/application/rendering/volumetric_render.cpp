/*
 * Keeps a list of box-shaped volumes and hands the unoccluded ones to a view's shaders as a raw
 * buffer and a count. The functions are reached through the table that callbacks returns and share
 * one RenderData, passed as the user pointer. State messages add and remove volumes; view_render
 * tests them, packs the survivors and merges the binding and the count into the view's shader
 * data. create has to come first, and create_resources has to give the buffer its handle before
 * there is anything to upload to.
 */
#include "application/rendering/volumetric_render.h"

#include "application/rendering/render_world.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/scene/render_scene_graph.h"
#include "engine/scene/umbra_culler.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/math_helpers.h"
#include "occl/runtime.h"

#include <cfloat>
#include <cstring>

namespace tarrowen {

namespace volumetric_render {

namespace {

// Copies the bytes because a payload pointer need not be aligned for a u32.
u32 word(const u8 *p, u32 offset) {
    u32 v;
    memcpy(&v, p + offset, 4);
    return v;
}

// Looked up anew for each view, so a volume follows its node. Without a graph, or with a node
// outside it, the volume's bounds are taken as world space.
Matrix4x4 node_pose(const Volume &v) {
    if (v.scene_graph && v.node < v.scene_graph->world.size()) return v.scene_graph->world[v.node];
    Matrix4x4 m = {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    return m;
}

// The count variable and the buffer binding, in the data's own store.
void set_count(ShaderData &data, u32 count) {
    // Searches the scalar variables only; data without the count variable is left unchanged. The
    // count is stored as a float, not as an integer.
    const i32 i = data.find(COUNT_NAME, data.classes[SHADER_SCALAR].first, data.classes[SHADER_SCALAR].count);
    if (i < 0) return;
    const float value = float(count);
    memcpy(data.value(u32(i)), &value, 4);
}

void bind_buffer(ShaderData &data, const RawBufferDescription &buffer) {
    for (u32 i = 1; i < data.contexts.size(); ++i)
        if (data.contexts[i].name == BUFFER_NAME) {
            // A binding takes eight bytes in the value store, the handle followed by the resource
            // type.
            const u32 slot[2] = {buffer.resource.handle, RenderResource::RAW_BUFFER};
            memcpy(data.buffer + data.contexts[i].offset, slot, sizeof slot);
        }
}

void *create(const CallbackCreationContext &, Allocator &a) {
    RenderData *d = make_new<RenderData>(a, a);
    d->buffer.resource = {RenderResource::RAW_BUFFER, render_resource_handle::NONE};
    d->buffer.size = 0;
    d->buffer.update_mode = 1;
    bool bound = false;
    // The binding is added only if the shader data lacks it, so the name is not entered twice.
    // finalize follows once both the binding and the count variable are in.
    for (u32 i = 1; i < d->shader_data.contexts.size() && !bound; ++i)
        bound = d->shader_data.contexts[i].name == BUFFER_NAME;
    if (!bound)
        d->shader_data.contexts.push_back({BUFFER_NAME, ShaderResourceContext::RESOURCE, 0xFFFFFFFF, 0});
    d->shader_data.add_variable({SHADER_SCALAR, 1, COUNT_NAME, ShaderVariable::NO_OFFSET, 0});
    d->shader_data.finalize();
    return d;
}

void destroy(void *user, Allocator &a) {
    make_delete(a, static_cast<RenderData *>(user));
}

void create_resources(void *user, RenderResourceContext *context) {
    RenderData &d = *static_cast<RenderData *>(user);
    // The size stays 0 until view_render has counted the visible volumes.
    d.buffer.size = 0;
    if (context) context->alloc(&d.buffer.resource);
}

void release_resources(void *user, RenderResourceContext *context) {
    RenderData &d = *static_cast<RenderData *>(user);
    // A handle of NONE was never allocated, for instance when create_resources ran without a
    // context, and must not be freed.
    if (context && d.buffer.resource.handle != render_resource_handle::NONE)
        context->dealloc(&d.buffer.resource);
    d.buffer.size = 0;
}

void culling_info(void *, CallbackCullingInfo &out) {
    out = {};
    // The object as a whole is exempt from culling because view_render tests its volumes one by
    // one.
    out.flags = CullableTwin::CULL_NEVER;
    out.node = CullableTwin::NO_NODE;
}

void state(void *user, u32 kind, const void *payload, u32 size, RenderWorld &world) {
    RenderData &d = *static_cast<RenderData *>(user);
    const u8 *p = static_cast<const u8 *>(payload);
    // The last field read starts at byte 72 and is 12 bytes long, hence the minimum of 84; removal
    // reads up to byte 16. Shorter payloads and other kinds are ignored.
    if (kind == 0 && size >= 84) {
        Volume v;
        v.node = word(p, 8);
        v.scene_graph_id = word(p, 12);
        // The graph is resolved once, on adding, while removal matches by the stored id.
        v.scene_graph = world.scene_graph_by_id(v.scene_graph_id);
        memcpy(&v.min, p + 24, 12);
        memcpy(&v.max, p + 36, 12);
        v.parameter = word(p, 48);
        memcpy(&v.a, p + 52, 12);
        memcpy(&v.b, p + 64, 4);
        memcpy(&v.c, p + 68, 4);
        memcpy(&v.d, p + 72, 12);
        d.volumes.push_back(v);
    } else if (kind == 1 && size >= 16) {
        const u32 node = word(p, 8), graph = word(p, 12);
        for (u32 i = 0; i < d.volumes.size(); ++i) {
            // Adding does not look for duplicates, so if a node and graph pair was added twice,
            // one removal takes out the older volume only.
            if (d.volumes[i].node != node || d.volumes[i].scene_graph_id != graph) continue;
            // Shifts the rest down to keep the order: removing B from A, B, C leaves A, C.
            // Comparing j + 1 with the size also covers removal of the last volume, where nothing
            // is shifted.
            for (u32 j = i; j + 1 < d.volumes.size(); ++j)
                d.volumes[j] = d.volumes[j + 1];
            d.volumes.pop_back();
            break;
        }
    }
}

// Without occlusion data a volume counts as visible. All eight corners are transformed because a
// rotated box can have its world-space extremes at any of them.
bool occluded(const Volume &v, const Matrix4x4 &pose, UmbraCuller *culler) {
    if (!culler || !culler->tome || !culler->merged_buffer) return false;
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (u32 corner = 0; corner < 8; ++corner) {
        const Vector3 local = {corner & 1 ? v.max.x : v.min.x, corner & 2 ? v.max.y : v.min.y,
                               corner & 4 ? v.max.z : v.min.z};
        const Vector3 w = math::transform_point(pose, local);
        const float c[3] = {w.x, w.y, w.z};
        for (u32 a = 0; a < 3; ++a) {
            lo[a] = c[a] < lo[a] ? c[a] : lo[a];
            hi[a] = c[a] > hi[a] ? c[a] : hi[a];
        }
    }
    float coverage = 0.0f;
    return culler->runtime->test_box(culler->merged_buffer, lo, hi, &coverage) == 0;
}

void view_render(void *user, const CallbackViewContext &view) {
    RenderData &d = *static_cast<RenderData *>(user);
    TempAllocator scratch;
    Array<u32> visible(scratch);
    Array<Matrix4x4> poses(scratch);
    for (u32 i = 0; i < d.volumes.size(); ++i) {
        const Matrix4x4 pose = node_pose(d.volumes[i]);
        if (occluded(d.volumes[i], pose, view.occlusion)) continue;
        // The two arrays run in parallel, so the pose used for the occlusion test is also the one
        // written to the buffer.
        visible.push_back(i);
        poses.push_back(pose);
    }
    d.buffer.size = visible.size() * GPU_VOLUME_SIZE;
    // With no visible volume the upload is skipped, but the count below is still set to 0, so the
    // view does not keep an earlier number.
    if (d.buffer.size && view.render_contexts && !view.render_contexts->empty()) {
        u8 *out =
            static_cast<u8 *>((*view.render_contexts)[0]->update_raw_buffer(d.buffer, 16, 0, nullptr, 0));
        // A null mapping ends the loop at once and nothing is written.
        for (u32 i = 0; out && i < visible.size(); ++i)
            write_gpu_volume(out + i * GPU_VOLUME_SIZE, d.volumes[visible[i]], poses[i]);
    }
    if (!view.shader_data) return;
    set_count(d.shader_data, visible.size());
    bind_buffer(d.shader_data, d.buffer);
    ShaderData &target = *view.shader_data;
    // The merge may add the binding and the count to the target, so its layout is finalized again
    // before the values are copied into it.
    target.merge(d.shader_data);
    target.finalize_keeping_values();
    target.copy_values(d.shader_data);
    // copy_values carries handles only; the binding's type word follows it.
    bind_buffer(target, d.buffer);
}

} // namespace

RenderData::RenderData(Allocator &a) : volumes(a), allocator(&a), buffer(), shader_data(a) {}

CallbackBlock callbacks() {
    CallbackBlock b = {};
    b.id = 0xFFFFFFFF;
    b.create = create;
    b.destroy = destroy;
    b.create_resources = create_resources;
    b.release_resources = release_resources;
    b.view_render = view_render;
    b.state = state;
    b.culling_info = culling_info;
    return b;
}

// Writes 128 bytes: the inverse pose, which takes world positions into the volume's space, then
// four rows of four floats. The scalars b and c fill the fourth places of the min and max rows.
// The shader reads this layout, so the order here must match it.
void write_gpu_volume(u8 *out, const Volume &v, const Matrix4x4 &node_pose) {
    const Matrix4x4 inv = math::inverse(node_pose);
    memcpy(out, &inv, 64);
    const float rows[4][4] = {{v.min.x, v.min.y, v.min.z, v.b},
                              {v.max.x, v.max.y, v.max.z, v.c},
                              {v.a.x, v.a.y, v.a.z, 0.0f},
                              {v.d.x, v.d.y, v.d.z, 0.0f}};
    memcpy(out + 64, rows, sizeof rows);
}

} // namespace volumetric_render

} // namespace tarrowen
