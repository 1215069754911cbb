/*
 * Stores per-instance data in one buffer cut into parallel arrays and links each entity's
 * instances through next_of, with the newest as the head in first_instance. Instance 0 is
 * reserved, so 0 can mean both the end of a chain and not found. Destroying an instance leaves a
 * hole with entity 0, which compact fills from the end of the arrays; that changes instance
 * numbers, while ids stay. The derived class keeps its own arrays in the same buffer and follows
 * growth and moves through its callbacks.
 */
#include "application/entity/multi_component_manager.h"

#include "application/entity/component_maintenance.h"
#include "application/entity/entity_manager.h"

#include <cstring>

namespace tarrowen {

MultiComponentManager::MultiComponentManager(const char *allocator_name, Allocator &backing,
                                             EntityManager &entities)
    : allocator(allocator_name, backing), entities(&entities), first_instance(allocator), count(0),
      capacity(0), buffer(nullptr), entity_of(nullptr), id_of(nullptr), next_of(nullptr), last_id(0) {}

MultiComponentManager::~MultiComponentManager() {
    allocator.deallocate(buffer);
}

u32 MultiComponentManager::head_of(Entity entity) const {
    const u32 found = first_instance.find(entity);
    return found == HASH_MAP_END ? 0 : first_instance.entries[found].value;
}

u64 MultiComponentManager::create_instance(Entity entity) {
    // Doubling a capacity of 0 gives 0, so allocate must have run with a real size before the
    // first create.
    if (count == capacity) allocate(2 * capacity);
    const u32 instance = count++;
    const u32 id = ++last_id;
    entity_of[instance] = entity;
    next_of[instance] = head_of(entity);
    id_of[instance] = id;
    first_instance[entity] = instance;
    on_create(instance);
    return pack(instance, id);
}

void MultiComponentManager::destroy_instance(u32 instance) {
    const Entity entity = entity_of[instance];
    if (entity == 0) return; // a hole
    // Runs first, while the instance's entity and id can still be read.
    on_destroy(instance);
    u32 previous = 0;
    for (u32 i = head_of(entity); i != instance && i != 0; i = next_of[i])
        previous = i;
    if (previous)
        next_of[previous] = next_of[instance];
    else if (next_of[instance])
        first_instance[entity] = next_of[instance];
    else
        first_instance.remove(entity);
    entity_of[instance] = id_of[instance] = next_of[instance] = 0;
}

void MultiComponentManager::destroy_all(Entity entity) {
    for (u32 i = head_of(entity); i != 0;) {
        on_destroy(i);
        const u32 next = next_of[i];
        entity_of[i] = id_of[i] = next_of[i] = 0;
        i = next;
    }
    first_instance.remove(entity);
}

u32 MultiComponentManager::lookup(Entity entity, u32 id) const {
    for (u32 i = head_of(entity); i != 0; i = next_of[i])
        if (id_of[i] == id) return i;
    return 0;
}

void MultiComponentManager::instances(Entity entity, Array<u64> &out) const {
    for (u32 i = head_of(entity); i != 0; i = next_of[i])
        out.push_back(pack(i, id_of[i]));
}

void MultiComponentManager::allocate(u32 n) {
    // Three u32 arrays take 12 bytes per instance and the derived data follows them: with n = 256
    // it starts at byte 3072. An even n keeps that start 8-byte aligned for pointers.
    const u64 bytes = u64(n) * (instance_size() + 12);
    u32 *fresh = static_cast<u32 *>(allocator.allocate(bytes, 8).pointer);
    memset(fresh, 0, bytes);
    const u32 old_capacity = capacity;
    if (old_capacity) {
        memcpy(fresh, entity_of, 4 * u64(old_capacity));
        memcpy(fresh + n, id_of, 4 * u64(old_capacity));
        memcpy(fresh + 2 * u64(n), next_of, 4 * u64(old_capacity));
    }
    entity_of = fresh;
    id_of = fresh + n;
    next_of = fresh + 2 * u64(n);
    capacity = n;
    // Must come before the old buffer is freed, since the derived arrays still lie in it.
    relocate_data(fresh + 3 * u64(n), n, old_capacity);
    allocator.deallocate(buffer);
    buffer = fresh;
    // The first allocation reserves instance 0, so real instances start at 1.
    if (count == 0 && capacity != 0) count = 1;
}

void MultiComponentManager::collect_dead() {
    collect_dead_step(
        count, entity_of, [&](Entity e) { return entities->alive(e); },
        [&](u32 instance) { destroy_instance(instance); });
}

void MultiComponentManager::compact() {
    compact_step(count, entity_of, [&](u32 hole, u32 last) {
        before_move(hole, last);
        if (const Entity e = entity_of[last]) {
            // Whatever pointed at the last instance points at the hole.
            const u32 head = head_of(e);
            // If 9 moves to 2 in the chain 4, 9, next_of[4] becomes 2; in the chain 9, 4 only the
            // head in the map changes.
            if (head == last) {
                first_instance[e] = hole;
            } else {
                u32 previous = head;
                while (next_of[previous] != last)
                    previous = next_of[previous];
                next_of[previous] = hole;
            }
        }
        entity_of[hole] = entity_of[last];
        id_of[hole] = id_of[last];
        next_of[hole] = next_of[last];
        entity_of[last] = id_of[last] = next_of[last] = 0;
        move(hole, last);
    });
}

} // namespace tarrowen
