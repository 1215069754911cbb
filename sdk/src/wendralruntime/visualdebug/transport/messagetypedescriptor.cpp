/*
 * Describes one message type and makes messages of it through a stored function, which gets its
 * memory from AllocIn.
 */
#ifdef WENDRAL_DEV
#include "wendralruntime/visualdebug/transport/messagetypedescriptor.h"

#include "wendralruntime/memory/memoryheap.h"

namespace Ostra {

MessageTypeDescriptor::MessageTypeDescriptor(const String &name, u32 version, u32 localId, CreateFn create,
                                             IMessageHandler *handler)
    : m_handler(handler), m_name(name), m_version(version), m_localId(localId), m_remoteId(localId),
      m_create(create) {}

MessageTypeDescriptor *MessageTypeDescriptor::Clone() const {
    return new MessageTypeDescriptor(m_name, m_version, m_localId, m_create, m_handler.Get());
}

Message *MessageTypeDescriptor::CreateMessage(MemoryHeap *heap) const {
    Message *message = m_create ? m_create(heap) : nullptr;
    // Both the missing function and a refusing heap end up as null here.
    if (message) message->SetTypeId(m_localId);
    return message;
}

void *MessageTypeDescriptor::AllocIn(MemoryHeap *heap, uptr size) {
    if (!heap) heap = MemoryHeap::GetGlobalHeap();
    // Create builds the message in this block with placement new, so a message type must not need
    // more than 16-byte alignment.
    return heap ? heap->Alloc(size, 16, nullptr) : nullptr;
}

} // namespace Ostra
#endif
