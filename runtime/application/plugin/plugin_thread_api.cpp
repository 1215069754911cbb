/*
 * Gives plug-ins threads, events and critical sections through a table of plain functions. Thread
 * calls go to the global thread manager and have a harmless result when there is none. Events and
 * critical sections are built in memory from the caller's allocator and handed out as opaque
 * pointers, which the other calls cast back. Each must be destroyed with the allocator it was
 * created with, once no thread uses it any more. The calls between creation and destruction need a
 * non-null handle.
 */
#include "application/plugin/plugin_thread_api.h"

#include "application/plugin/thread_api.h"
#include "foundation/memory/allocator.h"
#include "foundation/os/critical_section.h"
#include "foundation/thread/event.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/assert.h"

#include <new>

namespace tarrowen {

namespace plugin_thread_api {

namespace {

// Priorities between the named steps fall back to normal; -1 runs as lowest.
int thread_priority(int priority) {
    // Six values pass unchanged. Of the rest, -1 becomes -2 and anything else becomes 0, so 7 or
    // -3 gives normal priority instead of reaching the thread manager.
    switch (priority) {
    case -15:
    case -2:
    case 0:
    case 1:
    case 2:
    case 15:
        return priority;
    case -1:
        return -2;
    default:
        return 0;
    }
}

// Every mask the engine names leaves the thread free to run anywhere.
uint64_t get_affinity_mask(uint32_t mask_id) {
    // The id is checked but does not affect the result: 0 to 5 are accepted and give the same
    // mask.
    TW_ASSERT(mask_id <= 5, "Mask %u is not a valid affinity mask", mask_id);
    return NO_AFFINITY;
}

// The requested priority is first reduced to one of the accepted steps. Without a thread manager
// nothing is started and the result is 0, so `entry` never runs.
uint32_t create_thread(const char *name, PluginThreadEntry entry, void *user_data, int priority) {
    ThreadManager *manager = thread_globals::thread_manager;
    return manager ? manager->start_thread(name, entry, user_data, thread_priority(priority), NO_AFFINITY)
                   : 0;
}

bool thread_exists(uint32_t thread) {
    ThreadManager *manager = thread_globals::thread_manager;
    return manager && manager->is_registered(thread);
}

// Without a thread manager the result is an empty string, not null, so a caller can print it
// unchecked.
const char *thread_name(uint32_t thread) {
    ThreadManager *manager = thread_globals::thread_manager;
    return manager ? manager->thread_name(thread) : "";
}

// Returns at once when there is no thread manager; otherwise the manager does the waiting.
void join_thread(uint32_t thread) {
    if (ThreadManager *manager = thread_globals::thread_manager) manager->join(thread);
}

Event &event(void *e) {
    return *static_cast<Event *>(e);
}

// Storage and construction are separate steps because the memory comes from the plug-in's
// allocator. A failed allocation gives null and no event is constructed.
void *create_event(EngineAllocator *allocator, bool manual_reset, bool initially_set, const char *name) {
    void *memory = reinterpret_cast<Allocator *>(allocator)->allocate(sizeof(Event), 8).pointer;
    return memory ? new (memory) Event(manual_reset, initially_set, name) : nullptr;
}

void destroy_event(void *e, EngineAllocator *allocator) {
    if (!e) return;
    // The destructor has to be called by hand, and before the memory is returned, because the
    // event was made with placement new.
    event(e).~Event();
    reinterpret_cast<Allocator *>(allocator)->deallocate(e);
}

void reset_event(void *e) {
    event(e).platform_reset();
}

void set_event(void *e) {
    event(e).set();
}

// A timeout of 0 makes this a poll: it reports whether the event was set without blocking.
bool try_wait_event(void *e) {
    return event(e).wait(0);
}

// Waits on the handle directly with no time limit and returns the system layer's own result code,
// not the yes or no that the two other waits give.
uint32_t wait_event(void *e) {
    return os::wait_for_event(event(e).handle, os::WAIT_INFINITE);
}

bool wait_event_timeout(void *e, uint32_t milliseconds) {
    return event(e).wait(milliseconds);
}

os::CriticalSection &section(EngineCriticalSection *s) {
    return *reinterpret_cast<os::CriticalSection *>(s);
}

// The section is initialised before its pointer leaves this function, so a plug-in never holds one
// that cannot be entered yet. Null means that the allocation failed.
EngineCriticalSection *create_critical_section(EngineAllocator *allocator) {
    void *memory = reinterpret_cast<Allocator *>(allocator)->allocate(sizeof(os::CriticalSection), 8).pointer;
    if (!memory) return nullptr;
    auto *s = new (memory) os::CriticalSection;
    os::initialize_critical_section(*s, 4000);
    return reinterpret_cast<EngineCriticalSection *>(s);
}

void destroy_critical_section(EngineCriticalSection *s, EngineAllocator *allocator) {
    if (!s) return;
    // The system's part is released while the memory still belongs to the section; after the
    // deallocation there would be nothing valid left to pass.
    os::delete_critical_section(section(s));
    reinterpret_cast<Allocator *>(allocator)->deallocate(s);
}

void enter_critical_section(EngineCriticalSection *s) {
    os::enter_critical_section(section(s));
}

void leave_critical_section(EngineCriticalSection *s) {
    os::leave_critical_section(section(s));
}

// Returns at once; only after true does the caller hold the section and owe a matching leave.
bool try_enter_critical_section(EngineCriticalSection *s) {
    return os::try_enter_critical_section(section(s));
}

ThreadApi table = {
    .thread_priority = thread_priority,
    .get_affinity_mask = get_affinity_mask,
    .create_thread = create_thread,
    .thread_exists = thread_exists,
    .thread_name = thread_name,
    .join_thread = join_thread,
    .create_event = create_event,
    .destroy_event = destroy_event,
    .reset_event = reset_event,
    .set_event = set_event,
    .try_wait_event = try_wait_event,
    .wait_event = wait_event,
    .wait_event_timeout = wait_event_timeout,
    .create_critical_section = create_critical_section,
    .destroy_critical_section = destroy_critical_section,
    .enter_critical_section = enter_critical_section,
    .leave_critical_section = leave_critical_section,
    .try_enter_critical_section = try_enter_critical_section,
};

} // namespace

} // namespace plugin_thread_api

ThreadApi *thread_api_table() {
    return &plugin_thread_api::table;
}

} // namespace tarrowen
