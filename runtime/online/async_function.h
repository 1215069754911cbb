#pragma once

#include "foundation/collection/queue.h"
#include "foundation/thread/sub_thread.h"

namespace tarrowen {

using AsyncWork = void (*)(void *data);
using AsyncCleanup = void (*)(void *data);

struct AsyncFunctionItem {
    u32 id;
    u8 done;      // set by the worker once `work` returned
    u8 cancelled; // set by `cancel`
    AsyncWork work;
    AsyncCleanup cleanup;
    void *data; // owned by the item until `cleanup`
};

// One background thread that runs submitted functions one at a time, in submission order. The
// caller polls the id, reads the data once it is done and cancels it; the worker then frees the
// data with `cleanup`. Release is first-in first-out: an item is freed only when it and every
// item in front of it are cancelled.
class AsyncFunction : public SubThread {
public:
    AsyncFunction(Allocator &allocator, ThreadManager &thread_manager);
    // Stops the thread, then runs the cleanup of every item still queued, front to back.
    ~AsyncFunction() override;

    u32 submit(AsyncWork work, void *data, AsyncCleanup cleanup);
    // True when the item is done or no queued item has the id (released or never submitted).
    bool is_done(u32 id);
    bool is_released(u32 id);
    // Sleeps 1 ms at a time until the item is released.
    void wait_released(u32 id);
    // Ignored for an id that is not queued.
    void cancel(u32 id);
    // The queued item, or null. Valid until the next `submit` or the item's release.
    AsyncFunctionItem *find(u32 id);

    void run() override;

    // Ids are process-wide and start at 0; tests start them again.
    static void reset_ids();

    Allocator *allocator;
    Mutex queue_lock;
    Queue<AsyncFunctionItem> items;
    Event wake_event;

private:
    AsyncFunctionItem *find_locked(u32 id);
    bool take_next(AsyncFunctionItem &out);
};

namespace async_function_globals {
// Made by the online services layer before the crypto service starts; null without one.
extern AsyncFunction *instance;
} // namespace async_function_globals

} // namespace tarrowen
