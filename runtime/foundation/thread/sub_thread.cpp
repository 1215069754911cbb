/*
 * Runs a derived object's `run` on a thread started through the thread manager, and ends it by
 * setting the stop event and waiting.
 */
#include "foundation/thread/sub_thread.h"

namespace tarrowen {

SubThread::SubThread(Allocator &allocator_, ThreadManager &thread_manager_, i32 priority_)
    : allocator(&allocator_), thread_manager(&thread_manager_), priority(priority_), affinity(NO_AFFINITY),
      stop_event(true, false, "sub thread stop"), running(0), thread_handle(nullptr) {}

SubThread::~SubThread() {
    stop();
}

static void sub_thread_entry(void *user_data) {
    static_cast<SubThread *>(user_data)->run();
}

void SubThread::start(const char *name) {
    const u32 id = thread_manager->start_thread(name, sub_thread_entry, this, priority, affinity);
    // A duplicate of the registry's handle: it outlasts the thread's unregistering, and `stop`
    // closes it.
    thread_handle = thread_manager->thread_handle(id);
    running = 1;
}

void SubThread::stop() {
    // Makes a repeated stop harmless, such as the base destructor's after the derived one's.
    if (!running) return;
    stop_event.set();
    os::wait_for_thread(thread_handle, os::WAIT_INFINITE);
    os::close_thread_handle(thread_handle);
    thread_handle = nullptr;
    running = 0;
}

} // namespace tarrowen
