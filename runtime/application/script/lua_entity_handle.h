#pragma once

#include "foundation/types.h"

#include <cstdint>

namespace tarrowen {

// An entity as Lua sees it: light userdata whose value is the entity id times 4 plus 3. The low
// bits keep it apart from unit handles (01) and from the aligned addresses of temporaries (00).
struct LuaEntityHandle {
    uintptr_t value;

    static LuaEntityHandle from_entity(u32 entity) { return {(uintptr_t(entity) << 2) | 3}; }
    static bool is_handle(const void *p) { return (uintptr_t(p) & 3) == 3; }
    u32 entity() const { return u32(value >> 2); }
    void *pointer() const { return reinterpret_cast<void *>(value); }
};

} // namespace tarrowen
