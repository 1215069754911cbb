#pragma once

#include "foundation/os/event.h"

#include <cstdint>

namespace tarrowen::os {

// A thread object, shared by reference count between its creator, whoever duplicated the handle and
// the running thread itself. Its `finished` event is set when the thread's routine has returned, so
// waits keep working after the thread is gone, as often as anyone likes (a pthread joins only once;
// these threads are detached).
struct ThreadObject;
using ThreadHandle = ThreadObject *;
// "No such thread" from a lookup; distinct from null, which marks a thread that was not started here.
inline ThreadHandle const INVALID_THREAD_HANDLE = reinterpret_cast<ThreadHandle>(~uintptr_t(0));

using ThreadRoutine = u32 (*)(void *argument);

// Creates a suspended thread: it runs `routine` only after `resume_thread`. Its id is known at once
// and written to `thread_id` (may be null). Null when the system refuses a new thread.
ThreadHandle create_thread(ThreadRoutine routine, void *argument, u32 *thread_id);
// As create_thread, without waiting for the new thread to publish its id: `thread_id` waits for it.
// Threads started one after another this way do not wait for each other to be scheduled.
ThreadHandle begin_thread(ThreadRoutine routine, void *argument);
void resume_thread(ThreadHandle thread);

// Another reference to the same thread; each reference is closed once.
ThreadHandle duplicate_thread_handle(ThreadHandle thread);
void close_thread_handle(ThreadHandle thread);

WaitResult wait_for_thread(ThreadHandle thread, u32 timeout_ms);
// Waits, if need be, for a thread from begin_thread to publish its id.
u32 thread_id(ThreadHandle thread);

// Engine priorities run from -15 (idle) over 0 (normal) to 15 (time critical), as the settings and
// the plug-in interface give them; they map to nice values, best effort (raising may be refused).
bool set_thread_priority(ThreadHandle thread, i32 priority);
// Bit i allows logical processor i. Best effort.
bool set_thread_affinity_mask(ThreadHandle thread, u64 mask);

// A thread cannot be ended safely from outside on this platform: this logs an error, leaves the
// thread running and returns false.
bool terminate_thread(ThreadHandle thread);

// The system's id of the calling thread (unique among live threads of the process).
u32 current_thread_id();

// Names a thread of this process for debuggers and system tools. The system keeps 15 bytes.
void set_thread_name(u32 thread_id, const char *name);
enum : u32 { THREAD_NAME_CAPACITY = 16 };

// Threads inherit the system name of the thread that starts them. A call into a library that may
// start threads of its own (the graphics driver) runs under the program's name, so that those
// threads look unnamed rather than like the caller. Nests; the outermost restores the name.
class ThreadNameHidden {
public:
    ThreadNameHidden();
    ~ThreadNameHidden();
    ThreadNameHidden(const ThreadNameHidden &) = delete;
    ThreadNameHidden &operator=(const ThreadNameHidden &) = delete;

private:
    char saved[THREAD_NAME_CAPACITY];
    bool outermost;
};

// Gives up the rest of the time slice.
void yield_thread();
// Spin-wait hint to the processor.
inline void cpu_pause() {
    __builtin_ia32_pause();
}

} // namespace tarrowen::os
