#pragma once

#include "wendralruntime/containers/hashtable.h"
#include "wendralruntime/visualdebug/transport/messagetypedescriptor.h"

namespace Ostra {

class MessageBuffer;
class MessageRegistry;

// The message types of one connection end, numbered by their index. The server's numbering is
// the one on the wire: a client receives the server's list, maps the server's ids to its own and
// sends with the server's ids (a type the server lacks gets NoId and is never sent).
class MessageTypeRegistry : public HeapAllocated {
public:
    enum ParseResult {
        Parse_Message,    // a message came out
        Parse_NoMessage,  // the packet is consumed without a message
        Parse_Incomplete, // its bytes have not all arrived
        Parse_BadLength,  // its length cannot be a packet: the connection must close
    };

    MessageTypeRegistry();
    ~MessageTypeRegistry();
    MessageTypeRegistry(const MessageTypeRegistry &) = delete;
    MessageTypeRegistry &operator=(const MessageTypeRegistry &) = delete;

    // Back to just "MessageRegistry" as type 0, with the registry's own handler; mapping off.
    void Init();
    // Registers T under its name with version 0, or gives an existing type of exactly that name the
    // handler. A name that differs only in letter case from a registered one changes nothing.
    template <typename T> void AddType(IMessageHandler *handler) {
        AddType(T::TypeName, &MessageTypeDescriptor::Create<T>, handler);
    }
    void AddType(const char *name, MessageTypeDescriptor::CreateFn create, IMessageHandler *handler);
    // Adds the other registry's types behind this one's (its type 0 is skipped); a type of the
    // same name takes the other's handler. A name that differs only in letter case is logged and
    // ends the merge there.
    void Merge(const MessageTypeRegistry &other);

    MessageTypeDescriptor *FindDescriptor(const char *name) const;
    MessageTypeDescriptor *GetDescriptor(u32 id) const {
        return id < m_descriptors.GetSize() ? m_descriptors[id] : nullptr;
    }
    u32 GetCount() const { return u32(m_descriptors.GetSize()); }

    // A new message (count 1) in the heap that owns owner (the global heap for an address outside
    // every heap). With useRemoteId while mapping is on it carries the peer's id. Null when the
    // name is unknown or the heap refuses.
    Message *CreateMessage(const void *owner, bool useRemoteId, const char *name) const;
    template <typename T> T *Create(const void *owner, bool useRemoteId) const {
        return static_cast<T *>(CreateMessage(owner, useRemoteId, T::TypeName));
    }
    // Every type in index order, type 0 included, as {name, version}.
    MessageRegistry *CreateRegistryMessage(const void *owner, bool useRemoteId) const;

    // The peer's list: maps its ids to local ones. An empty list turns mapping off.
    void ApplyRemoteRegistry(const MessageRegistry &list);
    bool IsMappingActive() const { return m_mappingActive; }
    // Mapping off and every remote id back to the local one, as before any peer's list.
    void ResetMapping();
    // The local id of a peer's id; NoId when the peer's type has no counterpart here.
    u32 RemoteToLocal(u32 remoteId) const;

    // One packet from the front of the buffer. With translateIds (a client) a received id is
    // mapped to the local one while mapping is on. The buffer keeps the packet: the caller removes
    // it (RemoveFirstPacket) unless the result is Parse_Incomplete or Parse_BadLength.
    ParseResult ParsePacket(MessageBuffer &buffer, bool translateIds, Ptr<Message> &message) const;

private:
    struct NameKey {
        String name;
        bool operator==(const NameKey &o) const {
            return String::CompareNoCase(name.CStr(), o.name.CStr()) == 0;
        }
    };
    struct NameHasher {
        static u64 Hash(const NameKey &k) {
            return String::HashNoCase(k.name.CStr(), k.name.GetSize(), 5381);
        }
    };
    class RegistryHandler;

    // The descriptor the name finds, whatever its letter case; null when none.
    MessageTypeDescriptor *FindNoCase(const char *name) const;
    bool Append(MessageTypeDescriptor *descriptor);
    void DestroyDescriptors();

    Array<MessageTypeDescriptor *> m_descriptors; // counted references
    HashTable<NameKey, u32, NameHasher> m_nameIndex;
    Array<i32> m_remoteMap;
    bool m_mappingActive = false;
    RegistryHandler *m_registryHandler; // counted reference
};

} // namespace Ostra
