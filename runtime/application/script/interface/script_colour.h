#pragma once

#include "foundation/types.h"

namespace tarrowen {

// A colour component of a script's (a, r, g, b) value truncated toward zero, its low 8 bits. Floats
// of 2^31 and more are multiples of 256, so they give 0, as NaN does.
[[gnu::always_inline]] inline u32 script_colour_byte(float v) {
    return v > -2147483648.0f && v < 2147483648.0f ? u32(i32(v)) & 0xFF : 0u;
}

// Alpha, red, green, blue on a 0-255 scale, packed 0xAARRGGBB.
[[gnu::always_inline]] inline u32 pack_script_colour(const float *c) {
    return script_colour_byte(c[0]) << 24 | script_colour_byte(c[1]) << 16 | script_colour_byte(c[2]) << 8 |
           script_colour_byte(c[3]);
}

} // namespace tarrowen
