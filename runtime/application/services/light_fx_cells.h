#pragma once

#include "foundation/thread/mutex.h"

namespace tarrowen {

// The 3 x 3 x 3 light locations around the player: cell k is bit k of a location mask. Each cell
// has a current colour and an optional fade toward a target. The main thread sets colours, the
// lighting thread fades and sends them; `lock` guards both arrays.
struct LightFxCells {
    enum : u32 { CELL_COUNT = 27, ALL_CELLS = 0x7FFFFFF };

    struct Fade {
        float target[4]; // r, g, b, a in 0..1
        float remaining; // seconds; 0 is no fade
    };
    struct Cell {
        float color[4];
        u8 changed;
    };

    using LightFunction = u32 (*)(u32 location_mask, u32 color);

    LightFxCells() { clear(); }

    // A fade time above 0 starts a fade; otherwise the colour applies at once.
    void set_color(u32 mask, const float color[4], float fade_time);
    void mark_all_changed();
    // Colour 0, unchanged, no fade.
    void clear();
    // Advances the fades by dt and sends every changed colour once, cells of equal colour in one
    // call. Returns the number of calls made.
    u32 update(float dt, LightFunction light);

    Mutex lock;
    Fade fades[CELL_COUNT];
    Cell cells[CELL_COUNT];
};

// a << 24 | r << 16 | g << 8 | b, each component clamped to 0..1 and rounded to a byte.
u32 pack_light_fx_color(const float color[4]);

} // namespace tarrowen
