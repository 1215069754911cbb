/*
 * Issues entity ids, tracks which are alive and tells listeners when one dies. An id is valid
 * while its generation matches the table entry for its index, so destroying an entity only has to
 * bump that entry to make old copies of the id stale. Destroy callbacks are records in parallel
 * arrays, linked by index into one list per entity or into a free list, with 0 ending either list.
 */
#include "application/entity/entity_manager.h"

#include "foundation/utility/assert.h"

#include <cstring>

namespace tarrowen {

EntityManager::EntityManager(Allocator &backing)
    : allocator("entity_manager", backing), generations(allocator), free_indices(allocator),
      owners(allocator), next_listener_key(1), listeners(allocator), first_callback(allocator),
      callback_count(1), callback_capacity(0), callback_free(0), callback_storage(nullptr),
      callback_keys(nullptr), callbacks(nullptr), callback_next(nullptr) {
    generations.reserve(2048);
    free_indices.reserve(2048);
    // Index 0 is never issued, so id 0 is never alive.
    generations.push_back(255);
    owners.push_back(0);
    set_callback_capacity(INITIAL_CALLBACKS);
}

EntityManager::~EntityManager() {
    allocator.deallocate(callback_storage);
}

// A record takes 16 bytes: an 8-byte pointer, a key and a link of 4 bytes each. The pointers come
// first to keep their alignment. For 256 records the keys start at byte 2048 and the links at
// 3072, so growing moves both and each array is copied separately.
void EntityManager::set_callback_capacity(u32 capacity) {
    void *storage = allocator.allocate(u64(capacity) * 16, 8).pointer;
    auto *pointers = static_cast<DestroyCallback *>(storage);
    auto *keys = reinterpret_cast<u32 *>(pointers + capacity);
    u32 *next = keys + capacity;
    if (callback_storage) {
        memcpy(pointers, callbacks, sizeof(DestroyCallback) * callback_capacity);
        memcpy(keys, callback_keys, 4 * callback_capacity);
        memcpy(next, callback_next, 4 * callback_capacity);
        allocator.deallocate(callback_storage);
    }
    callback_storage = storage;
    callbacks = pointers;
    callback_keys = keys;
    callback_next = next;
    callback_capacity = capacity;
}

Entity EntityManager::create(const void *owner) {
    u32 index;
    if (free_indices.size() > RECYCLE_AFTER) {
        index = free_indices.front();
        free_indices.pop_front();
    } else {
        // A larger index would run into the generation bits.
        if (generations.size() == ENTITY_TABLE_SIZE)
            TW_ERROR("Entity table full (%u entities)", u32(ENTITY_TABLE_SIZE));
        index = generations.size();
        generations.push_back(0);
        owners.push_back(0);
    }
    owners[index] = reinterpret_cast<u64>(owner);
    // Index 5 at generation 2 gives 2 * 4194304 + 5 = 8388613. A recycled index needs no bump
    // here, since destroy() already made it.
    return (u32(generations[index]) << ENTITY_INDEX_BITS) + index;
}

bool EntityManager::alive(Entity e) const {
    const u32 index = entity_index(e);
    return index < generations.size() && generations[index] == entity_generation(e);
}

void EntityManager::destroy(Entity e) {
    if (!alive(e)) return;
    const u32 index = entity_index(e);
    // The generation is bumped before the callbacks run, so they see the entity as dead and a
    // nested destroy() of the same id returns at once. The counter has 8 bits and wraps from 255
    // to 0.
    ++generations[index];
    owners[index] = 0;
    free_indices.push_back(index);
    run_destroy_callbacks(e);
}

void EntityManager::destroy_owned(const void *owner) {
    if (!owner) return;
    const u64 key = reinterpret_cast<u64>(owner);
    for (u32 index = 1; index < owners.size(); ++index)
        if (owners[index] == key) destroy((u32(generations[index]) << ENTITY_INDEX_BITS) + index);
}

void EntityManager::owned_entities(const void *owner, Array<Entity> &out) const {
    if (!owner) return;
    const u64 key = reinterpret_cast<u64>(owner);
    for (u32 index = 1; index < owners.size(); ++index)
        if (owners[index] == key) out.push_back((u32(generations[index]) << ENTITY_INDEX_BITS) + index);
}

u32 EntityManager::add_listener(void *listener) {
    const u32 key = next_listener_key++;
    listeners[key] = listener;
    return key;
}

void EntityManager::remove_listener(u32 key) {
    listeners.remove(key);
}

// The entity should be alive, since destroy() ignores a dead id and would not run the record. New
// records go to the head: after records 1 and 2, the list reads 2, 1, 0.
void EntityManager::add_destroy_callback(Entity entity, u32 key, DestroyCallback callback) {
    u32 record;
    if (callback_free) {
        record = callback_free;
        callback_free = callback_next[record];
    } else {
        if (callback_count == callback_capacity) set_callback_capacity(2 * callback_capacity);
        record = callback_count++;
    }
    callback_keys[record] = key;
    callbacks[record] = callback;
    const u32 found = first_callback.find(entity);
    callback_next[record] = found == HASH_MAP_END ? 0 : first_callback.entries[found].value;
    first_callback[entity] = record;
}

void EntityManager::run_destroy_callbacks(Entity entity) {
    const u32 found = first_callback.find(entity);
    if (found == HASH_MAP_END) return;
    u32 record = first_callback.entries[found].value;
    first_callback.remove(entity);
    while (record) {
        // Records hold a key instead of the listener's pointer, so a removed listener is simply
        // not found. Its records are still recycled below.
        const u32 l = listeners.find(callback_keys[record]);
        if (l != HASH_MAP_END) callbacks[record](listeners.entries[l].value, entity);
        // The link is read through the member after the call, because a callback may register
        // others and thereby reallocate the arrays. The record joins the free list only
        // afterwards, so such a registration cannot take it over.
        const u32 next = callback_next[record];
        callback_keys[record] = 0;
        callbacks[record] = nullptr;
        callback_next[record] = callback_free;
        callback_free = record;
        record = next;
    }
}

} // namespace tarrowen
