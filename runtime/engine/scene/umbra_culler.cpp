/*
 * Decides which objects a camera can see from precomputed occlusion data, and answers
 * line-of-sight questions from the same data. A cull sorts list entries into visible, hidden,
 * known to the tome and pending. Portal jobs settle the known entries and fill one occlusion
 * buffer per slot, then the buffers are merged so that box jobs can settle the pending ones. The
 * sun-shadow query starts from that merged result and runs on in the background; its job record
 * and result array may be reused only once shadow_done is 1 again. A tome must be set before any
 * of this does real work, and the line-of-sight calls share one segment table under a lock.
 */
#include "engine/scene/umbra_culler.h"

#include "engine/renderer/render_globals.h"
#include "engine/renderer/settings.h"
#include "engine/scene/culling.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/job_manager.h"
#include "foundation/utility/log.h"
#include "occl/runtime.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tarrowen {

namespace line_of_sight_targets {
Vector3 points[MAX_TARGETS];
u32 results[MAX_TARGETS];
} // namespace line_of_sight_targets

namespace {

const char *CHANNEL = "Umbra";
const float SHADOW_DISTANCE = 100.0f;
// Fills both fields of an Origin, so an id that no list entry asked for can be told from list 0,
// position 0.
const u32 NO_POSITION = 0xFFFFFFFF;

// The format must hold exactly one int conversion. Text beyond 127 characters is cut off by
// snprintf.
void logf(u32 level, const char *format, int value) {
    char text[128];
    snprintf(text, sizeof text, format, value);
    logging::log(level, CHANNEL, text);
}

Vector3 sub(const Vector3 &a, const Vector3 &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector3 add(const Vector3 &a, const Vector3 &b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
// Unit length, or zero for a vector shorter than 0.0001.
Vector3 normalise(const Vector3 &v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Avoids dividing by a length near zero. occlusion_query relies on the zero result: for a
    // target straight above, the sideways offset vanishes and its nine segments fall onto one
    // line.
    if (length < 0.0001f) return {0, 0, 0};
    return {v.x / length, v.y / length, v.z / length};
}

// Which list and position an occlusion id of the portal input came from.
struct Origin {
    u32 list;
    u32 position;
};

// Lives on the stack of cull, which therefore has to wait for done before it returns. The camera
// is shared by the sixteen jobs and only read.
struct PortalJob {
    UmbraCuller *culler;
    const occl::Camera *camera;
    u32 slot;
    u32 done;
};

// make_job_list learns only the size of this record, not its type, so the head with the item range
// comes first. cull fills in the other three fields before the list is pushed.
struct DynamicJob {
    CullingJob head;
    UmbraCuller *culler;
    CullingList *list;
    float threshold;
};

struct ShadowSlotJob {
    UmbraCuller *culler;
    u32 slot;
    u32 done;
};

// What the shadow query's box kernel reads.
struct ShadowBoxes {
    UmbraCuller *culler;
    const CullableObjects *store;
    u32 *mask;
};

// The release order publishes what the job wrote to a thread that reads the flag with acquire
// order. It must be the job's last access to its record, because the waiter may then return and
// end the record's lifetime.
void set_done(u32 &done) {
    std::atomic_ref<u32>(done).exchange(1, std::memory_order_release);
}

} // namespace

// No occlusion memory is made here, that waits for set_tome. shadow_done starts at 1, so that a
// wait before the first shadow query finds nothing running.
UmbraCuller::UmbraCuller(JobManager &jobs, const CullingSettings &settings, occl::Runtime *kit)
    : allocator("umbra_culler", memory_globals::umbra_allocator()),
      visible(ColumnArrays<u32, SLOT_COUNT>::make(allocator)), job_manager(&jobs), pool(jobs.pool),
      tome(nullptr), blocks(allocator), runtime(kit ? kit : &occl::runtime()), object_count(0), slots(),
      output_ids(nullptr), shadow_output_ids(nullptr), shadow_setup(nullptr), merged_buffer(nullptr),
      merged_visibility(nullptr), merged_list(nullptr), merged_ids(nullptr), shadow_state(nullptr),
      segment_query(nullptr), gate_state(nullptr), segments(), shadow_casters(allocator),
      shadow_caster_count(0), slot_count(SLOT_COUNT), toggled_off(0), shadow_culling(1),
      portal_query_distance(settings.portal_query_distance),
      portal_query_accurate_occlusion_threshold(settings.portal_query_accurate_occlusion_threshold),
      portal_query_contribution_threshold_distance(settings.portal_query_contribution_threshold_distance),
      portal_query_contribution_threshold(settings.portal_query_contribution_threshold), lock(4000),
      shadow_job(), shadow_done(1), terrain_class(0xFFFFFFFF) {
    // Starting room only: portal_kernel appends to these arrays and can grow them past 256 ids.
    for (u32 s = 0; s < SLOT_COUNT; ++s)
        visible[s].reserve(256);
    const occl::Version v = runtime->version();
    char text[128];
    snprintf(text, sizeof text, "Init version: %d.%d.%d :: %d threads", v.major, v.minor, v.revision,
             int(SLOT_COUNT));
    logging::log(LOG_INFO, CHANNEL, text);
    // A different kit version is logged as an error, but construction carries on.
    if (v.major != 3 || v.minor != 4 || v.revision != 15)
        logging::log(LOG_ERROR, CHANNEL, "Version mismatch");
}

UmbraCuller::~UmbraCuller() {
    // The background query uses the slots, the tome's blocks and shadow_casters, so it has to end
    // before these are freed.
    wait_for_shadow_query();
    if (tome) release_tome();
    for (u32 s = 0; s < SLOT_COUNT; ++s)
        visible[s].set_capacity(0);
    shadow_casters.set_capacity(0);
    blocks.set_capacity(0);
}

// For memory that lives as long as the tome: a successful allocation is recorded so that
// release_tome can free it. Scratch memory of a single cull goes to the allocator directly and is
// freed there.
void *UmbraCuller::block(u64 size) {
    void *p = allocator.allocate(size, 16).pointer;
    if (p) blocks.push_back(p);
    return p;
}

// Builds the kit objects in memory from block, so that queries can reuse them. Pointers from an
// earlier tome are overwritten while their blocks stay allocated until release_tome, so release
// the old tome first.
void UmbraCuller::set_tome(const occl::Tome *t) {
    tome = t;
    const u32 n = object_count = runtime->object_count(t);
    // One array shared by the slots, n ids each: with 1000 objects, slot 3 writes ids 3000 to
    // 3999. The product is taken in 64 bits, since 16 x n x 4 would wrap to 0 in 32 bits at n =
    // 67108864.
    output_ids = static_cast<u32 *>(block(u64(SLOT_COUNT) * n * 4));
    shadow_output_ids = static_cast<u32 *>(block(u64(SLOT_COUNT) * n * 4));
    for (u32 s = 0; s < SLOT_COUNT; ++s) {
        Slot &slot = slots[s];
        slot.query = runtime->create_query(block(QUERY_BLOCK), QUERY_BLOCK);
        runtime->bind_query(slot.query, t);
        slot.buffer = runtime->create_occlusion_buffer(block(OCCLUSION_BUFFER_BLOCK), OCCLUSION_BUFFER_BLOCK);
        slot.visibility = runtime->create_visibility(block(VISIBILITY_BLOCK), VISIBILITY_BLOCK);
        slot.contribution = static_cast<float *>(block(u64(n) * 4));
        slot.distance = static_cast<float *>(block(u64(n) * 4));
        // A null base is passed on as null. Adding the slot's offset to it would give slots above
        // 0 a pointer that looks valid.
        slot.output = runtime->create_index_list(block(INDEX_LIST_BLOCK), INDEX_LIST_BLOCK,
                                                 output_ids ? output_ids + u64(s) * n : nullptr, n);
        slot.shadow_query = runtime->create_query(block(QUERY_BLOCK), QUERY_BLOCK);
        runtime->bind_query(slot.shadow_query, t);
        slot.shadow_output =
            runtime->create_index_list(block(INDEX_LIST_BLOCK), INDEX_LIST_BLOCK,
                                       shadow_output_ids ? shadow_output_ids + u64(s) * n : nullptr, n);
    }
    shadow_setup = runtime->create_query(block(QUERY_BLOCK), QUERY_BLOCK);
    runtime->bind_query(shadow_setup, t);
    merged_buffer = runtime->create_occlusion_buffer(block(OCCLUSION_BUFFER_BLOCK), OCCLUSION_BUFFER_BLOCK);
    merged_visibility = runtime->create_visibility(block(VISIBILITY_BLOCK), VISIBILITY_BLOCK);
    merged_ids = static_cast<u32 *>(block(u64(n) * 4));
    merged_list = runtime->create_index_list(block(INDEX_LIST_BLOCK), INDEX_LIST_BLOCK, merged_ids, n);
    shadow_state = runtime->create_shadow_state(block(SHADOW_STATE_BLOCK), SHADOW_STATE_BLOCK);
    const size_t gate_size = runtime->gate_state_size(t);
    // Null when the tome asks for no gate state; the segment query then gets a null pointer with
    // size 0.
    gate_state = gate_size > 0 ? block(gate_size) : nullptr;
    segment_query =
        runtime->create_segment_query(block(SEGMENT_BLOCK), SEGMENT_BLOCK, t, gate_state, gate_size);
    // Nine segments for each of 64 targets, 576 in all, as occlusion_query needs. The other two
    // line-of-sight calls use the front of the same table.
    for (u32 i = 0; i < MAX_OCCLUSION_TARGETS * 9; ++i)
        segments[i] = runtime->create_segment(block(SEGMENT_BLOCK), SEGMENT_BLOCK);
}

// The kit objects live inside the blocks, so freeing the blocks ends them without a call per
// object, and every pointer into them is then nulled. A running shadow query must be waited for
// beforehand, as the destructor does.
void UmbraCuller::release_tome() {
    for (void *p : blocks)
        allocator.deallocate(p);
    blocks.clear();
    for (Slot &slot : slots)
        slot = {};
    output_ids = shadow_output_ids = merged_ids = nullptr;
    shadow_setup = nullptr;
    merged_buffer = nullptr;
    merged_visibility = nullptr;
    merged_list = nullptr;
    shadow_state = nullptr;
    segment_query = nullptr;
    gate_state = nullptr;
    for (occl::Segment *&s : segments)
        s = nullptr;
    shadow_casters.set_capacity(0);
    shadow_caster_count = 0;
    // The null tome is what cull and the line-of-sight calls test to take their early way out.
    tome = nullptr;
    object_count = 0;
}

// Runs one slot's share of the portal query, then copies the ids worth keeping into visible[slot].
// A job writes only to its own slot, so the sixteen need no lock among themselves.
void UmbraCuller::portal_kernel(void *argument) {
    PortalJob &job = *static_cast<PortalJob *>(argument);
    UmbraCuller &c = *job.culler;
    Slot &slot = c.slots[job.slot];
    // A setting of 0 is handed to the kit as -1; other values pass unchanged.
    const float threshold = c.portal_query_accurate_occlusion_threshold == 0.0f
                                ? -1.0f
                                : c.portal_query_accurate_occlusion_threshold;
    const int error = c.runtime->query_portal_visibility(slot.query, 0, slot.visibility, job.camera,
                                                         c.portal_query_distance, threshold, nullptr,
                                                         int(job.slot), int(SLOT_COUNT), 4);
    if (error != 0) logf(LOG_ERROR, "Error %d from queryPortalVisibility.", error);
    Array<u32> &found = c.visible[job.slot];
    found.clear();
    const u32 *ids = c.runtime->index_list_data(slot.output);
    const u32 count = c.runtime->index_list_count(slot.output);
    for (u32 i = 0; i < count && ids; ++i) {
        const u32 d = ids[i];
        // Guards the reads of distance and contribution below, which hold object_count entries
        // each.
        if (d >= c.object_count) continue;
        // Both conditions must hold to drop an object. With a distance limit of 225 and a
        // contribution limit of 2, an object at 300 contributing 1.5 is dropped, while the same
        // contribution at 200 is kept.
        if (slot.distance[d] > c.portal_query_contribution_threshold_distance &&
            slot.contribution[d] < c.portal_query_contribution_threshold)
            continue;
        found.push_back(d);
    }
    set_done(job.done);
}

// Settles the pending entries of one range of a list by testing their world boxes against the
// merged buffer. cull must have finished merging before these jobs are pushed.
void UmbraCuller::dynamic_objects_kernel(void *argument) {
    DynamicJob &job = *static_cast<DynamicJob *>(argument);
    UmbraCuller &c = *job.culler;
    CullingList &list = *job.list;
    const CullableObjects &o = *list.objects;
    for (u32 i = job.head.first; i < job.head.first + job.head.count; ++i) {
        // 0xFFFFFFFF marks an entry that still needs a box test. Entries already decided by class,
        // flag or portal query keep their answer.
        if (list.mask[i] != 0xFFFFFFFF) continue;
        list.mask[i] = 0;
        const u32 object = list.indices[i];
        const float min[3] = {o.column(CullableObjects::WORLD_MIN_X)[object],
                              o.column(CullableObjects::WORLD_MIN_X + 1)[object],
                              o.column(CullableObjects::WORLD_MIN_X + 2)[object]};
        const float max[3] = {o.column(CullableObjects::WORLD_MAX_X)[object],
                              o.column(CullableObjects::WORLD_MAX_X + 1)[object],
                              o.column(CullableObjects::WORLD_MAX_X + 2)[object]};
        float coverage = 0.0f;
        const int result = c.runtime->test_box(c.merged_buffer, min, max, &coverage);
        // Result 1 is visible only if its coverage reaches the threshold, and 0 is hidden. Any
        // other result keeps the object, so an unexpected answer from the test never hides
        // something.
        if (result == 1)
            list.mask[i] = coverage >= job.threshold ? 1 : 0;
        else if (result != 0)
            list.mask[i] = 1;
    }
    culling::set_job_done(job.head);
}

// Works through the mask of each list: 1 is visible, 0 hidden, and 0xFFFFFFFF pending until step
// 6. The masks must be final before compaction, which is why the waits come last.
void UmbraCuller::cull(const Matrix4x4 &camera_matrix, const Vector3 &camera_position, CullingList *lists,
                       const ShadingVariables *shading_environment, CullableObjects *shadow_casters_store) {
    // Without lists or a tome the call returns before touching a mask, and the lists stay as they
    // came in.
    if (!lists || !tome) return;
    u32 total = 0;
    for (u32 k = 0; k < 4; ++k)
        total += lists[k].count;
    if (total == 0) return;

    // 1-2: objects of the tome go to the portal query, the others to the buffer test.
    const u32 n = object_count;
    u32 *input_ids = static_cast<u32 *>(allocator.allocate(u64(total) * 4, 16).pointer);
    occl::IndexList *input = runtime->create_index_list(allocator.allocate(INDEX_LIST_BLOCK, 16).pointer,
                                                        INDEX_LIST_BLOCK, input_ids, total);
    // Maps an occlusion id back to its list entry, because the portal query reports ids only. It
    // is indexed by id and therefore has n entries, however many objects the lists hold.
    Origin *origin = static_cast<Origin *>(allocator.allocate(u64(n) * sizeof(Origin), 16).pointer);
    for (u32 d = 0; d < n; ++d)
        origin[d] = {NO_POSITION, NO_POSITION};
    u32 inputs = 0;
    for (u32 k = 0; k < 4; ++k) {
        CullingList &list = lists[k];
        if (list.count == 0 || !list.objects) continue;
        // Clears the mask up to the next multiple of 4, so it needs that much room: a list of 5
        // entries has 8 words cleared.
        memset(list.mask, 0, u64((list.count + 3) & ~3u) * 4);
        const u32 *classes = list.objects->words(CullableObjects::RENDER_CLASS);
        const u32 *flags = list.objects->words(CullableObjects::FLAGS);
        const u32 *ids = list.objects->words(CullableObjects::OCCLUSION_ID);
        for (u32 i = 0; i < list.count; ++i) {
            const u32 o = list.indices[i];
            if (classes[o] == terrain_class || (flags[o] & CULLABLE_ALWAYS_VISIBLE)) {
                // Terrain and always-visible objects skip both occlusion tests.
                list.mask[i] = 1;
            } else if (k < 3 || (flags[o] & CULLABLE_OCCLUSION_QUERY)) {
                // List 3 gets here only for objects that carry the occlusion query flag. Its other
                // objects keep mask 0 and count as hidden.
                const u32 d = ids[o];
                // Id 0 stands for an object without occlusion data, and ids from n up are outside
                // this tome. Both are left to the box test.
                if (d == 0 || d >= n) {
                    list.mask[i] = 0xFFFFFFFF;
                } else {
                    input_ids[inputs++] = d;
                    origin[d] = {k, i};
                }
            }
        }
    }
    runtime->set_index_list_count(input, inputs);

    // 3: every slot draws into its own buffer.
    for (Slot &slot : slots) {
        // Empties what the previous cull drew. The visibility is bound anew in each cull because
        // the input list exists only for the duration of this call.
        runtime->clear_buffer(slot.buffer);
        runtime->bind_visibility(slot.visibility, slot.buffer, slot.output, input, slot.contribution,
                                 slot.distance);
    }
    void *camera_block = allocator.allocate(CAMERA_BLOCK, 16).pointer;
    const float position[3] = {camera_position.x, camera_position.y, camera_position.z};
    const occl::Camera *camera =
        runtime->create_camera(camera_block, CAMERA_BLOCK, &camera_matrix.m[0][0], position);
    runtime->set_index_list_count(merged_list, 0);

    // 4: the portal query, one job per slot.
    PortalJob portal[SLOT_COUNT];
    JobEntry entries[SLOT_COUNT];
    for (u32 s = 0; s < SLOT_COUNT; ++s) {
        portal[s] = {this, camera, s, 0};
        entries[s] = {portal_kernel, &portal[s], "query_portal_kernel"};
    }
    // The jobs point into the portal array on this stack, so the loop that follows waits for all
    // sixteen before their results are read.
    pool->push_jobs(entries, SLOT_COUNT, JOB_QUEUE_CALLER);
    for (PortalJob &job : portal)
        pool->wait_for_flag(&job.done);

    // 5: merge. Each id marks the list and position it came from.
    u32 merged = 0;
    for (u32 s = 0; s < SLOT_COUNT; ++s)
        for (u32 d : visible[s]) {
            const Origin &from = origin[d];
            if (from.list == NO_POSITION) continue;
            u32 &mask = lists[from.list].mask[from.position];
            // Several slots may find the same object. Only the first find adds it to merged_ids,
            // so the merged list holds no id twice.
            if (mask & 1) continue;
            mask = 1;
            merged_ids[merged++] = d;
        }
    runtime->set_index_list_count(merged_list, merged);
    runtime->clear_buffer(merged_buffer);
    for (Slot &slot : slots)
        runtime->merge_buffer(merged_buffer, slot.buffer);
    // The shadow query reads this visibility in setup_shadows after being queued, so it is built
    // from the tome's lasting blocks and not from this call's scratch memory.
    runtime->bind_visibility(merged_visibility, merged_buffer, merged_list, nullptr, nullptr, nullptr);

    // 6: objects outside the tome against the merged buffer.
    for (u32 k = 0; k < 4; ++k) {
        CullingList &list = lists[k];
        list.pending = nullptr;
        if (list.count == 0 || !list.objects) continue;
        CullingJobList *jobs =
            culling::make_job_list(list.count, DYNAMIC_OBJECTS_PER_JOB, sizeof(DynamicJob), allocator, *pool);
        // List 2 is tested against a hundredth of the setting: with 2, its objects stay from a
        // coverage of 0.02, those of the other lists from 2.
        const float threshold =
            k == 2 ? portal_query_contribution_threshold * 0.01f : portal_query_contribution_threshold;
        for (u32 j = 0; j < jobs->count; ++j) {
            DynamicJob &job = static_cast<DynamicJob *>(jobs->records)[j];
            job.culler = this;
            job.list = &list;
            job.threshold = threshold;
        }
        // The jobs run while step 7 is prepared. They write the list's mask, which must not be
        // read for compaction before the wait in step 8.
        culling::push_job_list(jobs, dynamic_objects_kernel, "dynamic_objects_culling", allocator, *pool);
        list.pending = jobs;
    }

    // 7: the sun-shadow casters, in the background.
    if (shading_environment && shadow_culling && shadow_casters_store) {
        const render_settings::Entry *setting =
            render_globals::initialized() ? render_settings::get(render_globals::settings(), "sun_shadows")
                                          : nullptr;
        // The setting has to exist and be a true boolean; a missing setting or one of another kind
        // means no shadow query.
        bool enabled = setting && setting->value.kind == render_settings::BOOL && setting->value.b;
        // Stays 1 when the environment lacks the variable, so only an explicit 0 turns the shadows
        // off for this view.
        float on = 1.0f;
        if (shading_environment->scalar("sun_shadows_enabled", on) && on == 0.0f) enabled = false;
        Vector3 direction;
        if (enabled && shading_environment->vector3("sun_direction", direction)) {
            // start_shadow_query overwrites shadow_job and may resize shadow_casters, both of
            // which a query still running from an earlier cull uses.
            wait_for_shadow_query();
            start_shadow_query(normalise(direction), *shadow_casters_store);
        }
    }

    // 8.
    for (u32 k = 0; k < 4; ++k) {
        culling::wait_for_jobs(static_cast<CullingJobList *>(lists[k].pending));
        lists[k].pending = nullptr;
    }
    allocator.deallocate(camera_block);
    allocator.deallocate(origin);
    allocator.deallocate(input);
    allocator.deallocate(input_ids);
    for (u32 k = 0; k < 4; ++k)
        CullableObjects::compact_visible(lists[k], true);
}

// The flag is 1 while no query runs, so the call has nothing to wait for then.
void UmbraCuller::wait_for_shadow_query() {
    pool->wait_for_flag(&shadow_done);
}

// The caller must have waited for the previous query. The store has to outlive the new one, since
// the kernel reads it through a pointer.
void UmbraCuller::start_shadow_query(const Vector3 &direction, CullableObjects &store) {
    // Compaction pads the result to a multiple of 4.
    if (shadow_casters.size() < ((store.count + 3) & ~3u)) shadow_casters.resize(store.count + 200);
    shadow_job = {this, &store, direction, SHADOW_DISTANCE};
    // Cleared before the push. Done afterwards, it could overwrite the 1 of a job that had already
    // finished, and the next wait would never end.
    std::atomic_ref<u32>(shadow_done).exchange(0);
    const JobEntry entry = {shadow_query_kernel, &shadow_job, "offloaded_shadow_query_kernel"};
    pool->push_jobs(&entry, 1, JOB_QUEUE_CALLER);
}

// Tests store objects directly by index, as there is no index list in between. It handles only
// entries marked 0xFFFFFFFF and needs the shadow state that setup_shadows prepared.
void UmbraCuller::shadow_box_kernel(JobKernel *job) {
    ShadowBoxes &b = *reinterpret_cast<ShadowBoxes *>(job->user_data);
    const CullableObjects &o = *b.store;
    for (u32 i = job->first_item; i < job->first_item + job->item_count; ++i) {
        if (b.mask[i] != 0xFFFFFFFF) continue;
        const float min[3] = {o.column(CullableObjects::WORLD_MIN_X)[i],
                              o.column(CullableObjects::WORLD_MIN_X + 1)[i],
                              o.column(CullableObjects::WORLD_MIN_X + 2)[i]};
        const float max[3] = {o.column(CullableObjects::WORLD_MAX_X)[i],
                              o.column(CullableObjects::WORLD_MAX_X + 1)[i],
                              o.column(CullableObjects::WORLD_MAX_X + 2)[i]};
        b.mask[i] = b.culler->runtime->test_shadow_box(b.culler->shadow_state, min, max) ? 1 : 0;
    }
}

// Finds one slot's share of the casters known to the tome. The ids stay in the slot's
// shadow_output until shadow_query_kernel collects them.
void UmbraCuller::shadow_slot_kernel(void *argument) {
    ShadowSlotJob &job = *static_cast<ShadowSlotJob *>(argument);
    UmbraCuller &c = *job.culler;
    Slot &slot = c.slots[job.slot];
    c.runtime->query_shadow_casters(slot.shadow_query, c.shadow_state, slot.shadow_output, int(job.slot),
                                    int(SLOT_COUNT));
    set_done(job.done);
}

// Finds the casters in two ways at once: slot jobs query objects with a valid occlusion id, and
// the box kernel tests those without. Both write into one mask, which is then compacted into
// shadow_casters.
void UmbraCuller::shadow_query_kernel(void *argument) {
    ShadowJob &job = *static_cast<ShadowJob *>(argument);
    UmbraCuller &c = *job.culler;
    CullableObjects &store = *job.store;
    const float direction[3] = {job.direction.x, job.direction.y, job.direction.z};
    // Has to come first, because the box kernel and the slot jobs both read the shadow state it
    // fills.
    c.runtime->setup_shadows(c.shadow_setup, c.shadow_state, c.merged_visibility, direction, job.distance);

    const u32 n = c.object_count;
    const u32 objects = store.count;
    u32 *mask = static_cast<u32 *>(c.allocator.allocate(u64((objects + 3) & ~3u) * 4 + 16, 16).pointer);
    u32 *map = static_cast<u32 *>(c.allocator.allocate(u64(n) * 4 + 16, 16).pointer);
    memset(map, 0, u64(n) * 4);
    const u32 *classes = store.words(CullableObjects::RENDER_CLASS);
    const u32 *flags = store.words(CullableObjects::FLAGS);
    const u32 *ids = store.words(CullableObjects::OCCLUSION_ID);
    for (u32 i = 0; i < objects; ++i) {
        mask[i] = 0;
        if (classes[i] == c.terrain_class || (flags[i] & CULLABLE_ALWAYS_VISIBLE)) {
            mask[i] = 1;
        } else if (ids[i] >= 1 && ids[i] < n) {
            // Stores the index plus one, so that 0 can mean no object. Object 7 with id 42 gives
            // map[42] = 8, and finding id 42 later sets mask[7].
            map[ids[i]] = i + 1;
        } else {
            mask[i] = 0xFFFFFFFF;
        }
    }
    for (u32 i = objects; i < ((objects + 3) & ~3u); ++i)
        mask[i] = 0;

    ShadowBoxes boxes = {&c, &store, mask};
    JobKernel kernel;
    kernel.item_count = objects;
    kernel.user_data = reinterpret_cast<u64>(&boxes);
    kernel.function = shadow_box_kernel;
    kernel.name = "dynamic culling";
    // Started before the slot jobs so that both kinds overlap. It uses boxes on this stack and the
    // mask, so neither may go away before the wait on batch.
    const u32 batch = c.job_manager->run_kernel(kernel, {0, DYNAMIC_OBJECTS_PER_JOB, 1}, true);

    ShadowSlotJob slots_jobs[SLOT_COUNT];
    JobEntry entries[SLOT_COUNT];
    for (u32 s = 0; s < SLOT_COUNT; ++s) {
        slots_jobs[s] = {&c, s, 0};
        entries[s] = {shadow_slot_kernel, &slots_jobs[s], "shadow_query_kernel"};
    }
    c.pool->push_jobs(entries, SLOT_COUNT, JOB_QUEUE_RENDER);
    for (ShadowSlotJob &j : slots_jobs)
        c.pool->wait_for_flag(&j.done);
    for (u32 s = 0; s < SLOT_COUNT; ++s) {
        const u32 *found = c.runtime->index_list_data(c.slots[s].shadow_output);
        const u32 count = c.runtime->index_list_count(c.slots[s].shadow_output);
        for (u32 i = 0; i < count && found; ++i) {
            const u32 d = found[i];
            // Touches only entries reached through the map, which were never pending, so it does
            // not overwrite an answer of the box kernel.
            if (d < n && map[d] > 0) mask[map[d] - 1] = 1;
        }
    }
    c.job_manager->wait(batch);

    // Keeps store indices in rising order. With 5 casters, positions 5 to 7 are then padded with
    // 0; since 0 is also a real index, readers must go by shadow_caster_count.
    u32 kept = 0;
    for (u32 i = 0; i < objects; ++i)
        if (mask[i] != 0) c.shadow_casters[kept++] = i;
    for (u32 i = kept; i < ((kept + 3) & ~3u); ++i)
        c.shadow_casters[i] = 0;
    c.shadow_caster_count = kept;
    c.allocator.deallocate(map);
    c.allocator.deallocate(mask);
    // Comes after the result is complete and the scratch memory is freed, because a waiter may
    // start the next query or destroy the culler at once.
    set_done(c.shadow_done);
}

// Points are packed as three floats, so pair i starts at float 3 * i in both arrays. At most 128
// pairs are answered.
void UmbraCuller::has_line_of_sight_many(const float *from, const float *to, u32 n, u32 *out) {
    if (!tome) return;
    if (n >= MAX_SEGMENT_PAIRS) logf(LOG_WARNING, "has_line_of_sight_many called with too many.. %d", int(n));
    const u32 m = n < MAX_SEGMENT_PAIRS ? n : MAX_SEGMENT_PAIRS;
    // Held from filling the segments to reading their results, because another call would
    // otherwise overwrite them in between.
    ScopedLock l(lock);
    for (u32 i = 0; i < m; ++i)
        runtime->set_segment(segments[i], from + 3 * i, to + 3 * i);
    if (m) runtime->query_segments(segment_query, segments, m);
    for (u32 i = 0; i < m; ++i)
        out[i] = runtime->segment_result(segments[i]);
}

// Rates how open the view to each target is, from 0 to 9 clear segments. Without a tome every
// target gets 9; with one, at most 64 targets are answered.
void UmbraCuller::occlusion_query(const Vector3 &from, const Vector3 *targets, u32 n, u32 *out) {
    if (!tome) {
        for (u32 i = 0; i < n; ++i)
            out[i] = 9;
        return;
    }
    const u32 m = n < MAX_OCCLUSION_TARGETS ? n : MAX_OCCLUSION_TARGETS;
    const Vector3 up = {0.0f, 0.0f, 0.5f};
    ScopedLock l(lock);
    for (u32 t = 0; t < m; ++t) {
        const Vector3 direction = normalise(sub(targets[t], from));
        const Vector3 side = normalise({direction.y, -direction.x, 0.0f}); // direction x (0, 0, 1)
        const Vector3 h = {side.x * 0.5f, side.y * 0.5f, side.z * 0.5f};
        // Three points half a unit apart across the view line, raised by 0.5. From (0, 0, 0)
        // towards (10, 0, 0), side is (0, -1, 0) and the starts are (0, 0.5, 0.5), (0, 0, 0.5) and
        // (0, -0.5, 0.5).
        const Vector3 starts[3] = {add(sub(from, h), up), add(from, up), add(add(from, h), up)};
        const Vector3 ends[3] = {add(sub(targets[t], h), up), add(targets[t], up),
                                 add(add(targets[t], h), up)};
        for (u32 s = 0; s < 3; ++s)
            for (u32 e = 0; e < 3; ++e)
                runtime->set_segment(segments[9 * t + 3 * s + e], &starts[s].x, &ends[e].x);
    }
    if (m) runtime->query_segments(segment_query, segments, 9 * m);
    for (u32 t = 0; t < m; ++t) {
        u32 clear = 0;
        for (u32 k = 0; k < 9; ++k)
            clear += runtime->segment_result(segments[9 * t + k]) == 1 ? 1 : 0;
        out[t] = clear;
    }
}

// Reads its targets from the fixed points table and answers at the same positions in results.
// Counts above 5 are cut to the table size, and without a tome every target counts as seen.
void UmbraCuller::has_line_of_sight_to_targets(const Vector3 &from, u32 n) {
    using namespace line_of_sight_targets;
    if (n > MAX_TARGETS) n = MAX_TARGETS;
    if (!tome) {
        for (u32 i = 0; i < n; ++i)
            results[i] = 1;
        return;
    }
    ScopedLock l(lock);
    for (u32 i = 0; i < n; ++i)
        runtime->set_segment(segments[i], &from.x, &points[i].x);
    if (n) runtime->query_segments(segment_query, segments, n);
    for (u32 i = 0; i < n; ++i)
        results[i] = runtime->segment_result(segments[i]);
}

// Names must match exactly, and the value is stored without a range check. The kernels and cull
// read these fields directly, so a change acts from the next cull on.
bool UmbraCuller::set_config(const char *key, float value) {
    float *field = nullptr;
    if (strcmp(key, "portal_query_distance") == 0)
        field = &portal_query_distance;
    else if (strcmp(key, "portal_query_accurate_occlusion_threshold") == 0)
        field = &portal_query_accurate_occlusion_threshold;
    else if (strcmp(key, "portal_query_contribution_threshold_distance") == 0)
        field = &portal_query_contribution_threshold_distance;
    else if (strcmp(key, "portal_query_contribution_threshold") == 0)
        field = &portal_query_contribution_threshold;
    if (!field) {
        char text[256];
        snprintf(text, sizeof text, "'%s' is not a valid umbra config value", key);
        logging::log(LOG_ERROR, CHANNEL, text);
        return false;
    }
    *field = value;
    return true;
}

void UmbraCuller::toggle() {
    toggled_off ^= 1;
}

// Flips between 1 and 0. At 0, cull starts no new shadow query, but one already running still
// finishes.
void UmbraCuller::toggle_shadow_culling() {
    shadow_culling ^= 1;
}

} // namespace tarrowen
