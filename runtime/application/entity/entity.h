#pragma once

#include "foundation/types.h"

namespace tarrowen {

// An entity id: the index into the entity manager's tables in bits 0-21 and the index's
// generation when the id was issued in bits 22-29. 0 is never alive and stands for no entity.
using Entity = u32;

enum : u32 {
    ENTITY_INDEX_BITS = 22,
    ENTITY_INDEX_MASK = 0x3FFFFF,
    ENTITY_GENERATION_MASK = 0xFF,
    ENTITY_TABLE_SIZE = 1u << ENTITY_INDEX_BITS,
};

inline u32 entity_index(Entity e) {
    return e & ENTITY_INDEX_MASK;
}
inline u32 entity_generation(Entity e) {
    return (e >> ENTITY_INDEX_BITS) & ENTITY_GENERATION_MASK;
}

} // namespace tarrowen
