#pragma once

#include "foundation/thread/event.h"
#include "foundation/thread/thread_manager.h"

namespace tarrowen {

// An object that owns one thread running its `run`. `run` polls `stop_event` and returns soon after
// it is set. A derived class starts the thread itself (`start`) and must call `stop` in its own
// destructor: by the time this destructor runs, the derived part the thread uses is gone.
class SubThread {
public:
    SubThread(Allocator &allocator, ThreadManager &thread_manager, i32 priority);
    virtual ~SubThread();
    SubThread(const SubThread &) = delete;
    SubThread &operator=(const SubThread &) = delete;

    virtual void run() = 0;

    // Sets the stop event (and its linked event), waits for the thread and forgets it.
    void stop();

    Allocator *allocator;
    ThreadManager *thread_manager;
    i32 priority;
    u64 affinity;
    Event stop_event; // manual reset
    u8 running;
    os::ThreadHandle thread_handle;

protected:
    void start(const char *name);
};

} // namespace tarrowen
