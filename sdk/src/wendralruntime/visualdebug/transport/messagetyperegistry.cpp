/*
 * Keeps the message types one end knows, where a descriptor's index is its local id, and
 * translates between those ids and the peer's numbering. CreateRegistryMessage lists the types for
 * the peer; ApplyRemoteRegistry takes the peer's list and fills both the remote id in each matched
 * descriptor and the map from remote to local ids. ParsePacket uses that map to turn the first
 * packet of a buffer into a message. Id 0 is the registry message itself at both ends, so a list
 * can be read before any mapping exists.
 */
#ifdef WENDRAL_DEV
#include "wendralruntime/visualdebug/transport/messagetyperegistry.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/visualdebug/transport/messagebuffer.h"
#include "wendralruntime/visualdebug/transport/messageregistry.h"

namespace Ostra {

// Applies a received list to its registry.
class MessageTypeRegistry::RegistryHandler final : public IMessageHandler {
public:
    explicit RegistryHandler(MessageTypeRegistry *registry) : m_registry(registry) {}
    void Handle(Message *message) override {
        // The cast relies on this handler being registered for MessageRegistry only, as Init does.
        if (m_registry && message) m_registry->ApplyRemoteRegistry(*static_cast<MessageRegistry *>(message));
    }
    i32 GetHandlingMode() const override { return Handling_Registry; }
    void Detach() { m_registry = nullptr; }

private:
    MessageTypeRegistry *m_registry;
};

// The handler must exist before Init, which registers it.
MessageTypeRegistry::MessageTypeRegistry() : m_registryHandler(new RegistryHandler(this)) {
    Init();
}

MessageTypeRegistry::~MessageTypeRegistry() {
    DestroyDescriptors();
    // A message being handled elsewhere may still hold the handler.
    if (m_registryHandler) {
        // The handler points back here without holding a reference; once detached, a late Handle
        // does nothing instead of reaching a destroyed registry.
        m_registryHandler->Detach();
        m_registryHandler->Release();
    }
}

void MessageTypeRegistry::DestroyDescriptors() {
    for (MessageTypeDescriptor *d : m_descriptors)
        d->Release();
    m_descriptors.Clear();
    m_nameIndex.Clear();
}

void MessageTypeRegistry::Init() {
    DestroyDescriptors();
    m_remoteMap.Clear();
    m_mappingActive = false;
    // Must be the first type added, so that it gets id 0; the map entry below sends remote id 0 to
    // it.
    AddType<MessageRegistry>(m_registryHandler);
    m_remoteMap.PushBack(0);
}

// Takes over the caller's reference, also on failure, where the descriptor is released. The id is
// the next free index, whatever id the descriptor came with.
bool MessageTypeRegistry::Append(MessageTypeDescriptor *descriptor) {
    if (!descriptor) return false;
    const u32 id = u32(m_descriptors.GetSize());
    descriptor->SetLocalId(id);
    descriptor->SetRemoteId(id);
    if (!m_descriptors.PushBack(descriptor)) {
        descriptor->Release();
        return false;
    }
    if (!m_nameIndex.Insert(NameKey{descriptor->GetName()}, id)) {
        // Undoes the push, so the array and the name index keep describing the same types.
        m_descriptors.PopBack();
        descriptor->Release();
        return false;
    }
    return true;
}

MessageTypeDescriptor *MessageTypeRegistry::FindNoCase(const char *name) const {
    const u32 *id = m_nameIndex.Find(NameKey{String(name)});
    return id ? GetDescriptor(*id) : nullptr;
}

MessageTypeDescriptor *MessageTypeRegistry::FindDescriptor(const char *name) const {
    MessageTypeDescriptor *d = FindNoCase(name);
    // The index ignores case but a match must be exact; a name differing only in case counts as
    // unknown.
    return d && d->GetName() == name ? d : nullptr;
}

void MessageTypeRegistry::AddType(const char *name, MessageTypeDescriptor::CreateFn create,
                                  IMessageHandler *handler) {
    if (MessageTypeDescriptor *d = FindNoCase(name)) {
        // Adding a known type again only replaces its handler. A name that differs in case alone
        // is left out, since both would share one index key.
        if (d->GetName() == name) d->SetHandler(handler);
        return;
    }
    Append(new MessageTypeDescriptor(String(name), 0, u32(m_descriptors.GetSize()), create, handler));
}

void MessageTypeRegistry::Merge(const MessageTypeRegistry &other) {
    m_descriptors.Reserve(m_descriptors.GetSize() + other.m_descriptors.GetSize());
    // Starts behind the other registry's own list type, whose handler would apply lists to that
    // registry instead of this one.
    for (uptr i = 1; i < other.m_descriptors.GetSize(); ++i) {
        const MessageTypeDescriptor *incoming = other.m_descriptors[i];
        MessageTypeDescriptor *mine = FindNoCase(incoming->GetName().CStr());
        if (mine && mine->GetName() == incoming->GetName()) {
            mine->SetHandler(incoming->GetHandler());
        } else if (mine) {
            OSTRA_LOG_ERROR("MessageType '%s-%u' ignored, it conflicts with descriptor %u, %s-%u",
                            incoming->GetName().CStr(), incoming->GetVersion(), mine->GetLocalId(),
                            mine->GetName().CStr(), mine->GetVersion());
            return;
        } else {
            Append(incoming->Clone());
        }
    }
}

Message *MessageTypeRegistry::CreateMessage(const void *owner, bool useRemoteId, const char *name) const {
    const MessageTypeDescriptor *d = FindDescriptor(name);
    if (!d) return nullptr;
    MemoryHeap *global = MemoryHeap::GetGlobalHeap();
    // Places the message in the heap its owner lives in, falling back to the global heap.
    MemoryHeap *heap = owner && global ? global->GetHeapOf(owner) : nullptr;
    Message *message = d->CreateMessage(heap ? heap : global);
    if (message && useRemoteId && m_mappingActive) message->SetTypeId(d->GetRemoteId());
    return message;
}

MessageRegistry *MessageTypeRegistry::CreateRegistryMessage(const void *owner, bool useRemoteId) const {
    MessageRegistry *list = Create<MessageRegistry>(owner, useRemoteId);
    if (!list) return nullptr;
    // Follows the descriptor order, so each entry's position equals the local id the peer will
    // map.
    for (const MessageTypeDescriptor *d : m_descriptors)
        if (!list->AddEntry(d->GetName(), d->GetVersion())) {
            list->Release();
            return nullptr;
        }
    return list;
}

void MessageTypeRegistry::ApplyRemoteRegistry(const MessageRegistry &list) {
    const Array<MessageRegistry::Entry> &entries = list.GetEntries();
    const uptr n = entries.GetSize();
    // An empty list turns translation off, leaving ids to be taken as they come.
    if (n == 0) {
        m_remoteMap.Clear();
        m_remoteMap.PushBack(0);
        m_mappingActive = false;
        return;
    }
    // Types not matched below keep NoId, which marks them as having no counterpart in the peer's
    // list.
    for (uptr i = 1; i < m_descriptors.GetSize(); ++i)
        m_descriptors[i]->SetRemoteId(MessageTypeDescriptor::NoId);
    if (!m_remoteMap.Resize(n)) {
        // Without the map nothing received could be placed: keep mapping off.
        m_remoteMap.Clear();
        m_remoteMap.PushBack(0);
        m_mappingActive = false;
        return;
    }
    m_remoteMap[0] = 0;
    for (uptr j = 1; j < n; ++j) {
        MessageTypeDescriptor *d = FindDescriptor(entries[j].name.CStr());
        // A local version may be newer than the peer's but not older. With local A as 1 and B as
        // 2, a list of registry, B, X, A gives the map {0, 2, -1, 1}, and remote ids 1 for B and 3
        // for A.
        if (d && d->GetVersion() >= entries[j].version) {
            d->SetRemoteId(u32(j));
            m_remoteMap[j] = i32(d->GetLocalId());
        } else {
            m_remoteMap[j] = -1;
        }
    }
    m_mappingActive = true;
}

void MessageTypeRegistry::ResetMapping() {
    m_remoteMap.Clear();
    m_remoteMap.PushBack(0);
    m_mappingActive = false;
    for (MessageTypeDescriptor *d : m_descriptors)
        d->SetRemoteId(d->GetLocalId());
}

u32 MessageTypeRegistry::RemoteToLocal(u32 remoteId) const {
    // An unmatched entry holds -1, which as a u32 equals NoId, so unknown and out-of-range ids
    // give the same answer.
    return remoteId < m_remoteMap.GetSize() ? u32(m_remoteMap[remoteId]) : MessageTypeDescriptor::NoId;
}

MessageTypeRegistry::ParseResult MessageTypeRegistry::ParsePacket(MessageBuffer &buffer, bool translateIds,
                                                                  Ptr<Message> &message) const {
    // Cleared first, so the caller gets a message only with Parse_Message. The packet stays in the
    // buffer in every case, until RemoveFirstPacket drops it.
    message.Reset();
    switch (buffer.GetFirstPacketState()) {
    case MessageBuffer::Packet_Incomplete:
        return Parse_Incomplete;
    case MessageBuffer::Packet_BadLength:
        return Parse_BadLength;
    case MessageBuffer::Packet_Complete:
        break;
    }
    buffer.Seek(0, 0);
    u32 id = 0, version = 0;
    if (!Message::ReadU32(&buffer, id) || !Message::ReadU32(&buffer, version)) return Parse_NoMessage;
    // The id and version were only peeked at to choose the type; the message's own Read starts
    // again from the header.
    buffer.Seek(0, 0);
    if (translateIds && m_mappingActive) id = RemoteToLocal(id);
    const MessageTypeDescriptor *d = GetDescriptor(id);
    // A packet of a newer version than the one known here is refused, as its layout may differ.
    if (!d || d->GetVersion() < version) return Parse_NoMessage;
    Message *parsed = d->CreateMessage(MemoryHeap::GetGlobalHeap());
    if (!parsed) return Parse_NoMessage;
    message.Adopt(parsed);
    if (!parsed->Read(&buffer)) {
        message.Reset();
        return Parse_NoMessage;
    }
    // Set after Read, so the message ends up with the local id even when the packet carried the
    // peer's.
    parsed->SetTypeId(id);
    return Parse_Message;
}

} // namespace Ostra
#endif
