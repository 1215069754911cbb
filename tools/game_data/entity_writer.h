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

// An actor component's record: the actor template, the mass (0 keeps the template's), the pose in
// the entity (rotation rows, position, scale), the scene-graph node it follows (0: the entity's
// transform), then its shapes, each of a kind, a material, a shape template, a pose and 16 bytes of
// geometry: a sphere's radius, a box's half extents, a capsule's radius and half height, or a
// scene's name (u64) and its triangle or convex mesh's (u32).
struct EntityActorWriter {
    struct Shape {
        u32 kind, material, shape_template;
        float pose[15];
        std::array<u8, 16> geometry;
    };
    u32 actor_template = 0;
    float mass = 0;
    float pose[15] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1};
    u32 node = 0;
    std::vector<Shape> shapes;

    std::vector<u8> write() const {
        Bytes b;
        b.u32s({0, actor_template}).raw(&mass, 4).raw(pose, sizeof pose).u32s({0, node, u32(shapes.size())});
        for (const Shape &s : shapes)
            b.u32s({s.kind, s.material, s.shape_template})
                .raw(s.pose, sizeof s.pose)
                .u32s({0, 0})
                .raw(s.geometry.data(), 16);
        return b.data;
    }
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
