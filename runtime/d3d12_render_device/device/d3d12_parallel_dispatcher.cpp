/*
 * Records the sorted commands of several render contexts in parallel and submits the resulting
 * command lists in command order. ParallelDispatcher::dispatch merges and sorts the entries,
 * splits them into ranges, and runs two jobs per range: a pre-pass that summarises the state a
 * range sets, then the recording itself. Between the two, the dispatching thread chains the
 * summaries so that a range starts from what the ranges before it left. The jobs share a
 * DispatchFrame on that thread's stack, and `done` flags let it go on range by range. Per-range
 * objects come from pools and return to them at the end.
 */
#include "d3d12_render_device/device/d3d12_parallel_dispatcher.h"

#include "application/rendering/render_interface.h"
#include "d3d12_render_device/d3d12_debug.h"
#include "d3d12_render_device/device/d3d12_command_list_factory.h"
#include "d3d12_render_device/device/d3d12_command_list_set.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device/d3d12_recording_state.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "engine/renderer/device/radix_sort_commands.h"
#include "engine/renderer/device/render_context.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/job_manager.h"

#include <immintrin.h>

namespace tarrowen {

namespace {

// What the jobs of one dispatch share.
struct DispatchFrame {
    // The frame lives in dispatch's stack frame and jobs reach it through user_data, so dispatch
    // must wait for its batches before it returns.
    ParallelDispatcher *dispatcher;
    RenderContext *const *contexts;
    u32 context_count;
    Array<CommandEntry> *sorted;
    // Null while the sort runs, which reads neither this nor the summaries; dispatch sets both
    // before the pre-pass. Like the rings, they are indexed by job_index, so a job touches its own
    // range's objects.
    RecordingState **states;
    RangeSummary **summaries;
    RangeRings *rings;
};

void commands_radix_sort(JobKernel *job) {
    DispatchFrame &f = *reinterpret_cast<DispatchFrame *>(job->user_data);
    // Entries are gathered in context order before the sort. The array already has room for all of
    // them, so these appends do not allocate.
    for (u32 c = 0; c < f.context_count; ++c)
        for (const CommandEntry &e : f.contexts[c]->entries)
            f.sorted->push_back(e);
    TempAllocator scratch;
    radix_sort_commands(*f.sorted, &scratch);
}

void pre_parallel_dispatch(JobKernel *job) {
    DispatchFrame &f = *reinterpret_cast<DispatchFrame *>(job->user_data);
    RecordingState &state = *f.states[job->job_index];
    RangeSummary &summary = *f.summaries[job->job_index];
    TempAllocator temp;
    D3D12UploadBatch batch(temp, thread_upload_ring(), memory_services()->intermediates, false);
    const CommandEntry *entries = f.sorted->data() + job->first_item;
    // An entry with both low bits of its kind clear has no part in the pre-pass: kind 8 is
    // skipped, kind 9 is not.
    for (u32 i = 0; i < job->item_count; ++i)
        if (entries[i].kind & 3) pre_parallel_dispatch_record(summary, state, entries[i], batch);
    // Raised before the uploads are submitted, because the dispatching thread needs only the
    // summary to chain the ranges. The uploads are covered by its later wait for the whole batch.
    summary.done.store(1, std::memory_order_release);
    // On the graphics queue before any list of this dispatch: those are submitted only after
    // every pre-pass job is done.
    if (!batch.empty()) state.resources->submit(batch, "pre_parallel_dispatch");
}

void parallel_dispatch(JobKernel *job) {
    DispatchFrame &f = *reinterpret_cast<DispatchFrame *>(job->user_data);
    RecordingState &state = *f.states[job->job_index];
    RangeRings &rings = f.rings[job->job_index];
    if (state.lists->segments.empty()) state.lists->open_segment();
    // dispatch only sizes the array of rings; the two pointers used after recording are filled in
    // by this call.
    state.begin_range(rings);
    state.record_range(job->item_count, f.sorted->data() + job->first_item);
    // Moved on only after the range's last command is recorded, so all it took from the rings
    // falls under the earlier generation.
    ++rings.descriptors->generation;
    ++rings.constants->generation;
    state.close_range();
    // Comes last: the release pairs with the acquire in help_until, so the submitting thread sees
    // the closed lists once it sees the flag.
    state.done.store(1, std::memory_order_release);
}

// Grows the pool to n if needed, then hands out its last n objects. A pool of 8 asked for 3 gives
// elements 5 to 7 and keeps 5; a pool of 2 asked for 5 makes 3 and is left empty. There is no
// lock, so calls on one pool must not overlap.
template <typename T, typename Make> void take(Array<T *> &pool, u32 n, Array<T *> &out, Make make) {
    while (pool.size() < n)
        pool.push_back(make());
    out.resize(0);
    for (u32 i = pool.size() - n; i < pool.size(); ++i)
        out.push_back(pool[i]);
    pool.resize(pool.size() - n);
}

template <typename T> void give_back(Array<T *> &pool, const Array<T *> &taken) {
    for (T *t : taken)
        pool.push_back(t);
}

// The later range's summary also covers the earlier ranges: what it did not set comes from them.
void accumulate(RangeSummary &into, const RangeSummary &earlier) {
    // `earlier` must already be accumulated itself. If range 0 sets target 0 and range 1 sets
    // nothing, range 2 gets the target only because range 1 took it over first.
    for (u32 i = 0; i < RangeSummary::SLOTS; ++i)
        if (!into.targets[i].set) into.targets[i] = earlier.targets[i];
    if (!into.depth_stencil.set) into.depth_stencil = earlier.depth_stencil;
    if (!into.viewports) into.viewports = earlier.viewports;
    if (!into.scissor) into.scissor = earlier.scissor;
    const DynamicDataBindings &e = earlier.dynamic;
    DynamicDataBindings &d = into.dynamic;
    // A handle the later range bound itself keeps that binding. The three arrays run in parallel
    // and `positions` maps a handle to its index in them, so they must grow together; d.count++
    // yields the index just appended.
    for (u32 i = 0; i < e.count; ++i) {
        if (d.positions.find(e.handles[i]) != HASH_MAP_END) continue;
        d.handles.push_back(e.handles[i]);
        d.descriptors.push_back(e.descriptors[i]);
        d.data.push_back(e.data[i]);
        d.positions[e.handles[i]] = d.count++;
    }
}

// The lists of the ranges submitted so far, by queue, and the transition lists made for them.
struct Submission {
    explicit Submission(Allocator &a)
        : collected{Array<ID3D12CommandList *>(a), Array<ID3D12CommandList *>(a),
                    Array<ID3D12CommandList *>(a)},
          transitions(a) {}
    // Indexed by QueueSyncPoint's queue values and kept across ranges, so lists of several ranges
    // can go out in one call.
    Array<ID3D12CommandList *> collected[3];
    Array<d3d12_command_list *> transitions;
};

// A range's lists in order. A list's initial transitions go right before it: the tracker resolves
// them from the states the range's earlier lists leave. A segment's sync point submits what its
// queue has collected, then waits or signals.
void submit_range(D3D12RenderDevice &device, CommandListSet &set, Submission &submission) {
    // The order must match QueueSyncPoint's queue values, since one index picks both the queue and
    // its collected lists.
    ID3D12CommandQueue *queues[3] = {device.direct_queue, device.compute_queue, device.copy_queue};
    Array<ID3D12CommandList *> *collected = submission.collected;
    // Numbers the range's graphics lists across all its segments. The tracker files pending
    // transitions under this number, so it must advance for each graphics list, also for one that
    // has nothing pending.
    u32 owner = 0;
    for (CommandListSegment *segment : set.segments) {
        for (d3d12_command_list *g : segment->graphics) {
            if (set.tracker.has_pending(owner)) {
                d3d12_command_list *t = device.command_list_factory->acquire_graphics();
                // The transitions are recorded into a list of their own, because the list that
                // needs them is already closed. D3D12 accepts only closed lists for execution,
                // hence the Close before it is collected.
                set.tracker.resolve_owner(t->list, owner);
                aftermath::ensure(u32(t->list->Close()));
                collected[QueueSyncPoint::GRAPHICS].push_back(t->list);
                submission.transitions.push_back(t);
            } else {
                // Resolved even with nothing pending, so the tracker meets every graphics list of
                // the range in submission order.
                set.tracker.resolve_owner(nullptr, owner);
            }
            collected[QueueSyncPoint::GRAPHICS].push_back(g->list);
            ++owner;
        }
        for (d3d12_command_list *c : segment->compute)
            collected[QueueSyncPoint::COMPUTE].push_back(c->list);
        for (d3d12_command_list *c : segment->copy)
            collected[QueueSyncPoint::COPY].push_back(c->list);
        QueueSyncPoint *sync = segment->sync;
        // Without a sync point nothing is submitted yet: the lists stay collected and go out with
        // later ones.
        if (!sync) continue;
        // A queue number outside the three falls back to index 0, the direct queue.
        const u32 q = sync->queue < 3 ? sync->queue : 0;
        Array<ID3D12CommandList *> &lists = collected[q];
        // Only the queue of the sync point is flushed. Work recorded before the point must be on
        // that queue before its wait or signal, or it would run on the wrong side of it.
        if (lists.size()) queues[q]->ExecuteCommandLists(lists.size(), lists.data());
        lists.resize(0);
        if (d3d12_render_fence *fence = sync->fence) {
            // Both operations act on the GPU queue and do not block this thread. With last_value
            // at 4, a signal raises it to 5 and signals 5, and a wait submitted afterwards waits
            // for 5. This is why sync points must be handled in command order.
            if (sync->operation == QueueSyncPoint::WAIT) {
                queues[q]->Wait(fence->fence, fence->last_value);
            } else {
                ++fence->last_value;
                queues[q]->Signal(fence->fence, fence->last_value);
            }
        }
        // A sync point is used once; clearing the pointer keeps the segment, which stays in its
        // set, from referring to freed memory.
        make_delete(*set.allocator, sync);
        segment->sync = nullptr;
    }
}

// What the last sync points left, then every list marked submitted.
void finish_submission(D3D12RenderDevice &device, Submission &submission,
                       const Array<CommandListSet *> &sets) {
    ID3D12CommandQueue *queues[3] = {device.direct_queue, device.compute_queue, device.copy_queue};
    Array<ID3D12CommandList *> *collected = submission.collected;
    Array<ID3D12CommandList *> &graphics = collected[QueueSyncPoint::GRAPHICS];
    device.direct_queue->ExecuteCommandLists(graphics.size(), graphics.data());
    for (u32 q : {u32(QueueSyncPoint::COPY), u32(QueueSyncPoint::COMPUTE)})
        if (collected[q].size()) queues[q]->ExecuteCommandLists(collected[q].size(), collected[q].data());
    // The transition lists belong to no CommandListSet, so they are released here. The sets' own
    // lists are only marked and stay with their sets.
    for (d3d12_command_list *t : submission.transitions) {
        t->submitted = 1;
        d3d12_command_list_factory::release(t);
    }
    for (CommandListSet *set : sets)
        for (CommandListSegment *segment : set->segments)
            for (Array<d3d12_command_list *> *kind : {&segment->graphics, &segment->compute, &segment->copy})
                for (d3d12_command_list *l : *kind)
                    l->submitted = 1;
}

} // namespace

// The job manager may be null; dispatch then does all its work on the calling thread.
ParallelDispatcher::ParallelDispatcher(Allocator &a, D3D12RenderDevice &d, JobManager *j)
    : allocator(&a), device(&d), jobs(j), recording_states(d.recording_states), dynamic_tables(a),
      command_list_sets(a), range_summaries(a) {}

// Deletes what is in the pools, so the objects a dispatch has taken must have been given back by
// now.
ParallelDispatcher::~ParallelDispatcher() {
    for (RecordingState *s : recording_states)
        make_delete(*allocator, s);
    recording_states.clear();
    for (DynamicResourceTable *t : dynamic_tables)
        make_delete(*allocator, t);
    for (CommandListSet *s : command_list_sets)
        make_delete(*allocator, s);
    for (RangeSummary *s : range_summaries)
        make_delete(*allocator, s);
}

// Rounds n / MAX_RANGES up, then raises it to the minimum, then limits it to n. Were the limits 8
// ranges and 100 entries, 1000 entries would give 125 per range, 300 would give 100, and 60 would
// give 60.
u32 ParallelDispatcher::entries_per_range(u32 n) {
    const u32 spread = (n + MAX_RANGES - 1) / MAX_RANGES;
    const u32 per = spread > MIN_ENTRIES_PER_RANGE ? spread : MIN_ENTRIES_PER_RANGE;
    return per < n ? per : n;
}

// Rounded up, so a shorter last range counts; with the limits of that example, 1000, 300 and 60
// entries make 8, 3 and 1 ranges. Zero is handled apart because entries_per_range(0) is 0 and
// would be the divisor.
u32 ParallelDispatcher::range_count(u32 n) {
    return n ? (n + entries_per_range(n) - 1) / entries_per_range(n) : 0;
}

// The allocator is passed twice: once to make the object, once as its constructor's argument. The
// destructor frees with the same one.
void ParallelDispatcher::take_recording_states(u32 n, Array<RecordingState *> &out) {
    take(recording_states, n, out, [&] { return make_new<RecordingState>(*allocator, *allocator, *device); });
}
void ParallelDispatcher::take_dynamic_tables(u32 n, Array<DynamicResourceTable *> &out) {
    take(dynamic_tables, n, out, [&] { return make_new<DynamicResourceTable>(*allocator, *allocator); });
}
void ParallelDispatcher::take_command_list_sets(u32 n, Array<CommandListSet *> &out) {
    take(command_list_sets, n, out, [&] { return make_new<CommandListSet>(*allocator, *allocator); });
}
void ParallelDispatcher::take_range_summaries(u32 n, Array<RangeSummary *> &out) {
    take(range_summaries, n, out, [&] { return make_new<RangeSummary>(*allocator, *allocator); });
}

void ParallelDispatcher::take_ranges(u32 ranges, Array<RecordingState *> &states,
                                     Array<DynamicResourceTable *> &tables, Array<CommandListSet *> &sets,
                                     Array<RangeSummary *> &summaries) {
    take_recording_states(ranges, states);
    take_dynamic_tables(ranges, tables);
    take_command_list_sets(ranges, sets);
    take_range_summaries(ranges, summaries);
    const u32 dynamic_slots = device->resources->virtual_slots;
    for (u32 r = 0; r < ranges; ++r) {
        // Pooled objects still hold their last dispatch's contents, so each is reset before use,
        // with the tables and summaries sized to the device's current number of virtual slots.
        tables[r]->reset(dynamic_slots);
        summaries[r]->reset(dynamic_slots);
        sets[r]->reset();
        RecordingState &s = *states[r];
        // The state borrows the set, the tracker inside that set and the table. All must be those
        // of range r, because submission later resolves transitions through sets[r].
        s.lists = sets[r];
        s.tracker = &sets[r]->tracker;
        s.dynamic_table = tables[r];
        s.range_index = r;
        s.earlier_graphics_lists = 0;
        // Must be cleared before recording starts: a flag left from the last dispatch would let
        // help_until pass at once and submit lists that are not recorded yet.
        s.done.exchange(0);
        // The lists are new to this state, so the viewports and scissor count as changed, and the
        // negative component replaces the blend factor the pooled state last held.
        s.viewports_changed = s.scissor_changed = 1;
        s.blend_factor[0] = -1.0f;
    }
}

void ParallelDispatcher::dispatch(u32 count, RenderContext *const *contexts) {
    u32 n = 0;
    for (u32 c = 0; c < count; ++c)
        n += contexts[c]->entries.size();
    if (n == 0) return;
    ++dispatches;

    TempAllocator temp;
    Array<CommandEntry> sorted(temp);
    // n is the exact total, so the sort job can append from another thread without growing an
    // array that uses this thread's temporary allocator.
    sorted.reserve(n);
    const u32 ranges = range_count(n);
    Array<RecordingState *> states(temp);
    Array<DynamicResourceTable *> tables(temp);
    Array<CommandListSet *> sets(temp);
    Array<RangeSummary *> summaries(temp);
    Array<RangeRings> rings(temp);
    rings.resize(ranges);
    DispatchFrame frame = {this, contexts, count, &sorted, nullptr, nullptr, rings.data()};
    auto kernel = [&](JobKernelFunction function, const char *name, u32 items) {
        JobKernel k;
        k.item_count = items;
        k.user_data = reinterpret_cast<u64>(&frame);
        k.function = function;
        k.name = name;
        return k;
    };
    // Without a job manager the jobs run here, one after another, split as run_kernel splits.
    auto run_ranges = [&](const JobKernel &k) {
        // The limits are the ones entries_per_range uses. The job manager's split has to agree
        // with it, because job_index selects among exactly `ranges` objects.
        if (jobs) return jobs->run_kernel(k, {MAX_RANGES, MIN_ENTRIES_PER_RANGE, 1});
        const u32 per = entries_per_range(n);
        for (u32 r = 0; r < ranges; ++r) {
            JobKernel job = k;
            job.first_item = r * per;
            // The last range takes the remainder: 250 entries at 100 per range give 100, 100 and
            // 50.
            job.item_count = (r + 1) * per < n ? per : n - r * per;
            job.job_index = r;
            job.function(&job);
        }
        return u32(JOB_BATCH_NONE);
    };
    auto wait = [&](u32 batch) {
        if (jobs) jobs->wait(batch);
    };
    // Runs other jobs while it waits, so the thread adds to the progress it is waiting for, and
    // pauses only when none is to be had. Without a job manager the flags are already set, since
    // the jobs ran inline.
    auto help_until = [&](const std::atomic<u32> &flag) {
        while (!flag.load(std::memory_order_acquire))
            if (!jobs || !jobs->pool->run_one_job(jobs->pool->on_render_thread())) _mm_pause();
    };

    const JobKernel sort = kernel(commands_radix_sort, "job: commands radix sort", 1);
    u32 sort_batch = JOB_BATCH_NONE;
    if (jobs)
        sort_batch = jobs->run_kernel(sort, {1, 1, 1}, true);
    else
        commands_radix_sort(const_cast<JobKernel *>(&sort));

    // The ranges' objects, while the sort runs.
    take_ranges(ranges, states, tables, sets, summaries);
    frame.states = states.data();
    frame.summaries = summaries.data();
    // The pre-pass reads the sorted array, so it cannot start earlier.
    wait(sort_batch);

    const u32 pre_pass = run_ranges(kernel(pre_parallel_dispatch, "job:pre_parallel_dispatch", n));
    // Each range starts from what the ranges before it left.
    for (u32 r = 1; r < ranges; ++r) {
        // Range r - 1 must be finished and accumulated before it is applied, which the order of
        // the loop ensures. Range r's own summary is extended only after its job is done writing
        // it. Range 0 has nothing before it and is left alone.
        help_until(summaries[r - 1]->done);
        states[r]->apply_summary(*summaries[r - 1]);
        help_until(summaries[r]->done);
        accumulate(*summaries[r], *summaries[r - 1]);
    }
    // Recording starts after this, so the pre-pass uploads are on the graphics queue ahead of the
    // lists that may use them.
    wait(pre_pass);

    const u32 recording = run_ranges(kernel(parallel_dispatch, "job:parallel_dispatch", n));
    // A thread waiting for a fence with job help stops helping: the recording jobs are long.
    if (device->render_interface)
        static_cast<RenderInterface *>(device->render_interface)->stop_helping.store(1);

    // Submission in range order.
    Submission submission(temp);
    // Runs alongside the recording: range 0 can be submitted while range 3 is still being
    // recorded. The fixed order keeps a fence's signal in one range ahead of a wait in a later
    // one.
    for (u32 r = 0; r < ranges; ++r) {
        help_until(states[r]->done);
        submit_range(*device, *sets[r], submission);
    }
    // A raised flag does not mean the job has returned, and the jobs use the frame on this stack,
    // so the batch itself is waited for as well.
    wait(recording);
    finish_submission(*device, submission, sets);

    // Only after finish_submission, which still walks the sets. From here on the next dispatch may
    // take and reset these objects.
    give_back(recording_states, states);
    give_back(dynamic_tables, tables);
    give_back(command_list_sets, sets);
    give_back(range_summaries, summaries);
}

} // namespace tarrowen
