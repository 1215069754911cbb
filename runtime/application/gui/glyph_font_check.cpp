/*
 * Vets a font's bytes in a fixed order: header size, both textures, the directory's known tables,
 * then the character map and the glyphs it leads to. Each step returns null or a constant message,
 * and the first fault ends the check. Offsets are tested before anything is read through them, and
 * that order must be kept. Glyphs are walked from a stack of pending ones, held in scratch memory
 * that goes back to the caller's allocator before the result is returned.
 */
#include "application/gui/glyph_font_check.h"

#include "application/gui/glyph_font.h"
#include "foundation/memory/allocator.h"

#include <cstring>

namespace tarrowen {

namespace {

// Subtracting after the first test avoids a sum that could wrap. With size 100 and offset 90, 20
// bytes fail because 10 are left.
bool font_span_fits(u64 offset, u64 bytes, u64 size) {
    return offset <= size && bytes <= size - offset;
}

// Tables are read as words in place.
bool font_table_fits(u64 offset, u64 bytes, u64 size, u32 alignment = 4) {
    // The offset alone is tested for alignment, so the data must itself start on a word boundary
    // for such reads.
    return offset % alignment == 0 && font_span_fits(offset, bytes, size);
}

struct TextureChecks {
    const char *empty, *too_large, *raw_outside, *stored_outside;
};
const TextureChecks TEXTURE_CHECKS[2] = {
    {"has a curve texture without texels", "has a curve texture larger than the engine takes",
     "has raw curve texels outside the data", "has stored curve texels outside the data"},
    {"has a band texture without texels", "has a band texture larger than the engine takes",
     "has raw band texels outside the data", "has stored band texels outside the data"},
};

const char *texture_fault(const GlyphTextureData &t, const TextureChecks &checks, u64 size) {
    if (t.width == 0 || t.height == 0) return checks.empty;
    // For huge dimensions this product can wrap, so the width and height limits are tested along
    // with the byte limit.
    const u64 bytes = u64(t.width) * t.height * GLYPH_TEXEL_BYTES;
    if (t.width > GLYPH_FONT_MAX_TEXTURE_WIDTH || t.height > GLYPH_FONT_MAX_TEXTURE_HEIGHT ||
        bytes > GLYPH_FONT_MAX_TEXTURE_BYTES)
        return checks.too_large;
    if (t.encoding == GLYPH_TEXELS_RAW)
        return font_span_fits(t.offset, bytes, size) ? nullptr : checks.raw_outside;
    // Covers where the stored bytes lie, not whether they unpack to the full texture.
    return font_span_fits(t.offset, t.stored_size, size) ? nullptr : checks.stored_outside;
}

struct DirectoryTable {
    u32 tag, bytes;
    const char *fault;
};
const DirectoryTable DIRECTORY_TABLES[] = {
    {GLYPH_TABLE_OUTLINE, 4, "has its `OTLN` table outside the data"},
    {GLYPH_TABLE_UNDERLINE, sizeof(GlyphDecorationTable), "has its `UNDR` table outside the data"},
    {GLYPH_TABLE_STRIKETHROUGH, sizeof(GlyphDecorationTable), "has its `STRK` table outside the data"},
    {GLYPH_TABLE_SUBSCRIPT, sizeof(GlyphScriptTable), "has its `SUBS` table outside the data"},
    {GLYPH_TABLE_SUPERSCRIPT, sizeof(GlyphScriptTable), "has its `SUPS` table outside the data"},
};

// The tables a lookup by tag finds: the first entry of each tag.
const char *directory_fault(const GlyphFontHeader &h, const u8 *data, u64 size) {
    if (h.directory_count == 0) return nullptr;
    if (!font_table_fits(h.directory_offset, u64(h.directory_count) * 8, size))
        return "has its table directory outside the data";
    for (const DirectoryTable &table : DIRECTORY_TABLES) {
        for (u32 i = 0; i < h.directory_count; ++i) {
            const u64 entry = h.directory_offset + u64(i) * 8;
            u32 tag;
            i32 offset;
            memcpy(&tag, data + entry, 4);
            memcpy(&offset, data + entry + 4, 4);
            if (tag != table.tag) continue;
            // Offsets are signed, so a table may lie in front of its entry: entry 112 with offset
            // -40 gives 72, with -120 gives -8, which is refused before the cast to u64.
            const i64 at = i64(entry) + offset;
            if (at < 0 || !font_table_fits(u64(at), table.bytes, size)) return table.fault;
            // Later entries of the same tag are left unchecked, since glyph_font_table returns the
            // first.
            break;
        }
    }
    return nullptr;
}

// The glyphs the character map reaches, followed through substitutions and sequences; each is
// checked once.
struct GlyphWalk {
    const GlyphFontHeader &h;
    const u8 *data;
    u64 size;
    u64 glyphs; // records that fit in the glyph table
    u8 *seen;   // a bit per glyph
    // A stack with room for one word per glyph. That is enough because reach sets the seen bit
    // before pushing, so no glyph enters twice.
    u32 *pending, count = 0;

    // Queues a glyph for glyph_fault unless it was reached before; the caller supplies the message
    // for an index outside the table. Glyph 13 is bit 5 of byte 1.
    const char *reach(u32 glyph, const char *fault) {
        if (glyph >= glyphs) return fault;
        if (seen[glyph >> 3] & (1u << (glyph & 7))) return nullptr;
        seen[glyph >> 3] |= u8(1u << (glyph & 7));
        pending[count++] = glyph;
        return nullptr;
    }
    u32 word(u64 offset) const {
        u32 w;
        memcpy(&w, data + offset, 4);
        return w;
    }

    // Expects a glyph that passed reach, whose record therefore fits. Checks the lists the record
    // points at and feeds replacement and result glyphs back to reach, which can lengthen the
    // stack.
    const char *glyph_fault(u32 glyph) {
        // Outline records share the glyph's index, so the table must hold glyph + 1 of them: glyph
        // 2 needs 3 * 64 = 192 bytes.
        if ((h.flags & GlyphFontHeader::OUTLINE) &&
            !font_table_fits(h.outline_offset, (u64(glyph) + 1) * sizeof(GlyphRecord), size))
            return "has an outline glyph outside the data";
        GlyphRecord g;
        memcpy(&g, data + h.glyph_offset + u64(glyph) * sizeof(GlyphRecord), sizeof g);
        // An empty list is not checked, so a font without kerning may have any kerning offset.
        const u64 kernings = glyph_list_count(g.kerning);
        if (kernings &&
            !font_table_fits(h.kerning_offset,
                             (glyph_list_first(g.kerning) + kernings) * sizeof(GlyphKerning), size))
            return "has a kerning list outside its table";
        const u64 anchors = g.base_anchor_count() + g.mark_anchor_count();
        if (anchors && !font_table_fits(h.anchor_offset,
                                        (glyph_list_first(g.anchors) + anchors) * sizeof(GlyphAnchor), size))
            return "has an anchor list outside its table";
        const u64 substitutions = glyph_list_count(g.substitutions);
        if (substitutions) {
            const u64 first = glyph_list_first(g.substitutions);
            if (!font_table_fits(h.substitution_offset, (first + substitutions) * sizeof(GlyphSubstitution),
                                 size))
                return "has a substitution list outside its table";
            for (u64 i = first; i < first + substitutions; ++i) {
                const u32 replacement = word(h.substitution_offset + i * sizeof(GlyphSubstitution) + 4);
                if (const char *fault = reach(replacement, "substitutes a glyph outside its glyph table"))
                    return fault;
            }
        }
        const u32 sequences = glyph_list_count(g.sequences);
        if (sequences) {
            if (h.sequence_offset % 4) return "has a sequence outside its table";
            // Counted in words from the sequence table. A sequence at 10 with 3 components has its
            // header at 10, components at 11 to 13 and result at 14; the next one starts at 15.
            u64 at = glyph_list_first(g.sequences);
            for (u32 s = 0; s < sequences; ++s) {
                // The header word must fit before its component count can be read; the second test
                // then covers the whole sequence.
                if (!font_span_fits(h.sequence_offset, (at + 1) * 4, size))
                    return "has a sequence outside its table";
                const u64 components = glyph_sequence_components(word(h.sequence_offset + at * 4));
                if (!font_span_fits(h.sequence_offset, (at + components + 2) * 4, size))
                    return "has a sequence outside its table";
                const u32 result = word(h.sequence_offset + (at + components + 1) * 4);
                if (const char *fault =
                        reach(result, "has a sequence whose glyph is outside its glyph table"))
                    return fault;
                at += components + 2;
            }
        }
        return nullptr;
    }
};

enum : u32 { PAGE_NUMBERS = 32768 }; // the i16 page numbers that may name a page

const char *glyph_map_fault(const GlyphFontHeader &h, const u8 *data, u64 size, Allocator &a) {
    const u64 page_bytes = u64(GLYPH_PAGE_GLYPHS) * 4;
    if (!font_table_fits(h.page_index_offset, u64(h.page_count) * 2, size, 2))
        return "has its page index outside the data";
    // Every code point without a page falls back on the first glyph of the first page.
    if (!font_table_fits(h.page_array_offset, 4, size)) return "has its page array outside the data";
    if (h.glyph_offset % 4) return "has a misaligned glyph table";
    // No glyph count is read from the header, so the table is taken to run to the end of the data:
    // size 1000 and offset 200 leave room for 12 records.
    const u64 glyphs = h.glyph_offset <= size ? (size - h.glyph_offset) / sizeof(GlyphRecord) : 0;
    if (glyphs > ~u32(0)) return "has more glyphs than the engine takes";

    const u64 seen_bytes = (glyphs + 7) / 8, pages_seen_bytes = PAGE_NUMBERS / 8;
    const u64 scratch_bytes = pages_seen_bytes + seen_bytes + glyphs * 4;
    u8 *scratch = static_cast<u8 *>(a.allocate(scratch_bytes ? scratch_bytes : 1, 4).pointer);
    if (!scratch) return "has more glyphs than memory holds";
    // The pending glyphs first: they are words.
    u32 *pending = reinterpret_cast<u32 *>(scratch);
    u8 *pages_seen = scratch + glyphs * 4;
    memset(pages_seen, 0, pages_seen_bytes + seen_bytes);
    GlyphWalk walk = {h, data, size, glyphs, pages_seen + pages_seen_bytes, pending};

    // Seeds the walk with the fallback glyph, which a font with no pages still uses.
    const char *fault =
        walk.reach(walk.word(h.page_array_offset), "maps a character to a glyph outside its glyph table");
    for (u32 i = 0; !fault && i < h.page_count; ++i) {
        i16 page;
        memcpy(&page, data + h.page_index_offset + u64(i) * 2, 2);
        if (page < 0 || (pages_seen[page >> 3] & (1u << (page & 7)))) continue;
        pages_seen[page >> 3] |= u8(1u << (page & 7));
        const u64 at = h.page_array_offset + u64(page) * page_bytes;
        if (!font_span_fits(at, page_bytes, size)) {
            fault = "has a page outside the data";
            break;
        }
        for (u32 c = 0; !fault && c < GLYPH_PAGE_GLYPHS; ++c)
            fault = walk.reach(walk.word(at + c * 4), "maps a character to a glyph outside its glyph table");
    }
    // Ends because each glyph is pushed at most once. A loop instead of recursion keeps long
    // substitution chains off the call stack.
    while (!fault && walk.count)
        fault = walk.glyph_fault(walk.pending[--walk.count]);
    a.deallocate(scratch);
    return fault;
}

} // namespace

const char *glyph_font_fault(const u8 *data, u64 size, Allocator &a) {
    if (size < sizeof(GlyphFontHeader)) return "ends inside its header";
    GlyphFontHeader h;
    memcpy(&h, data, sizeof h);
    for (u32 t = 0; t < 2; ++t)
        if (const char *fault = texture_fault(h.textures[t], TEXTURE_CHECKS[t], size)) return fault;
    if (const char *fault = directory_fault(h, data, size)) return fault;
    return glyph_map_fault(h, data, size, a);
}

} // namespace tarrowen
