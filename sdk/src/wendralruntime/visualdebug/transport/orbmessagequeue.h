#pragma once

#include "wendralruntime/threads/lock.h"
#include "wendralruntime/visualdebug/transport/message.h"

namespace Ostra {

// A connection's queue of messages, linked through the messages themselves so that queueing
// never allocates. The queue holds one reference per message. Every operation takes the queue's
// lock, so the application and the socket thread may use it at once.
class OrbMessageQueue {
public:
    OrbMessageQueue() = default;
    ~OrbMessageQueue() { Clear(); }
    OrbMessageQueue(const OrbMessageQueue &) = delete;
    OrbMessageQueue &operator=(const OrbMessageQueue &) = delete;

    // Takes over the caller's reference.
    void PushBack(Message *message);
    // The caller owns the reference returned; null when empty.
    Message *PopFront();
    // Moves every message behind those of into; answers how many moved.
    u32 MoveAllTo(OrbMessageQueue &into);
    // Releases the messages of the type id, or every message with Message::NoTypeId.
    u32 Remove(u32 typeId);
    void Clear() { Remove(Message::NoTypeId); }
    u32 GetCount() const { return m_count.load(); }
    bool IsEmpty() const { return GetCount() == 0; }

private:
    void Unlink(Message *message);

    Lock m_lock;
    Message *m_first = nullptr;
    Message *m_last = nullptr;
    std::atomic<u32> m_count{0};
};

} // namespace Ostra
