/*
 * Reads scatter brushes and their placements straight from a blob, copying values out with memcpy
 * because nothing in it is aligned. check() has to pass first: the other functions follow the
 * stored counts and offsets as they are, and the caller keeps brush and placement indices below
 * the counts.
 */
#include "application/world/brush_set_blob.h"

#include <cstring>

namespace tarrowen::brush_set_blob {

namespace {

u32 word(const void *blob, u64 offset) {
    u32 w;
    memcpy(&w, static_cast<const u8 *>(blob) + offset, 4);
    return w;
}

u64 brush_at(u32 brush) {
    return 4 + u64(brush) * BRUSH_SIZE;
}

} // namespace

const char *check(const void *blob, u64 size) {
    if (size < 4) return "has its scatter data outside the data";
    const u32 n = word(blob, 0);
    if (u64(n) * BRUSH_SIZE > size - 4) return "has more scatter brushes than bytes";
    // Brushes may share placements, but not more of them than the bytes hold: each one becomes an
    // instance.
    u64 total = 0;
    for (u32 b = 0; b < n; ++b) {
        const u64 count = word(blob, brush_at(b) + 40), offset = word(blob, brush_at(b) + 44);
        // A brush without placements may hold any offset. In a 200-byte blob, 3 placements at
        // offset 104 need exactly the 96 bytes left and pass; at offset 105 they are refused.
        if (count && (offset > size || count * PLACEMENT_SIZE > size - offset))
            return "has scatter placements outside the data";
        total += count;
    }
    if (total * PLACEMENT_SIZE > size) return "has more scatter placements than bytes";
    return nullptr;
}

u32 brush_count(const void *blob) {
    return word(blob, 0);
}

BrushSettings settings(const void *blob, u32 brush) {
    BrushSettings s;
    memcpy(&s, static_cast<const u8 *>(blob) + brush_at(brush), sizeof s);
    return s;
}

u32 placement_count(const void *blob, u32 brush) {
    return word(blob, brush_at(brush) + 40);
}

Placement placement(const void *blob, u32 brush, u32 index) {
    Placement p;
    const u64 at = word(blob, brush_at(brush) + 44) + u64(index) * PLACEMENT_SIZE;
    memcpy(&p, static_cast<const u8 *>(blob) + at, sizeof p);
    return p;
}

} // namespace tarrowen::brush_set_blob
