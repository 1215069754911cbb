#pragma once

#include "wendralruntime/kernel/ossync.h"
#include "wendralruntime/threads/lock.h"

namespace Ostra {

class Mutex;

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
    struct Waiter {
        Os::ManualEvent event;
        Waiter *next;
        Waiter *prev;
    };
    struct Impl {
        Lock lock{0};
        Waiter *freeList = nullptr;
        Waiter *head = nullptr;
        Waiter *tail = nullptr;
    };
    void Unlink(Waiter *w);

    Impl *m_impl;
};

} // namespace Ostra
