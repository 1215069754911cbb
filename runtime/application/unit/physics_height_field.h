#pragma once

#include "foundation/types.h"

namespace tarrowen {

class PhysicsMesh;

// What a height field shape is cooked from: its samples as stored, one 4-byte sample (16-bit
// height with its material) per row and column.
struct PhysicsHeightFieldDesc {
    u32 rows;
    u32 columns;
    u32 format; // 1: 16-bit height with material
    u32 sample_stride;
    const void *samples;
    u32 sample_bytes;
    float thickness;
    float convex_edge_threshold;
    u32 flags;
};

// Cooks height fields and inserts them into the physics library; the result lives until its
// release.
class PhysicsHeightFieldFactory {
public:
    virtual ~PhysicsHeightFieldFactory() = default;
    virtual PhysicsMesh *createHeightField(const PhysicsHeightFieldDesc &desc) = 0;
};

} // namespace tarrowen
