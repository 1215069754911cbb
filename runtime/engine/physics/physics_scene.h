#pragma once

#include "foundation/types.h"
#include "foundation/utility/math_types.h"

#include <cstring>

namespace physx {
class PxCollection;
}

namespace tarrowen {

// Compiled physics-scene data: a shared part and an instance part (binary collections of the
// physics layer) and tables, all at offsets held in a trailer at the end of the block. The unit
// checks the trailer and its tables when it loads.
namespace physics_scene {
enum : u32 {
    TRAILER_BYTES = 120,
    ACTOR_BYTES = 72,
    JOINT_BYTES = 68,
    SHAPE_FLAG_BYTES = 16,
    OVERRIDE_BYTES = 8,
};
// Trailer fields, by their distance from the end of the data.
enum : u32 {
    SHARED_OFFSET = 120,
    SHARED_SIZE = 116,
    REFERENCE_MATRIX = 112,
    INSTANCE_OFFSET = 48,
    INSTANCE_SIZE = 44,
    ACTOR_TABLE = 40,
    ACTOR_COUNT = 36,
    JOINT_TABLE = 32,
    JOINT_COUNT = 28,
    SHAPE_FLAG_TABLE = 24,
    SHAPE_FLAG_COUNT = 20,
    SHAPE_OVERRIDES = 16,
    SHAPE_OVERRIDE_COUNT = 12,
    MATERIAL_OVERRIDES = 8,
    MATERIAL_OVERRIDE_COUNT = 4,
};
// Fields of an actor table entry.
enum : u32 {
    ACTOR_SERIAL_ID = 0,
    ACTOR_NAME = 4,
    ACTOR_NODE = 8,
    ACTOR_FLAGS = 12, // bit 0: made when the unit spawns
    ACTOR_LINEAR_VELOCITY = 16,
    ACTOR_ANGULAR_VELOCITY = 28,
    ACTOR_JOINT_LIST = 40,
    ACTOR_JOINT_COUNT = 44,
    ACTOR_EVENTS = 48,
};
enum : u32 { JOINT_SERIAL_ID = 64 };
} // namespace physics_scene

// A unit's instance of its compiled physics scene: the instance part's collection and the
// 128-byte aligned block it was read from (the layer reads in place, so the block lives as long as
// the collection), and the compiled data. Empty while `data` is null.
struct PhysicsScene {
    physx::PxCollection *collection = nullptr;
    void *block = nullptr;
    u32 size = 0;
    const u8 *data = nullptr;

    u32 word(u32 offset) const {
        u32 v;
        memcpy(&v, data + offset, 4);
        return v;
    }
    float real(u32 offset) const {
        float v;
        memcpy(&v, data + offset, 4);
        return v;
    }
    // A trailer field by its distance from the end.
    u32 trailer(u32 back) const { return word(size - back); }
    u32 actor_count() const { return trailer(physics_scene::ACTOR_COUNT); }
    // The offset of the actor's table entry.
    u32 actor_entry(u32 index) const {
        return trailer(physics_scene::ACTOR_TABLE) + index * physics_scene::ACTOR_BYTES;
    }
    u32 actor_word(u32 index, u32 field) const { return word(actor_entry(index) + field); }
    Vector3 actor_vector(u32 index, u32 field) const {
        const u32 at = actor_entry(index) + field;
        return {real(at), real(at + 4), real(at + 8)};
    }
    // A 4x4 matrix of rows at the offset.
    Matrix4x4 matrix(u32 offset) const {
        Matrix4x4 m;
        memcpy(&m, data + offset, sizeof m);
        return m;
    }
    // The reference transform of joint frames and initial velocities.
    Matrix4x4 reference_matrix() const { return matrix(size - physics_scene::REFERENCE_MATRIX); }
};

} // namespace tarrowen
