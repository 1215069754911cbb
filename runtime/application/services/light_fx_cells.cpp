/*
 * Keeps the light cells' colours, moves fading ones toward their targets and sends changed colours
 * through a callback. Setters only record state and flags under the lock; the update turns them
 * into calls.
 */
#include "application/services/light_fx_cells.h"

#include <cstring>

namespace tarrowen {

namespace {

u32 to_byte(float c) {
    const float clamped = c < 0.0f ? 0.0f : c > 1.0f ? 1.0f : c;
    return u32(clamped * 255.0f + 0.5f);
}

bool same_color(const float a[4], const float b[4]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

} // namespace

u32 pack_light_fx_color(const float color[4]) {
    return to_byte(color[3]) << 24 | to_byte(color[0]) << 16 | to_byte(color[1]) << 8 | to_byte(color[2]);
}

// A fade leaves the current colour and flag alone, since the next update moves both. An immediate
// colour also ends a running fade, which would otherwise pull the cell away again.
void LightFxCells::set_color(u32 mask, const float color[4], float fade_time) {
    ScopedLock l(lock);
    for (u32 k = 0; k < CELL_COUNT; ++k) {
        if (!(mask & (1u << k))) continue;
        if (fade_time > 0.0f) {
            memcpy(fades[k].target, color, sizeof fades[k].target);
            fades[k].remaining = fade_time;
        } else {
            memcpy(cells[k].color, color, sizeof cells[k].color);
            cells[k].changed = 1;
            fades[k].remaining = 0.0f;
        }
    }
}

void LightFxCells::mark_all_changed() {
    ScopedLock l(lock);
    for (Cell &c : cells)
        c.changed = 1;
}

void LightFxCells::clear() {
    ScopedLock l(lock);
    memset(fades, 0, sizeof fades);
    memset(cells, 0, sizeof cells);
}

u32 LightFxCells::update(float dt, LightFunction light) {
    ScopedLock l(lock);
    for (u32 k = 0; k < CELL_COUNT; ++k) {
        Fade &f = fades[k];
        if (!(f.remaining > 0.0f)) continue;
        float *color = cells[k].color;
        if (dt > f.remaining) {
            memcpy(color, f.target, sizeof f.target);
            f.remaining = 0.0f;
        } else {
            // Dividing by the time left, not the full time, keeps the fade linear: from 0 to 1
            // with 1 s left, two steps of 0.25 s give t = 1/4, then 1/3, and colours 0.25, then
            // 0.5.
            const float t = dt / f.remaining;
            for (u32 i = 0; i < 4; ++i)
                color[i] = t * f.target[i] + (1.0f - t) * color[i];
            f.remaining -= dt;
        }
        cells[k].changed = 1;
    }

    u32 calls = 0;
    for (u32 k = 0; k < CELL_COUNT; ++k) {
        if (!cells[k].changed) continue;
        u32 mask = 1u << k;
        // Later cells of equal colour join the mask even if unchanged, and lose their flag so they
        // are not sent twice. Earlier cells need no look: a changed one of this colour would
        // already have taken this cell along.
        for (u32 j = k + 1; j < CELL_COUNT; ++j) {
            if (!same_color(cells[j].color, cells[k].color)) continue;
            mask |= 1u << j;
            cells[j].changed = 0;
        }
        light(mask, pack_light_fx_color(cells[k].color));
        cells[k].changed = 0;
        ++calls;
    }
    return calls;
}

} // namespace tarrowen
