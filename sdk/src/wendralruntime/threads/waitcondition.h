#pragma once

#include "wendralruntime/kernel/ossync.h"
#include "wendralruntime/threads/lock.h"

namespace Ostra {

class Mutex;

// The state behind a wait condition: waiters queue in order of arrival; their records are kept on a
// free list for reuse until the condition is destroyed.
struct WaitConditionImpl {
    struct Waiter {
        Os::ManualEvent event;
        Waiter *next;
        Waiter *prev;
    };
    Lock lock{0};
    Waiter *freeList = nullptr;
    Waiter *head = nullptr;
    Waiter *tail = nullptr;
};

// Waits for a notification while the mutex is released completely (at any depth).
class WaitCondition {
public:
    WaitCondition();
    ~WaitCondition();
    WaitCondition(const WaitCondition &) = delete;
    WaitCondition &operator=(const WaitCondition &) = delete;

    // False on timeout, and at once when the caller does not hold the mutex.
    bool Wait(Mutex *mutex, u32 delay);
    void Notify();
    void NotifyAll();

private:
    using Waiter = WaitConditionImpl::Waiter;
    void Unlink(Waiter *w);

    WaitConditionImpl *m_impl;
};

} // namespace Ostra
