#pragma once

#include "wendralruntime/base/types.h"
#include "wendralruntime/kernel/oscriticalsection.h"

namespace Ostra {

// A critical section. The owning thread may enter it again (the heaps rely on that when a limit
// handler or a move inside a reallocation re-enters the same heap).
class Lock {
public:
    explicit Lock(u32 spinCount = 0);
    ~Lock();
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

    void Enter() { Os::EnterCriticalSection(m_cs); }
    bool TryEnter() { return Os::TryEnterCriticalSection(m_cs); }
    void Leave() { Os::LeaveCriticalSection(m_cs); }

private:
    Os::CriticalSection m_cs;
};

// Holds a lock for a scope; a null lock or a false condition takes nothing.
class ScopedLock {
public:
    explicit ScopedLock(Lock &lock) : m_lock(&lock) { m_lock->Enter(); }
    ScopedLock(Lock &lock, bool take) : m_lock(take ? &lock : nullptr) {
        if (m_lock) m_lock->Enter();
    }
    explicit ScopedLock(Lock *lock) : m_lock(lock) {
        if (m_lock) m_lock->Enter();
    }
    ~ScopedLock() {
        if (m_lock) m_lock->Leave();
    }
    ScopedLock(const ScopedLock &) = delete;
    ScopedLock &operator=(const ScopedLock &) = delete;

private:
    Lock *m_lock;
};

} // namespace Ostra
