#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

class D3D12RenderDevice;
class JobManager;
struct CommandListSet;
struct DynamicResourceTable;
struct RangeSummary;
struct RecordingState;
struct RenderContext;

// Turns a frame's render contexts into command lists: the entries sorted by key on a job, cut into
// at most ten ranges that are updated and recorded on the job workers, each starting from the state
// the earlier ranges left, and submitted from the calling thread in sort order.
class ParallelDispatcher {
public:
    enum : u32 { MAX_RANGES = 10, MIN_ENTRIES_PER_RANGE = 64 };

    // Without a job manager every job runs on the calling thread.
    ParallelDispatcher(Allocator &allocator, D3D12RenderDevice &device, JobManager *jobs);
    ~ParallelDispatcher();
    ParallelDispatcher(const ParallelDispatcher &) = delete;
    ParallelDispatcher &operator=(const ParallelDispatcher &) = delete;

    void dispatch(u32 count, RenderContext *const *contexts);

    // Entries per range and the range count for n entries.
    static u32 entries_per_range(u32 n);
    static u32 range_count(u32 n);

    // Move the last n pooled objects (made when the pool is short) into `out`.
    void take_recording_states(u32 n, Array<RecordingState *> &out);
    void take_dynamic_tables(u32 n, Array<DynamicResourceTable *> &out);
    void take_command_list_sets(u32 n, Array<CommandListSet *> &out);
    void take_range_summaries(u32 n, Array<RangeSummary *> &out);
    // One of each for `ranges` ranges, reset for a new dispatch and tied to each other.
    void take_ranges(u32 ranges, Array<RecordingState *> &states, Array<DynamicResourceTable *> &tables,
                     Array<CommandListSet *> &sets, Array<RangeSummary *> &summaries);

    Allocator *allocator;
    D3D12RenderDevice *device;
    JobManager *jobs;
    // The recording states are the device's pool, which the forget hooks walk.
    Array<RecordingState *> &recording_states;
    Array<DynamicResourceTable *> dynamic_tables;
    Array<CommandListSet *> command_list_sets;
    Array<RangeSummary *> range_summaries;
    // Dispatches so far (tests and statistics): those that recorded anything.
    u32 dispatches = 0;
};

} // namespace tarrowen
