#pragma once

#include "wendralruntime/blob/blobarray.h"

namespace Ostra {

// What was last found for a few dozen blob types, by type id. A frame of blobs holds thousands of
// records of a few dozen types; the blob registry's own lookup walks name spaces and categories
// for each. A type whose slot another type took is simply looked up again.
template <typename Value> class BlobTypeCache {
public:
    static constexpr u32 SlotCount = 64;

    Value *Find(BlobTypeId id) {
        Slot &slot = m_slots[SlotOf(id)];
        return slot.used && slot.id == id ? &slot.value : nullptr;
    }
    void Set(BlobTypeId id, const Value &value) { m_slots[SlotOf(id)] = Slot{id, true, value}; }
    void Clear() {
        for (Slot &slot : m_slots)
            slot.used = false;
    }

private:
    struct Slot {
        BlobTypeId id = 0;
        bool used = false;
        Value value{};
    };
    static u32 SlotOf(BlobTypeId id) { return (id ^ (id >> 6) ^ (id >> 16)) & (SlotCount - 1); }

    Slot m_slots[SlotCount];
};

} // namespace Ostra
