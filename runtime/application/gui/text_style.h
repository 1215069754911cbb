#pragma once

#include "application/gui/glyph_font.h"

#include <cstddef>

namespace tarrowen {

// How a piece of GUI text is laid out; copied by value. Colours are red, green, blue, alpha bytes;
// four-character codes are u32 values.
struct TextStyle {
    enum Alignment : u32 {
        LEFT = four_character_code("LEFT"),
        RIGHT = four_character_code("RGHT"),
        CENTER = four_character_code("CENT"),
    };
    enum LayoutFlags : u32 {
        FORMAT_DIRECTIVES = 1u << 0,
        KERNING_OFF = 1u << 4,
        MARKS_OFF = 1u << 5,
        SEQUENCES_OFF = 1u << 6,
        ALTERNATES_OFF = 1u << 7,
        GRID = 1u << 16,
    };
    enum RenderFlags : u32 { MULTICOLOR = 1u << 0, WEIGHT_BOOST = 1u << 2, SUPERSAMPLING = 1u << 3 };
    enum Geometry : u32 { QUAD = four_character_code("QUAD") };
    enum Effect : u32 {
        NO_EFFECT = 0,
        SHADOW = four_character_code("SHAD"),
        OUTLINE = four_character_code("OTLN")
    };
    // Ligature feature bits.
    enum Ligatures : u32 { COMPOSITION = 1, STANDARD = 2, REQUIRED = 4, DISCRETIONARY = 8, HISTORICAL = 16 };

    float font_size; // output units per em
    float stretch;
    float tracking; // em units after every glyph
    float skew;
    float scale[2];
    float offset[2]; // em units
    u8 color[4];
    u8 color2[4];
    float gradient[2]; // the em heights of colour 1 and colour 2
    u8 gradient_on;
    u8 padding_49[3];
    float leading;
    u32 alignment;
    u32 layout_flags;
    u32 render_flags;
    u32 geometry;
    u32 allowed_directives; // a bit per directive group
    u32 ligatures;
    u32 features; // bit 0: a stylistic set is active
    u32 stylistic_set;
    u8 underline;
    u8 strikethrough;
    u8 padding_90[2];
    u32 effect;
    float effect_offset[2];
    u8 effect_color[4];
    u8 effect_color2[4];
    float effect_gradient[2];
    u8 effect_gradient_on;
    u8 padding_121[3];
    float output_scale[2];
    float output_offset[2];
    float unused[2];

    static void set_defaults(TextStyle &style);
    // The base with what the font lacks switched off: multicolour without layers, underline and
    // strikethrough without their metrics, an outline without outline data. `style` may be `base`;
    // a null header has none of them.
    static void restrict(const GlyphFontHeader *header, const TextStyle &base, TextStyle &style);
};
static_assert(sizeof(TextStyle) == 148);
static_assert(offsetof(TextStyle, color) == 32 && offsetof(TextStyle, gradient_on) == 48 &&
              offsetof(TextStyle, leading) == 52 && offsetof(TextStyle, allowed_directives) == 72 &&
              offsetof(TextStyle, stylistic_set) == 84 && offsetof(TextStyle, underline) == 88 &&
              offsetof(TextStyle, effect) == 92 && offsetof(TextStyle, effect_color) == 104 &&
              offsetof(TextStyle, effect_gradient_on) == 120 && offsetof(TextStyle, output_scale) == 124 &&
              offsetof(TextStyle, output_offset) == 132 && offsetof(TextStyle, unused) == 140);

} // namespace tarrowen
