#pragma once

#include "foundation/os/event.h"
#include "foundation/thread/mutex.h"

namespace tarrowen {

// The engine's event. Besides itself, `set` signals an optional linked event (`also_signal`), which
// is how a thread waits for either of two events. Lock order: an event's lock before its linked
// event's lock, so links must not form a cycle.
struct Event {
    Event(bool manual_reset, bool initially_set, const char *name);
    ~Event();
    Event(const Event &) = delete;
    Event &operator=(const Event &) = delete;

    // The bare system calls: a failure is a fatal assertion.
    void platform_set();
    void platform_reset();

    // Signals this event and then, under this event's lock, its linked event.
    void set();
    // Clears this event only, without the lock.
    void reset() { platform_reset(); }

    // True when the event was signalled within the time (a zero time-out polls). Waiting on an
    // auto-reset event consumes its signal.
    bool wait(u32 timeout_ms = os::WAIT_INFINITE) {
        return os::wait_for_event(handle, timeout_ms) == os::WAIT_SIGNALED;
    }

    os::EventObject handle; // closed after destruction
    Event *also_signal;
    Mutex lock;       // guards also_signal, serialises set
    const char *name; // diagnostic label only
};

// Blocks until a or b is signalled. Both events' links are overwritten and left cleared.
void wait_for_either(Event &a, Event &b);

} // namespace tarrowen
