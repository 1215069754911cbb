#pragma once

#include "foundation/types.h"

namespace tarrowen {

enum : u32 {
    JOB_BATCH_NONE = 0xFFFFFFFF, // "no batch": nothing was queued, or no dependency
    JOB_MAX_STREAMS = 8,
};

enum JobStreamKind : u32 {
    JOB_STREAM_PER_ITEM = 0, // one element per item: a job's pointer starts at its first item
    JOB_STREAM_PER_JOB = 4,  // one element per job: a job's pointer starts at its job index
};

// Strided data of a kernel. A stride of 0 shares one element with every job.
struct JobStream {
    void *pointer; // element of item 0 (or of job 0)
    u32 stride;    // bytes per step
    u32 reserved0;
    u32 kind; // JobStreamKind; any kind but JOB_STREAM_PER_JOB counts as per item
    u32 reserved1;
};

struct JobKernel;
using JobKernelFunction = void (*)(JobKernel *job);

// A data-parallel kernel: `function` runs over `item_count` items split into jobs. Each job receives
// its own copy of this descriptor with the streams advanced to its range, its item count, its first
// item and its index in the batch.
struct JobKernel {
    JobStream streams[JOB_MAX_STREAMS] = {};
    u32 stream_count = 0;
    u32 item_count = 0;
    u32 first_item = 0; // in a job: its first item
    u32 job_index = 0;  // in a job: its index in the batch
    u64 user_data = 0;  // copied unchanged into every job
    JobKernelFunction function = nullptr;
    const char *name = ""; // put into the job entries
    // A batch whose jobs must all be done before a queued job of this kernel runs; the batch stays
    // its creator's to wait for. Not consulted when the kernel runs inline.
    u32 dependency = JOB_BATCH_NONE;
};

// How `run_kernel` splits the items: jobs of equal size, the last one takes the rest.
struct JobSplit {
    u32 max_jobs;          // 0: no bound
    u32 min_items_per_job; // at least 1 when max_jobs is 0
    u32 granularity;       // items per job are a multiple of this; at least 1
};

} // namespace tarrowen
