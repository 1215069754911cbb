#pragma once

// Writes compiled physics-scene data: the shared and instance collections, the actor, joint,
// shape-flag and override tables, then the 120-byte trailer that locates them.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace physics_scene_writer {

struct Actor {
    uint32_t serial = 0, name = 0, node = 0, flags = 1; // flags bit 0: made at spawn
    float linear[3] = {0, 0, 0}, angular[3] = {0, 0, 0};
    std::vector<uint32_t> joints;                   // indices into the joint table
    uint32_t events[5] = {~0u, ~0u, ~0u, ~0u, ~0u}; // Flow entries of its physics events, or none
};

struct Joint {
    float frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // rows
    uint32_t serial = 0;
};

struct Scene {
    std::vector<uint8_t> shared, instance; // binary collections (pxl_collection_writer.h)
    float reference[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<Actor> actors;
    std::vector<Joint> joints;
    std::vector<std::array<uint32_t, 4>> shape_flags; // actor, shape, shape serial id, default flags
    std::vector<std::array<uint32_t, 2>> shape_overrides, material_overrides; // serial id, template

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        const uint32_t shared_at = put(out, shared.data(), shared.size());
        const uint32_t instance_at = put(out, instance.data(), instance.size());
        std::vector<uint32_t> lists;
        for (const Actor &a : actors)
            lists.push_back(put(out, a.joints.data(), 4 * a.joints.size()));
        const uint32_t actor_table = uint32_t(out.size());
        for (size_t i = 0; i < actors.size(); ++i) {
            const Actor &a = actors[i];
            const uint32_t head[4] = {a.serial, a.name, a.node, a.flags};
            put(out, head, 16), put(out, a.linear, 12), put(out, a.angular, 12);
            const uint32_t list[2] = {lists[i], uint32_t(a.joints.size())};
            put(out, list, 8), put(out, a.events, 20);
            const uint32_t unused = 0;
            put(out, &unused, 4);
        }
        const uint32_t joint_table = uint32_t(out.size());
        for (const Joint &j : joints)
            put(out, j.frame, 64), put(out, &j.serial, 4);
        const uint32_t flag_table = put(out, shape_flags.data(), 16 * shape_flags.size());
        const uint32_t shape_table = put(out, shape_overrides.data(), 8 * shape_overrides.size());
        const uint32_t material_table = put(out, material_overrides.data(), 8 * material_overrides.size());
        const uint32_t head[2] = {shared_at, uint32_t(shared.size())};
        put(out, head, 8), put(out, reference, 64);
        const uint32_t tail[12] = {instance_at,    uint32_t(instance.size()),
                                   actor_table,    uint32_t(actors.size()),
                                   joint_table,    uint32_t(joints.size()),
                                   flag_table,     uint32_t(shape_flags.size()),
                                   shape_table,    uint32_t(shape_overrides.size()),
                                   material_table, uint32_t(material_overrides.size())};
        put(out, tail, 48);
        return out;
    }

private:
    // Appends the bytes padded to 4; returns where they start.
    static uint32_t put(std::vector<uint8_t> &out, const void *p, size_t n) {
        const uint32_t at = uint32_t(out.size());
        const auto *b = static_cast<const uint8_t *>(p);
        if (n) out.insert(out.end(), b, b + n);
        out.resize((out.size() + 3) & ~size_t(3), 0);
        return at;
    }
};

} // namespace physics_scene_writer
