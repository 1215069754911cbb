/*
 * Wraps an OS mutex and counts its nesting depth. The count rises after the OS mutex is taken and
 * falls before it is released, so a new holder starts from zero. The Unlock that reaches zero
 * calls the wait handlers.
 */
#include "wendralruntime/threads/mutex.h"

#include "wendralruntime/memory/memoryheap.h"

namespace Ostra {

bool MutexImpl::InnerAcquire::TryAcquire() {
    return mutex->TryAcquire();
}
bool MutexImpl::InnerAcquire::TryAcquireCommit() {
    return mutex->TryAcquireCommit();
}
bool MutexImpl::InnerAcquire::TryAcquireCancel() {
    return mutex->TryAcquireCancel();
}

Mutex::Mutex(bool recursive, bool multiWait) : Waitable(multiWait) {
    void *p = MemoryHeap::GetGlobalHeap()->Alloc(sizeof(MutexImpl));
    m_impl = new (p) MutexImpl(this, recursive);
}

Mutex::~Mutex() {
    m_impl->~MutexImpl();
    MemoryHeap::GetGlobalHeap()->Free(m_impl);
}

void Mutex::DoLock() {
    if (Os::TakeMutexObject(m_impl->os, true)) m_impl->lockCount.fetch_add(1);
}

bool Mutex::TryLock() {
    if (!Os::TakeMutexObject(m_impl->os, false)) return false;
    m_impl->lockCount.fetch_add(1);
    return true;
}

void Mutex::Unlock() {
    const i32 depth = m_impl->lockCount.fetch_sub(1) - 1;
    // Referenced before the release: afterwards another thread may take and destroy this mutex, so
    // only locals are used.
    HandlerArray *handlers = TakeHandlers();
    if (Os::ReleaseMutexObject(m_impl->os) && depth == 0 && handlers) handlers->CallWaitHandlers();
    if (handlers) handlers->Release();
}

bool Mutex::Probe() {
    if (!Os::TakeMutexObject(m_impl->os, false)) return false;
    m_impl->lockCount.fetch_add(1);
    Unlock();
    return true;
}

bool Mutex::IsLockedByAnotherThread() {
    return GetLockCount() != 0 && !Probe();
}

bool Mutex::CanAcquire() {
    return GetLockCount() == 0 || Probe();
}

// A thread already holding the mutex gets the inner interface, whose CanAcquire is true even when
// a handler asks from another thread.
AcquireInterface *Mutex::GetAcquireInterface() {
    if (GetLockCount() == 0 || !Probe()) return this;
    return &m_impl->inner;
}

} // namespace Ostra
