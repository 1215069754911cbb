#pragma once

// Writes brush-set blobs (scatter data) for tests and fuzz seeds: the brush count, the 48-byte brush
// entries, then every brush's placements.

#include "application/world/brush_settings.h"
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
        std::vector<u8> out(4 + 48 * brushes.size());
        auto put = [&](size_t at, const void *p, size_t n) { memcpy(out.data() + at, p, n); };
        const u32 n = u32(brushes.size());
        put(0, &n, 4);
        for (size_t b = 0; b < brushes.size(); ++b) {
            const u32 count = u32(brushes[b].placements.size()), offset = u32(out.size());
            put(4 + 48 * b, &brushes[b].settings, 40);
            put(4 + 48 * b + 40, &count, 4);
            put(4 + 48 * b + 44, &offset, 4);
            for (const Placement &p : brushes[b].placements) {
                const size_t at = out.size();
                out.resize(at + 32);
                put(at, p.position.data(), 12);
                put(at + 12, &p.id, 4);
                put(at + 16, p.rotation.data(), 16);
            }
        }
        return out;
    }
};

} // namespace game_data
