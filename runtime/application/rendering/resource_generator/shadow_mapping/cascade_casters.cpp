/*
 * Culls the shadow casters of each cascade slice and records the slices' render commands. Control
 * enters at cull_and_record_cascades, which first fills every slice's culling lists: sphere tests,
 * then box tests, then a pass in slice order that drops casters a finer slice already covers. It
 * then records a setup for each slice that has a camera and starts that slice's caster jobs, and
 * waits for them only after the last slice is recorded. The lists point into the modifier's
 * culling_storage, so that array must not be resized until the slices have been launched.
 */
#include "application/rendering/resource_generator/shadow_mapping/cascade_casters.h"

#include "application/particle/render_particle_world.h"
#include "application/rendering/culled_draw.h"
#include "application/rendering/render_world.h"
#include "application/rendering/resource_generator/generator_pass.h"
#include "application/rendering/resource_generator/shadow_mapping/shadow_caster_kernel.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/render_resource.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/renderer/settings.h"
#include "engine/scene/cullable_objects.h"
#include "engine/scene/culling.h"
#include "engine/scene/umbra_culler.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/job_manager.h"
#include "foundation/utility/id_string.h"

#include <cstdint>
#include <cstring>

namespace tarrowen {

namespace resource_generator {

namespace {

// ARRAYS counts the per-entry arrays of a list: mask, indices and the four rectangle edges.
enum : u32 { LIST_COUNT = CASCADE_LISTS, ARRAYS = 6, SLICE_END_BIT = 45 };

// Rounds up to a multiple of four: 5 gives 8, while 0 and 8 stay as they are.
u32 round_up4(u32 n) {
    return (n + 3) & ~3u;
}

// Lays out six arrays per list and slice in the modifier's storage, then the coverage mask.
u8 *build_cull_records(Array<u8> &storage, u32 slice_count, const u32 sizes[LIST_COUNT], CullingList *lists,
                       u32 object_count) {
    u32 per_slice = 0;
    for (u32 l = 0; l < LIST_COUNT; ++l)
        per_slice += round_up4(sizes[l]);
    // Bytes of one array over all slices. Sizes 5, 0 and 3 round to 8 + 0 + 4 = 12 entries a
    // slice, so 4 slices take 48 entries or 192 bytes. The result is a multiple of 16, which keeps
    // each of the six arrays as aligned as the base.
    const u64 array_bytes = u64(per_slice) * slice_count * 4;
    // The first 16 bytes are slack for aligning the base, the second 16 a gap before the mask,
    // which takes half a byte an object, rounded up.
    const u64 needed = 16 + ARRAYS * array_bytes + 16 + (object_count + 1) / 2;
    if (storage.capacity() < needed) {
        const u64 doubled = u64(storage.capacity()) * 2 + 10;
        storage.reserve(u32(doubled > needed ? doubled : needed));
    }
    storage.resize(u32(needed));
    // Done after the resize, since growing the storage can move it. Up to 15 bytes are skipped
    // here, within the slack counted above.
    u8 *base = reinterpret_cast<u8 *>((reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15));
    u32 *arrays[ARRAYS];
    for (u32 a = 0; a < ARRAYS; ++a)
        arrays[a] = reinterpret_cast<u32 *>(base + a * array_bytes);
    u32 at = 0;
    for (u32 s = 0; s < slice_count; ++s)
        for (u32 l = 0; l < LIST_COUNT; ++l) {
            CullingList &c = lists[s * LIST_COUNT + l];
            // Resets count, objects and pending as well, so a list that is never culled reads as
            // empty instead of keeping last frame's state.
            c = {};
            c.mask = arrays[0] + at;
            c.indices = arrays[1] + at;
            c.rect_min_x = reinterpret_cast<float *>(arrays[2] + at);
            c.rect_min_y = reinterpret_cast<float *>(arrays[3] + at);
            c.rect_max_x = reinterpret_cast<float *>(arrays[4] + at);
            c.rect_max_y = reinterpret_cast<float *>(arrays[5] + at);
            // Advances by the rounded size, so each list starts on a 16-byte boundary and may be
            // padded to a multiple of four without touching the next.
            at += round_up4(sizes[l]);
        }
    u8 *mask = base + ARRAYS * array_bytes + 16;
    // Coverage holds for one frame only; a bit left from an earlier frame would drop casters that
    // no finer slice draws now.
    memset(mask, 0, (object_count + 1) / 2);
    return mask;
}

// Gives -1 when there is no shader manager. The index also serves as the pass handed to the
// slice's caster jobs.
i32 shadow_caster_context(const GeneratorContext &context) {
    return context.shader_manager ? context.shader_manager->context_index(IdString32("shadow_caster").id())
                                  : -1;
}

RenderContext *setup_context(const GeneratorContext &context) {
    RenderContext *rc = context.device->allocate_render_context();
    rc->layer = context.layer_configuration;
    rc->shader_context_index = shadow_caster_context(context);
    return rc;
}

void record_slice_setup(RenderContext &rc, const CascadeSlice &slice, const GeneratorContext &context,
                        u64 key) {
    const float *v = slice.viewport;
    rc.begin_commands(key);
    rc.marker("shadow cascade", MARKER_BEGIN);
    rc.set_viewports({v[0], v[1], v[2], v[3], 0.0f, 1.0f});
    rc.set_scissor({v[0], v[1], v[2], v[3]});
    // The clear colour is written into the target's own description, so it must be zeroed before
    // the clear is recorded, and it stays zero afterwards.
    RenderTargetDescription *color = slice.output_color ? find_target(context, slice.output_color) : nullptr;
    if (color) memset(color->clear_color, 0, sizeof color->clear_color);
    const u32 names[1] = {slice.output_color};
    bind_render_targets(rc, context, names, 1, 0);
    bind_depth_stencil(rc, context, slice.output, 0);
    if (slice.clear) {
        // The colour surface is cleared only when the slice names one; a depth-only slice clears
        // just depth and stencil.
        const u32 flags = CLEAR_DEPTH | CLEAR_STENCIL | (slice.output_color ? u32(CLEAR_SURFACE) : 0u);
        write_record(rc.stream, RENDER_COMMAND_CLEAR, ClearRecord{flags});
    }
    rc.end_commands();
}

} // namespace

// Cameras and targets start null, which marks slices without a camera and lets the destructor skip
// them.
CascadeFrame::CascadeFrame(Allocator &a, u32 slice_count)
    : allocator(&a), count(slice_count), camera(), target() {}

CascadeFrame::~CascadeFrame() {
    for (RenderCamera *c : camera)
        if (c) make_delete(*allocator, c);
}

// The frame owns the camera and deletes it in its destructor. Call this at most once a slice,
// because the stored pointer is replaced without deleting the earlier camera.
RenderCamera *CascadeFrame::make_camera(u32 slice, const CameraProjection &projection,
                                        const Matrix4x4 &pose) {
    camera[slice] = make_new<RenderCamera>(*allocator, projection, pose);
    return camera[slice];
}

// Drops casters that lie wholly inside a finer slice and compacts the rest in place. Each object
// has four bits in the mask, one a slice, so c must be below 4 and the slices must come in rising
// order. Only indices and count are compacted: afterwards the list's mask and rectangles no longer
// line up with its indices.
void mark_cascade_coverage(u8 *mask, CullingList &list, u32 c) {
    const u32 *slots = list.objects->words(CullableObjects::HANDLE);
    // The bits of all slices before c: for c = 2 this is binary 011, for c = 0 it is zero.
    const u8 finer = u8((1u << c) - 1);
    u32 kept = 0;
    for (u32 k = 0; k < list.count; ++k) {
        if (!list.mask[k]) continue;
        const u32 index = list.indices[k];
        const u32 o = slots[index];
        u8 &byte = mask[o / 2];
        // Two objects share a byte: object 5 uses byte 2 and, being odd, its upper four bits.
        const u32 shift = (o & 1) * 4;
        if (c > 0 && ((byte >> shift) & finer)) continue;
        // The rectangle must lie strictly inside -1 to 1 on both axes. A caster that touches the
        // border is still drawn here but sets no bit, so coarser slices keep it too.
        if (list.rect_min_x[k] > -1 && list.rect_max_x[k] < 1 && list.rect_min_y[k] > -1 &&
            list.rect_max_y[k] < 1)
            byte = u8(byte | (1u << (c + shift)));
        list.indices[kept++] = index;
    }
    list.count = kept;
    // Zeroes the tail up to a multiple of four, so the padding holds a valid number and not a
    // stale index: with 5 kept, entries 5 to 7 become 0.
    for (u32 i = kept; i < round_up4(kept); ++i)
        list.indices[i] = 0;
}

// Fills the lists of each slice that has a camera. Handles in the first set must be below
// object_count, since they address the coverage mask, and assist_count must not exceed that set's
// count, which sized the indices it is copied into.
void cull_cascade_casters(const CascadeCulling &in, Array<u8> &storage, CullingList *lists,
                          Allocator &allocator, ThreadPool &pool) {
    const u32 n = in.slice_count;
    TempAllocator temp;
    const u32 sizes[LIST_COUNT] = {in.sets[0] ? in.sets[0]->count : 0, in.sets[1] ? in.sets[1]->count : 0,
                                   in.additional};
    u8 *coverage = build_cull_records(storage, n, sizes, lists, in.object_count);

    // Spheres against each slice camera, every slice at once.
    Array<SphereCullingRequest> spheres(temp);
    Array<u32> owners(temp);
    for (u32 s = 0; s < n; ++s) {
        if (!in.cameras[s]) continue;
        for (u32 l = 0; l < 2; ++l) {
            CullingList &c = lists[s * LIST_COUNT + l];
            CullableObjects *set = in.sets[l];
            if (!set || set->count == 0) continue;
            c.objects = set;
            const bool assisted = l == 0 && in.assist;
            // The assist replaces the full set as the sphere test's input, for the first list
            // only. An assist with no entries therefore leaves that list empty.
            if (assisted) {
                memcpy(c.indices, in.assist, u64(in.assist_count) * 4);
                for (u32 i = in.assist_count; i < round_up4(in.assist_count); ++i)
                    c.indices[i] = 0;
            }
            c.count = assisted ? in.assist_count : set->count;
            if (c.count == 0) continue;
            spheres.push_back({in.cameras[s], set, culling::SPHERE_OBJECTS_PER_JOB, c.mask,
                               assisted ? c.indices : nullptr, assisted ? c.count : 0, nullptr});
            // Remembers which list a request belongs to; dividing by LIST_COUNT gives the slice
            // back, the remainder the list.
            owners.push_back(s * LIST_COUNT + l);
        }
    }
    if (spheres.empty()) return;
    culling::sphere_culling(spheres.data(), spheres.size(), allocator, pool);
    // Boxes against each slice's view-projection as soon as its spheres are in.
    for (u32 r = 0; r < spheres.size(); ++r) {
        CullingList &c = lists[owners[r]];
        // Waits for this request only, so its box jobs can start while later sphere requests are
        // still running.
        culling::wait_for_sphere_culling(spheres[r].jobs);
        CullableObjects::compact_visible(c, spheres[r].indices != nullptr);
        const u32 s = owners[r] / LIST_COUNT;
        culling::obb_cull_list(c, allocator, in.cameras[s]->view_projection, pool, in.min_size[s][0],
                               in.min_size[s][1]);
    }
    // The coverage exclusion in slice order.
    for (u32 r = 0; r < owners.size(); ++r) {
        // Owners were pushed slice by slice, so a finer slice's bits are complete before a coarser
        // one reads them. Running this loop inside the jobs would break that order.
        CullingList &c = lists[owners[r]];
        if (!c.pending) continue;
        culling::wait_for_obb_culling(static_cast<CullingJobList *>(c.pending));
        c.pending = nullptr;
        // Only the first list goes through the coverage mask, which is indexed by object handle;
        // the particle list just drops its culled entries.
        if (owners[r] % LIST_COUNT == 0)
            mark_cascade_coverage(coverage, c, owners[r] / LIST_COUNT);
        else
            CullableObjects::compact_visible(c, true);
    }
}

namespace {

// Every slice's culled lists, LIST_COUNT a slice (all empty without a world).
void cull_slices(CascadedShadowMapping &m, const CascadeFrame &frame, GeneratorContext &context,
                 Array<CullingList> &lists) {
    RenderWorld *world = static_cast<RenderWorld *>(context.render_world);
    const u32 n = frame.count;
    CascadeCulling in = {};
    in.sets[0] = world ? &world->shadow_casters : nullptr;
    if (world && world->particle_world) in.sets[1] = &world->particle_world->shadow_culling();
    in.additional = world ? world->unculled_shadow_casters.size() : 0;
    // The occlusion data's answer for the sun, when it has one.
    UmbraCuller *culler = world ? world->culler : nullptr;
    if (culler && culler->tome && !culler->toggled_off && culler->shadow_culling) {
        // Must come before the result's pointer and count are read, as the query may still be
        // filling them.
        culler->wait_for_shadow_query();
        in.assist = culler->shadow_casters.data();
        in.assist_count = culler->shadow_caster_count;
    }
    float min_size[MAX_CASCADE_SLICES][2] = {};
    for (u32 s = 0; s < n; ++s)
        if (frame.target[s]) {
            // The range -1 to 1 is 2 wide, so 4 / width equals two texels of a viewport as wide as
            // the target: 4 / 1024 is about 0.0039. A slice without a target keeps a minimum of
            // zero.
            min_size[s][0] = 4.0f / float(frame.target[s]->width);
            min_size[s][1] = 4.0f / float(frame.target[s]->height);
        }
    in.cameras = frame.camera;
    in.min_size = min_size;
    in.slice_count = n;
    in.object_count = world ? world->objects.size() : 0;
    lists.resize(n * LIST_COUNT);
    if (world)
        cull_cascade_casters(in, m.culling_storage, lists.data(), world->allocator,
                             *context.job_manager->pool);
    else
        memset(lists.data(), 0, sizeof(CullingList) * lists.size());
}

// The caster jobs of one slice, which run while the next slices are recorded.
struct SliceJobs {
    // Passed by reference when the jobs start. Each SliceJobs is allocated on its own, so it keeps
    // its address while the array of pointers to them grows.
    ShadowCasterRenderParams params;
    Array<u32> slots, classes;
    Array<RenderContext *> contexts;
    Array<RenderResourceContext *> resources;
    u32 batch;
};

// Starts the jobs that draw the slice's casters: its culled lists' and those drawn without culling.
void launch_slice(SliceJobs &j, const CascadeFrame &frame, u32 s, const CullingList *lists, u64 key, i32 pass,
                  float lod_multiplier, const RenderCamera &lod_camera, GeneratorContext &context) {
    RenderWorld *world = static_cast<RenderWorld *>(context.render_world);
    for (u32 l = 0; l < LIST_COUNT; ++l)
        collect_shadow_casters(lists[l], j.slots, j.classes);
    if (world && world->unculled_shadow_casters.size())
        collect_shadow_casters(world->unculled_shadow_casters, j.slots, j.classes);
    // With no casters no job starts and batch keeps JOB_BATCH_NONE. Past this point the slice
    // needs both its camera and its target.
    if (j.slots.empty()) return;
    // Takes two cameras: the shared lod_camera, the same for all slices, and the slice's own.
    j.params =
        shadow_caster_params(context, &lod_camera, frame.camera[s], key, lod_multiplier,
                             float(frame.target[s]->width), float(frame.target[s]->height), 4.0f, pass);
    j.batch = start_shadow_caster_jobs("render_kernel", j.params, j.slots.data(), j.classes.data(),
                                       j.slots.size(), j.contexts, j.resources);
}

} // namespace

void cull_and_record_cascades(CascadedShadowMapping &m, CascadeFrame &frame, u64 base_key, u32 *order_counter,
                              const RenderCamera &lod_camera, GeneratorContext &context) {
    TempAllocator temp;
    Array<CullingList> lists(temp);
    cull_slices(m, frame, context, lists);

    // Recording, slice by slice; the caster jobs of a slice run while the next ones are recorded.
    Array<SliceJobs *> jobs(temp);
    const float lod_multiplier = culled_draw::lod_multiplier(render_globals::settings());
    for (u32 s = 0; s < frame.count; ++s) {
        const u64 key = (u64(*order_counter) << ORDER_SHIFT) | base_key;
        // Counted before the camera check, so a skipped slice still uses up its place and the keys
        // of later slices do not shift.
        ++*order_counter;
        if (!frame.camera[s]) continue;
        RenderContext *setup = setup_context(context);
        record_slice_setup(*setup, m.slices[s], context, key);
        SliceJobs *j = make_new<SliceJobs>(temp, SliceJobs{{},
                                                           Array<u32>(temp),
                                                           Array<u32>(temp),
                                                           Array<RenderContext *>(temp),
                                                           Array<RenderResourceContext *>(temp),
                                                           JOB_BATCH_NONE});
        jobs.push_back(j);
        launch_slice(*j, frame, s, &lists[s * LIST_COUNT], key, setup->shader_context_index, lod_multiplier,
                     lod_camera, context);
        // The extra bit gives the closing commands a larger key than the slice's setup. It has to
        // be clear in base_key and lie below ORDER_SHIFT, or it would mix with the slice order.
        setup->begin_commands(key | (u64(1) << SLICE_END_BIT));
        set_context_viewport(*setup, context);
        setup->marker("shadow cascade", MARKER_END);
        setup->end_commands();
        context.render_contexts->push_back(setup);
    }
    // Runs after all slices are launched, so that their jobs overlap. Each batch must be finished
    // before its SliceJobs is deleted, since that holds the jobs' parameters and arrays.
    for (SliceJobs *j : jobs) {
        finish_shadow_caster_jobs(*context.device, j->batch, *context.job_manager, j->contexts, j->resources,
                                  *context.render_contexts);
        make_delete(temp, j);
    }
}

} // namespace resource_generator

} // namespace tarrowen
