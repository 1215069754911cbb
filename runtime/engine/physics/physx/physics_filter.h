#pragma once

#include "foundation/types.h"
#include "pxl/pxl.h"

// Pair filtering of every physics world's scene. Filter words read as two 64-bit halves:
// A = word0 | word1 << 32 holds the shape's groups (bits 0-61), bit 62 solve contacts and bit 63
// continuous collision detection; B = word2 | word3 << 32 the groups it collides with (bits 0-61)
// and bit 62 "ask the filter callback".
namespace tarrowen {

struct ShapeTemplate;

enum : u64 {
    FILTER_GROUP_BITS = 0x3FFFFFFFFFFFFFFFull,
    FILTER_SOLVE_CONTACTS = 1ull << 62, // in A
    FILTER_CCD = 1ull << 63,            // in A
    FILTER_CALLBACK = 1ull << 62,       // in B
};

enum : u32 {
    TRIGGER_PAIR_FLAGS = physx::PxPairFlag::eNOTIFY_TOUCH_FOUND | physx::PxPairFlag::eNOTIFY_TOUCH_LOST,
    CONTACT_PAIR_FLAGS = physx::PxPairFlag::eNOTIFY_TOUCH_FOUND | physx::PxPairFlag::eNOTIFY_TOUCH_PERSISTS |
                         physx::PxPairFlag::eNOTIFY_TOUCH_LOST | physx::PxPairFlag::eNOTIFY_CONTACT_POINTS,
};

inline u64 filter_half_a(const physx::PxFilterData &d) {
    return u64(d.word0) | u64(d.word1) << 32;
}
inline u64 filter_half_b(const physx::PxFilterData &d) {
    return u64(d.word2) | u64(d.word3) << 32;
}
inline physx::PxFilterData filter_data(u64 a, u64 b) {
    return physx::PxFilterData(u32(a), u32(a >> 32), u32(b), u32(b >> 32));
}

// A shape template's simulation filter: its switches give the solve-contacts and CCD bits; the
// filter callback is never asked.
physx::PxFilterData simulation_filter(const ShapeTemplate &t);

// Whether a shape's filter and another pair of halves {A, B} meet: either side's mask accepting the
// other's groups is enough; flag bits never count as groups.
inline bool filters_meet(const physx::PxFilterData &d, u64 a, u64 b) {
    return (((a & filter_half_b(d)) | (filter_half_a(d) & b)) & FILTER_GROUP_BITS) != 0;
}

// The scene's simulation filter shader.
physx::PxFilterFlags physics_filter_shader(physx::PxFilterObjectAttributes attributes0,
                                           physx::PxFilterData data0,
                                           physx::PxFilterObjectAttributes attributes1,
                                           physx::PxFilterData data1, physx::PxPairFlags &pair_flags,
                                           const void *constant_block, physx::PxU32 constant_block_size);

// Takes the pairs the shader hands over (B bit 62) and gives them the flags the shader would.
class PhysicsFilterCallback : public physx::PxSimulationFilterCallback {
public:
    physx::PxFilterFlags pair_found(physx::PxFilterObjectAttributes attributes0, physx::PxFilterData data0,
                                    physx::PxFilterObjectAttributes attributes1, physx::PxFilterData data1,
                                    physx::PxPairFlags &pair_flags);

    physx::PxFilterFlags pairFound(physx::PxU32, physx::PxFilterObjectAttributes attributes0,
                                   physx::PxFilterData data0, const physx::PxActor *, const physx::PxShape *,
                                   physx::PxFilterObjectAttributes attributes1, physx::PxFilterData data1,
                                   const physx::PxActor *, const physx::PxShape *,
                                   physx::PxPairFlags &pair_flags) override {
        return pair_found(attributes0, data0, attributes1, data1, pair_flags);
    }
    void pairLost(physx::PxU32, physx::PxFilterObjectAttributes, physx::PxFilterData,
                  physx::PxFilterObjectAttributes, physx::PxFilterData, bool) override {}
    bool statusChange(physx::PxU32 &, physx::PxPairFlags &, physx::PxFilterFlags &) override { return false; }
};

} // namespace tarrowen
