/*
 * Lets a thread give up a mutex and sleep until another thread notifies it. Wait queues a record
 * with its own event, releases the mutex, sleeps on the event and relocks to the former depth;
 * Notify wakes the oldest record, NotifyAll all of them. The lock in m_impl guards the queue and
 * the free list, and the mutex is not touched while that lock is held.
 */
#include "wendralruntime/threads/waitcondition.h"

#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/threads/mutex.h"

#include <new>

namespace Ostra {

WaitCondition::WaitCondition() {
    m_impl = new (MemoryHeap::GetGlobalHeap()->Alloc(sizeof(WaitConditionImpl))) WaitConditionImpl();
}

// Destroys the records of the free list only, so no thread may still be inside Wait.
WaitCondition::~WaitCondition() {
    MemoryHeap *heap = MemoryHeap::GetGlobalHeap();
    for (Waiter *w = m_impl->freeList; w;) {
        Waiter *next = w->next;
        Os::DeleteEvent(w->event);
        heap->Free(w);
        w = next;
    }
    m_impl->~WaitConditionImpl();
    heap->Free(m_impl);
}

void WaitCondition::Unlink(Waiter *w) {
    (w->prev ? w->prev->next : m_impl->head) = w->next;
    (w->next ? w->next->prev : m_impl->tail) = w->prev;
    w->next = w->prev = nullptr;
}

bool WaitCondition::Wait(Mutex *mutex, u32 delay) {
    const i32 depth = mutex->GetLockCount();
    if (depth == 0) return false;
    Waiter *w;
    {
        // Queued before the mutex is released: a notifier that takes the mutex next already finds
        // this record.
        ScopedLock hold(m_impl->lock);
        w = m_impl->freeList;
        if (w) {
            m_impl->freeList = w->next;
        } else {
            w = static_cast<Waiter *>(MemoryHeap::GetGlobalHeap()->Alloc(sizeof(Waiter)));
            if (!w) return false;
            Os::InitEvent(w->event);
        }
        w->next = nullptr;
        w->prev = m_impl->tail;
        (m_impl->tail ? m_impl->tail->next : m_impl->head) = w;
        m_impl->tail = w;
    }

    // Release completely, whatever the depth.
    MutexImpl &m = *mutex->m_impl;
    m.lockCount.store(0);
    // A recursive system mutex is released once per level, three times for depth 3.
    for (i32 i = 0; i < (m.os.recursive ? depth : 1); ++i)
        Os::ReleaseMutexObject(m.os);
    mutex->CallWaitHandlers();

    const bool signaled = Os::WaitEvent(w->event, delay);
    bool result = true;
    {
        ScopedLock hold(m_impl->lock);
        if (!signaled) {
            // Still queued unless a notification came after the timeout.
            bool queued = false;
            for (Waiter *q = m_impl->head; q; q = q->next)
                queued |= q == w;
            if (queued) Unlink(w);
            result = false;
        }
        // Reset after the record has left the queue, so no notifier can set the event again before
        // its reuse.
        Os::ResetEvent(w->event);
        w->next = m_impl->freeList;
        m_impl->freeList = w;
    }
    for (i32 i = 0; i < depth; ++i)
        mutex->DoLock();
    return result;
}

void WaitCondition::Notify() {
    ScopedLock hold(m_impl->lock);
    if (Waiter *w = m_impl->head) {
        Unlink(w);
        Os::SetEvent(w->event);
    }
}

void WaitCondition::NotifyAll() {
    ScopedLock hold(m_impl->lock);
    while (Waiter *w = m_impl->head) {
        Unlink(w);
        Os::SetEvent(w->event);
    }
}

} // namespace Ostra
