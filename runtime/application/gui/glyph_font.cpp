/*
 * Finds tables by tag and glyph indices by code point in a font's raw data. Header offsets are
 * followed without bounds checks, so the data must have been checked beforehand.
 */
#include "application/gui/glyph_font.h"

#include <cstring>

namespace tarrowen {

const void *glyph_font_table(const GlyphFontHeader *header, u32 tag) {
    const u8 *entry = glyph_font_bytes(header, header->directory_offset);
    for (u32 i = 0; i < header->directory_count; ++i, entry += 8) {
        u32 entry_tag;
        i32 offset;
        memcpy(&entry_tag, entry, 4);
        memcpy(&offset, entry + 4, 4);
        if (entry_tag == tag) return entry + offset;
    }
    return nullptr;
}

u32 glyph_font_glyph(const GlyphFontHeader *header, u32 code_point) {
    const u32 *pages = reinterpret_cast<const u32 *>(glyph_font_bytes(header, header->page_array_offset));
    // Past the pages a code point counts as 0; without pages only the missing glyph is left.
    if (code_point >= u64(GLYPH_PAGE_GLYPHS) * header->page_count) code_point = 0;
    if (header->page_count == 0) return pages[0];
    i16 page;
    // Code point 0x141 reads entry 1 of the page index; if that holds 2, the glyph is word 2 * 256
    // + 65 = 577.
    memcpy(&page, glyph_font_bytes(header, header->page_index_offset) + 2 * (code_point >> 8), 2);
    if (page < 0) return pages[0];
    return pages[u32(page) * GLYPH_PAGE_GLYPHS + (code_point & 255)];
}

} // namespace tarrowen
