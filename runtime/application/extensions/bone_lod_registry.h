#pragma once

#include "application/extensions/packed_id_array.h"
#include "application/unit/unit_reference.h"
#include "foundation/types.h"

namespace tarrowen {

class Allocator;
class Application;

struct BoneLodEntry {
    UnitReference unit;
    u8 state; // BONE_LOD_UNDECIDED, or the level last set
    u8 ignore_occlusion;
};

enum : u8 { BONE_LOD_NEAR = 0, BONE_LOD_FAR = 1, BONE_LOD_HIDDEN = 2, BONE_LOD_UNDECIDED = 255 };
enum : u32 { BONE_LOD_BATCH = 5 };

using BoneLodRegistry = extensions::PackedIdArray<BoneLodEntry>;

// One registry per process; the thresholds are squared distances and outlive the registry.
struct BoneLodState {
    float near_threshold = 49.0f;
    float far_threshold = 64.0f;
    u32 cursor = 0;
    BoneLodRegistry *registry = nullptr;
    Application *application = nullptr;
    Allocator *allocator = nullptr;
};

namespace bone_lod {

BoneLodState &state();

// The next state of an entry, or BONE_LOD_UNDECIDED when it keeps its state and level.
u8 next_state(u8 state, bool visible, float distance2, float near_threshold, float far_threshold);

// The batch of this call, [begin, end); the cursor wraps to 0 at the entry count.
void batch(u32 &cursor, u32 count, u32 &begin, u32 &end);

} // namespace bone_lod
} // namespace tarrowen
