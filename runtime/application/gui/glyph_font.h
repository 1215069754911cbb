#pragma once

#include "engine/renderer/resources/render_resource.h"
#include "foundation/utility/id_string.h"

#include <cstddef>

namespace tarrowen {

struct InputArchive;

// A four-character code as the font data and text styles store it: the first character in the
// most significant byte.
constexpr u32 four_character_code(const char (&c)[5]) {
    return u32(u8(c[0])) << 24 | u32(u8(c[1])) << 16 | u32(u8(c[2])) << 8 | u32(u8(c[3]));
}

enum : u32 {
    GLYPH_TABLE_OUTLINE = four_character_code("OTLN"),
    GLYPH_TABLE_UNDERLINE = four_character_code("UNDR"),
    GLYPH_TABLE_STRIKETHROUGH = four_character_code("STRK"),
    GLYPH_TABLE_SUBSCRIPT = four_character_code("SUBS"),
    GLYPH_TABLE_SUPERSCRIPT = four_character_code("SUPS"),
    // A texture encoding: compressed, then split into byte planes per row.
    GLYPH_TEXELS_PLANE_SPLIT = four_character_code("TCMP"),
    GLYPH_TEXELS_RAW = 0,
    GLYPH_TEXEL_BYTES = 8,
    GLYPH_CURVE_TEXTURE_FORMAT = 16, // four 16-bit floats
    GLYPH_BAND_TEXTURE_FORMAT = 28,  // four 16-bit unsigned integers
    GLYPH_PAGE_GLYPHS = 256,
    // In front of the font header in a compiled font.
    GLYPH_FONT_RESOURCE_HEADER_BYTES = 16,
};

// Where one of the two textures' texels are stored.
struct GlyphTextureData {
    u32 width, height;
    u32 encoding; // GLYPH_TEXELS_RAW, GLYPH_TEXELS_PLANE_SPLIT, anything else compressed
    u32 stored_size;
    u32 offset;
};

// The font header; every offset counts from its first byte. The unread words are the compiler's.
struct GlyphFontHeader {
    enum Flags : u32 { MULTICOLOR = 1, OUTLINE = 2, UNDERLINE = 4, STRIKETHROUGH = 8 };
    enum Texture : u32 { CURVE = 0, BAND = 1 };

    u32 flags;
    u32 directory_count;
    u32 directory_offset;  // entries {u32 tag, i32 offset from the entry}
    u32 page_count;        // of 256 code points each
    u32 page_index_offset; // i16 per page: its number in the page array, negative without glyphs
    u32 page_array_offset; // pages of 256 u32 glyph indices
    u32 unread_6;
    u32 glyph_offset;   // GlyphRecord per glyph index
    u32 outline_offset; // the outline effect's glyph records, same indices
    u32 unread_9;
    u32 kerning_offset;      // GlyphKerning entries
    u32 anchor_offset;       // GlyphAnchor entries
    u32 sequence_offset;     // u32 words
    u32 substitution_offset; // GlyphSubstitution entries
    u32 unread_14[4];
    GlyphTextureData textures[2];
};
static_assert(sizeof(GlyphFontHeader) == 112 && offsetof(GlyphFontHeader, textures) == 72);

// A list field of a glyph record: the first entry in bits 0-19, the count in 20-31.
inline u32 glyph_list_first(u32 field) {
    return field & 0xFFFFF;
}
inline u32 glyph_list_count(u32 field) {
    return field >> 20;
}

struct GlyphRecord {
    enum Flags : u8 { MARK = 1, MULTICOLOR_SHADOW = 2 };

    u8 flags;
    u8 unread_1;
    u8 horizontal_bands; // 0: nothing to draw
    u8 vertical_bands;
    float band_scale[2];
    float bounds[4]; // xmin, ymin, xmax, ymax
    float advance;
    u16 band_location[2];
    u16 multicolor_location[2];
    u8 unread_40[4];
    u32 kerning;       // list: pairs in which this glyph is the second
    u32 anchors;       // first in bits 0-19, mark anchors in 20-25, base anchors (listed first) in 26-31
    u32 sequences;     // list: first word and number of sequences that start with this glyph
    u32 substitutions; // list
    u8 unread_60[4];

    u32 base_anchor_count() const { return anchors >> 26; }
    u32 mark_anchor_count() const { return (anchors >> 20) & 63; }
};
static_assert(sizeof(GlyphRecord) == 64 && offsetof(GlyphRecord, kerning) == 44);

struct GlyphKerning {
    u32 preceding_glyph;
    float kerning;
};

struct GlyphAnchor {
    u32 id;
    float x, y;
};

// A sequence is a header word (feature mask in bits 16-31, component count n in 0-7), n component
// glyphs and the resulting glyph.
inline u32 glyph_sequence_components(u32 header_word) {
    return header_word & 0xFF;
}

struct GlyphSubstitution {
    u32 selector; // feature mask in bits 0-23, required form in 24-31 (0 any)
    u32 replacement;
};

// The UNDR and STRK tables.
struct GlyphDecorationTable {
    float thickness, bottom;
    u16 locations[2][2]; // normal, multicolour: x, y in the band texture
};

// The SUBS and SUPS tables.
struct GlyphScriptTable {
    float scale[2], offset[2];
};

// A loaded "slug" resource. All zero (no header) when loaded without rendering.
struct GlyphFont {
    const GlyphFontHeader *header;
    u32 font_key; // IdString32 of the resource name
    TextureDescription *curve;
    TextureDescription *band;
    void *block;

    // The resource type's callbacks. Damaged data is fatal, naming the resource and the check.
    static void *load(void *user, const IdString64 *name, InputArchive &archive, Allocator &a, void *context);
    static void unload(void *user, void *font, Allocator &a, void *context);
    // Without rendering: the font stays all zero and its data is never kept.
    static void *load_empty(void *user, const IdString64 *name, InputArchive &archive, Allocator &a,
                            void *context);
    static void unload_empty(void *user, void *font, Allocator &a, void *context);

    // Writes both textures' texels (width x height x 8 bytes each) from data already checked against
    // its block. The scratch row takes the wider texture's row; null uses a shared one. Null, or what
    // is wrong with the stored texels.
    static const char *fill_textures(const GlyphFontHeader *header, u8 *curve_texels, u8 *band_texels,
                                     u8 *scratch);
};
static_assert(sizeof(GlyphFont) == 40);

// The first directory entry's table of that tag, or null. The load checks the tables of the five
// tags above only.
const void *glyph_font_table(const GlyphFontHeader *header, u32 tag);
// The glyph index of a code point; pages without glyphs and code points past the pages give the
// glyph of code point 0.
u32 glyph_font_glyph(const GlyphFontHeader *header, u32 code_point);

inline const u8 *glyph_font_bytes(const GlyphFontHeader *header, u32 offset) {
    return reinterpret_cast<const u8 *>(header) + offset;
}
inline const GlyphRecord &glyph_font_record(const GlyphFontHeader *header, u32 glyph) {
    return reinterpret_cast<const GlyphRecord *>(glyph_font_bytes(header, header->glyph_offset))[glyph];
}
inline const GlyphRecord &glyph_font_outline_record(const GlyphFontHeader *header, u32 glyph) {
    return reinterpret_cast<const GlyphRecord *>(glyph_font_bytes(header, header->outline_offset))[glyph];
}
// The first entries of a glyph's lists.
inline const GlyphKerning *glyph_font_kerning(const GlyphFontHeader *header, const GlyphRecord &g) {
    return reinterpret_cast<const GlyphKerning *>(glyph_font_bytes(header, header->kerning_offset)) +
           glyph_list_first(g.kerning);
}
inline const GlyphAnchor *glyph_font_anchors(const GlyphFontHeader *header, const GlyphRecord &g) {
    return reinterpret_cast<const GlyphAnchor *>(glyph_font_bytes(header, header->anchor_offset)) +
           glyph_list_first(g.anchors);
}
inline const u32 *glyph_font_sequences(const GlyphFontHeader *header, const GlyphRecord &g) {
    return reinterpret_cast<const u32 *>(glyph_font_bytes(header, header->sequence_offset)) +
           glyph_list_first(g.sequences);
}
inline const GlyphSubstitution *glyph_font_substitutions(const GlyphFontHeader *header,
                                                         const GlyphRecord &g) {
    return reinterpret_cast<const GlyphSubstitution *>(
               glyph_font_bytes(header, header->substitution_offset)) +
           glyph_list_first(g.substitutions);
}

} // namespace tarrowen
