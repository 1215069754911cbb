#pragma once

#include "application/entity/entity.h"
#include "foundation/collection/hash_map.h"
#include "foundation/collection/queue.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

// Hands entity ids out and takes them back; one per process. A destroyed index comes back only
// while more than 1024 wait, so a stale id stays dead for at least that many destructions.
// Component managers that must release their instances at once register destroy callbacks.
class EntityManager {
public:
    using DestroyCallback = void (*)(void *listener, Entity entity);

    enum : u32 { RECYCLE_AFTER = 1024, INITIAL_CALLBACKS = 256 };

    explicit EntityManager(Allocator &backing);
    ~EntityManager();
    EntityManager(const EntityManager &) = delete;
    EntityManager &operator=(const EntityManager &) = delete;

    // `owner` is opaque: the world or level the entity belongs to.
    Entity create(const void *owner);
    // Nothing happens for an entity that is not alive.
    void destroy(Entity entity);
    bool alive(Entity entity) const;
    // Destroys every live entity of the owner, in index order. A null owner names nothing.
    void destroy_owned(const void *owner);
    // Appends the live entities of the owner in index order.
    void owned_entities(const void *owner, Array<Entity> &out) const;

    // A key for the listener's destroy callbacks; keys are never reused.
    u32 add_listener(void *listener);
    // Callbacks registered under the key are skipped from now on.
    void remove_listener(u32 key);
    // The newest callback of an entity runs first.
    void add_destroy_callback(Entity entity, u32 key, DestroyCallback callback);

    ChildAllocator allocator; // "entity_manager"
    Array<u8> generations;
    Queue<u32> free_indices;
    Array<u64> owners; // 0 for a free index
    u32 next_listener_key;
    HashMap<u32, void *> listeners;
    HashMap<u32, u32> first_callback;
    u32 callback_count; // record 0 is reserved
    u32 callback_capacity;
    u32 callback_free; // head of the freed records, 0 when none
    // One block of capacity x 16 bytes: the three record arrays one after the other.
    void *callback_storage;
    u32 *callback_keys;
    DestroyCallback *callbacks;
    u32 *callback_next;

private:
    void set_callback_capacity(u32 capacity);
    void run_destroy_callbacks(Entity entity);
};

} // namespace tarrowen
