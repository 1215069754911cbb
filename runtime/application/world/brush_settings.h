#pragma once

#include "foundation/types.h"

namespace tarrowen {

enum FadeMethod : u32 { FADE_POP = 0, FADE_SLIDE_Z = 1, FADE_SCALE = 2 };

// What a scatter brush places and how its units come and go; the same 40 bytes in brush-set blobs.
struct BrushSettings {
    u64 unit; // IdString64 of the unit resource
    float spawn_distance;
    float unspawn_distance;
    u32 fade_method;
    float fade_range; // observer travel over which a fade completes
    float fade_from, fade_to;
    i32 pool_size; // -1: no limit
    u8 preheat_pool;
    u8 user_setting_density; // placements of brush sets are thinned by the caller's density
    u8 padding[2];
};
static_assert(sizeof(BrushSettings) == 40);

} // namespace tarrowen
