#pragma once

#include "foundation/collection/array.h"
#include "foundation/collection/hash_map.h"
#include "foundation/types.h"

#include <cstdint>
#include <cstring>

namespace tarrowen {

// The engine objects scripts hold (cameras, meshes, actors, viewports, a world's physics world and
// storyteller ...): a script holds a handle, light userdata whose value is a slot and its generation
// times 4 plus 2, never the object's address. An object keeps its handle while it lives; once it
// is forgotten (destroyed, or its owner released) the handle is dead for good, and a new object
// at the same address gets another. So a kept handle is never followed to freed memory nor
// taken for what took its place.
class ScriptObjectTable {
public:
    struct Entry {
        const void *object;
        const char *type;  // a literal: "Camera", "Material", "PhysicsWorld" ...
        const void *owner; // the world it dies with; null for an object forgotten alone
        u32 generation;
        u32 next; // the next entry of the same address, or the next free entry
        // What the slot's last dead handle was given out as, and its generation: a dead handle
        // keeps its type after a new object of another type took the slot.
        const char *released_type;
        u32 released_generation;
    };

    explicit ScriptObjectTable(Allocator &allocator);

    static bool is_handle(const void *value) { return (uintptr_t(value) & 3) == 2; }

    // The handle of `object` as `type`: the one it already has, or a new one, which dies with
    // `owner` (the first owner named, when several hand the object out).
    void *handle(const void *object, const char *type, const void *owner);
    // The live entry of a handle; null for a dead handle or any other value.
    const Entry *resolve(const void *value) const;
    // The type a handle was given out as, live or the slot's last dead one; null for an older
    // dead handle and for a value that was never a handle.
    const char *last_type(const void *value) const;
    // Whether the value is a handle the table gave out, live or dead.
    bool was_handle(const void *value) const {
        return is_handle(value) && (u32(uintptr_t(value) >> 2) & ((1u << SLOT_BITS) - 1)) < entries.size();
    }
    // Kills every handle of the object, or every handle the owner gave out.
    void forget(const void *object);
    void forget_owner(const void *owner);

private:
    enum : u32 { NONE = 0xFFFFFFFFu, SLOT_BITS = 24, GENERATION_MASK = (1u << 20) - 1 };
    void release(u32 slot);
    void unlink(u32 slot);

    Array<Entry> entries;
    HashMap<const void *, u32> first_at; // address -> its first entry
    u32 free_head = NONE;
    u32 live = 0;
};

} // namespace tarrowen
