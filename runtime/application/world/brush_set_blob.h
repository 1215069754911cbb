#pragma once

#include "application/world/brush_settings.h"
#include "foundation/utility/math_types.h"

// A brush-set blob, read in place: u32 brush count, then per brush 48 bytes (the settings, u32
// placement count, u32 placement offset from the blob's start); a placement is 32 bytes
// {x, y, z, u32 id, qx, qy, qz, qw}. Nothing in it is aligned.
namespace tarrowen::brush_set_blob {

enum : u32 { BRUSH_SIZE = 48, PLACEMENT_SIZE = 32 };

struct Placement {
    Vector3 position;
    u32 id;
    Quaternion rotation;
};
static_assert(sizeof(Placement) == PLACEMENT_SIZE);

// Null when the brushes and their placements lie inside the blob's `size` bytes and the placements,
// counted over all brushes, are no more than those bytes hold; else what is wrong.
const char *check(const void *blob, u64 size);

// Of a checked blob.
u32 brush_count(const void *blob);
BrushSettings settings(const void *blob, u32 brush);
u32 placement_count(const void *blob, u32 brush);
Placement placement(const void *blob, u32 brush, u32 index);

} // namespace tarrowen::brush_set_blob
