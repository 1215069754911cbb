/*
 * Keeps a fixed field of 32 bytes per named entity in one flat table indexed by instance. Names
 * come in from spawn data or set_debug_name(), and both ways end the field with a zero byte
 * because debug_name() hands it out as a C string.
 */
#include "application/entity/debug_name_component.h"

#include "application/entity/entity_spawner.h"
#include "foundation/utility/assert.h"

#include <cstring>

namespace tarrowen {

namespace {

// Spawn data: one 32-byte name per instance.
void spawn_names(void *context, const Entity *entities, u32 n, const u32 *indices, const void *data,
                 u32 data_size) {
    auto &self = *static_cast<DebugNameComponent *>(context);
    // The product is taken in 64 bits so that a huge count cannot wrap and pass; 3 names need 96
    // bytes.
    TW_ASSERT(u64(n) * DebugNameComponent::NAME_BYTES <= data_size,
              "Corrupt entity data: %u debug names in %u bytes", n, data_size);
    const char *names = static_cast<const char *>(data);
    for (u32 i = 0; i < n; ++i) {
        const u32 instance = self.create(entities[indices[i]]);
        memcpy(self.names[instance], names + u64(i) * DebugNameComponent::NAME_BYTES,
               DebugNameComponent::NAME_BYTES);
        // Spawn data may fill all 32 bytes, so the last one is overwritten to end the text.
        self.names[instance][DebugNameComponent::NAME_BYTES - 1] = 0;
    }
}

} // namespace

DebugNameComponent::DebugNameComponent(Allocator &backing, EntityManager &entities)
    : ComponentManager("debug_name_component", backing, entities), names(nullptr) {}

void DebugNameComponent::register_types(EntitySpawner &spawner) {
    spawner.register_component_type("debug_name", spawn_names, nullptr, this);
}

void DebugNameComponent::move(u32 destination, u32 source) {
    memcpy(names[destination], names[source], NAME_BYTES);
    names[source][0] = 0;
}

void DebugNameComponent::relocate_data(void *data, u32, u32 old_capacity) {
    auto *moved = static_cast<char(*)[NAME_BYTES]>(data);
    if (old_capacity) memcpy(moved, names, u64(old_capacity) * NAME_BYTES);
    names = moved;
}

void DebugNameComponent::gc() {
    collect_dead();
    compact();
}

void DebugNameComponent::set_debug_name(Entity entity, const char *name) {
    // The zeroed buffer supplies the terminator and clears what a longer earlier name left behind.
    char field[NAME_BYTES] = {};
    memcpy(field, name, strnlen(name, NAME_BYTES - 1));
    memcpy(names[create(entity)], field, NAME_BYTES);
}

// Instance 0 means that the lookup found nothing. Otherwise the result points into the table, so a
// later move or relocation can invalidate it.
const char *DebugNameComponent::debug_name(Entity entity) {
    const u32 instance = lookup(entity);
    return instance ? names[instance] : "";
}

} // namespace tarrowen
