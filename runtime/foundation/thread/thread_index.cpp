/*
 * Numbers threads from one atomic counter and remembers each thread's number in a thread-local.
 */
#include "foundation/thread/thread_index.h"

#include <atomic>

namespace tarrowen {

static std::atomic<u32> next_thread_index{0};
static thread_local u32 current_thread_index = NO_THREAD_INDEX;

u32 take_thread_index() {
    // The atomic add alone keeps numbers unique. A repeated call takes a new number and replaces
    // the old.
    current_thread_index = next_thread_index.fetch_add(1, std::memory_order_relaxed);
    return current_thread_index;
}

u32 thread_index() {
    return current_thread_index;
}

} // namespace tarrowen
