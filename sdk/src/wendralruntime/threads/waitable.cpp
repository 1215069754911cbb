/*
 * Turns callbacks into blocking waits. An object built with multiWait owns a counted handler list,
 * which the signalling thread runs when the state changes. A waiter registers a handler with a
 * context on its own stack, tests again, then sleeps on a local Event that the handler pulses.
 * Wait only observes the state, while the acquire functions take the objects through TryAcquire,
 * then commit or cancel. A pulse is just a hint: the waiting thread decides by trying again.
 */
#include "wendralruntime/threads/waitable.h"

#include "wendralruntime/base/timer.h"
#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/threads/event.h"

#include <new>

namespace Ostra {

// ---- Handler lists -----------------------------------------------------------------------------

void Waitable::HandlerArray::CallWaitHandlers() {
    // Held across the calls, so RemoveWaitHandler on another thread returns only when this pass is
    // over; handlers on this thread may re-enter.
    ScopedLock hold(lock);
    const uptr n = entries.GetSize();
    if (n == 1) {
        const Entry e = entries[0];
        e.handler(e.user);
        return;
    }
    // Handlers may add or remove handlers while they run.
    Entry local[16];
    // The pass runs over a copy, so changes made by a handler count from the next pass; up to 16
    // entries need no allocation.
    Entry *copy =
        n <= 16 ? local : static_cast<Entry *>(MemoryHeap::GetGlobalHeap()->Alloc(n * sizeof(Entry)));
    if (!copy) return;
    for (uptr i = 0; i < n; ++i)
        copy[i] = entries[i];
    for (uptr i = 0; i < n; ++i)
        copy[i].handler(copy[i].user);
    if (copy != local) MemoryHeap::GetGlobalHeap()->Free(copy);
}

void Waitable::HandlerArray::Release() {
    if (refCount.fetch_sub(1) != 1) return;
    this->~HandlerArray();
    MemoryHeap::GetGlobalHeap()->Free(this);
}

// Without multiWait there is no list: AddWaitHandler fails and the base Wait can only report the
// current state.
Waitable::Waitable(bool multiWait) {
    if (!multiWait) return;
    void *p = MemoryHeap::GetGlobalHeap()->Alloc(sizeof(HandlerArray));
    if (p) m_handlers = new (p) HandlerArray();
}

Waitable::~Waitable() {
    if (m_handlers) m_handlers->Release();
}

bool Waitable::AddWaitHandler(WaitHandler handler, void *user) {
    if (!m_handlers) return false;
    ScopedLock hold(m_handlers->lock);
    return m_handlers->entries.PushBack(HandlerArray::Entry{handler, user});
}

bool Waitable::RemoveWaitHandler(WaitHandler handler, void *user) {
    if (!m_handlers) return false;
    ScopedLock hold(m_handlers->lock);
    Array<HandlerArray::Entry> &entries = m_handlers->entries;
    for (uptr i = 0; i < entries.GetSize(); ++i) {
        if (entries[i].handler != handler || entries[i].user != user) continue;
        for (uptr k = i + 1; k < entries.GetSize(); ++k)
            entries[k - 1] = entries[k];
        entries.Resize(entries.GetSize() - 1);
        return true;
    }
    return false;
}

// Returns null without a list; otherwise the caller owes one Release and may use the array after
// the object is gone.
Waitable::HandlerArray *Waitable::TakeHandlers() {
    if (m_handlers) m_handlers->AddRef();
    return m_handlers;
}

void Waitable::CallAndRelease(HandlerArray *handlers) {
    if (!handlers) return;
    handlers->CallWaitHandlers();
    handlers->Release();
}

void Waitable::CallWaitHandlers() {
    CallAndRelease(TakeHandlers());
}

namespace {
// Waits on the local event until the attempt succeeds or the delay is spent.
template <typename Attempt> bool WaitLoop(Event &wake, u32 delay, Attempt attempt) {
    if (delay == WaitInfinite) {
        for (;;) {
            wake.Wait(WaitInfinite);
            if (attempt()) return true;
        }
    }
    const u32 start = Timer::GetTicksMs();
    u32 remaining = delay;
    for (;;) {
        wake.Wait(remaining);
        if (attempt()) return true;
        // Unsigned subtraction survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 is
        // 0x20, or 32 ms.
        const u32 elapsed = Timer::GetTicksMs() - start;
        if (elapsed >= delay) return false;
        remaining = delay - elapsed;
    }
}

struct SingleWait {
    Waitable *object;
    Event *wake;
    static void Handler(void *p) {
        auto *w = static_cast<SingleWait *>(p);
        // The pulse stays set if the waiter is not asleep yet, so it is not lost between its test
        // and its Wait.
        if (w->object->IsSignaled()) w->wake->PulseEvent();
    }
};
} // namespace

bool Waitable::Wait(u32 delay) {
    if (IsSignaled()) return true;
    if (delay == 0) return false;
    Event wake(false, false);
    SingleWait ctx{this, &wake};
    if (!AddWaitHandler(SingleWait::Handler, &ctx)) return false;
    // A change between the first test and the registration called no handler of ours, so the state
    // is read again.
    const bool result = IsSignaled() || WaitLoop(wake, delay, [this] { return IsSignaled(); });
    // ctx and wake are on this stack, so the handler must be gone before they are.
    RemoveWaitHandler(SingleWait::Handler, &ctx);
    return result;
}

bool Waitable::Acquire(u32 delay) {
    Waitable *self = this;
    return AcquireInterface::AcquireOneOfMultipleObjects(&self, 1, delay) == 0;
}

// ---- Acquiring several objects -------------------------------------------------------------------

DefaultAcquireInterface *DefaultAcquireInterface::GetDefaultAcquireInterface() {
    static DefaultAcquireInterface instance;
    return &instance;
}

namespace {
struct MultiWait {
    Waitable *const *objects;
    AcquireInterface **interfaces; // all of them (null: any one of the objects)
    u32 count;
    Event *wake;

    static void Handler(void *p) {
        auto *m = static_cast<MultiWait *>(p);
        // Starts true when all are needed and false when one will do; with one of three ready the
        // results are false and true.
        bool ready = m->interfaces != nullptr;
        for (u32 i = 0; i < m->count; ++i) {
            const bool can = m->interfaces ? m->interfaces[i]->CanAcquire()
                                           : m->objects[i]->GetAcquireInterface()->CanAcquire();
            if (m->interfaces && !can) ready = false;
            if (!m->interfaces && can) ready = true;
        }
        if (ready) m->wake->PulseEvent();
    }

    // False when a waitable has no handler list; nothing stays registered then.
    bool Register() {
        for (u32 i = 0; i < count; ++i) {
            if (objects[i]->AddWaitHandler(Handler, this)) continue;
            while (i-- > 0)
                objects[i]->RemoveWaitHandler(Handler, this);
            return false;
        }
        return true;
    }
    void Unregister() {
        for (u32 i = count; i-- > 0;)
            objects[i]->RemoveWaitHandler(Handler, this);
    }
};

// Takes all or nothing: if object 2 fails, 1 and 0 are cancelled in that order. Commits come only
// after every TryAcquire has succeeded, and an Event gives up its pulse only then.
bool TryAll(AcquireInterface **interfaces, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        if (interfaces[i]->TryAcquire()) continue;
        while (i-- > 0)
            interfaces[i]->TryAcquireCancel();
        return false;
    }
    for (u32 i = 0; i < count; ++i)
        interfaces[i]->TryAcquireCommit();
    return true;
}

int FirstMatch(Waitable *const *objects, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        AcquireInterface *a = objects[i]->GetAcquireInterface();
        if (!a->TryAcquire()) continue;
        a->TryAcquireCommit();
        return int(i);
    }
    return -1;
}
} // namespace

bool AcquireInterface::AcquireMultipleObjects(Waitable *const *objects, u32 count, u32 delay) {
    AcquireInterface *local[32];
    AcquireInterface **interfaces = local;
    if (count > 32) {
        interfaces = static_cast<AcquireInterface **>(
            MemoryHeap::GetGlobalHeap()->Alloc(count * sizeof(AcquireInterface *)));
        if (!interfaces) return false;
    }
    // Resolved on the calling thread, since Mutex chooses by who asks and the handler may later
    // run on other threads.
    for (u32 i = 0; i < count; ++i)
        interfaces[i] = objects[i]->GetAcquireInterface();

    bool result = TryAll(interfaces, count);
    if (!result && delay != 0) {
        Event wake(false, false);
        MultiWait ctx{objects, interfaces, count, &wake};
        if (ctx.Register()) {
            result =
                TryAll(interfaces, count) || WaitLoop(wake, delay, [&] { return TryAll(interfaces, count); });
            ctx.Unregister();
        }
    }
    if (interfaces != local) MemoryHeap::GetGlobalHeap()->Free(interfaces);
    return result;
}

int AcquireInterface::AcquireOneOfMultipleObjects(Waitable *const *objects, u32 count, u32 delay) {
    int index = FirstMatch(objects, count);
    if (index >= 0 || delay == 0) return index;
    Event wake(false, false);
    MultiWait ctx{objects, nullptr, count, &wake};
    // An object without a handler list gives -1 at once, the same value as a timeout.
    if (!ctx.Register()) return -1;
    index = FirstMatch(objects, count);
    if (index < 0) index = FirstMatch(objects, count);
    // The lambda leaves its find in index, which is still -1 after a timeout.
    if (index < 0)
        WaitLoop(wake, delay, [&] {
            index = FirstMatch(objects, count);
            return index >= 0;
        });
    ctx.Unregister();
    return index;
}

} // namespace Ostra
