/*
 * Runs pthreads whose objects are reference counted. Start takes a reference and a list entry for
 * the run, then creates the thread; StartRoutine parks if asked and calls Run, and Finish marks
 * the end, drops the reference and calls the wait handlers. The list entry goes last, so
 * FinishAllThreads returns only after the handlers of the counted runs are done. Suspension is
 * cooperative: it is a count that the thread itself checks at its safe points.
 */
#include "wendralruntime/threads/thread.h"

#include "wendralruntime/containers/hashtable.h"
#include "wendralruntime/kernel/osthread.h"
#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/threads/mutex.h"
#include "wendralruntime/threads/waitcondition.h"

namespace Ostra {

namespace {

struct PointerHasher {
    static uptr Hash(const Thread *p) { return uptr(p) ^ (uptr(p) >> 6); }
};

// Every running thread, so that shutdown can wait for the last one. A run's object may be freed
// before the run leaves the list and its address taken by a new thread, so each address counts
// its runs and the list counts them all.
struct ThreadList {
    HashTable<const Thread *, u32, PointerHasher> set;
    uptr runs = 0;
    Mutex mutex{true, false};
    WaitCondition empty;
};

ThreadList *s_list = nullptr;

Lock &ListCreationLock() {
    static Lock lock(0);
    return lock;
}

bool AddToList(const Thread *t) {
    ThreadList *list;
    {
        ScopedLock hold(ListCreationLock());
        if (!s_list) {
            void *p = MemoryHeap::GetGlobalHeap()->Alloc(sizeof(ThreadList));
            if (!p) return false;
            s_list = new (p) ThreadList();
        }
        list = s_list;
    }
    list->mutex.DoLock();
    u32 *count = list->set.Find(t);
    // A count found here belongs to an earlier run at this address that has not left yet, so it
    // goes from 1 to 2.
    const bool added = count ? (++*count, true) : list->set.Insert(t, 1);
    if (added) ++list->runs;
    list->mutex.Unlock();
    return added;
}

// t may already be destroyed, so it is only a key here and must not be dereferenced.
void RemoveFromList(const Thread *t) {
    ThreadList *list = s_list;
    if (!list) return;
    list->mutex.DoLock();
    if (u32 *count = list->set.Find(t)) {
        if (--*count == 0) list->set.Remove(t);
        // Notified under the mutex, so FinishAllThreads cannot see zero and destroy the list in
        // between.
        if (--list->runs == 0) list->empty.Notify();
    }
    list->mutex.Unlock();
}

thread_local Thread *t_current = nullptr;

int Niceness(i32 priority) {
    switch (priority) {
    case BelowNormal:
        return 1;
    case Lowest:
        return 2;
    case Idle:
        return 19;
    default:
        return 0; // normal and above: raising needs privileges on Linux
    }
}

} // namespace

Thread::Thread(const CreateParams &p)
    : Waitable(true), m_threadFn(p.threadFn), m_userData(p.userData), m_stackSize(p.stackSize),
      m_affinityMask(p.affinityMask), m_priority(p.priority) {
    pthread_mutex_init(&m_gateMutex, nullptr);
    pthread_cond_init(&m_gate, nullptr);
    if (p.initialState != NotRunning) Start(p.initialState);
}

Thread::Thread(ThreadFn fn, void *userData, uptr stackSize, i32 affinityMask, ThreadState initialState)
    : Thread(CreateParams{fn, userData, stackSize, affinityMask, initialState, Normal}) {}

Thread::Thread(uptr stackSize, i32 affinityMask)
    : Thread(CreateParams{nullptr, nullptr, stackSize, affinityMask}) {}

Thread::~Thread() {
    CloseHandle();
    pthread_cond_destroy(&m_gate);
    pthread_mutex_destroy(&m_gateMutex);
}

void Thread::CloseHandle() {
    if (!m_hasHandle) return;
    Os::ReleaseThreadHandle(m_handle);
    m_hasHandle = false;
}

int Thread::Run() {
    return m_threadFn ? m_threadFn(this, m_userData) : 0;
}

bool Thread::Start(ThreadState state) {
    if (state == NotRunning) return false;
    // A restart waits for the earlier run to finish, so a thread must not call Start on itself.
    if ((m_suspendCount.load() > 0 || (m_flags.load() & ThreadFlag_Running)) && !Waitable::Wait(WaitInfinite))
        return false;
    CloseHandle();
    AddRef(); // the run owns the object until its finish step
    if (!AddToList(this)) {
        Release();
        return false;
    }
    m_exitCode = 0;
    m_suspendCount = 0;
    // Set before the thread exists because StartRoutine reads it; the assignment also drops
    // Finished and Exit from an earlier run.
    m_flags =
        state == Running ? u32(ThreadFlag_Running) : u32(ThreadFlag_Running | ThreadFlag_StartSuspended);
    if (!Os::CreateThread(m_handle, m_stackSize & 0xFFFFFFFFu, StartRoutine, this)) {
        m_flags = 0;
        RemoveFromList(this);
        Release();
        return false;
    }
    // The run may be over by now and its reference gone, so the caller must hold one of its own.
    m_hasHandle = true;
    return true;
}

void *Thread::StartRoutine(void *self) {
    auto *t = static_cast<Thread *>(self);
    if (t->m_affinityMask != -1) Os::SetCurrentThreadAffinity(u32(t->m_affinityMask));
    Os::SetCurrentThreadNiceness(Niceness(t->m_priority));
    t->m_threadId = Os::CurrentThreadId();
    t_current = t;
    if (t->m_flags.load() & ThreadFlag_StartSuspended) {
        if (t->m_flags.load() & ThreadFlag_Running) {
            t->m_suspendCount.fetch_add(1);
            t->ParkWhileSuspended();
        }
        t->m_flags.fetch_and(~u32(ThreadFlag_StartSuspended));
    }
    // Kept in a local because the object cannot be read after Finish.
    const int code = t->m_exitCode = t->Run();
    t->Finish(); // may destroy the object
    RemoveFromList(t);
    t_current = nullptr;
    return reinterpret_cast<void *>(iptr(code));
}

void Thread::Finish() {
    // Fetched first, because Release may destroy this object; the extra reference keeps the array
    // alive for the calls below.
    HandlerArray *handlers = TakeHandlers();
    m_flags.fetch_and(~u32(ThreadFlag_Running));
    m_flags.fetch_or(ThreadFlag_Finished);
    Release();
    CallAndRelease(handlers);
}

// pthread_exit never returns to StartRoutine, so its closing steps are repeated here in the same
// order.
void Thread::Exit(int exitCode) {
    OnExit();
    m_exitCode = exitCode;
    Finish();
    RemoveFromList(this);
    t_current = nullptr;
    pthread_exit(reinterpret_cast<void *>(iptr(exitCode)));
}

void Thread::SetThreadName(const char *name) {
    uptr n = 0;
    for (; name && name[n] && n + 1 < sizeof(m_name); ++n)
        m_name[n] = name[n];
    m_name[n] = 0;
    if (m_hasHandle) Os::SetThreadName(m_handle, name);
}

void Thread::ParkWhileSuspended() {
    pthread_mutex_lock(&m_gateMutex);
    while (m_suspendCount.load() > 0)
        pthread_cond_wait(&m_gate, &m_gateMutex);
    pthread_mutex_unlock(&m_gateMutex);
}

bool Thread::Suspend() {
    if (!(m_flags.load() & ThreadFlag_Running)) return false;
    m_suspendCount.fetch_add(1);
    return true;
}

bool Thread::Resume() {
    if (!(m_flags.load() & ThreadFlag_Running) || m_suspendCount.load() < 1) return false;
    // The gate mutex closes the gap between the count test and the wait in ParkWhileSuspended,
    // where a broadcast would be lost.
    pthread_mutex_lock(&m_gateMutex);
    // fetch_sub gives the old count, so 1 means the last suspension ended: two Suspends need two
    // Resumes.
    if (m_suspendCount.fetch_sub(1) == 1) pthread_cond_broadcast(&m_gate);
    pthread_mutex_unlock(&m_gateMutex);
    return true;
}

Thread::ThreadState Thread::GetThreadState() const {
    if (m_suspendCount.load() > 0) return Suspended;
    return (m_flags.load() & ThreadFlag_Running) ? Running : NotRunning;
}

bool Thread::GetExitFlag() {
    // Parks before reading, so an exit flag set during the suspension is seen.
    if (t_current == this) ParkWhileSuspended();
    return (m_flags.load() & ThreadFlag_Exit) != 0;
}

void Thread::SetExitFlag(bool exit) {
    if (exit)
        m_flags.fetch_or(ThreadFlag_Exit);
    else
        m_flags.fetch_and(~u32(ThreadFlag_Exit));
}

// Must not be called from a library thread, whose own run would keep the count above zero.
void Thread::FinishAllThreads() {
    ThreadList *list;
    {
        // Not held during the wait below, since AddToList needs this lock to start further
        // threads.
        ScopedLock hold(ListCreationLock());
        list = s_list;
    }
    if (!list) return;
    list->mutex.DoLock();
    while (list->runs != 0)
        list->empty.Wait(&list->mutex, WaitInfinite);
    list->mutex.Unlock();
    ScopedLock hold(ListCreationLock());
    list->~ThreadList();
    MemoryHeap::GetGlobalHeap()->Free(list);
    s_list = nullptr;
}

int Thread::GetCPUCount() {
    return Os::ProcessorCount();
}

bool Thread::MSleep(u32 milliseconds) {
    if (t_current) t_current->ParkWhileSuspended();
    Os::SleepMilliseconds(milliseconds);
    return true;
}

bool Thread::Sleep(u32 seconds) {
    // seconds must be at most 4294967, the largest value whose milliseconds fit in 32 bits.
    return MSleep(seconds * 1000);
}

u32 GetCurrentThreadId() {
    return Os::CurrentThreadId();
}

} // namespace Ostra
