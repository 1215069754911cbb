#pragma once

#include "application/entity/entity.h"
#include "foundation/collection/hash_map.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class EntityManager;

// A component type's spawn callback gets the entities of the resource, the record's n instances as
// entity indices into them and the type's data for them (`data_size` bytes, which it must not read
// past). The post-spawn callback runs after every record, with the resource's parent indices.
using ComponentSpawnCallback = void (*)(void *context, const Entity *entities, u32 n, const u32 *indices,
                                        const void *data, u32 data_size);
using ComponentPostSpawnCallback = void (*)(void *context, const Entity *entities, u32 entity_count,
                                            const u32 *parents);

struct ComponentSpawnCallbacks {
    ComponentSpawnCallback spawn;
    ComponentPostSpawnCallback post_spawn; // may be null
    void *context;
};

// Turns "entity" resources into live entities: makes the entities and hands each component record
// to the manager registered for its type.
class EntitySpawner {
public:
    EntitySpawner(Allocator &backing, EntityManager &entities);
    virtual ~EntitySpawner() = default;

    // Returns the first entity of the resource, or 0 when it has none. `resource` is loaded data
    // that passed `entity_resource::validate`.
    virtual Entity spawn(const void *resource, const void *owner);
    // A second registration of a name replaces the first.
    virtual void register_component_type(const char *name, ComponentSpawnCallback spawn,
                                         ComponentPostSpawnCallback post_spawn, void *context);

    ChildAllocator allocator; // "entity_spawner"
    EntityManager *entities;
    HashMap<u32, ComponentSpawnCallbacks> types;
    HashMap<u32, u32> skipped_types; // types without registration already logged
};

} // namespace tarrowen
