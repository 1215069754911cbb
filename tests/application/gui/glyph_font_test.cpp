/*
 * Fonts are written to memory by the game data writer and read back through the engine's lookups,
 * its texel decoder and its resource loader. The first tests look up characters, tables and glyph
 * lists in the header inside such a block. The next ones hand chosen stored bytes to the decoder,
 * or let the compressor make them, and compare the texels that come out. The last ones load and
 * unload whole fonts, watching the recorded texture commands and the memory left over, and then
 * damage a good font one check at a time.
 */
#include "application/gui/glyph_font.h"

#include "engine/renderer/resources/dds_image.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "support/archive_over.h"
#include "support/crash_capture.h"
#include "game_data/glyph_font_writer.h"
#include "support/resource_records.h"
#include "support/test_allocator.h"

#include <functional>
#include <gmock/gmock.h>
#include <numeric>
#include <random>
#include <set>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

// The pointer looks into the block behind its resource header, so the vector must stay alive and
// unchanged as long as the result is used.
const GlyphFontHeader *header_of(const std::vector<u8> &block) {
    return reinterpret_cast<const GlyphFontHeader *>(block.data() + GLYPH_FONT_RESOURCE_HEADER_BYTES);
}

// The values wrap after 255: 296 bytes from 1 run 1 to 255, then 0, then 1 to 40.
std::vector<u8> counting_bytes(u64 n, u8 first = 0) {
    std::vector<u8> out(n);
    std::iota(out.begin(), out.end(), first);
    return out;
}

// The generator is passed by reference, so successive calls give different bytes, while a fixed
// seed gives the same ones in each run.
std::vector<u8> random_bytes(std::mt19937 &random, u64 n) {
    std::vector<u8> out(n);
    for (u8 &b : out)
        b = u8(random());
    return out;
}

std::vector<u8> joined(std::initializer_list<std::vector<u8>> parts) {
    std::vector<u8> out;
    for (const std::vector<u8> &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A page covers 256 code points, so 0x1F600 lies in page 0x1F6 and the index has 0x1F7 entries.
// Two kinds of miss differ: 'B' shares a page with 'A' and gives that page's empty entry, 0, while
// a code point whose page is absent or past the index gives what code point 0 maps to, here 3.
TEST(GlyphFont, TheCharacterMapFallsBackOnTheGlyphOfCodePointZero) {
    GlyphFontWriter w;
    w.glyphs.resize(4);
    w.characters = {{0, 3}, {'A', 1}, {0x1F600, 2}};
    const std::vector<u8> block = w.bytes();
    const GlyphFontHeader *h = header_of(block);
    ASSERT_EQ(h->page_count, 0x1F7u);
    const std::pair<u32, u32> cases[] = {
        {'A', 1},        {'B', 0}, // in a page, unmapped
        {0, 3},                    // the missing glyph
        {0x300, 3},                // a page without glyphs: negative in the page index
        {0x1F600, 2},              // the last page
        {0x1F700, 3},              // past the pages
        {0xFFFFFFFF, 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(glyph_font_glyph(h, c.first), c.second) << std::hex << c.first;
}

TEST(GlyphFont, TablesAreFoundByTagAndAMissingTagGivesNone) {
    GlyphFontWriter w;
    // Only these two tables are set, so the lookups for the subscript and the underline must come
    // back null.
    w.outline_expansion = 0.125f;
    w.superscript = GlyphScriptTable{{0.5f, 0.6f}, {0.1f, 0.4f}};
    const std::vector<u8> block = w.bytes();
    const GlyphFontHeader *h = header_of(block);
    const auto *outline = static_cast<const float *>(glyph_font_table(h, GLYPH_TABLE_OUTLINE));
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(*outline, 0.125f);
    const auto *sups = static_cast<const GlyphScriptTable *>(glyph_font_table(h, GLYPH_TABLE_SUPERSCRIPT));
    ASSERT_NE(sups, nullptr);
    EXPECT_EQ(sups->scale[1], 0.6f);
    EXPECT_EQ(sups->offset[1], 0.4f);
    EXPECT_EQ(glyph_font_table(h, GLYPH_TABLE_SUBSCRIPT), nullptr);
    EXPECT_EQ(glyph_font_table(h, GLYPH_TABLE_UNDERLINE), nullptr);
    EXPECT_EQ(GLYPH_TABLE_OUTLINE, 0x4F544C4Eu) << "the first character in the top byte";
}

// In 0xFFF00005 the low 20 bits give the first entry, 5, and the top 12 the count, 4095. Anchors
// split that count again: 0x08100002 holds first 2, then 1 mark in bits 20 to 25 and 2 bases in
// bits 26 to 31.
TEST(GlyphFont, ListFieldsSplitTwentyAndTwelveBitsAndAnchorsTwentySixAndSix) {
    GlyphRecord g = {};
    g.kerning = 0xFFF00005;
    g.anchors = 0x08100002; // first 2, one mark anchor, two base anchors
    EXPECT_EQ(glyph_list_first(g.kerning), 5u);
    EXPECT_EQ(glyph_list_count(g.kerning), 4095u);
    EXPECT_EQ(glyph_list_first(g.anchors), 2u);
    EXPECT_EQ(g.mark_anchor_count(), 1u);
    EXPECT_EQ(g.base_anchor_count(), 2u);

    // Through a written font: the second glyph's lists start after the first one's.
    GlyphFontWriter w;
    // The glyphs share one table for each kind of list. The first glyph has two kernings and one
    // anchor, so the second glyph's kernings start at 2 and its anchors at 1.
    w.glyphs.resize(2);
    w.glyphs[0].kerning = {{1, 0.25f}, {0, 0.5f}};
    w.glyphs[0].base_anchors = {{7, 0, 0}};
    w.glyphs[0].substitutions = {{0x2, 1}};
    w.glyphs[1].kerning = {{0, -0.125f}};
    w.glyphs[1].base_anchors = {{1, 0.5f, 0.5f}, {2, 0.5f, 1.0f}};
    w.glyphs[1].mark_anchors = {{3, 0, 0.25f}};
    w.glyphs[1].sequences = {{0x2, {0, 1}, 0}};
    w.glyphs[1].substitutions = {{0x01000000, 0}};
    const std::vector<u8> block = w.bytes();
    const GlyphFontHeader *h = header_of(block);
    const GlyphRecord &second = glyph_font_record(h, 1);
    EXPECT_EQ(second.kerning, 2u | 1u << 20);
    EXPECT_EQ(glyph_font_kerning(h, second)[0].kerning, -0.125f);
    EXPECT_EQ(second.anchors, 1u | 1u << 20 | 2u << 26);
    // The bases come before the marks in the table, so a glyph's marks are found by skipping its
    // base count.
    const GlyphAnchor *anchors = glyph_font_anchors(h, second);
    EXPECT_EQ(anchors[0].id, 1u) << "base anchors first";
    EXPECT_EQ(anchors[1].id, 2u);
    EXPECT_EQ(anchors[2].id, 3u) << "then the marks";
    // The first word packs the features above the number of components: 0x2 and the two components
    // {0, 1} make 0x00020002.
    const u32 *sequence = glyph_font_sequences(h, second);
    EXPECT_EQ(sequence[0], 0x2u << 16 | 2u) << "features and component count";
    // The first glyph's substitution comes before this one, so reading the wrong start would give
    // selector 0x2.
    EXPECT_EQ(glyph_font_substitutions(h, second)->selector, 0x01000000u);
}

// A font whose band texture stores exactly these bytes in that encoding.
struct StoredBand {
    // Owns the bytes that `header` points into, so keep the whole object, not just the pointer.
    std::vector<u8> block;
    const GlyphFontHeader *header() const { return header_of(block); }
};
StoredBand stored_band(u32 width, u32 height, u32 encoding, const std::vector<u8> &stored) {
    GlyphFontWriter w;
    // One curve texel of 8 bytes, which is what `filled_band` has room for.
    w.curve.texels = counting_bytes(8, 100);
    // With stored bytes given, the texel field stays empty and the compressor is not used, so a
    // test can hand the decoder streams the compressor would not make.
    w.band = {width, height, encoding, {}, stored};
    return {w.bytes()};
}

// What fill_textures wrote into the band texture, with 8 guard bytes after it that must stay 0xEE.
std::vector<u8> filled_band(const GlyphFontHeader *h, u8 *scratch = nullptr, const char **fault = nullptr,
                            std::vector<u8> *curve_out = nullptr) {
    const GlyphTextureData &band = h->textures[GlyphFontHeader::BAND];
    // Eight bytes a texel; widening the width first keeps the product out of 32-bit arithmetic.
    const u64 bytes = u64(band.width) * band.height * 8;
    std::vector<u8> curve(8), texels(bytes + 8, 0xEE);
    // A null scratch row is allowed and makes the decoder use its own.
    const char *result = GlyphFont::fill_textures(h, curve.data(), texels.data(), scratch);
    if (fault) *fault = result;
    if (curve_out) *curve_out = curve;
    EXPECT_EQ(std::vector<u8>(texels.end() - 8, texels.end()), std::vector<u8>(8, 0xEE))
        << "past the texture";
    // Drops the guard bytes, which have been checked by now, so that callers compare the texture
    // alone.
    texels.resize(bytes);
    return texels;
}

// A control byte holds the form in its top three bits and m in the low five. Distances count from
// the last byte written, so 0 is one byte back. In 0x84 0x01 0x27 the form is 4 and m is 4: it
// copies 4 + 4 = 8 bytes from distance 0x127 = 295, which is 296 back and so the start of `lit`.
// The expected sizes are whole texels: 38 x 8 = 304 = 296 + 8.
TEST(GlyphFont, FillTexturesDecodesEveryStoredForm) {
    // 296 bytes fill 37 texels and are too long for the one-byte literal form, which ends at 255 +
    // 33 = 288.
    const std::vector<u8> lit = counting_bytes(296, 1);
    // Where m only tells the short length from the long one, any value but 0 selects the long one;
    // 7 here does the same as the 1 and 31 of other rows.
    const auto control = [](u32 form, u32 m) { return std::vector<u8>{u8(form << 5 | m)}; };
    const struct Case {
        const char *what;
        u32 width;
        std::vector<u8> stored, texels;
    } cases[] = {
        {"form 0: m + 1 literal bytes",
         1,
         {0x02, 'A', 'B', 'C', 0x04, 'D', 'E', 'F', 'G', 'H'},
         {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}},
        {"form 2 at distance 0 repeats the last byte",
         1,
         {0x01, 'A', 'B', 0x40, 0x00, 0x01, 'C', 'D'},
         {'A', 'B', 'B', 'B', 'B', 'B', 'C', 'D'}},
        {"form 1, m = 0: b1 + 33 literal bytes", 5, joined({{0x20, 40 - 33}, counting_bytes(40)}),
         counting_bytes(40)},
        {"form 1, m != 0: (b1 b2) + 289 literal bytes", 37, joined({{0x3F, 0, 296 - 289}, lit}), lit},
        {"form 3, m = 0: b1 + 36 bytes at distance b2",
         5,
         {0x00, 'X', 0x60, 39 - 36, 0},
         std::vector<u8>(40, 'X')},
        {"form 3, m != 0: (b1 b2) + 292 bytes at distance b3", 37,
         joined({{0x03, 'A', 'B', 'C', 'D'}, control(3, 7), {0, 0, 3}}),
         [] {
             // 74 x 4 = 296 bytes: the four literal ones and the 292 copied, which overlap their
             // own source and so repeat it.
             std::vector<u8> v;
             for (int i = 0; i < 74; ++i)
                 v.insert(v.end(), {'A', 'B', 'C', 'D'});
             return v;
         }()},
        {"form 4: m + 4 bytes at distance (b1 b2)", 38,
         joined({{0x21, 0, 296 - 289}, lit, {0x84, 0x01, 0x27}}),
         joined({lit, std::vector<u8>(lit.begin(), lit.begin() + 8)})},
        {"form 5, m = 0: b1 + 36 bytes at distance (b2 b3)", 42,
         joined({{0x21, 0, 296 - 289}, lit, {0xA0, 4, 0x01, 0x27}}),
         joined({lit, std::vector<u8>(lit.begin(), lit.begin() + 40)})},
        {"form 5, m != 0: (b1 b2) + 292 bytes at distance (b3 b4)", 74,
         joined({{0x21, 0, 296 - 289}, lit, {0xBF, 0, 4, 0x01, 0x27}}), joined({lit, lit})},
        {"a stop after a full texture", 1, {0x07, 1, 2, 3, 4, 5, 6, 7, 8, 0xE0, 0x55}, counting_bytes(8, 1)},
        {"writing stops at the texture's end",
         1,
         {0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         counting_bytes(8, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const StoredBand font = stored_band(c.width, 1, 1, c.stored);
        EXPECT_EQ(filled_band(font.header()), c.texels);
    }
}

TEST(GlyphFont, FillTexturesCopiesRawTexelsExactlyAndJoinsPlaneSplitRows) {
    // Raw: width x height x 8 bytes, not the stored size's worth.
    const StoredBand raw = stored_band(2, 1, GLYPH_TEXELS_RAW, counting_bytes(24));
    std::vector<u8> curve;
    // 2 x 1 x 8 = 16 bytes are due although 24 are stored. Copying all 24 would run over exactly
    // the 8 guard bytes.
    EXPECT_EQ(filled_band(raw.header(), nullptr, nullptr, &curve), counting_bytes(16));
    EXPECT_EQ(curve, counting_bytes(8, 100)) << "the curve texture too";

    // Two rows of 2 texels: each plane of 4 bytes starts with 1 and is otherwise 0 (differences).
    std::vector<u8> planes = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const StoredBand split =
        stored_band(2, 2, GLYPH_TEXELS_PLANE_SPLIT, joined({{0x0F}, planes, {0x0F}, planes}));
    // The result must be the same with the decoder's own scratch row and with one from the caller,
    // who has to provide a full row: 2 texels x 8 = 16 bytes.
    for (bool shared : {true, false}) {
        std::vector<u8> own(16, 0);
        const std::vector<u8> texels = filled_band(split.header(), shared ? nullptr : own.data());
        ASSERT_EQ(texels.size(), 32u);
        for (u32 i = 0; i < 32; i += 4) {
            u32 word;
            memcpy(&word, texels.data() + i, 4);
            EXPECT_EQ(word, 0x01010101u) << i;
        }
        if (!shared) EXPECT_EQ(own, planes) << "the given scratch row held the last row";
    }

    // A row of distinct bytes survives the split and join.
    std::mt19937 random(5);
    const std::vector<u8> texels = random_bytes(random, 3 * 2 * 8);
    GlyphFontWriter w;
    // Here the texels are given and nothing stored, so the writer does the splitting and
    // compressing that the decoder has to undo.
    w.band = {3, 2, GLYPH_TEXELS_PLANE_SPLIT, texels, std::nullopt};
    const std::vector<u8> block = w.bytes();
    EXPECT_EQ(filled_band(header_of(block)), texels);
}

// The texture takes 8 bytes. 0x07 promises 8 literals and 3 follow; 0x40 lacks its distance byte;
// 0x44 0x02 reaches three bytes back when only two are written. Form 6 (0xC0) stops the decoding:
// the five literals after it would just fill the texture, but are not read.
TEST(GlyphFont, DamagedStoredTexelsAreRefusedByName) {
    const struct Case {
        std::vector<u8> stored;
        const char *fault;
    } cases[] = {
        {{0x40}, "has band texels that end inside a run"},
        {{0x07, 1, 2, 3}, "has band texels that end inside a run"},
        {{0xBF, 0, 4, 0x01}, "has band texels that end inside a run"},
        {{0x40, 0x00, 0x03, 1, 2, 3, 4}, "has band texels that copy from before their start"},
        {{0x01, 1, 2, 0x44, 0x02}, "has band texels that copy from before their start"},
        {{0x02, 1, 2, 3}, "has band texels that decode to less than the texture"},
        {{0x02, 1, 2, 3, 0xC0, 0x04, 1, 2, 3, 4, 5}, "has band texels that decode to less than the texture"},
        {{}, "has band texels that decode to less than the texture"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        const StoredBand font = stored_band(1, 1, 7, c.stored);
        const char *fault = nullptr;
        filled_band(font.header(), nullptr, &fault);
        EXPECT_STREQ(fault, c.fault);
    }
}

// The texels are made so that each part calls for certain forms. The stream is then walked control
// byte by control byte to collect the forms used, and at last decoded again.
TEST(GlyphFont, TheCompressorEmitsEveryFormAndItsStreamsDecodeToTheTexels) {
    std::mt19937 random(11);
    // Random bytes hardly ever repeat, so the compressor has to store them as literals.
    const auto fresh = [&](u64 n) { return random_bytes(random, n); };
    // Appends n bytes that repeat v from its start, which makes a match at a distance of v's size:
    // 100 is near, 300 far, and 4 bytes repeated over 400 make one long overlapping match.
    const auto twice = [](const std::vector<u8> &v, u64 n) {
        std::vector<u8> out = v;
        for (u64 i = 0; i < n; ++i)
            out.push_back(v[i % v.size()]);
        return out;
    };
    std::vector<u8> texels = joined({
        twice(fresh(10), 10),   // a short literal, a short near match
        twice(fresh(100), 100), // a literal with one length byte, a near match of one length byte
        twice(fresh(4), 400),   // a long near match
        twice(fresh(300), 20),  // a literal with two length bytes, a short far match
        twice(fresh(300), 100), // a far match of one length byte
        twice(fresh(400), 400), // a long far match
    });
    // The band below has two rows of 8-byte texels, so its size must be a multiple of 16. The
    // parts add up to 2144 = 134 x 16 and get no padding; the rounding matters once a part changes
    // size.
    texels.resize((texels.size() + 15) / 16 * 16, 0x5A);

    const std::vector<u8> stored = GlyphTexelCompressor::compress(texels);
    std::set<std::pair<u32, bool>> forms;
    // Operand bytes after the control byte, by form and by whether m is 0. Literal bytes are not
    // included.
    static const u8 OPERANDS[6][2] = {{0, 0}, {1, 2}, {1, 1}, {2, 3}, {2, 2}, {3, 4}};
    // The step is the control byte, its operands and its literals. One wrong length would make the
    // walk take data for a control byte.
    for (u64 i = 0; i < stored.size();) {
        const u32 t = stored[i] >> 5;
        const bool m = stored[i] & 31;
        // Guards the table lookup below and also shows that the compressor writes no stop.
        ASSERT_LT(t, 6u);
        // In forms 0, 2 and 4 m is part of the length and not a variant, so it is recorded as
        // false there.
        forms.insert({t, m && t != 0 && t != 2 && t != 4});
        u64 literal = 0;
        if (t == 0) literal = (stored[i] & 31) + 1;
        // The operand bytes are stored high byte first: 0x3F, 0, 7 means 0 x 256 + 7 + 289 = 296
        // literals.
        if (t == 1) literal = m ? stored[i + 1] * 256 + stored[i + 2] + 289 : stored[i + 1] + 33;
        i += 1 + OPERANDS[t][m] + literal;
    }
    const std::set<std::pair<u32, bool>> every = {{0, false}, {1, false}, {1, true},  {2, false}, {3, false},
                                                  {3, true},  {4, false}, {5, false}, {5, true}};
    EXPECT_EQ(forms, every);

    for (u32 encoding : {1u, u32(GLYPH_TEXELS_PLANE_SPLIT)}) {
        GlyphFontWriter w;
        w.band = {u32(texels.size() / 16), 2, encoding, texels, std::nullopt};
        const std::vector<u8> block = w.bytes();
        // Asked only of the plain encoding, as splitting into planes changes the repeats that the
        // compressor finds.
        if (encoding == 1) EXPECT_LT(header_of(block)->textures[1].stored_size, texels.size());
        EXPECT_EQ(filled_band(header_of(block)), texels) << encoding;
    }
}

// Loads fonts from bytes in memory with two allocators: `allocator` serves the archive and the
// context, `fonts` what a font keeps. Leftover blocks in `fonts` are therefore the font's own.
class GlyphFontResource : public testing::Test {
protected:
    void TearDown() override { context.reset(); }

    // Without a context of its own a call records into the fixture's.
    GlyphFont *load(const std::vector<u8> &bytes, RenderResourceContext *c = nullptr) {
        InputArchive archive = archive_over(allocator, bytes.data(), bytes.size());
        return static_cast<GlyphFont *>(GlyphFont::load(nullptr, &name, archive, fonts, c ? c : &context));
    }

    // Compressed curve texels, plane-split band texels.
    static GlyphFontWriter two_textures() {
        // The sizes follow from 8 bytes a texel: 4 x 2 gives 64 and 2 x 3 gives 48.
        GlyphFontWriter w;
        w.curve = {4, 2, 1, twice_counting(64), std::nullopt};
        w.band = {2, 3, GLYPH_TEXELS_PLANE_SPLIT, twice_counting(48), std::nullopt};
        return w;
    }
    // The second half repeats the first, which gives the compressor a match to find. n has to be
    // even; an odd one would yield a byte less.
    static std::vector<u8> twice_counting(u32 n) {
        std::vector<u8> v = counting_bytes(n / 2);
        v.insert(v.end(), v.begin(), v.end());
        return v;
    }

    // The order of these members matters: the handles and the context are built from the allocator
    // above them and, being destroyed in reverse, go before it.
    TestAllocator allocator, fonts;
    RenderResourceHandleAllocator handles{allocator};
    RenderResourceContext context{{&allocator, &allocator}, handles, nullptr};
    const IdString64 name{"fonts/body"};
};

TEST_F(GlyphFontResource, ALoadKeepsTheBlockFillsBothTexturesAndRecordsCurveThenBand) {
    const std::vector<u8> bytes = two_textures().bytes();
    GlyphFont *font = load(bytes);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(reinterpret_cast<const u8 *>(font->header), static_cast<u8 *>(font->block) + 16);
    // The font keeps the whole block, resource header included, byte for byte as written.
    EXPECT_EQ(memcmp(font->block, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(font->font_key, IdString32(name).id());
    const struct {
        TextureDescription *t;
        u32 format, width, height;
        std::vector<u8> texels;
    } textures[] = {{font->curve, 16, 4, 2, twice_counting(64)}, {font->band, 28, 2, 3, twice_counting(48)}};
    const std::vector<ResourceRecord> records = records_of(context);
    ASSERT_EQ(records.size(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        const TextureDescription &t = *textures[i].t;
        EXPECT_EQ(t.resource.type, u32(RenderResource::TEXTURE));
        EXPECT_NE(t.resource.handle, u32(render_resource_handle::NONE));
        EXPECT_EQ(t.format, textures[i].format);
        EXPECT_EQ(t.image_kind, u32(IMAGE_KIND_2D));
        EXPECT_EQ(t.width, textures[i].width);
        EXPECT_EQ(t.height, textures[i].height);
        EXPECT_EQ(t.layers, 1u);
        EXPECT_EQ(t.mip_levels, 1u);
        ASSERT_EQ(t.surfaces.size(), 1u) << "one block of texels";
        const u8 *texels = static_cast<const u8 *>(t.surfaces[0]);
        EXPECT_EQ(std::vector<u8>(texels, texels + textures[i].texels.size()), textures[i].texels);
        EXPECT_EQ(records[i].kind, u32(RESOURCE_ALLOC_TEXTURE));
        EXPECT_EQ(records[i].at<u32>(8), textures[i].format) << "the curve first";
        EXPECT_EQ(records[i].at<u32>(48), 1u);
        // The record holds the address of the font's own texels and no copy, so they have to
        // outlive the command's use.
        EXPECT_EQ(records[i].at<const void *>(56), t.surfaces[0]);
    }
    // Taken now because the unload frees the descriptions these handles are read from.
    const u32 handles_given[2] = {font->curve->resource.handle, font->band->resource.handle};
    // Empties the context, so the records read after the unload are the unload's alone.
    context.reset();

    GlyphFont::unload(nullptr, font, fonts, &context);
    const std::vector<ResourceRecord> released = records_of(context);
    ASSERT_EQ(released.size(), 2u) << "each texture released once";
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_EQ(released[i].kind, u32(RESOURCE_DEALLOC_TEXTURE));
        EXPECT_EQ(released[i].at<u32>(4), handles_given[i]);
    }
    EXPECT_TRUE(fonts.blocks.empty()) << "texels, descriptions, block and font freed";
}

// The empty load is paired with the empty unload: neither touches a texture, but the font itself
// is still allocated and has to be freed.
TEST_F(GlyphFontResource, WithoutRenderingTheFontStaysAllZeroAndRecordsNothing) {
    const std::vector<u8> bytes = two_textures().bytes();
    InputArchive archive = archive_over(allocator, bytes.data(), bytes.size());
    GlyphFont *font =
        static_cast<GlyphFont *>(GlyphFont::load_empty(nullptr, &name, archive, fonts, &context));
    ASSERT_NE(font, nullptr);
    const GlyphFont zero = {};
    EXPECT_EQ(memcmp(font, &zero, sizeof zero), 0);
    EXPECT_TRUE(records_of(context).empty());
    GlyphFont::unload_empty(nullptr, font, fonts, &context);
    EXPECT_TRUE(records_of(context).empty());
    EXPECT_TRUE(fonts.blocks.empty());
}

TEST_F(GlyphFontResource, DamagedDataIsFatalNamingTheFontAndTheCheck) {
    // The font has one of each thing the checks look at: glyph 1 has a kerning, an anchor and a
    // substitution, glyph 2 a sequence, besides a table and two mapped characters.
    GlyphFontWriter w;
    w.flags = GlyphFontHeader::OUTLINE;
    w.glyphs.resize(3);
    w.characters = {{'a', 1}, {'b', 2}};
    w.glyphs[1].kerning = {{2, 0.1f}};
    w.glyphs[1].base_anchors = {{1, 0, 0}};
    w.glyphs[1].substitutions = {{1, 2}};
    w.glyphs[2].sequences = {{1, {1}, 0}};
    w.superscript = GlyphScriptTable{{0.5f, 0.5f}, {0, 0.4f}};
    w.curve = {2, 2, 1, twice_counting(32), std::nullopt};
    GlyphFontWriter::Layout at;
    const std::vector<u8> good = w.bytes(&at);
    // The layout's offsets count from the font header, which follows 16 bytes of resource header.
    // Glyph records are 64 bytes, so glyphs + 64 is glyph 1 and glyphs + 128 glyph 2.
    const u64 glyphs = 16 + at.glyphs, header = 16;

    using Damage = std::function<void(std::vector<u8> &)>;
    // Captures by value, since the damage is done long after this call has returned.
    const auto word = [](u64 offset, u32 value) -> Damage {
        return [=](std::vector<u8> &b) { GlyphFontWriter::set_u32(b, offset, value); };
    };
    const auto header_word = [&](u32 index, u32 value) {
        return word(GlyphFontWriter::header_word(index), value);
    };
    // Examples of the values: 0xFFFFF | 1 << 20 is a list of one entry starting at 1048575. The
    // outline offset leaves 64 x 2 bytes, room for two of the three glyph records. The second
    // `SUPS` offset, added to its own position, directory + 4, gives 0, the start of the header.
    const struct Case {
        const char *fault;
        Damage damage;
    } cases[] = {
        {"ends inside its header", [](std::vector<u8> &b) { b.resize(16 + 111); }},
        {"has a curve texture without texels", header_word(18, 0)},
        {"has a band texture without texels", header_word(24, 0)},
        {"has a curve texture larger than the engine takes", header_word(18, 16385)},
        {"has a band texture larger than the engine takes",
         [&](std::vector<u8> &b) {
             // Two words are changed here because the total is what counts: 16384 x 16384 texels
             // of 8 bytes are 2 GiB.
             header_word(23, 16384)(b);
             header_word(24, 16384)(b);
         }},
        {"has stored curve texels outside the data", header_word(21, u32(good.size()))},
        {"has stored curve texels outside the data", header_word(22, 0xFFFFFFF0)},
        {"has raw band texels outside the data", header_word(24, 1000)},
        {"has curve texels that copy from before their start",
         [&](std::vector<u8> &b) { b[header + at.curve] = 0x40; }},
        {"has its table directory outside the data", header_word(1, 0x10000000)},
        {"has its `SUPS` table outside the data", word(header + at.directory + 4, 0x7FFFFFF0)},
        {"has its `SUPS` table outside the data",
         word(header + at.directory + 4, u32(-i32(at.directory) - 4))},
        {"has its page index outside the data", header_word(4, u32(good.size()))},
        {"has its page index outside the data", header_word(4, at.page_index + 1)},
        {"has its page array outside the data", header_word(5, u32(good.size()))},
        {"has a misaligned glyph table", header_word(7, at.glyphs + 2)},
        {"has a page outside the data",
         [&](std::vector<u8> &b) { memcpy(b.data() + header + at.page_index, "\x00\x10", 2); }},
        {"maps a character to a glyph outside its glyph table", word(header + at.pages + 4 * 'b', 1000)},
        {"maps a character to a glyph outside its glyph table", word(header + at.pages, 0x80000000)},
        {"has an outline glyph outside the data", header_word(8, u32(good.size() - 16 - 64 * 2))},
        {"has a kerning list outside its table", word(glyphs + 64 + 44, 0xFFFFF | 1u << 20)},
        {"has a kerning list outside its table", header_word(10, at.kerning + 2)},
        {"has an anchor list outside its table", word(glyphs + 64 + 48, 0x3F << 20)},
        {"has a substitution list outside its table", word(glyphs + 64 + 56, 0xFFFu << 20)},
        {"substitutes a glyph outside its glyph table", word(header + at.substitutions + 4, 1000)},
        {"has a sequence outside its table", word(glyphs + 128 + 52, 0xFFFFF | 1u << 20)},
        {"has a sequence outside its table", word(header + at.sequences, 0xFF)},
        {"has a sequence whose glyph is outside its glyph table", word(header + at.sequences + 8, 1000)},
    };
    // Loading the undamaged bytes first shows that a refusal below comes from the damage. The font
    // stays loaded, so its block count is the mark to which each refused load must return.
    GlyphFont *undamaged = load(good);
    ASSERT_NE(undamaged, nullptr);
    const size_t kept = fonts.blocks.size();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        // Each case damages a fresh copy, so faults do not add up and the message belongs to this
        // case.
        std::vector<u8> bytes = good;
        c.damage(bytes);
        CrashCapture crash;
        // The capture turns the fatal stop into an exit code, so the loop can go on to the next
        // case.
        EXPECT_EQ(crash.exit_code_of([&] { load(bytes); }), EXIT_CODE_CRASH);
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_THAT(crash.reports[0].message,
                    HasSubstr(std::string("Corrupt resource: the compiled `slug` data of `") +
                              name.to_string() + "` " + c.fault));
    }
    EXPECT_EQ(fonts.blocks.size(), kept) << "a refused load frees what it made";
    GlyphFont::unload(nullptr, undamaged, fonts, &context);
}

} // namespace
} // namespace tarrowen::test
