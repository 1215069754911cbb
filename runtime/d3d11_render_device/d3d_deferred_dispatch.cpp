/*
 * Records a sorted run of commands on several deferred contexts at once and plays the resulting
 * lists on the immediate context in slice order. deferred_split sizes the slices,
 * deferred_prologues finds the entry whose state each slice starts from, and dispatch_deferred
 * prepares the contexts and starts one parallel_dispatch_job a slice. Contexts return to a pool
 * for the next dispatch. Slice i, prologue i and context i belong together, so every place that
 * computes slice bounds has to agree.
 */
#include "d3d11/driver_call.h"
#include "d3d11_render_device/d3d_render_context.h"
#include "d3d11_render_device/d3d_render_device.h"
#include "engine/renderer/device/command_entry.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/settings.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/job_manager.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

namespace {

// Both limits also go to run_kernel, which has to cut the entries into the same slices as
// deferred_split.
enum : u32 { DEFERRED_MAX_JOBS = 20, DEFERRED_MIN_ENTRIES = 10 };

} // namespace

// Rounds up twice, so only the last slice can be short. 1000 entries give 20 jobs of 50; 45 would
// give 3 each, are raised to 10 and make 5 jobs, the last with 5; 7 make a single job of 7.
DeferredSplit deferred_split(u32 n) {
    if (n == 0) return {0, 0};
    u32 per = (n + DEFERRED_MAX_JOBS - 1) / DEFERRED_MAX_JOBS;
    if (per < DEFERRED_MIN_ENTRIES) per = DEFERRED_MIN_ENTRIES;
    if (per > n) per = n;
    return {per, (n + per - 1) / per};
}

void deferred_prologues(const CommandEntry *entries, const DeferredSplit &split, CommandEntry *prologues) {
    if (split.jobs == 0) return;
    prologues[0] = CommandEntry{};
    for (u32 i = 1; i < split.jobs; ++i) {
        // The slice before job i is [lo, hi): its last raw range, never job i's own first entry.
        const u32 hi = split.per * i, lo = split.per * (i - 1);
        // A slice without a raw range passes on the prologue before it. With slices of 10 and the
        // only raw range at entry 4, every job after the first gets entry 4.
        prologues[i] = prologues[i - 1];
        // e stays one past the entry it looks at, so the unsigned count can stop at a lo of 0
        // without wrapping.
        for (u32 e = hi; e > lo; --e)
            if (entries[e - 1].kind & 1) {
                prologues[i] = entries[e - 1];
                break;
            }
    }
}

// False as well when the settings are not up yet, lack the entry or hold something other than a
// boolean. The name is hashed once, at the first call.
bool D3DRenderDevice::deferred_contexts_enabled() {
    static const u32 name = IdString32("use_deferred_contexts").id();
    if (!render_globals::initialized()) return false;
    const render_settings::Entry *e = render_settings::find(render_globals::settings(), name);
    return e && e->value.kind == render_settings::BOOL && e->value.b;
}

void D3DRenderDevice::parallel_dispatch_job(JobKernel *job) {
    const auto *entries = static_cast<const CommandEntry *>(job->streams[0].pointer);
    const auto *prologue = static_cast<const CommandEntry *>(job->streams[1].pointer);
    D3DRenderContext &rc = **static_cast<D3DRenderContext *const *>(job->streams[2].pointer);
    // A deferred context inherits nothing from the immediate one or from the slice before, so the
    // earlier state is put back before the first entry runs.
    if (prologue->size > 0) rc.restore_state(*prologue);
    rc.execute(job->item_count, entries);
    // A list still held from before is released first, as FinishCommandList overwrites the
    // pointer.
    if (rc.command_list) {
        rc.command_list->Release();
        rc.command_list = nullptr;
    }
    d3d11::RecordCall record_call;
    const HRESULT hr = rc.context->FinishCommandList(FALSE, &rc.command_list);
    if (FAILED(hr))
        error_handler::error(CRASH_KIND_ASSERTION, D3D_RENDER_DEVICE_SOURCE, __LINE__,
                             "tarrowen::D3DRenderDevice::parallel_dispatch_job",
                             "FinishCommandList failed. HRESULT: %u=%s", u32(hr),
                             hresult_name(u32(hr), nullptr));
}

void D3DRenderDevice::dispatch_deferred(u32 n, const CommandEntry *sorted) {
    const DeferredSplit split = deferred_split(n);
    if (split.jobs == 0) return;
    TempAllocator temp;
    Array<CommandEntry> prologues(temp);
    prologues.resize(split.jobs);
    deferred_prologues(sorted, split, prologues.data());
    Array<D3DRenderContext *> contexts(temp);
    contexts.resize(split.jobs);
    for (u32 i = 0; i < split.jobs; ++i) {
        if (!deferred_pool.empty()) {
            contexts[i] = deferred_pool.back();
            deferred_pool.pop_back();
        } else {
            ID3D11DeviceContext *deferred = nullptr;
            HRESULT hr;
            {
                d3d11::DriverCall driver_call;
                hr = device->CreateDeferredContext(0, &deferred);
            }
            if (FAILED(hr))
                fatal_error("CreateDeferredContext failed. HRESULT: %u=%s", u32(hr),
                            hresult_name(u32(hr), device));
            contexts[i] = make_new<D3DRenderContext>(allocator, *this, *resources, deferred);
            contexts[i]->hand_on_layouts = false;
        }
        D3DRenderContext &rc = *contexts[i];
        rc.job_order = i + 1;
        // True exactly when the main context makes the buffer updates in the walk below.
        rc.buffers_updated = render_context != nullptr;
        rc.reset();
        // Every list discards the dynamic buffers it writes first.
        rc.dynamic_vertices.position = 0;
        rc.dynamic_indices.position = 0;
    }

    // The buffer updates write shared records through the immediate context: made here, in the
    // frame's order, rather than by the jobs at whatever moment each reaches them, while the
    // others bind those buffers. The lists run after them all either way. The same walk counts the
    // layer starts before each slice: the layer whose copies the job reads, and the copy scope.
    if (render_context) {
        render_context->copy_layer = resources->copy_cache->layer;
        for (u32 i = 0; i < split.jobs; ++i) {
            // Taken before this slice is walked: the walk can move both on, and the new values
            // belong to the next slice.
            contexts[i]->copy_layer = render_context->copy_layer;
            contexts[i]->copy_scope = render_context->copy_scope;
            const u32 first = split.per * i;
            // The last slice takes what is left: with 45 entries in slices of 10, the fifth starts
            // at 40 and has 5.
            render_context->run_ahead_of_jobs(first + split.per < n ? split.per : n - first, sorted + first);
        }
    }

    JobKernel k;
    k.item_count = n;
    k.function = parallel_dispatch_job;
    k.name = "parallel_dispatch_job";
    k.stream_count = 3;
    // The entry stream advances by a job's first item and the other two by its index, as the loop
    // without a job manager spells out.
    k.streams[0] = {const_cast<CommandEntry *>(sorted), u32(sizeof(CommandEntry)), 0, JOB_STREAM_PER_ITEM, 0};
    k.streams[1] = {prologues.data(), u32(sizeof(CommandEntry)), 0, JOB_STREAM_PER_JOB, 0};
    k.streams[2] = {contexts.data(), u32(sizeof(D3DRenderContext *)), 0, JOB_STREAM_PER_JOB, 0};
    auto *jobs = static_cast<JobManager *>(job_manager);
    if (jobs) {
        // The wait has to end before the lists are played, and before the temporary arrays the
        // jobs read go away.
        jobs->wait(
            jobs->run_kernel(k, {DEFERRED_MAX_JOBS, DEFERRED_MIN_ENTRIES, 1}, false, JOB_QUEUE_CALLER));
    } else {
        // Without a job manager the jobs run here in turn, split as run_kernel splits.
        for (u32 i = 0; i < split.jobs; ++i) {
            JobKernel job = k;
            job.first_item = split.per * i;
            job.item_count = split.per * (i + 1) < n ? split.per : n - split.per * i;
            job.job_index = i;
            job.streams[0].pointer = const_cast<CommandEntry *>(sorted + job.first_item);
            job.streams[1].pointer = &prologues[i];
            job.streams[2].pointer = &contexts[i];
            parallel_dispatch_job(&job);
        }
    }

    d3d11::DriverCall driver_call;
    // Walking the contexts by slice, whatever order the jobs finished in, keeps the sorted order
    // on the immediate context. A context without a list is passed over but still returns to the
    // pool.
    for (D3DRenderContext *rc : contexts) {
        if (rc->command_list) {
            immediate->ExecuteCommandList(rc->command_list, FALSE);
            rc->command_list->Release();
            rc->command_list = nullptr;
        }
        rc->release_input_layouts();
        deferred_pool.push_back(rc);
    }
    // The lists left the immediate context in its default state; the main context must know.
    if (render_context) {
        resources->copy_cache->reach_layer(render_context->copy_layer);
        render_context->reset();
    }
}

void D3DRenderDevice::release_deferred_pool() {
    for (D3DRenderContext *rc : deferred_pool) {
        // Read before make_delete, since rc is gone afterwards. The reference is the one
        // CreateDeferredContext gave in dispatch_deferred.
        ID3D11DeviceContext *deferred = rc->context;
        if (rc->command_list) rc->command_list->Release();
        make_delete(allocator, rc);
        if (deferred) deferred->Release();
    }
    deferred_pool.clear();
}

} // namespace tarrowen
