#pragma once

#include "application/entity/component_manager.h"

namespace tarrowen {

// One name of at most 31 characters per entity, for tools and logs; one per process.
class DebugNameComponent : public ComponentManager {
public:
    enum : u32 { NAME_BYTES = 32 };

    DebugNameComponent(Allocator &backing, EntityManager &entities);

    void register_types(EntitySpawner &spawner) override;
    void on_create(u32) override {}
    void on_destroy(u32) override {}
    void before_move(u32, u32) override {}
    void move(u32 destination, u32 source) override;
    u32 instance_size() override { return NAME_BYTES; }
    void relocate_data(void *data, u32 new_capacity, u32 old_capacity) override;

    // collect_dead, then compact.
    virtual void gc();
    // A longer text keeps its first 31 characters.
    virtual void set_debug_name(Entity entity, const char *name);
    // The empty text for an entity without a name.
    virtual const char *debug_name(Entity entity);

    char (*names)[NAME_BYTES];
};

} // namespace tarrowen
