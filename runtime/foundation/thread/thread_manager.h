#pragma once

#include "foundation/collection/dynamic_string.h"
#include "foundation/os/thread.h"
#include "foundation/thread/mutex.h"

#include <atomic>

namespace tarrowen {

class ThreadManager;
using ThreadEntry = void (*)(void *user_data);

enum : u64 { NO_AFFINITY = ~u64(0) };

// One registered thread. The main thread's has no entry and no handle.
struct ThreadContext {
    explicit ThreadContext(Allocator &a) : name(a) {}

    ThreadManager *manager;
    u32 thread_id;
    u32 id_hash; // murmur_hash_32 of the four bytes of thread_id
    DynamicString name;
    ThreadEntry entry;
    void *user_data;
    os::ThreadHandle handle; // this registry's reference, released when the thread unregisters
};

// Starts every engine thread and keeps the registry of the running ones (id, name, handle). A thread
// unregisters itself when its entry returns. The constructing thread is registered as the main thread.
class ThreadManager {
public:
    // `allocator` (the "thread" allocator) gives the registry, the contexts and the names.
    ThreadManager(Allocator &allocator, const char *main_thread_name);
    // Frees the registry; neither waits for threads nor stops them.
    ~ThreadManager();
    ThreadManager(const ThreadManager &) = delete;
    ThreadManager &operator=(const ThreadManager &) = delete;

    // Starts a named thread running entry(user_data) and returns its id, or 0 when the system
    // refuses a thread. `priority` as for os::set_thread_priority; NO_AFFINITY leaves the affinity.
    u32 start_thread(const char *name, ThreadEntry entry, void *user_data, i32 priority, u64 affinity_mask);
    // Starts `count` threads as start_thread does, thread i named names[i] and running
    // entry(user_data[i]), and writes their ids to `ids`. Every thread is created before the first
    // is waited for, so the threads are not held up by each other's start.
    void start_threads(u32 count, const char *const *names, ThreadEntry entry, void *const *user_data,
                       i32 priority, u64 affinity_mask, u32 *ids);

    // A new reference to the registered thread's handle (the caller closes it with
    // os::close_thread_handle); waits on it keep working after the thread has ended. Null for the main
    // thread, os::INVALID_THREAD_HANDLE when no thread with that id is registered.
    os::ThreadHandle thread_handle(u32 id);
    // The registered name, or "" when no thread with that id is registered.
    const char *thread_name(u32 id);
    // Waits without a time limit for the thread to end; returns at once when it is not registered.
    void join(u32 id);
    bool is_registered(u32 id);

    // Written once by the render thread when it starts; 0 while no render thread runs.
    void set_render_thread_id(u32 id) { render_thread_id.store(id, std::memory_order_release); }

    // Called by a started thread when its entry has returned.
    void unregister_current_thread();

    std::atomic<u32> render_thread_id;
    Array<ThreadContext *> threads; // registration order, main thread first; removal moves the last in
    Mutex lock;                     // guards threads
    u32 processor_count;            // stored by the job system's set-up
    u32 main_thread_id;
    Allocator *allocator;

private:
    ThreadContext *make_context(const char *name, ThreadEntry entry, void *user_data);
    // Creates the thread, suspended; null when the system refuses it.
    ThreadContext *begin_thread(const char *name, ThreadEntry entry, void *user_data);
    // Waits for the thread's id, registers the thread and lets it run; returns the id.
    u32 finish_start(ThreadContext *c, i32 priority, u64 affinity_mask);
    void free_context(ThreadContext *c);
};

namespace thread_globals {
// Set by the application after it made the manager; null before and after.
extern ThreadManager *thread_manager;
} // namespace thread_globals

// These read the global manager; without one there is no main or render thread, no name, and one
// processor.
bool is_main_thread();
bool is_render_thread();
u32 processor_count();
const char *current_thread_name();

// Names a thread for an attached debugger.
inline void set_thread_name(u32 thread_id, const char *name) {
    os::set_thread_name(thread_id, name);
}

} // namespace tarrowen
