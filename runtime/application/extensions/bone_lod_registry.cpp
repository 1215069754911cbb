#include "application/extensions/bone_lod_registry.h"

namespace tarrowen::bone_lod {

BoneLodState &state() {
    static BoneLodState s;
    return s;
}

u8 next_state(u8 state, bool visible, float d2, float near_threshold, float far_threshold) {
    if (visible) {
        // The band between the thresholds keeps a level: level 0 leaves only beyond the far one,
        // level 1 comes back only inside the near one.
        if (state != BONE_LOD_FAR && d2 > far_threshold) return BONE_LOD_FAR;
        if (state == BONE_LOD_UNDECIDED || (state != BONE_LOD_NEAR && d2 < near_threshold))
            return BONE_LOD_NEAR;
        return BONE_LOD_UNDECIDED;
    }
    if (state != BONE_LOD_HIDDEN) return BONE_LOD_HIDDEN;
    return BONE_LOD_UNDECIDED;
}

void batch(u32 &cursor, u32 count, u32 &begin, u32 &end) {
    if (cursor >= count) cursor = 0;
    begin = cursor;
    end = cursor + BONE_LOD_BATCH < count ? cursor + BONE_LOD_BATCH : count;
    cursor = end;
}

} // namespace tarrowen::bone_lod
