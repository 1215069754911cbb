#pragma once

#include "wendralruntime/containers/hashtable.h"

namespace Ostra {

class VisualDebugServer;
class WorldElement;

// Gives every element of a world a 32-bit id, never reused, and finds elements by id.
class WorldElementRegistry {
public:
    // The id's four bytes from the most significant: h = h * 65599 + byte, from 5381.
    struct IdHasher {
        static u64 Hash(u32 id) {
            u32 h = 5381;
            for (int shift = 24; shift >= 0; shift -= 8)
                h = h * 65599u + ((id >> shift) & 0xFF);
            return h;
        }
    };

    void Add(WorldElement *element);
    void Remove(WorldElement *element);
    WorldElement *Get(u32 id) const;
    // The element when it answers that type, else null.
    WorldElement *GetOfType(u32 id, u32 type) const;
    void ForceSendAllVisualDebug();
    // Every registered element's send, in the table's storage order.
    void SendVisualDebugElements(VisualDebugServer *server);
    u32 NextId() { return m_nextId++; }
    void Clear() { m_elements.Clear(); }
    uptr GetCount() const { return m_elements.GetCount(); }
    uptr GetCapacity() const { return m_elements.GetBucketCount(); }

private:
    u32 m_nextId = 0;
    HashTable<u32, WorldElement *, IdHasher> m_elements;
};

} // namespace Ostra
