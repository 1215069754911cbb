#pragma once

// Writes compiled entity resources, for the game data writer, tests and fuzz seeds.

#include "application/entity/entity_resource.h"
#include "game_data/engine_names.h"
#include "game_data/scene_writer.h"

namespace game_data {

struct EntityRecordWriter {
    u32 type; // IdString32 of the type name
    std::vector<u32> indices;
    std::vector<u8> data;
};

// The bytes the engine skips, E, R, the parents, then the records (sizes padded to 4 bytes).
inline std::vector<u8> entity_resource_bytes(const std::vector<u32> &parents,
                                             const std::vector<EntityRecordWriter> &records) {
    Bytes b;
    b.data.assign(entity_resource::HEADER_BYTES, 0xEE);
    const entity_resource::Header header = {u32(parents.size()), u32(records.size())};
    b.raw(&header, sizeof header);
    for (u32 p : parents)
        b.u32s({p});
    for (const EntityRecordWriter &r : records) {
        const u32 padded = u32((r.data.size() + 3) & ~size_t(3));
        const entity_resource::Record head = {
            r.type, u32(sizeof(entity_resource::Record) + 4 * r.indices.size() + padded),
            u32(r.indices.size())};
        b.raw(&head, sizeof head);
        for (u32 i : r.indices)
            b.u32s({i});
        b.raw(r.data.data(), r.data.size());
        b.data.resize(b.data.size() + padded - r.data.size(), 0);
    }
    return b.data;
}

} // namespace game_data
