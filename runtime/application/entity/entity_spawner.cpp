/*
 * Creates the entities of a resource and passes its component records, in order, to the callbacks
 * registered for their types. Post-spawn callbacks wait until the last record is done, so they can
 * rely on components from other records. The resource is read in place through casts, which is why
 * it must have passed validation.
 */
#include "application/entity/entity_spawner.h"

#include "application/entity/entity_manager.h"
#include "application/entity/entity_resource.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

EntitySpawner::EntitySpawner(Allocator &backing, EntityManager &entities)
    : allocator("entity_spawner", backing), entities(&entities), types(allocator), skipped_types(allocator) {}

void EntitySpawner::register_component_type(const char *name, ComponentSpawnCallback spawn,
                                            ComponentPostSpawnCallback post_spawn, void *context) {
    // The key is the hash of the name, the same form in which records carry their type. The
    // context is kept as a raw pointer and must stay valid for as long as spawns can reach it.
    types[IdString32(name).id()] = {spawn, post_spawn, context};
}

Entity EntitySpawner::spawn(const void *resource, const void *owner) {
    using namespace entity_resource;
    const u8 *data = static_cast<const u8 *>(resource);
    const Header *header = reinterpret_cast<const Header *>(data + HEADER_BYTES);
    const u32 *parents = reinterpret_cast<const u32 *>(header + 1);

    TempAllocator scratch;
    Array<Entity> spawned(scratch);
    spawned.reserve(header->entity_count > 10 ? header->entity_count : 10);
    // Every entity exists before any callback runs, so callbacks may name any of them.
    for (u32 i = 0; i < header->entity_count; ++i)
        spawned.push_back(entities->create(owner));

    Array<ComponentSpawnCallbacks> post(scratch);
    const u8 *at = reinterpret_cast<const u8 *>(parents + header->entity_count);
    for (u32 r = 0; r < header->record_count; ++r) {
        const Record *record = reinterpret_cast<const Record *>(at);
        // Advancing before the lookup lets the `continue` for an unregistered type land on the
        // next record.
        at += record->size;
        const u32 found = types.find(record->type);
        if (found == HASH_MAP_END) {
            // For example actors in a world without physics.
            const u32 logged = skipped_types.find(record->type);
            if (logged == HASH_MAP_END) {
                skipped_types[record->type] = 1;
                logging::log(LOG_WARNING, "EntitySpawner",
                             temp_printf("Skipping components of the unregistered type %s",
                                         IdString32(record->type).to_string()));
            }
            continue;
        }
        const ComponentSpawnCallbacks callbacks = types.entries[found].value;
        // One entry is added per record, not per type, so two records of the same type run its
        // post-spawn callback twice.
        if (callbacks.post_spawn) post.push_back(callbacks);
        const u32 *indices = reinterpret_cast<const u32 *>(record + 1);
        const u32 n = record->instance_count;
        // The data size is what remains after the fixed fields and the indices: a record of 40
        // bytes with 3 instances leaves 40 - 12 - 12 = 16.
        callbacks.spawn(callbacks.context, spawned.data(), n, indices, indices + n,
                        record->size - u32(sizeof(Record)) - 4 * n);
    }
    for (const ComponentSpawnCallbacks &callbacks : post)
        callbacks.post_spawn(callbacks.context, spawned.data(), header->entity_count, parents);
    return spawned.empty() ? 0 : spawned[0];
}

} // namespace tarrowen
