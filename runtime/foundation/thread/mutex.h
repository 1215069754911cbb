/*
 * A lock over an OS critical section, and a guard that holds it for the length of a scope.
 */
#pragma once

#include "foundation/os/critical_section.h"

namespace tarrowen {

// The engine's lock: a critical section created with spin count 4000.
struct Mutex {
    Mutex(u32 spin_count = 4000) { os::initialize_critical_section(cs, spin_count); }
    ~Mutex() { os::delete_critical_section(cs); }
    Mutex(const Mutex &) = delete;
    Mutex &operator=(const Mutex &) = delete;

    void lock() { os::enter_critical_section(cs); }
    bool try_lock() { return os::try_enter_critical_section(cs); }
    void unlock() { os::leave_critical_section(cs); }

    os::CriticalSection cs;
};

// Unlocks on each way out of the scope, early returns included. It keeps only a reference, so the
// mutex must outlive it.
struct ScopedLock {
    explicit ScopedLock(Mutex &m) : mutex(m) { mutex.lock(); }
    ~ScopedLock() { mutex.unlock(); }
    ScopedLock(const ScopedLock &) = delete;
    ScopedLock &operator=(const ScopedLock &) = delete;
    Mutex &mutex;
};

} // namespace tarrowen
