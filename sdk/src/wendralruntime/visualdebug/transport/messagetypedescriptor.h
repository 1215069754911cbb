#pragma once

#include "wendralruntime/visualdebug/transport/message.h"

namespace Ostra {

class MemoryHeap;

// What a connection does with a received message of a type.
class IMessageHandler : public RefCountImpl {
public:
    enum HandlingMode : i32 {
        Handling_Queued = 0,   // any mode but Handling_AtOnce: the application takes it
        Handling_AtOnce = 1,   // on the connection's thread, right after parsing
        Handling_Registry = 2, // the registry's own: the client applies it while parsing
    };
    virtual void Handle(Message *message) = 0;
    virtual i32 GetHandlingMode() const = 0;
};

// One message type of a registry: its name and version, its id here and at the peer, and how to
// make a message of it.
class MessageTypeDescriptor final : public RefCountImpl {
public:
    static constexpr u32 NoId = 0xFFFFFFFFu;
    // Makes an empty message of the kind in the heap; null when the heap refuses.
    using CreateFn = Message *(*)(MemoryHeap *heap);

    MessageTypeDescriptor(const String &name, u32 version, u32 localId, CreateFn create,
                          IMessageHandler *handler);

    // Same name, version, local id and handler; the remote id starts equal to the local one.
    MessageTypeDescriptor *Clone() const;
    // Its type id is the local id.
    Message *CreateMessage(MemoryHeap *heap) const;

    const String &GetName() const { return m_name; }
    u32 GetVersion() const { return m_version; }
    u32 GetLocalId() const { return m_localId; }
    u32 GetRemoteId() const { return m_remoteId; }
    IMessageHandler *GetHandler() const { return m_handler.Get(); }
    CreateFn GetCreateFn() const { return m_create; }

    void SetLocalId(u32 id) { m_localId = id; }
    void SetRemoteId(u32 id) { m_remoteId = id; }
    void SetHandler(IMessageHandler *handler) { m_handler = handler; }

    template <typename T> static Message *Create(MemoryHeap *heap);

private:
    static void *AllocIn(MemoryHeap *heap, uptr size);

    Ptr<IMessageHandler> m_handler;
    String m_name;
    u32 m_version;
    u32 m_localId;
    u32 m_remoteId;
    CreateFn m_create;
};

template <typename T> Message *MessageTypeDescriptor::Create(MemoryHeap *heap) {
    void *p = AllocIn(heap, sizeof(T));
    return p ? new (p) T() : nullptr;
}

} // namespace Ostra
