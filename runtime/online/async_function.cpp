/*
 * Runs submitted functions on one worker thread and keeps each item queued until its caller
 * cancels it. Callers add and flag items under `queue_lock` and set `wake_event`; `run` fetches
 * work through `take_next`, runs it unlocked and then sets `done`. While the thread lives only the
 * worker pops items, so data is not freed while its `work` is running.
 */
#include "online/async_function.h"

#include "foundation/os/process.h"

#include <atomic>

namespace tarrowen {

namespace async_function_globals {
AsyncFunction *instance = nullptr;
}

namespace {
std::atomic<u32> next_async_id{0};
}

AsyncFunction::AsyncFunction(Allocator &allocator_, ThreadManager &thread_manager_)
    : SubThread(allocator_, thread_manager_, -1), allocator(&allocator_), queue_lock(4000), items(allocator_),
      wake_event(false, false, "AsyncFunctionWakeThread") {
    // Last, so that `run` finds the members built.
    start("AsyncFunction");
}

AsyncFunction::~AsyncFunction() {
    // First: once the worker has stopped, the items can be cleaned up without the lock.
    stop();
    for (u32 i = 0; i < items.size(); ++i)
        items[i].cleanup(items[i].data);
    items.count = 0;
}

void AsyncFunction::reset_ids() {
    next_async_id.store(0);
}

u32 AsyncFunction::submit(AsyncWork work, void *data, AsyncCleanup cleanup) {
    ScopedLock lock(queue_lock);
    const u32 id = next_async_id.fetch_add(1);
    items.push_back({id, 0, 0, work, cleanup, data});
    wake_event.set();
    return id;
}

AsyncFunctionItem *AsyncFunction::find_locked(u32 id) {
    for (u32 i = 0; i < items.size(); ++i)
        if (items[i].id == id) return &items[i];
    return nullptr;
}

bool AsyncFunction::is_done(u32 id) {
    ScopedLock lock(queue_lock);
    const AsyncFunctionItem *item = find_locked(id);
    return !item || item->done;
}

bool AsyncFunction::is_released(u32 id) {
    ScopedLock lock(queue_lock);
    return !find_locked(id);
}

void AsyncFunction::wait_released(u32 id) {
    while (!is_released(id))
        os::sleep_milliseconds(1);
}

void AsyncFunction::cancel(u32 id) {
    ScopedLock lock(queue_lock);
    AsyncFunctionItem *item = find_locked(id);
    if (!item) return;
    // Only a flag: the worker frees the data in `take_next`, after any `work` still using it.
    item->cancelled = 1;
    wake_event.set();
}

AsyncFunctionItem *AsyncFunction::find(u32 id) {
    ScopedLock lock(queue_lock);
    return find_locked(id);
}

// Frees the cancelled items at the front, then copies out the first one not done. With A
// cancelled, B done and C cancelled but not done, A is freed, B stays, and C still runs because B
// holds it back.
bool AsyncFunction::take_next(AsyncFunctionItem &out) {
    ScopedLock lock(queue_lock);
    u32 released = 0;
    while (released < items.size() && items[released].cancelled) {
        // Runs under `queue_lock`, so a slow cleanup holds up `submit` and the polls.
        items[released].cleanup(items[released].data);
        ++released;
    }
    for (u32 i = 0; i < released; ++i)
        items.pop_front();
    for (u32 i = 0; i < items.size(); ++i) {
        if (!items[i].done) {
            out = items[i];
            return true;
        }
    }
    return false;
}

void AsyncFunction::run() {
    if (stop_event.wait(0)) return;
    for (;;) {
        AsyncFunctionItem item;
        if (take_next(item)) {
            item.work(item.data);
            // Publishes what the work wrote to whoever sees `done`.
            std::atomic_thread_fence(std::memory_order_seq_cst);
            ScopedLock lock(queue_lock);
            // Looked up again by id, as a `submit` during the work may have moved the items.
            if (AsyncFunctionItem *queued = find_locked(item.id)) queued->done = 1;
        } else {
            wait_for_either(stop_event, wake_event);
        }
        if (stop_event.wait(0)) return;
    }
}

} // namespace tarrowen
