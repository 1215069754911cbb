#pragma once

#include "foundation/types.h"

#include <pthread.h>

namespace tarrowen::os {

// Results of the waits of this layer. The numbers are the ones the plug-in interface hands out.
enum WaitResult : u32 {
    WAIT_SIGNALED = 0,
    WAIT_TIMEOUT = 0x102,
    WAIT_FAILED = 0xFFFFFFFF,
};
enum : u32 { WAIT_INFINITE = 0xFFFFFFFF };

// A kernel-style event on a mutex and a condition variable. A manual-reset event stays signalled
// until it is reset; an auto-reset event releases one waiter and clears itself, so a wait that finds
// it signalled, even with a zero time-out, consumes the signal. The object must not move while open.
struct EventObject {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    u32 signalled;
    u8 manual_reset;
    u8 open; // 0 once closed: set and reset then fail
};

void create_event(EventObject &event, bool manual_reset, bool initially_set);
void close_event(EventObject &event);
bool event_is_open(const EventObject &event);

// 0 on success, else an error code (EBADF for a closed event).
u32 set_event(EventObject &event);
u32 reset_event(EventObject &event);

WaitResult wait_for_event(EventObject &event, u32 timeout_ms);

// The waits of this layer's objects: a condition variable whose timed waits run on CLOCK_MONOTONIC,
// and a wait, with the mutex held, while `value` is 0 and the time-out has not passed.
void init_monotonic_cond(pthread_cond_t &cond);
void wait_while_zero(pthread_cond_t &cond, pthread_mutex_t &mutex, const u32 &value, u32 timeout_ms);

} // namespace tarrowen::os
