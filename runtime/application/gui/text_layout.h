#pragma once

// The text layout engine: UTF-8 and format directives in, glyph quads out. Every operation runs
// decode, glyph mapping and a walk over one work buffer, so the engine is single-threaded (the
// GUI uses the shared buffer on the main thread).

#include "application/gui/text_style.h"

namespace tarrowen {

enum : u32 {
    TEXT_MAX_CHARACTERS = 16384,
    TEXT_MAX_STYLES = 256,
    TEXT_GLYPH_END = 0x1FFFFF,
    TEXT_OFFSET_MASK = 0xFFFFFF,
};

// Character property bits (text_character_property).
enum TextCharacterProperty : u8 {
    TEXT_DIRECTION_LTR = 1,
    TEXT_DIRECTION_RTL = 2,
    TEXT_JOINS_FOLLOWING = 4,
    TEXT_JOINS_PRECEDING = 8,
    TEXT_JOIN_TRANSPARENT = 16,
    TEXT_MIRRORED = 32,
    TEXT_CONTROL = 64,
};

// The glyph vertex of the text shaders: fifteen 4-byte words.
struct GlyphVertex {
    float position[2]; // layout units, y down
    float corner;
    float skew;
    float em[2];
    float inverse_scale[2];
    float band_scale[2];
    float band_offset[2];
    u32 location;    // x in bits 0-15, y in 16-31
    u32 band_counts; // horizontal - 1 in bits 0-15, vertical - 1 in 16-31
    u8 color[4];
};
static_assert(sizeof(GlyphVertex) == 60);

struct TextBuffer {
    u32 characters[TEXT_MAX_CHARACTERS]; // code point, change flags in bits 24-31; 0 ends
    u32 properties[TEXT_MAX_CHARACTERS]; // byte offset of the character's end, property in 24-31
    u32 glyphs[TEXT_MAX_CHARACTERS];     // glyph index, flags of its first character; TEXT_GLYPH_END ends
    u32 glyph_map[TEXT_MAX_CHARACTERS];  // first character, merged further characters in 24-31
    TextStyle styles[TEXT_MAX_STYLES];
    float direction;
    u32 character_count, glyph_count, style_count;
};

// Allocated once; main thread only.
TextBuffer &text_shared_buffer();
// The first right-to-left character decoded logs, once, that such text is drawn left to right;
// tests start that over.
void text_reset_right_to_left_note();

// The property byte of a code point (0 above 0x2FFFF).
u8 text_character_property(u32 code_point);
// sRGB byte to linear byte.
extern const u8 TEXT_SRGB_TO_LINEAR[256];

// Decodes one character of the `available` (at least 1) bytes: U+FFFD and one byte for a byte
// that cannot start a sequence, an invalid or a cut sequence. Returns the bytes consumed.
u32 utf8_next_code_point(const u8 *bytes, u32 available, u32 &code_point);

struct TextGroup {
    GlyphVertex *vertices; // null: count only
    u16 *indices;
    u32 vertex_count, index_count, base;
};
struct TextOutput {
    TextGroup main, effect;
};
struct TextCounts {
    u32 vertices[2], triangles[2]; // main, effect
};
struct TextBounds {
    float min[2], max[2];
};
// Ascending code points.
struct TextCharacterList {
    const u32 *codes;
    u32 count;
};
struct TextLine {
    u32 next_start;
    float width;
    u32 visible_end;
    float visible_width;
};

// `count` bytes, or -1 for up to the terminating zero. A null buffer is the shared one.
void text_decode(TextBuffer &b, const GlyphFontHeader *font, const TextStyle &base, const char *text,
                 i32 count);
void text_map_glyphs(TextBuffer &b, const GlyphFontHeader *font);

// Returns the number of non-control glyphs.
u32 text_count(const GlyphFontHeader *font, const TextStyle &base, const char *text, i32 count,
               TextCounts &counts, TextStyle *final_style, TextBuffer *b = nullptr);
// The output arrays must hold what text_count reported.
void text_emit(const GlyphFontHeader *font, const TextStyle &base, const char *text, i32 count,
               const float start[2], TextOutput &out, TextBounds *bounds, TextStyle *final_style,
               TextBuffer *b = nullptr);
float text_measure(const GlyphFontHeader *font, const TextStyle &base, const char *text, i32 count,
                   TextCharacterList trailing, float *width_without_trailing, TextStyle *final_style,
                   TextBuffer *b = nullptr);
void text_fit_line(const GlyphFontHeader *font, const TextStyle &style, const char *text, float width,
                   TextCharacterList break_after, TextCharacterList forced_break, TextCharacterList ignorable,
                   TextLine &line, TextStyle *final_style, TextBuffer *b = nullptr);
u32 text_break_lines(const GlyphFontHeader *font, const TextStyle &style, const char *text, u32 start,
                     float width, TextCharacterList break_after, TextCharacterList forced_break,
                     TextCharacterList ignorable, u32 max_lines, TextLine *lines, TextStyle *final_style,
                     TextBuffer *b = nullptr);

} // namespace tarrowen
