// Loads the input as a compiled "slug" glyph font, then looks glyphs up the way the text layout
// does: the character map, every list of each glyph reached and the glyphs those lists name, the
// outline glyphs and the tagged tables. Damaged data must end in the load's fatal error (the exit
// hook turns it into an exception here) with everything the load made freed, never in a read
// outside the data.
#include "application/gui/glyph_font.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/error_handler.h"
#include "support/archive_over.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"

#include <cstring>

using namespace tarrowen;

namespace {

volatile u32 sink;

// Floats are summed by their bits: their values may be anything.
u32 bits(float f) {
    u32 b;
    memcpy(&b, &f, 4);
    return b;
}

void read_glyph(const GlyphFontHeader *h, u32 glyph, u32 depth) {
    const GlyphRecord &g = glyph_font_record(h, glyph);
    u32 sum = g.horizontal_bands + g.band_location[0] + bits(g.advance);
    if (h->flags & GlyphFontHeader::OUTLINE) sum += glyph_font_outline_record(h, glyph).vertical_bands;
    const GlyphKerning *kerning = glyph_font_kerning(h, g);
    for (u32 i = 0; i < glyph_list_count(g.kerning); ++i)
        sum += kerning[i].preceding_glyph;
    const GlyphAnchor *anchors = glyph_font_anchors(h, g);
    for (u32 i = 0; i < g.base_anchor_count() + g.mark_anchor_count(); ++i)
        sum += anchors[i].id;
    const GlyphSubstitution *substitutions = glyph_font_substitutions(h, g);
    const u32 *sequence = glyph_font_sequences(h, g);
    for (u32 s = 0; s < glyph_list_count(g.sequences); ++s) {
        const u32 n = glyph_sequence_components(sequence[0]);
        for (u32 c = 0; c <= n; ++c)
            sum += sequence[1 + c];
        if (depth < 2 && s < 4) read_glyph(h, sequence[n + 1], depth + 1);
        sequence += n + 2;
    }
    for (u32 i = 0; i < glyph_list_count(g.substitutions); ++i) {
        sum += substitutions[i].selector;
        if (depth < 2 && i < 4) read_glyph(h, substitutions[i].replacement, depth + 1);
    }
    sink = sink + sum;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    test::throw_fatal_errors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    // Texel memory is what the header asks for: keep it to what a run can afford.
    const u64 header = GLYPH_FONT_RESOURCE_HEADER_BYTES;
    if (size >= header + sizeof(GlyphFontHeader)) {
        GlyphFontHeader h;
        memcpy(&h, data + header, sizeof h);
        for (const GlyphTextureData &t : h.textures)
            if (u64(t.width) * t.height * GLYPH_TEXEL_BYTES > (1u << 22)) return 0;
    }
    test::BoundedAllocator a(64 * size + (1u << 23));
    InputArchive archive = test::archive_over(memory_globals::default_allocator(), data, size);
    GlyphFont *font = nullptr;
    try {
        const IdString64 name("fuzz");
        font = static_cast<GlyphFont *>(GlyphFont::load(nullptr, &name, archive, a, nullptr));
    } catch (const test::FatalError &) {
        error_handler::reset_for_tests();
    }
    if (font) {
        const GlyphFontHeader *h = font->header;
        for (u32 c : {0u, 32u, 65u, 255u, 256u, 0x1F600u, 0xFFFFFFFFu})
            read_glyph(h, glyph_font_glyph(h, c), 0);
        for (u32 tag : {GLYPH_TABLE_OUTLINE, GLYPH_TABLE_UNDERLINE, GLYPH_TABLE_STRIKETHROUGH,
                        GLYPH_TABLE_SUBSCRIPT, GLYPH_TABLE_SUPERSCRIPT})
            if (const void *table = glyph_font_table(h, tag)) {
                GlyphScriptTable bytes = {};
                memcpy(&bytes, table, tag == GLYPH_TABLE_OUTLINE ? 4 : sizeof bytes);
                sink = sink + bits(bytes.scale[0]) + bits(bytes.offset[1]);
            }
        GlyphFont::unload(nullptr, font, a, nullptr);
    }
    if (a.live != 0) __builtin_trap();
    return 0;
}
