/*
 * Turns the culling results of a view into draw items and records them in parallel jobs.
 * build_draw_list flattens the lists into slot and class pairs; draw splits those into chunks,
 * gives each job its own contexts and waits; the kernel then calls the view's draw_item for each
 * item. draw_object is such a function: it picks the renderer by class and goes through lod_meshes
 * for LOD objects. All jobs read the same CulledDraw, so only the contexts and the scratch array
 * are private to a job.
 */
#include "application/rendering/culled_draw.h"
#include "application/gui/render_gui.h"
#include "application/particle/render_particle_world.h"
#include "application/rendering/callback_object.h"
#include "application/rendering/render_interface.h"

#include "application/rendering/lod_object.h"
#include "application/terrain/render_terrain_object.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/render_line_object.h"
#include "engine/renderer/settings.h"
#include "engine/scene/cullable_objects.h"
#include "engine/scene/culling.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene/render_mesh_object.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/job_manager.h"
#include "foundation/utility/static_values.h"

namespace tarrowen {

// For 1000 items on 4 threads, 250 per thread shifted right by 4 gives chunks of 15, and rounding
// up gives 67 jobs, the last one short. Below 32 items per thread the chunk is 1, so every item
// becomes a job with contexts of its own. Zero threads count as one to keep the division valid.
DrawChunking DrawChunking::of(u32 n, u32 threads) {
    if (threads == 0) threads = 1;
    u32 chunk = (n / threads) >> 4;
    if (chunk < 1) chunk = 1;
    if (n == 0) return {chunk, 0};
    const u32 per_job = chunk < n ? chunk : n;
    return {chunk, (n + per_job - 1) / per_job};
}

namespace culled_draw {

namespace {

// The stream order must match the one set up in draw: items, render context, resource context. The
// item pointer is already at this job's first item, so the loop counts from 0. The scratch array
// is shared by the items of the job, and its allocator is declared first so that it is destroyed
// last.
void draw_kernel(JobKernel *job) {
    const CulledDraw &view = *reinterpret_cast<const CulledDraw *>(job->user_data);
    const DrawItem *items = static_cast<const DrawItem *>(job->streams[0].pointer);
    RenderContext &context = **static_cast<RenderContext **>(job->streams[1].pointer);
    RenderResourceContext &resources = **static_cast<RenderResourceContext **>(job->streams[2].pointer);
    TempAllocator scratch_memory;
    Array<u32> scratch(scratch_memory);
    for (u32 i = 0; i < job->item_count; ++i)
        view.draw_item(view, items[i], context, resources, scratch);
}

// Bit 0 must be set in both masks; clearing it in either one keeps the mesh out of an LOD object's
// draws.
bool mesh_visible_by_default(const RenderMeshObject &mesh) {
    return (mesh.culling_flags & 1) != 0 && (mesh.visibility_flags & 1) != 0;
}

} // namespace

float lod_multiplier(const render_settings &settings) {
    const render_settings::Entry *e =
        render_settings::find(settings, static_values::ids::lod_object_multiplier.id());
    return e && e->value.kind == render_settings::FLOAT ? e->value.f : 1.0f;
}

void build_draw_list(Array<DrawItem> &out, const CullingList *const *lists, u32 list_count,
                     const CullableRecord *unculled, u32 unculled_count) {
    out.clear();
    for (u32 l = 0; l < list_count; ++l) {
        const CullingList &list = *lists[l];
        if (!list.objects) continue;
        const u32 *slots = list.objects->words(CullableObjects::HANDLE);
        const u32 *classes = list.objects->words(CullableObjects::RENDER_CLASS);
        for (u32 i = 0; i < list.count; ++i)
            out.push_back({slots[list.indices[i]], classes[list.indices[i]]});
    }
    // Only the low 24 bits of the class word name the class. The upper eight are cut off because
    // draw_object compares the class for equality and would match nothing with them left in.
    for (u32 i = 0; i < unculled_count; ++i)
        out.push_back({unculled[i].handle, unculled[i].class_word & 0xFFFFFF});
}

void draw(const CulledDraw &view, const DrawItem *items, u32 count, void (*meanwhile)(void *),
          void *meanwhile_user) {
    const DrawChunking split = DrawChunking::of(count, view.job_manager->worker_count());
    if (split.jobs == 0) {
        if (meanwhile) meanwhile(meanwhile_user);
        return;
    }
    Array<RenderContext *> &contexts = *view.render_contexts;
    Array<RenderResourceContext *> &resource_contexts = *view.resource_contexts;
    // The lists may already hold contexts, such as the view's own, so the sizes are taken before
    // the new ones are appended. Job j then uses the entry at first_context + j, and the stream
    // pointers are taken after the arrays have grown.
    const u32 first_context = contexts.size(), first_resources = resource_contexts.size();
    view.device->allocate_render_contexts(split.jobs, contexts);
    view.device->allocate_resource_contexts(split.jobs, resource_contexts, true);
    for (u32 j = 0; j < split.jobs; ++j) {
        RenderContext &c = *contexts[first_context + j];
        c.shader_context_index = view.pass_context_index;
        // Meshes pick their material's shader slot by the recorder value.
        c.recorder_value = u32(view.pass_context_index);
        c.layer = view.layer;
    }

    JobKernel kernel;
    kernel.name = "render_kernel_culled";
    kernel.function = draw_kernel;
    kernel.item_count = count;
    kernel.user_data = reinterpret_cast<u64>(&view);
    kernel.stream_count = 3;
    kernel.streams[0] = {const_cast<DrawItem *>(items), sizeof(DrawItem), 0, JOB_STREAM_PER_ITEM, 0};
    kernel.streams[1] = {contexts.data() + first_context, sizeof(RenderContext *), 0, JOB_STREAM_PER_JOB, 0};
    kernel.streams[2] = {resource_contexts.data() + first_resources, sizeof(RenderResourceContext *), 0,
                         JOB_STREAM_PER_JOB, 0};
    // The chunk passed here is the one split.jobs was computed from, so the per-job streams hold
    // one context for each job. The kernel keeps plain pointers to the view and the items, which
    // must therefore stay valid and unchanged until the wait returns; that includes whatever
    // meanwhile does.
    const u32 batch = view.job_manager->run_kernel(kernel, {0, split.chunk, 1}, true);
    if (meanwhile) meanwhile(meanwhile_user);
    view.job_manager->wait(batch);
}

void draw_object(const CulledDraw &view, const DrawItem &item, RenderContext &context,
                 RenderResourceContext &resources, Array<u32> &scratch) {
    void *twin = view.objects[item.slot];
    if (item.klass == MeshObject::class_id) {
        MeshObject::render(*static_cast<RenderMeshObject *>(twin), context, *view.camera, view.device,
                           view.resource_map, 0, view.shader_data);
    } else if (item.klass == LODObject::class_id) {
        // Each LOD object overwrites scratch, so its slots are drawn before the next item is
        // handled.
        lod_meshes(view, *static_cast<const RenderLODObject *>(twin), scratch);
        for (u32 slot : scratch)
            MeshObject::render(*static_cast<RenderMeshObject *>(view.objects[slot]), context, *view.camera,
                               view.device, view.resource_map, 0, view.shader_data);
    } else if (item.klass == TerrainObject::class_id()) {
        // The view's camera also chooses the patches.
        const TerrainRenderParams params = {&context,    view.device, view.resource_map, view.camera,
                                            view.camera, 0,           view.shader_data};
        TerrainObject::render(*static_cast<RenderTerrainObject *>(twin), params);
    } else if (item.klass == LineObjectDrawer::class_id) {
        static_cast<RenderLineObject *>(twin)->render(context, *view.camera, view.device);
    } else if (item.klass == render_object_classes::ids[RENDER_CLASS_GUI]) {
        // The view's viewport is not known here: the GUI takes the whole target's height.
        static_cast<RenderGui *>(twin)->render(context, *view.camera, nullptr, view.device, 0);
    } else if (item.klass == render_object_classes::ids[RENDER_CLASS_CALLBACK_OBJECT]) {
        RenderCallbackObject &c = *static_cast<RenderCallbackObject *>(twin);
        // The job context is a temporary that ends with the call, so a callback may use it but
        // must not keep its address. An object without the function draws nothing.
        if (c.block.object_render) c.block.object_render(c.user, {&view, &context, &resources, item.slot});
    } else if (item.klass == render_object_classes::ids[RENDER_CLASS_PARTICLE_SYSTEM]) {
        // For this class the slot is an index into the particle world's systems; without a
        // particle world the item is skipped.
        if (view.particle_systems)
            draw_particle_system(*view.particle_systems[item.slot], &context, *view.camera, view.device,
                                 false, 0, view.shader_data);
    }
}

void lod_meshes(const CulledDraw &view, const RenderLODObject &lod, Array<u32> &out) {
    out.clear();
    RenderLODObject::collect_step_objects(lod, view.view_projection, out, view.lod_multiplier,
                                          lod.forced_step, lod.height_override);
    // Filters the slots in place: kept never runs ahead of the element being read, so no unread
    // slot is overwritten, and the resize waits until the loop is over. If slots 4, 9 and 12 come
    // in and 9 has no twin, out becomes 4 and 12. Twins that are not meshes are dropped as well.
    u32 kept = 0;
    for (u32 slot : out) {
        const RenderMeshObject *mesh = static_cast<const RenderMeshObject *>(view.objects[slot]);
        if (mesh && mesh->object_class == MeshObject::class_id && mesh_visible_by_default(*mesh))
            out[kept++] = slot;
    }
    out.resize(kept);
}

} // namespace culled_draw

} // namespace tarrowen
