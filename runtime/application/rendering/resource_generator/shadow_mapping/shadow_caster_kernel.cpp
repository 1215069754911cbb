/*
 * Draws shadow casters into a shadow map, spread over jobs that each record into their own
 * contexts. collect_shadow_casters turns culling results into parallel arrays of slots and
 * classes, start_shadow_caster_jobs splits these into batches, and the kernel passes each entry to
 * a draw function that dispatches on its class. finish_shadow_caster_jobs waits and hands the
 * recorded contexts on. The jobs share one ShadowCasterRenderParams and the caller's arrays
 * through raw pointers, so all of these must stay alive and unmoved from start to finish.
 */
#include "application/rendering/resource_generator/shadow_mapping/shadow_caster_kernel.h"

#include "application/gui/render_gui.h"
#include "application/particle/render_particle_world.h"
#include "application/rendering/callback_object.h"
#include "application/rendering/culled_draw.h"
#include "application/rendering/lod_object.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/render_world.h"
#include "application/rendering/resource_generator/resource_generator.h"
#include "application/terrain/render_terrain_object.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/render_line_object.h"
#include "engine/scene/cullable_objects.h"
#include "engine/scene/culling.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_mesh_object.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/job_manager.h"
#include "foundation/utility/log.h"

namespace tarrowen {

namespace resource_generator {

namespace {

// The flag values are bit masks: 3 covers bits 0 and 1, so a test against it passes when either is
// set, while 2 demands bit 1.
enum : u32 { SHADOW_CASTER_CONTEXT = 2, DEFAULT_OR_CASTER = 3, PARTICLE_KEY_BIT = 44 };

void draw_mesh(const ShadowCasterRenderParams &p, void *twin, RenderContext &context,
               const ShaderData *shader_data) {
    MeshObject::render(*static_cast<RenderMeshObject *>(twin), context, *p.shadow_camera, p.device,
                       p.resource_set, p.sort_key, shader_data);
}

// Reads object_class through a mesh pointer before the class is known, so the objects handed in
// must keep that field where a RenderMeshObject has it. Null counts as no mesh.
bool is_mesh(const void *twin) {
    return twin && static_cast<const RenderMeshObject *>(twin)->object_class == MeshObject::class_id;
}

bool cast_by_default_or_caster(const void *twin) {
    return is_mesh(twin) && (static_cast<const RenderMeshObject *>(twin)->culling_flags & DEFAULT_OR_CASTER);
}

// Draw is a template argument, so each caster policy gets its own kernel function with the same
// stream layout. Slots and classes are indexed from 0 to item_count, which relies on the job's
// stream pointers already standing at its own range.
template <void (*Draw)(const ShadowCasterRenderParams &, u32, u32, RenderContext &, RenderResourceContext *,
                       Array<u32> &)>
void shadow_caster_kernel(JobKernel *job) {
    const u32 *slots = static_cast<const u32 *>(job->streams[0].pointer);
    const u32 *classes = static_cast<const u32 *>(job->streams[1].pointer);
    const ShadowCasterRenderParams &params =
        *static_cast<const ShadowCasterRenderParams *>(job->streams[2].pointer);
    // The per-job streams point at an element of a pointer array, hence the double dereference.
    // Jobs never share a context, so recording needs no lock here.
    RenderContext &context = **static_cast<RenderContext **>(job->streams[4].pointer);
    RenderResourceContext *resources = *static_cast<RenderResourceContext **>(job->streams[5].pointer);
    // One scratch array serves all items of the job; the LOD collectors clear it before filling
    // it.
    TempAllocator scratch_memory;
    Array<u32> scratch(scratch_memory);
    for (u32 i = 0; i < job->item_count; ++i)
        Draw(params, slots[i], classes[i], context, resources, scratch);
}

} // namespace

// Steps are chosen with the LOD camera, not the shadow camera, so the detail of the shadow follows
// the view that lod_camera stands for. A mesh must have bit 1 set in both its culling and its
// visibility flags.
void shadow_lod_meshes(const ShadowCasterRenderParams &p, const RenderLODObject &lod, Array<u32> &out) {
    void *const *objects = p.render_world->objects.data();
    out.clear();
    RenderLODObject::collect_step_objects(lod, p.lod_camera->view_projection, out, p.lod_multiplier,
                                          lod.forced_step, lod.height_override);
    // Compacts in place: kept never passes the read position, so no unread slot is overwritten. If
    // 7 fails in {4, 7, 9}, the result is {4, 9}, still in order.
    u32 kept = 0;
    for (u32 s : out) {
        const RenderMeshObject *mesh = static_cast<const RenderMeshObject *>(objects[s]);
        if (is_mesh(mesh) && (mesh->culling_flags & SHADOW_CASTER_CONTEXT) &&
            (mesh->visibility_flags & SHADOW_CASTER_CONTEXT))
            out[kept++] = s;
    }
    out.resize(kept);
}

// Takes the members of every step, with no camera involved, so the result does not change with the
// viewpoint. A mesh listed in two steps is appended twice. NO_SLOT is tested first because it must
// not be used as an index.
void static_lod_meshes(const ShadowCasterRenderParams &p, const RenderLODObject &lod, Array<u32> &out) {
    void *const *objects = p.render_world->objects.data();
    out.clear();
    for (const RenderLODObject::Step &step : lod.steps)
        for (const RenderLODObject::Member &m : step.members)
            if (m.object != RenderLODObject::NO_SLOT && cast_by_default_or_caster(objects[m.object]))
                out.push_back(m.object);
}

// Classes without a branch draw nothing. The slot is used as an index into the world's objects
// unchecked, except for particle systems, whose index is tested against the active list.
void draw_shadow_caster(const ShadowCasterRenderParams &p, u32 slot, u32 klass, RenderContext &context,
                        RenderResourceContext *resources, Array<u32> &scratch) {
    const ShaderData *shader_data = p.shader_data;
    void *const *objects = p.render_world->objects.data();
    // A particle entry names a system of the particle world, not a slot.
    if (klass == render_object_classes::ids[RENDER_CLASS_PARTICLE_SYSTEM]) {
        const RenderParticleWorld *particles = p.render_world->particle_world;
        if (particles && slot < particles->active.size() && particles->active[slot])
            draw_particle_system(*particles->active[slot], &context, *p.shadow_camera, p.device, true,
                                 p.sort_key | (u64(1) << PARTICLE_KEY_BIT));
        // Must leave before the object lookup below, since this entry's slot belongs to another
        // table.
        return;
    }
    void *twin = objects[slot];
    if (klass == MeshObject::class_id) {
        // The launchers' culling decided; the masks are not looked at here.
        draw_mesh(p, twin, context, shader_data);
    } else if (klass == LODObject::class_id) {
        shadow_lod_meshes(p, *static_cast<const RenderLODObject *>(twin), scratch);
        for (u32 s : scratch)
            draw_mesh(p, objects[s], context, shader_data);
    } else if (klass == TerrainObject::class_id()) {
        const TerrainRenderParams t = {&context,     p.device,   p.resource_set, p.shadow_camera,
                                       p.lod_camera, p.sort_key, shader_data};
        TerrainObject::render(*static_cast<RenderTerrainObject *>(twin), t);
    } else if (klass == LineObjectDrawer::class_id) {
        static_cast<RenderLineObject *>(twin)->render(context, *p.shadow_camera, p.device);
    } else if (klass == render_object_classes::ids[RENDER_CLASS_CALLBACK_OBJECT]) {
        RenderCallbackObject &c = *static_cast<RenderCallbackObject *>(twin);
        // A callback object without a render function is skipped. The record built below lives on
        // the stack, so the callback must not keep its address.
        if (!c.block.object_render) return;
        // Callbacks read the pass from a draw record of the shadow camera.
        CulledDraw view = {};
        view.job_manager = p.job_manager;
        view.device = p.device;
        view.camera = p.shadow_camera;
        view.view_projection = p.shadow_camera->view_projection;
        view.objects = objects;
        view.resource_map = p.resource_set;
        view.shader_data = shader_data;
        view.pass_context_index = p.pass_context_index;
        view.lod_multiplier = p.lod_multiplier;
        // The same context_word reaches callbacks in all jobs of the batch, which may run at once,
        // so it should be treated as read-only although the const is cast away here.
        view.user = const_cast<void *>(p.context_word);
        c.block.object_render(c.user, {&view, &context, resources, slot});
    } else if (klass == render_object_classes::ids[RENDER_CLASS_GUI]) {
        static_cast<RenderGui *>(twin)->render(
            context, *p.shadow_camera, static_cast<const float *>(p.context_word), p.device, p.sort_key);
    }
}

// Unlike draw_shadow_caster, this checks a mesh's own culling flags and ignores particle systems,
// lines, callbacks and GUIs.
void draw_static_shadow_caster(const ShadowCasterRenderParams &p, u32 slot, u32 klass, RenderContext &context,
                               Array<u32> &scratch) {
    void *const *objects = p.render_world->objects.data();
    if (klass == MeshObject::class_id) {
        if (cast_by_default_or_caster(objects[slot])) draw_mesh(p, objects[slot], context, p.shader_data);
    } else if (klass == LODObject::class_id) {
        static_lod_meshes(p, *static_cast<const RenderLODObject *>(objects[slot]), scratch);
        for (u32 s : scratch)
            draw_mesh(p, objects[s], context, p.shader_data);
    } else if (klass == TerrainObject::class_id()) {
        // The shadow camera fills both camera places, so the terrain drawn does not depend on
        // lod_camera.
        const TerrainRenderParams t = {&context,        p.device,   p.resource_set, p.shadow_camera,
                                       p.shadow_camera, p.sort_key, p.shader_data};
        TerrainObject::render(*static_cast<RenderTerrainObject *>(objects[slot]), t);
    }
}

// Filters by class before handing over to draw_shadow_caster: particle systems are refused with a
// warning, while lines, GUIs and unknown classes are dropped silently.
void draw_cached_shadow_caster(const ShadowCasterRenderParams &p, u32 slot, u32 klass, RenderContext &context,
                               RenderResourceContext *resources, Array<u32> &scratch) {
    if (klass == render_object_classes::ids[RENDER_CLASS_PARTICLE_SYSTEM]) {
        logging::log(LOG_WARNING, "CachedShadowMapping",
                     "Attempting to render particle system into static shadow map!");
        return;
    }
    if (klass == MeshObject::class_id || klass == LODObject::class_id || klass == TerrainObject::class_id() ||
        klass == render_object_classes::ids[RENDER_CLASS_CALLBACK_OBJECT])
        draw_shadow_caster(p, slot, klass, context, resources, scratch);
}

// Returns JOB_BATCH_NONE for no casters, leaving the context arrays untouched. The job count
// rounds up: at 64 casters per job, 150 casters would need (150 + 63) / 64 = 3 jobs, the last with
// 22.
u32 start_shadow_caster_jobs(const char *name, const ShadowCasterRenderParams &params, const u32 *slots,
                             const u32 *classes, u32 count, Array<RenderContext *> &contexts,
                             Array<RenderResourceContext *> &resource_contexts, ShadowCasterKernel which) {
    if (count == 0) return JOB_BATCH_NONE;
    const u32 per_job = count < SHADOW_CASTERS_PER_JOB ? count : SHADOW_CASTERS_PER_JOB;
    const u32 jobs = (count + per_job - 1) / per_job;
    params.device->allocate_render_contexts(jobs, contexts);
    params.device->allocate_resource_contexts(jobs, resource_contexts, true);
    // Set before the batch starts, because the jobs record through these contexts as soon as they
    // run. A pass of -1 becomes 0xFFFFFFFF in recorder_value.
    for (RenderContext *c : contexts) {
        c->shader_context_index = params.pass_context_index;
        c->recorder_value = u32(params.pass_context_index);
        c->layer = params.layer;
    }
    JobKernel kernel;
    kernel.name = name;
    kernel.function = which == CACHED_CASTER_KERNEL ? shadow_caster_kernel<draw_cached_shadow_caster>
                                                    : shadow_caster_kernel<draw_shadow_caster>;
    kernel.item_count = count;
    kernel.stream_count = 7;
    // A stride of 4 walks one u32 per caster. Streams with stride 0 give every job the same
    // address, and the per-job ones advance by one context pointer per job.
    kernel.streams[0] = {const_cast<u32 *>(slots), 4, 0, JOB_STREAM_PER_ITEM, 0};
    kernel.streams[1] = {const_cast<u32 *>(classes), 4, 0, JOB_STREAM_PER_ITEM, 0};
    kernel.streams[2] = {const_cast<ShadowCasterRenderParams *>(&params), 0, 0, JOB_STREAM_PER_ITEM, 0};
    kernel.streams[3] = {params.render_world->objects.data(), 0, 0, JOB_STREAM_PER_ITEM, 0};
    kernel.streams[4] = {contexts.data(), sizeof(RenderContext *), 0, JOB_STREAM_PER_JOB, 0};
    kernel.streams[5] = {resource_contexts.data(), sizeof(RenderResourceContext *), 0, JOB_STREAM_PER_JOB, 0};
    kernel.streams[6] = {const_cast<const ShaderData **>(&params.shader_data), 0, 0, JOB_STREAM_PER_ITEM, 0};
    // The batch size has to be the per_job used for the count above; a finer split would produce
    // more jobs than there are contexts.
    return params.job_manager->run_kernel(kernel, {0, per_job, 1}, true);
}

// Waiting comes first, since the jobs write to the contexts until they end. Resource updates are
// then submitted and their contexts released before the render contexts are appended to out in job
// order. Both arrays are left empty, so they can serve another batch.
void finish_shadow_caster_jobs(RenderDevice &device, u32 batch, JobManager &jobs,
                               Array<RenderContext *> &contexts,
                               Array<RenderResourceContext *> &resource_contexts,
                               Array<RenderContext *> &out) {
    jobs.wait(batch);
    if (!resource_contexts.empty()) {
        device.update_resources(resource_contexts.size(), resource_contexts.data());
        for (RenderResourceContext *c : resource_contexts)
            device.release_resource_context(c, true);
    }
    for (RenderContext *c : contexts)
        out.push_back(c);
    contexts.clear();
    resource_contexts.clear();
}

// Fields not assigned here are zero. context_word starts null, so a caller with callback or GUI
// casters that need it sets it on the returned value before starting the jobs.
ShadowCasterRenderParams shadow_caster_params(const GeneratorContext &context, const RenderCamera *lod_camera,
                                              const RenderCamera *shadow_camera, u64 sort_key,
                                              float lod_multiplier, float width, float height, float min_size,
                                              i32 pass) {
    ShadowCasterRenderParams p = {};
    p.lod_camera = lod_camera;
    p.shadow_camera = shadow_camera;
    p.context_word = nullptr;
    p.render_world = static_cast<RenderWorld *>(context.render_world);
    p.device = context.device;
    p.resource_set = context.resource_set;
    p.sort_key = sort_key;
    p.lod_multiplier = lod_multiplier;
    p.job_manager = context.job_manager;
    p.width = width;
    p.height = height;
    p.min_width = p.min_height = min_size;
    p.pass_context_index = pass;
    p.layer = context.layer_configuration;
    p.shader_data = context.shader_data;
    return p;
}

// Appends without clearing, so both overloads can fill the same pair of arrays. Each caster adds
// one entry to each array, which keeps slots[i] and classes[i] about the same object. The list's
// indices select rows: {5, 2} appends the handles and classes of rows 5 and 2.
void collect_shadow_casters(const CullingList &list, Array<u32> &slots, Array<u32> &classes) {
    if (!list.objects) return;
    const u32 *handles = list.objects->words(CullableObjects::HANDLE);
    const u32 *klass = list.objects->words(CullableObjects::RENDER_CLASS);
    for (u32 i = 0; i < list.count; ++i) {
        slots.push_back(handles[list.indices[i]]);
        classes.push_back(klass[list.indices[i]]);
    }
}

void collect_shadow_casters(const Array<CullableRecord> &casters, Array<u32> &slots, Array<u32> &classes) {
    for (const CullableRecord &c : casters) {
        slots.push_back(c.handle);
        // The class id is the low 24 bits of the word; with the upper 8 left in, it would match no
        // class in the draw functions. 0x02000011 gives 0x11.
        classes.push_back(c.class_word & 0xFFFFFF);
    }
}

} // namespace resource_generator

} // namespace tarrowen
