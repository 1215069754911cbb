/*
 * Links messages into a doubly linked list through their own m_prev and m_next, so a message can
 * sit in only one queue at a time. The links and m_count change under the lock. A message's
 * reference leaves with PopFront, travels along in MoveAllTo and is dropped in Remove.
 */
#ifdef WENDRAL_DEV
#include "wendralruntime/visualdebug/transport/orbmessagequeue.h"

namespace Ostra {

void OrbMessageQueue::PushBack(Message *message) {
    if (!message) return;
    ScopedLock hold(m_lock);
    message->m_next = nullptr;
    message->m_prev = m_last;
    if (m_last)
        m_last->m_next = message;
    else
        m_first = message;
    m_last = message;
    m_count.fetch_add(1);
}

// The caller must hold m_lock, and the message must be in this list. No reference is released
// here: it passes to whoever unlinked the message.
void OrbMessageQueue::Unlink(Message *message) {
    if (message->m_prev)
        message->m_prev->m_next = message->m_next;
    else
        m_first = message->m_next;
    if (message->m_next)
        message->m_next->m_prev = message->m_prev;
    else
        m_last = message->m_prev;
    message->m_prev = message->m_next = nullptr;
    m_count.fetch_sub(1);
}

Message *OrbMessageQueue::PopFront() {
    ScopedLock hold(m_lock);
    Message *message = m_first;
    if (message) Unlink(message);
    return message;
}

u32 OrbMessageQueue::MoveAllTo(OrbMessageQueue &into) {
    if (&into == this) return 0;
    Message *first;
    Message *last;
    u32 count;
    {
        // The two locks are taken one after the other, never together, so opposite moves between
        // two queues cannot deadlock. In between, the messages count in neither queue.
        ScopedLock hold(m_lock);
        first = m_first;
        last = m_last;
        count = m_count.exchange(0);
        m_first = m_last = nullptr;
    }
    if (!first) return 0;
    ScopedLock hold(into.m_lock);
    first->m_prev = into.m_last;
    if (into.m_last)
        into.m_last->m_next = first;
    else
        into.m_first = first;
    into.m_last = last;
    into.m_count.fetch_add(count);
    return count;
}

u32 OrbMessageQueue::Remove(u32 typeId) {
    Message *removed = nullptr; // released outside the lock: a destructor may take other locks
    u32 count = 0;
    {
        ScopedLock hold(m_lock);
        for (Message *m = m_first; m;) {
            // Read first, because Unlink clears m_next and the removed chain then reuses it.
            Message *next = m->m_next;
            if (typeId == Message::NoTypeId || m->GetTypeId() == typeId) {
                Unlink(m);
                m->m_next = removed;
                removed = m;
                ++count;
            }
            m = next;
        }
    }
    while (removed) {
        Message *next = removed->m_next;
        removed->m_next = nullptr;
        removed->Release();
        removed = next;
    }
    return count;
}

} // namespace Ostra
#endif
