#include "foundation/os/thread.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/os/address_sanitizer.h"

#include "foundation/utility/error_handler.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sched.h>
#if defined(TW_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tarrowen::os {

// Thread objects stand in for kernel objects, so they live in the C heap like the thread's stack,
// not in an engine allocator: they outlive every owner that could account for them.
struct ThreadObject {
    std::atomic<u32> references;
    u32 id;
    ThreadRoutine routine;
    void *argument;
    EventObject id_known; // the new thread has published its id
    EventObject resumed;  // the start gate
    EventObject finished; // the routine has returned
    pthread_t pthread;
    // Joined once, by the first wait that sees it finished; detached by the last release otherwise.
    pthread_mutex_t join_lock;
    bool joined;
};

static thread_local u32 cached_thread_id = 0;

static void forget_thread_id_after_fork() {
    cached_thread_id = 0;
}

u32 current_thread_id() {
    if (cached_thread_id == 0) {
        // A forked child's only thread has a new id.
        static const int registered = pthread_atfork(nullptr, nullptr, forget_thread_id_after_fork);
        (void)registered;
        cached_thread_id = u32(gettid());
    }
    return cached_thread_id;
}

static bool is_handle(ThreadHandle thread) {
    return thread != nullptr && thread != INVALID_THREAD_HANDLE;
}

static void release(ThreadObject *t) {
    if (t->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (!t->joined) pthread_detach(t->pthread); // the system reclaims it when it ends
    pthread_mutex_destroy(&t->join_lock);
    close_event(t->id_known);
    close_event(t->resumed);
    close_event(t->finished);
    t->~ThreadObject();
    free(t);
}

static void *start_routine(void *argument) {
    ThreadObject *t = static_cast<ThreadObject *>(argument);
    memory_globals::new_delete_trap_thread = true;
    t->id = current_thread_id();
    set_event(t->id_known);
    wait_for_event(t->resumed, WAIT_INFINITE);
    t->routine(t->argument);
    set_event(t->finished);
    release(t);
    return nullptr;
}

ThreadHandle begin_thread(ThreadRoutine routine, void *argument) {
    void *memory = malloc(sizeof(ThreadObject));
    if (!memory) return nullptr;
    ThreadObject *t = new (memory) ThreadObject();
#if defined(TW_ADDRESS_SANITIZER)
    // The record stands in for a kernel object: a thread still running when the process ends (a
    // fatal exit) keeps it by design, and the handles that reach it live in the engine's own heaps,
    // which the leak checker does not scan.
    __lsan_ignore_object(memory);
#endif
    t->references.store(2); // the handle and the running thread
    t->routine = routine;
    t->argument = argument;
    create_event(t->id_known, true, false);
    create_event(t->resumed, true, false);
    create_event(t->finished, true, false);
    pthread_mutex_init(&t->join_lock, nullptr);
    t->joined = false;

    if (pthread_create(&t->pthread, nullptr, start_routine, t) != 0) {
        t->joined = true; // no thread to detach
        t->references.store(1);
        release(t);
        return nullptr;
    }
    return t;
}

ThreadHandle create_thread(ThreadRoutine routine, void *argument, u32 *thread_id) {
    ThreadHandle t = begin_thread(routine, argument);
    if (t && thread_id) *thread_id = os::thread_id(t);
    return t;
}

void resume_thread(ThreadHandle thread) {
    if (is_handle(thread)) set_event(thread->resumed);
}

ThreadHandle duplicate_thread_handle(ThreadHandle thread) {
    if (is_handle(thread)) thread->references.fetch_add(1, std::memory_order_relaxed);
    return thread;
}

void close_thread_handle(ThreadHandle thread) {
    if (is_handle(thread)) release(thread);
}

WaitResult wait_for_thread(ThreadHandle thread, u32 timeout_ms) {
    if (!is_handle(thread)) return WAIT_FAILED;
    const WaitResult result = wait_for_event(thread->finished, timeout_ms);
    if (result != WAIT_SIGNALED) return result;
    // After its routine the thread still runs its thread-local destructors (the C++ runtime's and
    // libraries' own, such as the TLS library's error state): the wait ends once they have run, so
    // that what they use may go and nothing they free is still held when the process ends.
    pthread_mutex_lock(&thread->join_lock);
    if (!thread->joined) {
        pthread_join(thread->pthread, nullptr);
        thread->joined = true;
    }
    pthread_mutex_unlock(&thread->join_lock);
    return result;
}

u32 thread_id(ThreadHandle thread) {
    if (!is_handle(thread)) return 0;
    // The new thread publishes its id as the first thing it does.
    wait_for_event(thread->id_known, WAIT_INFINITE);
    return thread->id;
}

bool set_thread_priority(ThreadHandle thread, i32 priority) {
    if (!is_handle(thread)) return false;
    i32 nice = -5 * priority;
    nice = nice < -20 ? -20 : (nice > 19 ? 19 : nice);
    return setpriority(PRIO_PROCESS, id_t(thread->id), nice) == 0;
}

bool set_thread_affinity_mask(ThreadHandle thread, u64 mask) {
    if (!is_handle(thread)) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (u32 cpu = 0; cpu < 64; ++cpu)
        if (mask & (u64(1) << cpu)) CPU_SET(cpu, &set);
    return sched_setaffinity(pid_t(thread->id), sizeof set, &set) == 0;
}

bool terminate_thread(ThreadHandle thread) {
    const char *text = "A thread cannot be terminated on this platform; it is left running.\n";
    auto &services = error_handler::crash_services();
    if (services.log_error)
        services.log_error("Thread", text);
    else
        fputs(text, stderr);
    return false;
}

void set_thread_name(u32 id, const char *name) {
    // The main thread's name is the process's in top and pgrep: it keeps the executable's.
    if (id == u32(getpid())) return;
    char cut[THREAD_NAME_CAPACITY];
    snprintf(cut, sizeof cut, "%s", name ? name : "");
    if (id == current_thread_id()) {
        prctl(PR_SET_NAME, cut, 0, 0, 0);
        return;
    }
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%u/comm", id);
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    const ssize_t written = write(fd, cut, strlen(cut));
    (void)written;
    close(fd);
}

static thread_local u32 name_hidden_depth = 0;

ThreadNameHidden::ThreadNameHidden() : outermost(name_hidden_depth++ == 0) {
    if (!outermost) return;
    saved[0] = 0;
    prctl(PR_GET_NAME, saved, 0, 0, 0);
    char program[THREAD_NAME_CAPACITY];
    snprintf(program, sizeof program, "%s", program_invocation_short_name);
    prctl(PR_SET_NAME, program, 0, 0, 0);
}

ThreadNameHidden::~ThreadNameHidden() {
    --name_hidden_depth;
    if (outermost) prctl(PR_SET_NAME, saved, 0, 0, 0);
}

void yield_thread() {
    sched_yield();
}

} // namespace tarrowen::os
