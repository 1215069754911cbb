#pragma once

// The text operations of a GUI: the script's text parameters, their base text style and the
// code-point lists of word wrap and glyph tests.

#include "application/gui/text_style.h"
#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class Material;

struct GuiTextParameters {
    enum Options : u32 {
        EFFECT = 1,
        FORCE_WEIGHT = 2,
        FORCE_SUPER_SAMPLING = 4,
        MULTI_COLOR = 8,
        FORMAT_DIRECTIVES = 16,
        MASKED = 32,
        WRITE_MASK = 64,
        TEXT_3D = 128,
    };
    enum Effect : u32 { SHADOW = 1, OUTLINE = 2 };

    float position[3] = {0, 0, 0}; // x, y (baseline) and depth
    float area[2] = {100, 100};
    u32 layer = 0;
    u32 colour = 0xFFFFFFFF; // 0xAARRGGBB
    const char *text = nullptr;
    u64 font = 0; // IdString64 of the font's name
    float size = 12.0f;
    Material *material = nullptr; // set by the operation
    u32 options = 0;
    u32 effect = 0;
    u32 effect_colour = 0xFF000000;
    Matrix4x4 matrix = {};
};

struct GuiTextExtents {
    float min_x, min_y, max_x, max_y, advance_x, advance_y;
};

// The base style of a text drawn with these parameters.
TextStyle &build_text_style(TextStyle &style, const GuiTextParameters &p, const GlyphFontHeader *font);

// Appends the code points of a zero-terminated UTF-8 string; a byte that cannot start a sequence
// and a sequence cut by the terminator give U+FFFD for one byte, as the layout's decoder does.
void utf8_to_code_points(const char *text, Array<u32> &out);

// The glyph table of a raw "font" resource: the u32 glyph count at byte 20, then from byte 28 one
// 36-byte record per glyph (code point, then the glyph's width and height as f32), sorted by code
// point.
struct FontGlyphTable {
    enum : u32 { COUNT_AT = 20, HEADER_SIZE = 28, RECORD_SIZE = 36 };
    enum Problem : u32 { OK, SHORT, OVERFLOW, UNSORTED };
    const u8 *entries;
    u32 count;
    u32 unsorted_at; // the first entry out of order, for UNSORTED

    // Checks `size` bytes of data; the table is usable only when the result is OK.
    Problem read(const u8 *data, u64 size);
    u32 code(u32 i) const;
    bool has(u32 code_point) const;
    void biggest_glyph(float &width, float &height) const;
};

} // namespace tarrowen
