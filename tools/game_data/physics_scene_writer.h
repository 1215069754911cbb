/*
 * Lays a scene out as one block of bytes that is located from its end: variable-length data first,
 * then tables of fixed-size entries, then a trailer of offsets and counts. Scene::bytes appends
 * each part through put, which returns where the part starts, and gathers those starts for the
 * trailer. Offsets are 32-bit and count from the start of the block. The result is built in
 * locals, so the Scene is left unchanged.
 */
#pragma once

// Writes compiled physics-scene data: the shared and instance collections, the actor, joint,
// shape-flag and override tables, then the 120-byte trailer that locates them.
#include "engine/physics/physics_scene.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace physics_scene_writer {

struct Actor {
    uint32_t serial = 0, name = 0, node = 0, flags = 1; // flags bit 0: made at spawn
    float linear[3] = {0, 0, 0}, angular[3] = {0, 0, 0};
    // These are positions in Scene::joints rather than serial ids, and are written as given, so
    // reordering that vector means renumbering them.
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
        // Holds the start of each actor's joint indices, parallel to actors. The lists go out
        // before the actor table because an actor's entry stores its list's offset; an actor
        // without joints still gets an offset, with a count of 0.
        std::vector<uint32_t> lists;
        for (const Actor &a : actors)
            lists.push_back(put(out, a.joints.data(), 4 * a.joints.size()));
        using namespace tarrowen::physics_scene;
        const uint32_t actor_table = uint32_t(out.size());
        for (size_t i = 0; i < actors.size(); ++i) {
            const Actor &a = actors[i];
            // Zeroed first, so that bytes no field covers come out as 0 and not as stack contents.
            uint8_t entry[ACTOR_BYTES] = {};
            set(entry, ACTOR_SERIAL_ID, &a.serial, 4), set(entry, ACTOR_NAME, &a.name, 4);
            set(entry, ACTOR_NODE, &a.node, 4), set(entry, ACTOR_FLAGS, &a.flags, 4);
            set(entry, ACTOR_LINEAR_VELOCITY, a.linear, 12),
                set(entry, ACTOR_ANGULAR_VELOCITY, a.angular, 12);
            const uint32_t joint_count = uint32_t(a.joints.size());
            set(entry, ACTOR_JOINT_LIST, &lists[i], 4), set(entry, ACTOR_JOINT_COUNT, &joint_count, 4);
            set(entry, ACTOR_EVENTS, a.events, sizeof a.events);
            put(out, entry, sizeof entry);
        }
        const uint32_t joint_table = uint32_t(out.size());
        for (const Joint &j : joints) {
            uint8_t entry[JOINT_BYTES] = {};
            set(entry, 0, j.frame, sizeof j.frame), set(entry, JOINT_SERIAL_ID, &j.serial, 4);
            put(out, entry, sizeof entry);
        }
        // Rows are copied straight from the vectors' memory, so SHAPE_FLAG_BYTES has to equal the
        // 16 bytes of four uint32_t, and OVERRIDE_BYTES the 8 bytes of two.
        const uint32_t flag_table = put(out, shape_flags.data(), SHAPE_FLAG_BYTES * shape_flags.size());
        const uint32_t shape_table =
            put(out, shape_overrides.data(), OVERRIDE_BYTES * shape_overrides.size());
        const uint32_t material_table =
            put(out, material_overrides.data(), OVERRIDE_BYTES * material_overrides.size());
        // The trailer's fields by their distance from its end.
        uint8_t trailer[TRAILER_BYTES] = {};
        // Turns a distance from the end into an index from the start: in a 120-byte trailer, a
        // field 120 from the end lands at byte 0 and one 4 from the end at byte 116.
        const auto field = [&trailer](uint32_t from_end, const void *p, size_t n) {
            set(trailer, TRAILER_BYTES - from_end, p, n);
        };
        const uint32_t words[] = {shared_at,      uint32_t(shared.size()),
                                  instance_at,    uint32_t(instance.size()),
                                  actor_table,    uint32_t(actors.size()),
                                  joint_table,    uint32_t(joints.size()),
                                  flag_table,     uint32_t(shape_flags.size()),
                                  shape_table,    uint32_t(shape_overrides.size()),
                                  material_table, uint32_t(material_overrides.size())};
        // Pairs with words by position: at[i] is the place of words[i], so an entry added to or
        // moved in one array needs the same change in the other.
        const uint32_t at[] = {SHARED_OFFSET,      SHARED_SIZE,
                               INSTANCE_OFFSET,    INSTANCE_SIZE,
                               ACTOR_TABLE,        ACTOR_COUNT,
                               JOINT_TABLE,        JOINT_COUNT,
                               SHAPE_FLAG_TABLE,   SHAPE_FLAG_COUNT,
                               SHAPE_OVERRIDES,    SHAPE_OVERRIDE_COUNT,
                               MATERIAL_OVERRIDES, MATERIAL_OVERRIDE_COUNT};
        for (size_t i = 0; i < sizeof words / 4; ++i)
            field(at[i], &words[i], 4);
        field(REFERENCE_MATRIX, reference, sizeof reference);
        // This has to be the last part, and TRAILER_BYTES a multiple of 4, or bytes after it would
        // shift every distance measured from the end.
        put(out, trailer, sizeof trailer);
        return out;
    }

private:
    static void set(uint8_t *record, uint32_t at, const void *p, size_t n) { memcpy(record + at, p, n); }
    // Appends the bytes padded to 4; returns where they start.
    static uint32_t put(std::vector<uint8_t> &out, const void *p, size_t n) {
        // Taken before the insert. Each earlier call left the size a multiple of 4, so this offset
        // is one too: 10 bytes put at 0 are padded to 12, and the next part starts at 12.
        const uint32_t at = uint32_t(out.size());
        const auto *b = static_cast<const uint8_t *>(p);
        // An empty vector's data() may be null, so nothing is inserted for it; the offset returned
        // is then where the next part begins.
        if (n) out.insert(out.end(), b, b + n);
        out.resize((out.size() + 3) & ~size_t(3), 0);
        return at;
    }
};

} // namespace physics_scene_writer
