#pragma once

#include "application/entity/component_manager.h"

namespace tarrowen {

// The base of managers that allow several instances per entity. An entity's instances form a
// chain, newest first; each carries an id that, unlike its number, stays the same while it lives.
// Callers get {instance number in the low 32 bits, id in the high 32 bits}.
class MultiComponentManager : public ComponentManagerBase {
public:
    MultiComponentManager(const char *allocator_name, Allocator &backing, EntityManager &entities);
    ~MultiComponentManager() override;

    // Managers that keep no properties (mesh, actor) leave these: writes are ignored, reads empty.
    virtual void set_property(u32 instance, u32 key, const PropertyValue &value) {}
    virtual PropertyValue get_property(u32 instance, u32 key) { return {PropertyValue::NONE, nullptr, 0}; }
    virtual void register_types(EntitySpawner &spawner) = 0;
    virtual void on_create(u32 instance) = 0;
    virtual void on_destroy(u32 instance) = 0;
    virtual void before_move(u32 destination, u32 source) = 0;
    virtual void move(u32 destination, u32 source) = 0;
    virtual u32 instance_size() = 0;
    virtual void relocate_data(void *data, u32 new_capacity, u32 old_capacity) = 0;

    static u64 pack(u32 instance, u32 id) { return u64(instance) | u64(id) << 32; }

    // Always a new instance, at the head of the entity's chain.
    u64 create_instance(Entity entity);
    void destroy_instance(u32 instance);
    void destroy_all(Entity entity);
    // 0 when the entity has no instance with the id.
    u32 lookup(Entity entity, u32 id) const;
    // Appends the packed {instance, id} of every instance of the entity, newest first.
    void instances(Entity entity, Array<u64> &out) const;
    void allocate(u32 capacity);
    void collect_dead();
    void compact();

    ChildAllocator allocator;
    EntityManager *entities;
    HashMap<u32, u32> first_instance;
    u32 count; // including the reserved instance 0
    u32 capacity;
    void *buffer;
    u32 *entity_of;
    u32 *id_of;
    u32 *next_of;
    u32 last_id;

private:
    u32 head_of(Entity entity) const;
};

} // namespace tarrowen
