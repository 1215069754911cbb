/*
 * Gives out handles for object addresses and tells later whether a handle still names a live
 * object. Each known address leads to a chain of entries, one per type; free slots form another
 * list through the same `next` field. Releasing a slot raises its generation, so handles given out
 * earlier no longer match when resolve compares them.
 */
#include "application/script/script_object_table.h"

namespace tarrowen {

ScriptObjectTable::ScriptObjectTable(Allocator &allocator) : entries(allocator), first_at(allocator) {}

void *ScriptObjectTable::handle(const void *object, const char *type, const void *owner) {
    const u32 at = first_at.find(object);
    const u32 first = at == HASH_MAP_END ? NONE : first_at.entries[at].value;
    for (u32 i = first; i != NONE; i = entries[i].next) {
        Entry &e = entries[i];
        // Equal literals may have different addresses, so the pointer comparison is only a
        // shortcut before strcmp.
        if (e.type != type && strcmp(e.type, type) != 0) continue;
        // One handle per object and type, whoever hands it out: the first owner named keeps it.
        if (!e.owner) e.owner = owner;
        // Slot 3 with generation 1 gives (1 << 26) | (3 << 2) | 2 = 0x400000E. The low bits 10
        // distinguish it from a pointer aligned to four bytes.
        return reinterpret_cast<void *>(uintptr_t(e.generation) << (2 + SLOT_BITS) | uintptr_t(i) << 2 | 2);
    }
    u32 slot = free_head;
    if (slot != NONE) {
        free_head = entries[slot].next;
    } else {
        slot = entries.size();
        // Past the slot bits a handle could not name its slot: the game holds 16 million objects.
        if (slot >> SLOT_BITS) return nullptr;
        entries.push_back({nullptr, type, nullptr, 0, NONE, nullptr, 0});
    }
    // The reference is taken only now because push_back may move the array. A reused slot keeps
    // its generation and released_ fields; the new entry becomes the head of its address's chain.
    Entry &e = entries[slot];
    e.object = object;
    e.type = type;
    e.owner = owner;
    e.next = first;
    first_at[object] = slot;
    ++live;
    return reinterpret_cast<void *>(uintptr_t(e.generation) << (2 + SLOT_BITS) | uintptr_t(slot) << 2 | 2);
}

const ScriptObjectTable::Entry *ScriptObjectTable::resolve(const void *value) const {
    if (!is_handle(value)) return nullptr;
    const uintptr_t v = uintptr_t(value);
    const u32 slot = u32(v >> 2) & ((1u << SLOT_BITS) - 1);
    // The generation is checked at full width first: narrowed to 32 bits, a foreign value with
    // higher bits set could match by chance.
    if (slot >= entries.size() || (v >> (2 + SLOT_BITS)) > GENERATION_MASK) return nullptr;
    const Entry &e = entries[slot];
    if (!e.object || e.generation != u32(v >> (2 + SLOT_BITS))) return nullptr;
    return &e;
}

const char *ScriptObjectTable::last_type(const void *value) const {
    if (!is_handle(value)) return nullptr;
    const uintptr_t v = uintptr_t(value);
    const u32 slot = u32(v >> 2) & ((1u << SLOT_BITS) - 1);
    if (slot >= entries.size()) return nullptr;
    const Entry &e = entries[slot];
    const uintptr_t generation = v >> (2 + SLOT_BITS);
    if (e.object && e.generation == generation) return e.type;
    return e.released_type && e.released_generation == generation ? e.released_type : nullptr;
}

// Takes the slot out of its address's chain.
void ScriptObjectTable::unlink(u32 slot) {
    const void *object = entries[slot].object;
    const u32 at = first_at.find(object);
    if (at == HASH_MAP_END) return;
    u32 &first = first_at.entries[at].value;
    if (first == slot) {
        // The last entry of an address takes the map key with it, so a key that is present always
        // leads to a live entry.
        if (entries[slot].next == NONE)
            first_at.remove(object);
        else
            first = entries[slot].next;
        return;
    }
    for (u32 i = first; i != NONE; i = entries[i].next)
        if (entries[i].next == slot) {
            entries[i].next = entries[slot].next;
            return;
        }
}

// The slot's handles die: the next object in it gets the next generation.
void ScriptObjectTable::release(u32 slot) {
    Entry &e = entries[slot];
    e.object = nullptr;
    e.owner = nullptr;
    // Type and generation are saved before the generation moves on, so last_type can still name
    // the handle that dies here.
    e.released_type = e.type;
    e.released_generation = e.generation;
    e.generation = (e.generation + 1) & GENERATION_MASK;
    e.next = free_head;
    free_head = slot;
    --live;
}

void ScriptObjectTable::forget(const void *object) {
    const u32 at = first_at.find(object);
    if (at == HASH_MAP_END) return;
    u32 i = first_at.entries[at].value;
    // The whole chain goes, so the key is removed once and no entry needs unlink.
    first_at.remove(object);
    while (i != NONE) {
        // release reuses `next` for the free list, so the chain's link must be read first.
        const u32 next = entries[i].next;
        release(i);
        i = next;
    }
}

void ScriptObjectTable::forget_owner(const void *owner) {
    // A null owner marks entries that are forgotten one by one; without this return they would all
    // be released here.
    if (!owner) return;
    for (u32 i = 0; i < entries.size() && live; ++i) {
        if (!entries[i].object || entries[i].owner != owner) continue;
        // unlink must come first: it needs the entry's object and chain link, and release
        // overwrites both.
        unlink(i);
        release(i);
    }
}

} // namespace tarrowen
