/*
 * Starts threads through the OS layer and keeps a locked registry of their contexts. A start
 * creates the thread suspended with its context as argument, fills in the id, priority and
 * affinity, registers the context and only then resumes the thread. The new thread enters the
 * trampoline, which names it, runs the entry and unregisters it, freeing the context. Lookups by
 * id walk the registry under the lock, and the free functions at the end go through the global
 * manager.
 */
#include "foundation/thread/thread_manager.h"

#include "foundation/utility/murmur_hash.h"

namespace tarrowen {

namespace thread_globals {
ThreadManager *thread_manager = nullptr;
}

static u32 thread_trampoline(void *argument) {
    ThreadContext *c = static_cast<ThreadContext *>(argument);
    set_thread_name(c->thread_id, c->name.c_str());
    c->entry(c->user_data);
    // This frees `c`, so nothing may read the context afterwards.
    c->manager->unregister_current_thread();
    return 0;
}

ThreadContext *ThreadManager::make_context(const char *name, ThreadEntry entry, void *user_data) {
    ThreadContext *c = make_new<ThreadContext>(*allocator, *allocator);
    c->manager = this;
    c->thread_id = 0;
    c->id_hash = 0;
    c->name.assign(name);
    c->entry = entry;
    c->user_data = user_data;
    c->handle = nullptr;
    return c;
}

// Id and hash are set together so that the hash matches the id.
static void set_id(ThreadContext *c, u32 id) {
    c->thread_id = id;
    c->id_hash = murmur_hash_32(&id, 4, 0);
}

void ThreadManager::free_context(ThreadContext *c) {
    os::close_thread_handle(c->handle);
    make_delete(*allocator, c);
}

ThreadManager::ThreadManager(Allocator &allocator_, const char *main_thread_name)
    : render_thread_id(0), threads(allocator_), processor_count(1), main_thread_id(os::current_thread_id()),
      allocator(&allocator_) {
    ThreadContext *main_context = make_context(main_thread_name, nullptr, nullptr);
    set_id(main_context, main_thread_id);
    threads.push_back(main_context);
}

// Started threads must have ended by now: the trampoline still reads its context and calls this
// manager after the entry returns.
ThreadManager::~ThreadManager() {
    ScopedLock l(lock);
    for (ThreadContext *c : threads)
        free_context(c);
    threads.clear();
}

ThreadContext *ThreadManager::begin_thread(const char *name, ThreadEntry entry, void *user_data) {
    ThreadContext *c = make_context(name, entry, user_data);
    // The thread runs only once resumed: its context is complete and registered before it reads it,
    // and a thread that ends at once still finds itself to unregister.
    c->handle = os::begin_thread(thread_trampoline, c);
    if (c->handle) return c;
    // The context was not registered yet, so freeing it here leaves no trace in the registry.
    free_context(c);
    return nullptr;
}

u32 ThreadManager::finish_start(ThreadContext *c, i32 priority, u64 affinity_mask) {
    const u32 id = os::thread_id(c->handle);
    set_id(c, id);
    os::set_thread_priority(c->handle, priority);
    if (affinity_mask != NO_AFFINITY) os::set_thread_affinity_mask(c->handle, affinity_mask);
    {
        ScopedLock l(lock);
        threads.push_back(c);
    }
    os::resume_thread(c->handle);
    return id;
}

u32 ThreadManager::start_thread(const char *name, ThreadEntry entry, void *user_data, i32 priority,
                                u64 affinity_mask) {
    ThreadContext *c = begin_thread(name, entry, user_data);
    return c ? finish_start(c, priority, affinity_mask) : 0;
}

void ThreadManager::start_threads(u32 count, const char *const *names, ThreadEntry entry,
                                  void *const *user_data, i32 priority, u64 affinity_mask, u32 *ids) {
    // Bounds the array of contexts on the stack. A count of 70 runs as a batch of 64 and one of 6,
    // each created in full before its first thread is finished.
    enum : u32 { AT_ONCE = 64 };
    for (u32 first = 0; first < count; first += AT_ONCE) {
        const u32 n = count - first < AT_ONCE ? count - first : AT_ONCE;
        ThreadContext *started[AT_ONCE];
        for (u32 i = 0; i < n; ++i)
            started[i] = begin_thread(names[first + i], entry, user_data[first + i]);
        // A refused thread gets id 0 in its own slot and the others still start, so `ids` stays in
        // step with `names`.
        for (u32 i = 0; i < n; ++i)
            ids[first + i] = started[i] ? finish_start(started[i], priority, affinity_mask) : 0;
    }
}

void ThreadManager::unregister_current_thread() {
    const u32 id = os::current_thread_id();
    ScopedLock l(lock);
    for (u32 i = 0; i < threads.size(); ++i) {
        if (threads[i]->thread_id != id) continue;
        ThreadContext *c = threads[i];
        // Fills the gap with the last context, so removal moves one pointer; when the thread is
        // itself the last, this assigns the slot to itself and the pop removes it.
        threads[i] = threads.back();
        threads.pop_back();
        free_context(c);
        return;
    }
}

os::ThreadHandle ThreadManager::thread_handle(u32 id) {
    // The duplicate is made under the lock, because the thread could otherwise unregister and
    // close the original handle in between.
    ScopedLock l(lock);
    for (ThreadContext *c : threads)
        if (c->thread_id == id) return os::duplicate_thread_handle(c->handle);
    return os::INVALID_THREAD_HANDLE;
}

const char *ThreadManager::thread_name(u32 id) {
    ScopedLock l(lock);
    for (ThreadContext *c : threads)
        if (c->thread_id == id) return c->name.c_str();
    return "";
}

void ThreadManager::join(u32 id) {
    // The registry lock is no longer held during the wait; the ending thread needs it to
    // unregister, and holding it here would deadlock.
    os::ThreadHandle handle = thread_handle(id);
    os::wait_for_thread(handle, os::WAIT_INFINITE);
    os::close_thread_handle(handle);
}

bool ThreadManager::is_registered(u32 id) {
    ScopedLock l(lock);
    for (ThreadContext *c : threads)
        if (c->thread_id == id) return true;
    return false;
}

bool is_main_thread() {
    ThreadManager *m = thread_globals::thread_manager;
    return m && os::current_thread_id() == m->main_thread_id;
}

bool is_render_thread() {
    ThreadManager *m = thread_globals::thread_manager;
    // Thread ids are never 0, so a render thread that has not started matches no thread.
    return m && os::current_thread_id() == m->render_thread_id.load(std::memory_order_acquire);
}

u32 processor_count() {
    ThreadManager *m = thread_globals::thread_manager;
    return m ? m->processor_count : 1;
}

const char *current_thread_name() {
    ThreadManager *m = thread_globals::thread_manager;
    return m ? m->thread_name(os::current_thread_id()) : "";
}

} // namespace tarrowen
