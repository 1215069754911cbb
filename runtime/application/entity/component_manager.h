#pragma once

#include "application/entity/entity.h"
#include "application/entity/property_value.h"
#include "foundation/collection/hash_map.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class EntityManager;
class EntitySpawner;

// What every component manager is to its owner.
class ComponentManagerBase {
public:
    virtual ~ComponentManagerBase() = default;
};

// The base of managers that give an entity at most one instance of their component. Instances are
// numbered from 1 (0 stands for none) and live in one buffer: the entity of each instance, then
// the concrete manager's arrays. Instances of dead entities are dropped by the randomised
// `collect_dead`, holes filled by `compact`; the owner calls both once per update, so instance
// numbers change and callers look them up again instead of keeping them.
class ComponentManager : public ComponentManagerBase {
public:
    ComponentManager(const char *allocator_name, Allocator &backing, EntityManager &entities);
    ~ComponentManager() override;

    // The base's part: on_destroy, then the instance becomes a hole until compaction.
    virtual void destroy(u32 instance);
    // Managers that keep no properties (scene graph, transform, mesh, actor, animation) leave
    // these: every write is ignored and every read is empty, whatever the instance and key.
    virtual void set_property(u32 instance, u32 key, const PropertyValue &value) {}
    virtual PropertyValue get_property(u32 instance, u32 key) { return {PropertyValue::NONE, nullptr, 0}; }
    virtual void register_types(EntitySpawner &spawner) = 0;
    // The base's part: moves entity_of into the new buffer, then the concrete arrays behind it.
    virtual void relocate_buffers(void *buffer, u32 new_capacity, u32 old_capacity);
    virtual void on_create(u32 instance) = 0;
    virtual void on_destroy(u32 instance) = 0;
    virtual void before_move(u32 destination, u32 source) = 0;
    virtual void move(u32 destination, u32 source) = 0;
    virtual u32 instance_size() = 0;
    // Copies old_capacity entries of each per-instance array into `data` and repoints them.
    virtual void relocate_data(void *data, u32 new_capacity, u32 old_capacity) = 0;

    // The entity's instance, made (and on_create called) when it has none.
    u32 create(Entity entity);
    // 0 when the entity has no instance.
    u32 lookup(Entity entity) const;
    void allocate(u32 capacity);
    void collect_dead();
    void compact();

    ChildAllocator allocator;
    EntityManager *entities;
    HashMap<u32, u32> instance_of;
    u32 count; // including the reserved instance 0
    u32 capacity;
    void *buffer;
    u32 *entity_of;
};

} // namespace tarrowen
