#pragma once

#include "foundation/types.h"

namespace tarrowen {

enum : u32 { NO_THREAD_INDEX = 0xFFFFFFFF };

// Small dense numbers for the threads that run jobs (the main thread, the job workers, the resource
// loader), handed out in the order the threads ask, so that per-thread tables can be indexed by them.

// Takes the next index from the process-wide counter and keeps it as the calling thread's.
u32 take_thread_index();
// The calling thread's index; NO_THREAD_INDEX when it has taken none.
u32 thread_index();

} // namespace tarrowen
