/*
 * Picks colours from a fixed palette by index, wrapping round so that any index gives an entry.
 */
#include "wendralruntime/base/visualcolor.h"

namespace Ostra {

namespace {
// Takes red from the top byte: 0xFFA500 becomes 255, 165, 0.
constexpr VisualColor Rgb(u32 rgb) {
    return VisualColor(u8(rgb >> 16), u8(rgb >> 8), u8(rgb));
}

constexpr VisualColor s_palette[VisualColor::DistinctColorCount] = {
    Rgb(0xFF0000), Rgb(0x008000), Rgb(0xFFFF00), Rgb(0x0000FF), Rgb(0xFFA500), Rgb(0xEE82EE), Rgb(0x00FFFF),
    Rgb(0x800000), Rgb(0x808080), Rgb(0xFFC0CB), Rgb(0x8B0000), Rgb(0x006400), Rgb(0x00008B), Rgb(0xB8860B),
    Rgb(0xFF8C00), Rgb(0x9400D3), Rgb(0xA9A9A9), Rgb(0x008B8B), Rgb(0xFF1493), Rgb(0x7FFF00), Rgb(0xFF00FF),
    Rgb(0xFA8072), Rgb(0xE9967A), Rgb(0x2E8B57), Rgb(0x8FBC8F), Rgb(0xFFF5EE), Rgb(0xF0E68C), Rgb(0xBDB76B),
    Rgb(0x40E0D0), Rgb(0x00CED1), Rgb(0xDEB887),
};
} // namespace

VisualColor VisualColor::GetDistinctColor(u32 index) {
    return s_palette[index % DistinctColorCount];
}

VisualColor VisualColor::GetDistinctColor(u32 index, u32 count) {
    // Avoids a remainder by zero.
    if (count == 0) count = 1;
    // A small count limits the choice to the first entries: index 7 with count 5 gives entry 2.
    return s_palette[count < 32 ? index % count : index % DistinctColorCount];
}

VisualColor VisualColor::GetDistinctColorSkippingFirst(u32 index) {
    // Index 0 gives entry 1, and wrapping also returns to entry 1.
    return s_palette[1 + index % (DistinctColorCount - 1)];
}

} // namespace Ostra
