/*
 * Keeps a two-way mapping between entities and instances: instance_of leads from entity to
 * instance and entity_of back, with 0 marking a hole. create appends at count, destroy only leaves
 * a hole, and compact refills holes from the end, so code that moves or removes an instance must
 * change both sides.
 */
#include "application/entity/component_manager.h"

#include "application/entity/component_maintenance.h"
#include "application/entity/entity_manager.h"

#include <cstring>

namespace tarrowen {

ComponentManager::ComponentManager(const char *allocator_name, Allocator &backing, EntityManager &entities)
    : allocator(allocator_name, backing), entities(&entities), instance_of(allocator), count(0), capacity(0),
      buffer(nullptr), entity_of(nullptr) {}

ComponentManager::~ComponentManager() {
    allocator.deallocate(buffer);
}

void ComponentManager::destroy(u32 instance) {
    // Runs first, while entity_of still names the instance's entity.
    on_destroy(instance);
    instance_of.remove(entity_of[instance]);
    entity_of[instance] = 0;
}

void ComponentManager::relocate_buffers(void *new_buffer, u32 new_capacity, u32 old_capacity) {
    u32 *moved = static_cast<u32 *>(new_buffer);
    if (old_capacity) memcpy(moved, entity_of, 4 * u64(old_capacity));
    entity_of = moved;
    relocate_data(static_cast<u8 *>(new_buffer) + u64(new_capacity) * 4, new_capacity, old_capacity);
}

u32 ComponentManager::create(Entity entity) {
    const u32 found = instance_of.find(entity);
    if (found != HASH_MAP_END) return instance_of.entries[found].value;
    // The concrete manager must have called allocate before this, since doubling a capacity of 0
    // gives 0.
    if (count == capacity) allocate(2 * capacity);
    const u32 instance = count++;
    entity_of[instance] = entity;
    instance_of[entity] = instance;
    on_create(instance);
    return instance;
}

u32 ComponentManager::lookup(Entity entity) const {
    const u32 found = instance_of.find(entity);
    return found == HASH_MAP_END ? 0 : instance_of.entries[found].value;
}

// For 256 instances of 8 bytes this takes 256 * 12 = 3072 bytes, with the concrete arrays starting
// at 1024. Zeroing makes unused slots read as holes with null pointers, which managers rely on
// when they release the slot that create returned. The old buffer is freed only after its contents
// are copied.
void ComponentManager::allocate(u32 n) {
    const u64 bytes = u64(n) * (instance_size() + 4);
    void *fresh = allocator.allocate(bytes, 8).pointer;
    memset(fresh, 0, bytes);
    const u32 old_capacity = capacity;
    void *old = buffer;
    capacity = n;
    buffer = fresh;
    relocate_buffers(fresh, n, old_capacity);
    allocator.deallocate(old);
    // Reserves instance 0, which lookup returns for none.
    if (count == 0 && capacity != 0) count = 1;
}

void ComponentManager::collect_dead() {
    collect_dead_step(
        count, entity_of, [&](Entity e) { return entities->alive(e); },
        [&](u32 instance) { destroy(instance); });
}

void ComponentManager::compact() {
    compact_step(count, entity_of, [&](u32 hole, u32 last) {
        before_move(hole, last);
        // The last slot may itself be a hole, and then there is no map entry to redirect.
        if (entity_of[last] != 0) instance_of[entity_of[last]] = hole;
        entity_of[hole] = entity_of[last];
        entity_of[last] = 0;
        move(hole, last);
    });
}

} // namespace tarrowen
