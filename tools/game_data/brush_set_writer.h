/*
 * Builds a blob in memory from brushes that a caller fills in, each pairing its settings with its
 * own placements. The entry table is sized first and the placements are appended behind it, so
 * each entry can record where its run begins.
 */
#pragma once

// Writes brush-set blobs (scatter data) for tests and fuzz seeds: the brush count, the brush entries,
// then every brush's placements.

#include "application/world/brush_set_blob.h"
#include "game_data/engine_names.h"

#include <array>
#include <cstring>
#include <vector>

namespace game_data {

inline BrushSettings brush_settings(u64 unit, float spawn_distance, float unspawn_distance,
                                    u32 fade_method = FADE_POP, i32 pool_size = -1) {
    BrushSettings s = {};
    s.unit = unit;
    s.spawn_distance = spawn_distance;
    s.unspawn_distance = unspawn_distance;
    s.fade_method = fade_method;
    s.fade_range = 5.0f;
    // Sliding fades run from -2 up to 0, the other methods from 0 to 1.
    s.fade_from = fade_method == FADE_SLIDE_Z ? -2.0f : 0.0f;
    s.fade_to = fade_method == FADE_SLIDE_Z ? 0.0f : 1.0f;
    s.pool_size = pool_size;
    s.user_setting_density = 1;
    return s;
}

struct BrushSetWriter {
    struct Placement {
        std::array<float, 3> position = {0, 0, 0};
        u32 id = 0;
        std::array<float, 4> rotation = {0, 0, 0, 1};
    };
    struct Brush {
        BrushSettings settings;
        std::vector<Placement> placements;
    };
    std::vector<Brush> brushes;

    std::vector<u8> write() const {
        std::vector<u8> out(4 + brush_set_blob::BRUSH_SIZE * brushes.size());
        // Takes an offset and reads out.data() afresh on each call, since the resize below may
        // move the buffer.
        auto put = [&](size_t at, const void *p, size_t n) { memcpy(out.data() + at, p, n); };
        const u32 n = u32(brushes.size());
        put(0, &n, 4);
        for (size_t b = 0; b < brushes.size(); ++b) {
            // The offset counts from the blob's start and must be taken before this brush's
            // placements are appended. With two brushes, the first holding 3 placements, the
            // offsets are 4 + 2 * BRUSH_SIZE and that plus 3 * PLACEMENT_SIZE. A brush without
            // placements gets count 0 and the offset where the next run starts.
            const u32 count = u32(brushes[b].placements.size()), offset = u32(out.size());
            const size_t brush = 4 + brush_set_blob::BRUSH_SIZE * b;
            put(brush, &brushes[b].settings, sizeof(BrushSettings));
            put(brush + sizeof(BrushSettings), &count, 4);
            put(brush + sizeof(BrushSettings) + 4, &offset, 4);
            for (const Placement &p : brushes[b].placements) {
                brush_set_blob::Placement record;
                memcpy(&record.position, p.position.data(), sizeof record.position);
                record.id = p.id;
                memcpy(&record.rotation, p.rotation.data(), sizeof record.rotation);
                const size_t at = out.size();
                out.resize(at + brush_set_blob::PLACEMENT_SIZE);
                put(at, &record, sizeof record);
            }
        }
        return out;
    }
};

} // namespace game_data
