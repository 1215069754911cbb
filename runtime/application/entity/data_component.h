#pragma once

#include "application/entity/multi_component_manager.h"

namespace tarrowen {

// Small named values (flags, numbers, byte strings) attached to entities by game code; one per
// process. Each instance owns a property block that grows by doubling up to 64 KiB, the most its
// 16-bit offsets can address.
class DataComponentManager : public MultiComponentManager {
public:
    DataComponentManager(Allocator &backing, EntityManager &entities);
    ~DataComponentManager() override;

    // False (logged) only for a value that no block can hold or of an unknown type.
    bool set(u32 instance, u32 id, const PropertyValue &value);
    PropertyValue get(u32 instance, u32 id);

    void set_property(u32 instance, u32 key, const PropertyValue &value) override {
        set(instance, key, value);
    }
    PropertyValue get_property(u32 instance, u32 key) override { return get(instance, key); }
    void register_types(EntitySpawner &spawner) override;
    void on_create(u32) override {}
    void on_destroy(u32 instance) override;
    void before_move(u32, u32) override {}
    void move(u32 destination, u32 source) override;
    u32 instance_size() override { return sizeof(void *); }
    void relocate_data(void *data, u32 new_capacity, u32 old_capacity) override;

    // Gives the instance its own copy of a block that passed `property_block::validate` (spawning).
    void adopt_block(u32 instance, const void *block, u32 size);

    void **blocks;
};

} // namespace tarrowen
