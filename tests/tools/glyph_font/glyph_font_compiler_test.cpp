// The font compiler against FreeType's own reading of DejaVu Sans, the bands it lists curves in,
// and the sources it refuses.
#include "application/gui/glyph_font.h"
#include "application/gui/glyph_font_check.h"
#include "foundation/memory/memory_globals.h"
#include "game_data/game_sources.h"
#include "game_data/game_writer.h"
#include "game_data/render_data.h"
#include "glyph_font/glyph_font_compiler.h"
#include "support/test_file_system.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace tarrowen::test {
namespace {

// Compiles one font source for the whole suite and opens the same font file with FreeType, so that
// compiled records can be compared with an independent reading. The first two tests look into the
// shared compiled block through header() and record(): one checks metrics, the other decodes the
// curve and band textures and recomputes which curve belongs in which band. The other tests
// compile sources of their own, for error messages, for the writer's result and for the materials
// a font brings along. The suite needs DejaVu Sans at this path.
const char DEJAVU[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The characters the tests look up, such as 'A', 'V', 'f', 'i' and 'o', must stay within these
// ranges. The ligature turns 102, 105 ('f', 'i') into 64257, which is U+FB01.
const std::string SOURCE = std::string("font = \"") + DEJAVU +
                           "\"\nranges = [[32, 126], [160, 255]]\n"
                           "ligatures = [{ sequence = [102, 105] result = 64257 }]\n";

class GlyphFontCompilerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        memory_globals::init();
        const game_data::SourceFile f("fonts/sans.glyph_font", SOURCE);
        const std::string bytes = game_data::compile_glyph_font(f, "");
        block = new std::vector<u8>(bytes.begin(), bytes.end());
        // FreeType returns 0 for success, hence the ASSERT_FALSE around its calls.
        ASSERT_FALSE(FT_Init_FreeType(&library));
        ASSERT_FALSE(FT_New_Face(library, DEJAVU, 0, &face));
    }
    static void TearDownTestSuite() {
        // The face goes before the library, because closing the library also destroys the faces
        // opened from it.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        delete block;
        memory_globals::shutdown();
    }
    static const GlyphFontHeader *header() {
        // The font data follows a resource header in the block. The pointer refers into the block
        // without copying, so it and all records reached through it last only as long as the
        // block.
        return reinterpret_cast<const GlyphFontHeader *>(block->data() + GLYPH_FONT_RESOURCE_HEADER_BYTES);
    }
    static u32 glyph(u32 code_point) { return glyph_font_glyph(header(), code_point); }
    // A code point the font lacks has index 0, so this then gives the missing glyph's record.
    static const GlyphRecord &record(u32 code_point) {
        return glyph_font_record(header(), glyph(code_point));
    }

    // Made in SetUpTestSuite and released in TearDownTestSuite; the tests only read it.
    static std::vector<u8> *block;
    static FT_Library library;
    static FT_Face face;
};
std::vector<u8> *GlyphFontCompilerTest::block;
FT_Library GlyphFontCompilerTest::library;
FT_Face GlyphFontCompilerTest::face;

TEST_F(GlyphFontCompilerTest, MetricsKerningAndLigaturesAreFreeTypes) {
    // The whole font is validated first, since the accessors used below follow offsets stored in
    // it. A null result means no fault was found.
    ASSERT_EQ(glyph_font_fault(block->data() + GLYPH_FONT_RESOURCE_HEADER_BYTES,
                               block->size() - GLYPH_FONT_RESOURCE_HEADER_BYTES,
                               memory_globals::default_allocator()),
              nullptr);
    // FreeType reports font units while the records hold fractions of an em: with 2048 units per
    // em, 1024 units become 0.5.
    const double upem = face->units_per_EM;
    const u32 a = FT_Get_Char_Index(face, 'A'), v = FT_Get_Char_Index(face, 'V');
    ASSERT_FALSE(FT_Load_Glyph(face, a, FT_LOAD_NO_SCALE));
    // This refers to the face's single glyph slot, which the next FT_Load_Glyph overwrites, so the
    // values must be compared before another glyph is loaded.
    const FT_Glyph_Metrics &m = face->glyph->metrics;
    const GlyphRecord &r = record('A');
    EXPECT_NEAR(r.advance, m.horiAdvance / upem, 1e-6);
    EXPECT_NEAR(r.bounds[0], m.horiBearingX / upem, 1e-6);
    // The bounds run left, bottom, right, top. FreeType gives the top edge and the height, so a
    // top of 10 and a height of 12 put the bottom at -2.
    EXPECT_NEAR(r.bounds[1], (m.horiBearingY - m.height) / upem, 1e-6);
    EXPECT_NEAR(r.bounds[2], (m.horiBearingX + m.width) / upem, 1e-6);
    EXPECT_NEAR(r.bounds[3], m.horiBearingY / upem, 1e-6);
    EXPECT_GE(r.horizontal_bands, 2);

    FT_Vector kern;
    ASSERT_FALSE(FT_Get_Kerning(face, a, v, FT_KERNING_UNSCALED, &kern));
    // The pair must really be kerned in the font, or the comparison below would prove little.
    ASSERT_NE(kern.x, 0);
    const GlyphRecord &second = record('V');
    // Kerning is stored with the second glyph of a pair: for "AV" the entry is in the list of 'V'
    // and names 'A' as the preceding glyph.
    const GlyphKerning *k = glyph_font_kerning(header(), second);
    bool found = false;
    for (u32 i = 0; i < glyph_list_count(second.kerning); ++i)
        if (k[i].preceding_glyph == glyph('A')) {
            EXPECT_NEAR(k[i].kerning, kern.x / upem, 1e-6);
            found = true;
        }
    EXPECT_TRUE(found);

    // 'f' starts the ligature: the one component 'i', the result the font's U+FB01.
    const GlyphRecord &f = record('f');
    ASSERT_EQ(glyph_list_count(f.sequences), 1u);
    const u32 *s = glyph_font_sequences(header(), f);
    // The shift binds tighter than the or, so the expected word is 0x20001. The component glyph
    // and the result glyph follow it.
    EXPECT_EQ(s[0], 2u << 16 | 1u);
    EXPECT_EQ(s[1], glyph('i'));
    // The result is only required to be neither the missing glyph nor the plain 'f'.
    EXPECT_NE(s[2], 0u);
    EXPECT_NE(s[2], glyph('f'));
    EXPECT_EQ(record(' ').horizontal_bands, 0) << "a space has nothing to draw";
    EXPECT_EQ(glyph(0x3B1), 0u) << "code points outside the ranges are the missing glyph";

    EXPECT_TRUE(header()->flags & GlyphFontHeader::UNDERLINE);
    const auto *underline =
        static_cast<const GlyphDecorationTable *>(glyph_font_table(header(), GLYPH_TABLE_UNDERLINE));
    ASSERT_NE(underline, nullptr);
    EXPECT_NEAR(underline->thickness, face->underline_thickness / upem, 1e-6);
    EXPECT_NE(glyph_font_table(header(), GLYPH_TABLE_STRIKETHROUGH), nullptr);
    const auto *sub =
        static_cast<const GlyphScriptTable *>(glyph_font_table(header(), GLYPH_TABLE_SUBSCRIPT));
    ASSERT_NE(sub, nullptr);
    EXPECT_GT(sub->scale[1], 0.3f);
    EXPECT_LT(sub->offset[1], 0.0f) << "subscripts sit below the baseline";
}

// Every curve of 'o' is listed in every band a point of it lies in, and in no band it stays out of.
TEST_F(GlyphFontCompilerTest, BandsListTheCurvesThatCrossThem) {
    const GlyphFontHeader *h = header();
    const GlyphTextureData &ct = h->textures[GlyphFontHeader::CURVE],
                           &bt = h->textures[GlyphFontHeader::BAND];
    // Both textures have 8 bytes a texel. Widening to 64 bits before multiplying keeps the size
    // from wrapping, and the scratch space holds one row of the wider texture.
    std::vector<u8> curve(u64(ct.width) * ct.height * 8), band(u64(bt.width) * bt.height * 8),
        scratch(u64(std::max(ct.width, bt.width)) * 8);
    ASSERT_EQ(GlyphFont::fill_textures(h, curve.data(), band.data(), scratch.data()), nullptr);
    // Reads 16-bit channel k of the texel at a linear index: texel 5, channel 1 starts at byte 5 *
    // 8 + 2 = 42. memcpy avoids any demand on alignment.
    const auto texel = [](const std::vector<u8> &t, u32 width, u64 at, u32 k) {
        u16 v;
        memcpy(&v, t.data() + at * 8 + 2 * k, 2);
        (void)width;
        return v;
    };
    const GlyphRecord &o = record('o');
    const u32 n[2] = {o.horizontal_bands, o.vertical_bands};
    ASSERT_GE(n[0], 2u);
    // Column and row become one linear index: location (3, 2) in a texture 100 wide is texel 203.
    // Band headers and curve lists are addressed from here.
    const u64 start = u64(o.band_location[1]) * bt.width + o.band_location[0];
    // Kept across both directions, so the vertical pass also tests the curves found in horizontal
    // bands.
    std::set<u64> every;
    for (u32 direction = 0; direction < 2; ++direction) {
        // Horizontal bands (listed first) split y, vertical bands x.
        const u32 axis = direction == 0 ? 1 : 0;
        // The scale is in bands per unit, so its reciprocal is the extent of one band.
        const float low = o.bounds[axis], size = 1.0f / o.band_scale[axis];
        std::vector<std::set<u64>> listed(n[direction]);
        for (u32 b = 0; b < n[direction]; ++b) {
            // The headers of the vertical bands follow those of the horizontal ones: with 4
            // horizontal bands, vertical band 1 is at start + 5. Channel 0 holds the number of
            // curves and channel 1 the list's offset from start.
            const u64 header_texel = start + direction * n[0] + b;
            const u32 count = texel(band, bt.width, header_texel, 0),
                      offset = texel(band, bt.width, header_texel, 1);
            for (u32 i = 0; i < count; ++i) {
                const u64 entry = start + offset + i;
                // An entry stores the column and row of the curve's first texel; the linear index
                // made from them identifies the curve.
                listed[b].insert(u64(texel(band, bt.width, entry, 1)) * ct.width +
                                 texel(band, bt.width, entry, 0));
            }
            every.insert(listed[b].begin(), listed[b].end());
        }
        for (u64 c : every) {
            // Three control points of x and y lie packed in six consecutive channels. The first
            // two points fill texel c, and the third takes channels 0 and 1 of texel c + 1.
            float p[3][2];
            for (u32 k = 0; k < 3; ++k)
                for (u32 j = 0; j < 2; ++j)
                    p[k][j] =
                        glyph_font::half_value(texel(curve, ct.width, c + (2 * k + j) / 4, (2 * k + j) % 4));
            float lo = 1e9f, hi = -1e9f;
            std::vector<bool> touched(n[direction]);
            // Walks the quadratic curve at 257 points including both ends, and records its extent
            // along the axis and the bands it enters.
            for (u32 step = 0; step <= 256; ++step) {
                const float t = step / 256.0f;
                const float v =
                    (1 - t) * (1 - t) * p[0][axis] + 2 * t * (1 - t) * p[1][axis] + t * t * p[2][axis];
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                // With low 0 and size 0.25, v = 0.6 gives 2.4 and so band 2. A point on the upper
                // bound would give n, and rounding could give -1, so both are clamped to the edge
                // bands.
                const int b = std::clamp(int(std::floor((v - low) / size)), 0, int(n[direction]) - 1);
                touched[b] = true;
                EXPECT_TRUE(listed[b].count(c)) << "curve at texel " << c << " missing from band " << b;
            }
            for (u32 b = 0; b < n[direction]; ++b) {
                // The curve's extent must overlap the band, with a small tolerance for rounding at
                // band edges.
                const bool reaches = hi >= low + b * size - 1e-4f && lo <= low + (b + 1) * size + 1e-4f;
                if (listed[b].count(c))
                    EXPECT_TRUE(reaches || touched[b]) << "curve " << c << " in band " << b;
            }
        }
    }
    EXPECT_GE(every.size(), 8u) << "'o' has two closed contours";
}

TEST_F(GlyphFontCompilerTest, BadSourcesNameTheFileAndLine) {
    // The messages are matched as substrings. 983040 in the last case is 0xF0000, which the error
    // prints as U+F0000.
    const struct {
        const char *text, *message;
    } cases[] = {
        {"font = \"missing.ttf\"\nranges = [[32, 126]]\n", "missing.ttf: not a font"},
        {"font = \"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\"\nranges = [[65, 90], [32, 64]]\n",
         "line 2: the ranges are not in ascending order"},
        {"font = \"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\"\nranges = [[90, 65]]\n",
         "line 2: a range ends before it starts"},
        {"font = \"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\"\nranges = [[32, 126]]\nkerning = true\n",
         "line 3"},
        {"font = \"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\"\nranges = [[32, 126]]\n"
         "ligatures = [{ sequence = [102, 105] result = 983040 }]\n",
         "line 3: /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf has no glyph for U+F0000"},
    };
    for (const auto &c : cases) {
        const game_data::SourceFile f("fonts/bad.glyph_font", c.text);
        // Stays empty if nothing is thrown, and then both searches below fail.
        std::string message;
        try {
            game_data::compile_glyph_font(f, "/nowhere");
        } catch (const game_data::SourceError &e) {
            message = e.message;
        }
        EXPECT_NE(message.find("fonts/bad.glyph_font"), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.text << " gave: " << message;
    }
}

TEST_F(GlyphFontCompilerTest, TheWriterWritesNothingForABadFont) {
    TempDirectory folder;
    const std::string source = folder.file("game"), output = folder.file("out");
    std::filesystem::create_directories(source + "/fonts");
    folder.write("game/settings.ini", "boot_package = \"boot\"\n");
    // The font file named here is not created, so compiling this source must fail.
    folder.write("game/fonts/sans.glyph_font", "font = \"sans.ttf\"\nranges = [[32, 126]]\n");
    EXPECT_EQ(game_data::write_game("write_sample_data", source, output, source + "/settings.ini"), 1);
    // A failed run must not leave a database behind that could pass for a finished one.
    EXPECT_FALSE(std::filesystem::exists(output + "/exploded_database.db"));
}

// A game with a font gets every text material variant, unless it brings its own.
TEST_F(GlyphFontCompilerTest, AGameWithFontsGetsTheTextMaterials) {
    TempDirectory folder;
    std::filesystem::create_directories(folder.file("fonts"));
    std::filesystem::create_directories(folder.file("core/materials"));
    folder.write("fonts/sans.glyph_font", SOURCE);
    // Has the name of one of the generated variants but a colour of its own, so the result shows
    // which of the two was kept.
    folder.write("core/materials/slug_text_depth.material", "color = [1, 0, 0]\nlayer = \"gui\"\n");
    std::map<std::string, std::string> materials;
    for (const game_data::Resource &r : game_data::compile_game(folder.path))
        if (r.type == "material") materials[r.name] = r.bytes;
    // The game's own file takes the place of a variant instead of adding to the number, so the
    // count equals that of the text materials.
    EXPECT_EQ(materials.size(), game_data::text_material_names().size());
    for (const char *name :
         {"core/materials/slug_text", "core/materials/slug_text_weight",
          "core/materials/slug_text_weight_super_multi_color_masked", "core/materials/slug_text_write_mask"})
        EXPECT_TRUE(materials.count(name)) << name;
    // The resource must match, byte for byte, one built from the colour and layer in the game's
    // own file.
    EXPECT_EQ(materials["core/materials/slug_text_depth"],
              game_data::material_resource("core/materials/slug_text_depth",
                                           std::array<float, 3>{1, 0, 0}.data(), "gui"));
    // Guards against variants that differ in name but hold the same bytes.
    EXPECT_NE(materials["core/materials/slug_text"], materials["core/materials/slug_text_weight"]);
}

} // namespace
} // namespace tarrowen::test
