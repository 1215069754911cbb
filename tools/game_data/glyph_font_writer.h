/*
 * Turns a font described in plain structs into one contiguous block of bytes. A caller fills
 * `GlyphFontWriter`, whose defaults already make a font of one glyph and two 1 x 1 textures, and
 * calls `bytes`, which changes none of its fields. Sections are appended to one growing buffer,
 * their offsets noted in the header and in `Layout`, and the header is copied in last. Kerning,
 * anchors, sequences and substitutions are gathered from the glyphs into shared tables, which the
 * glyph records index by packed starts and counts. Offsets count from the font header, except the
 * directory's, which count from their own entry.
 */
#pragma once

// Writes compiled "slug" glyph fonts: the 16-byte resource header, the font header, the table
// directory with the outline, decoration and script tables, the character map's page index and
// pages, the glyph and outline glyph tables, the kerning, anchor, sequence and substitution
// tables, and the two textures' texels, stored raw, compressed or plane-split ("TCMP").

#include "application/gui/glyph_font.h"
#include "game_data/engine_names.h"
#include "game_data/glyph_texel_compressor.h"

#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace game_data {

struct GlyphFontWriter {
    struct Sequence {
        u32 features; // 16 bits
        std::vector<u32> components;
        u32 result;
    };
    struct Glyph {
        u8 flags = 0;
        u8 horizontal_bands = 1, vertical_bands = 1;
        float band_scale[2] = {1.0f, 1.0f};
        float bounds[4] = {0.0f, 0.0f, 0.5f, 0.5f};
        float advance = 0.5f;
        u16 band_location[2] = {0, 0}, multicolor_location[2] = {0, 0};
        std::vector<GlyphKerning> kerning;
        std::vector<GlyphAnchor> base_anchors, mark_anchors;
        std::vector<Sequence> sequences;
        std::vector<GlyphSubstitution> substitutions;
    };
    struct Texture {
        u32 width = 1, height = 1;
        u32 encoding = GLYPH_TEXELS_RAW;       // or GLYPH_TEXELS_PLANE_SPLIT, or any other value: compressed
        std::vector<u8> texels;                // width x height x 8 bytes; zeros when empty
        std::optional<std::vector<u8>> stored; // written as they stand in place of the encoded texels
    };

    u32 flags = 0;
    std::map<u32, u32> characters; // code point -> glyph; unmapped code points take glyph 0
    std::optional<u32> page_count; // else enough pages for the highest code point
    std::vector<Glyph> glyphs = {Glyph()};
    std::vector<Glyph> outline_glyphs; // empty: the outline table is the glyph table
    std::optional<float> outline_expansion;
    std::optional<GlyphDecorationTable> underline, strikethrough;
    std::optional<GlyphScriptTable> subscript, superscript;
    Texture curve, band;

    // Where the writer put things, as offsets from the font header.
    struct Layout {
        u32 directory = 0, page_index = 0, pages = 0, glyphs = 0, outline = 0;
        u32 kerning = 0, anchors = 0, sequences = 0, substitutions = 0, curve = 0, band = 0;
    };

    // Offset in the whole block of a font header word.
    static u32 header_word(u32 word) { return GLYPH_FONT_RESOURCE_HEADER_BYTES + 4 * word; }
    // `at` counts from the start of the block, as `header_word` gives it; an offset from `Layout`
    // needs GLYPH_FONT_RESOURCE_HEADER_BYTES added first. The four bytes must lie inside the
    // block.
    static void set_u32(std::vector<u8> &block, u64 at, u32 value) { memcpy(block.data() + at, &value, 4); }

    // Stored bytes given by the caller win over `texels` and go out unchanged, whatever the size
    // and encoding say. Otherwise the texels are padded with zeros or cut to the texture's size,
    // the product being taken in 64 bits.
    static std::vector<u8> stored_texels(const Texture &t) {
        if (t.stored) return *t.stored;
        std::vector<u8> texels = t.texels;
        texels.resize(u64(t.width) * t.height * GLYPH_TEXEL_BYTES);
        if (t.encoding == GLYPH_TEXELS_RAW) return texels;
        if (t.encoding == GLYPH_TEXELS_PLANE_SPLIT)
            texels = GlyphTexelCompressor::split_planes(texels, t.width, t.height);
        return GlyphTexelCompressor::compress(texels);
    }

    std::vector<u8> bytes(Layout *layout_out = nullptr) const {
        // Space for the header is reserved now, so that `font.size()` is at once the offset of the
        // next section from the font header.
        std::vector<u8> font(sizeof(GlyphFontHeader));
        Layout layout;
        const auto align = [&] {
            while (font.size() % 4)
                font.push_back(0);
        };
        const auto append = [&](const void *p, u64 n) {
            const u8 *b = static_cast<const u8 *>(p);
            font.insert(font.end(), b, b + n);
        };
        GlyphFontHeader h = {};
        h.flags = flags;

        struct Entry {
            u32 tag;
            std::vector<u8> table;
        };
        std::vector<Entry> entries;
        const auto table = [&](u32 tag, const void *p, u64 n) {
            const u8 *b = static_cast<const u8 *>(p);
            entries.push_back({tag, std::vector<u8>(b, b + n)});
        };
        if (outline_expansion) table(GLYPH_TABLE_OUTLINE, &*outline_expansion, 4);
        if (underline) table(GLYPH_TABLE_UNDERLINE, &*underline, sizeof *underline);
        if (strikethrough) table(GLYPH_TABLE_STRIKETHROUGH, &*strikethrough, sizeof *strikethrough);
        if (subscript) table(GLYPH_TABLE_SUBSCRIPT, &*subscript, sizeof *subscript);
        if (superscript) table(GLYPH_TABLE_SUPERSCRIPT, &*superscript, sizeof *superscript);
        layout.directory = h.directory_offset = u32(font.size());
        h.directory_count = u32(entries.size());
        font.resize(font.size() + 8 * entries.size());
        for (u32 i = 0; i < entries.size(); ++i) {
            const u32 entry = h.directory_offset + 8 * i;
            // The offset runs from the entry itself. With two entries after a header of H bytes,
            // the first table begins at H + 16, so the first offset is 16; if that table takes 4
            // bytes, the second entry, at H + 8, holds 12.
            const i32 offset = i32(font.size() - entry);
            memcpy(font.data() + entry, &entries[i].tag, 4);
            memcpy(font.data() + entry + 4, &offset, 4);
            append(entries[i].table.data(), entries[i].table.size());
        }

        // Code page 0 is always array page 0: its first glyph is the missing glyph.
        const u32 highest = characters.empty() ? 0 : characters.rbegin()->first;
        h.page_count = page_count ? *page_count : highest / GLYPH_PAGE_GLYPHS + 1;
        std::map<u32, std::vector<u32>> pages = {{0, std::vector<u32>(GLYPH_PAGE_GLYPHS, 0)}};
        for (const auto &c : characters) {
            std::vector<u32> &page = pages[c.first / GLYPH_PAGE_GLYPHS];
            // A page met for the first time is empty here and gets zeros, so its unmapped code
            // points lead to glyph 0; a page already sized stays as it is.
            page.resize(GLYPH_PAGE_GLYPHS);
            page[c.first % GLYPH_PAGE_GLYPHS] = c.second;
        }
        layout.page_index = h.page_index_offset = u32(font.size());
        // Numbers the pages in the order they are written. From C++17 on the right side of an
        // assignment is evaluated first, so the size is read before the key is inserted and the
        // numbers start at 0. With pages 0 and 3 the index reads 0, -1, -1, 1.
        std::map<u32, i16> numbers;
        for (const auto &p : pages)
            numbers[p.first] = i16(numbers.size());
        for (u32 i = 0; i < h.page_count; ++i) {
            const i16 number = numbers.count(i) ? numbers[i] : i16(-1);
            append(&number, 2);
        }
        align();
        layout.pages = h.page_array_offset = u32(font.size());
        for (const auto &p : pages)
            append(p.second.data(), 4 * p.second.size());

        std::vector<GlyphKerning> kerning;
        std::vector<GlyphAnchor> anchors;
        std::vector<u32> sequences;
        std::vector<GlyphSubstitution> substitutions;
        // Called for both glyph lists against the same tables, so the outline glyphs' entries
        // follow the glyphs' own.
        const auto records = [&](const std::vector<Glyph> &list) {
            for (const Glyph &g : list) {
                GlyphRecord r = {};
                r.flags = g.flags;
                r.horizontal_bands = g.horizontal_bands;
                r.vertical_bands = g.vertical_bands;
                memcpy(r.band_scale, g.band_scale, sizeof r.band_scale);
                memcpy(r.bounds, g.bounds, sizeof r.bounds);
                r.advance = g.advance;
                memcpy(r.band_location, g.band_location, sizeof r.band_location);
                memcpy(r.multicolor_location, g.multicolor_location, sizeof r.multicolor_location);
                // The start takes the low 20 bits and the count the upper 12, and the start has to
                // be read before the glyph's pairs are appended.
                r.kerning = u32(kerning.size()) | u32(g.kerning.size()) << 20;
                kerning.insert(kerning.end(), g.kerning.begin(), g.kerning.end());
                // Here the upper 12 bits are shared: 6 for the mark count, 6 for the base count.
                // The start points at the base anchors, with the marks straight after. Start 5
                // with 2 marks and 1 base gives 5 + 2097152 + 67108864 = 69206021.
                r.anchors =
                    u32(anchors.size()) | u32(g.mark_anchors.size()) << 20 | u32(g.base_anchors.size()) << 26;
                anchors.insert(anchors.end(), g.base_anchors.begin(), g.base_anchors.end());
                anchors.insert(anchors.end(), g.mark_anchors.begin(), g.mark_anchors.end());
                // The start counts 32-bit words while the count counts sequences, whose lengths
                // differ: features 2 with the one component 105 makes the words 131073, 105 and
                // the result.
                r.sequences = u32(sequences.size()) | u32(g.sequences.size()) << 20;
                for (const Sequence &s : g.sequences) {
                    sequences.push_back(s.features << 16 | u32(s.components.size()));
                    sequences.insert(sequences.end(), s.components.begin(), s.components.end());
                    sequences.push_back(s.result);
                }
                r.substitutions = u32(substitutions.size()) | u32(g.substitutions.size()) << 20;
                substitutions.insert(substitutions.end(), g.substitutions.begin(), g.substitutions.end());
                append(&r, sizeof r);
            }
        };
        layout.glyphs = h.glyph_offset = u32(font.size());
        records(glyphs);
        // An empty outline list shares the glyph table's offset, and the call below then adds
        // nothing.
        layout.outline = h.outline_offset = outline_glyphs.empty() ? h.glyph_offset : u32(font.size());
        records(outline_glyphs);
        layout.kerning = h.kerning_offset = u32(font.size());
        append(kerning.data(), sizeof(GlyphKerning) * kerning.size());
        layout.anchors = h.anchor_offset = u32(font.size());
        append(anchors.data(), sizeof(GlyphAnchor) * anchors.size());
        layout.sequences = h.sequence_offset = u32(font.size());
        append(sequences.data(), 4 * sequences.size());
        layout.substitutions = h.substitution_offset = u32(font.size());
        append(substitutions.data(), sizeof(GlyphSubstitution) * substitutions.size());

        const Texture *textures[2] = {&curve, &band};
        u32 *at[2] = {&layout.curve, &layout.band};
        for (u32 t = 0; t < 2; ++t) {
            const std::vector<u8> stored = stored_texels(*textures[t]);
            h.textures[t] = {textures[t]->width, textures[t]->height, textures[t]->encoding,
                             u32(stored.size()), u32(font.size())};
            *at[t] = u32(font.size());
            append(stored.data(), stored.size());
            align();
        }
        memcpy(font.data(), &h, sizeof h);
        if (layout_out) *layout_out = layout;

        // The resource header goes in front after the offsets are fixed, so they stay relative to
        // the font header.
        std::vector<u8> block(GLYPH_FONT_RESOURCE_HEADER_BYTES, 0);
        block.insert(block.end(), font.begin(), font.end());
        return block;
    }
};

} // namespace game_data
