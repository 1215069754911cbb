/*
 * Checks GUI text from string to glyph vertices, along with measuring, wrapping, glyph lookups in
 * raw fonts and UTF-8 decoding. The fixture builds a small font in memory and enters it and two
 * text materials in a resource manager, where the GUI finds them by hashed name. Drawing picks a
 * material, writes it back into the parameters and emits one glyph record, which the tests drain
 * from the recording world and unpack into vertices. The tables point at fixture members, so the
 * entries have to be removed before those members are destroyed.
 */
#include "application/gui/gui.h"
#include "application/gui/gui_text.h"
#include "application/gui/text_layout.h"

#include "application/rendering/render_interface.h"
#include "application/rendering/render_world_proxy.h"
#include "engine/scene/material.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/resource/resource_manager.h"
#include "game_data/glyph_font_writer.h"
#include "support/material_resource.h"
#include "support/recording_render_world.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using TextRecords = std::vector<RecordingRenderWorld::Record>;

// The letters share glyph 1 and the space uses glyph 2, so expected sizes can be worked out by
// hand: at size 12 a letter advances 6 and a space 0.25 * 12 = 3.
GlyphFontWriter text_font_writer() {
    GlyphFontWriter w;
    w.glyphs.resize(3);
    for (u32 c = 'a'; c <= 'z'; ++c)
        w.characters[c] = 1;
    w.characters['A'] = 1;
    w.characters[' '] = 2;
    w.glyphs[1].bounds[0] = 0.0f;
    w.glyphs[2].horizontal_bands = 0;
    w.glyphs[2].advance = 0.25f;
    return w;
}

struct GuiTextFixture : testing::Test {
    GuiTextFixture() {
        render_object_classes::ids[RENDER_CLASS_GUI] = 8;
        resources.register_type("slug");
        resources.register_type("material");
        resources.register_type("font");
        // The font points into font_bytes, past the resource header, so that vector must not be
        // resized while the font is in use.
        font = {
            reinterpret_cast<const GlyphFontHeader *>(font_bytes.data() + GLYPH_FONT_RESOURCE_HEADER_BYTES),
            1, nullptr, nullptr, nullptr};
        ScopedLock l(resources.lock);
        resources.find_type(IdString64("slug").id())->resources[IdString64("fonts/test")] = {&font, 1};
        auto &materials = resources.find_type(IdString64("material").id())->resources;
        // Just two variants get a material, no flags and weight boost. Text that needs another one
        // is not drawn.
        materials[IdString64(gui_text_material_name(0, 0))] = {&plain_resource, 1};
        materials[IdString64(gui_text_material_name(TextStyle::WEIGHT_BOOST, 0))] = {&weight_resource, 1};
    }
    ~GuiTextFixture() override {
        // This body runs before the members are destroyed, so the font and material resources
        // still exist when their entries go.
        resources.find_type(IdString64("slug").id())->resources.remove(IdString64("fonts/test"));
        auto &materials = resources.find_type(IdString64("material").id())->resources;
        materials.remove(IdString64(gui_text_material_name(0, 0)));
        materials.remove(IdString64(gui_text_material_name(TextStyle::WEIGHT_BOOST, 0)));
        auto &fonts = resources.find_type(IdString64("font").id())->resources;
        if (fonts.find(IdString64("fonts/raw"))) fonts.remove(IdString64("fonts/raw"));
    }
    std::unique_ptr<Gui> make(bool immediate = true) {
        GuiSettings s = {};
        s.is_screen = 1;
        s.scale = {1, 1};
        s.immediate = immediate;
        auto g = std::make_unique<Gui>(a, s, &resources, &proxy);
        world.attach(g->reference, 5);
        return g;
    }
    // The font's own copy of the text material for the layout flags.
    static Material *font_material(Gui &g, u32 layout_flags) {
        // The key mixes the material name with the font name, which gives each font its own copy.
        // Called after text(), this returns the pointer that text() chose.
        const u64 name = gui_text_material_name(layout_flags, 0);
        return g.material(gui_font_text_material_key(name, IdString64("fonts/test").id()), name).material;
    }
    GuiTextParameters params(const char *text, float size = 12.0f) {
        GuiTextParameters p;
        p.text = text;
        p.font = IdString64("fonts/test").id();
        p.size = size;
        return p;
    }
    static std::vector<GlyphVertex> vertices(const RecordingRenderWorld::Record &r) {
        std::vector<GlyphVertex> out(r.at<u32>(16));
        memcpy(out.data(), r.payload.data() + GuiGlyphRecord::VERTEX_OFFSET,
               out.size() * sizeof(GlyphVertex));
        return out;
    }

    TestAllocator a;
    RecordingRenderWorld world{a};
    ResourceManager resources{nullptr, nullptr, a};
    RenderWorldProxy proxy{a, nullptr, false};
    std::vector<u8> font_bytes = text_font_writer().bytes();
    GlyphFont font;
    Material plain{a, nullptr}, weight{a, nullptr};
    SingleMaterialResource plain_resource{&plain}, weight_resource{&weight};
};

TEST_F(GuiTextFixture, TextWritesOneGlyphRecordWithEffectsFirst) {
    for (bool immediate : {true, false}) {
        auto g = make(immediate);
        GuiTextParameters p = params("ab");
        // Alpha is zero. Unlike a rect, such text is skipped by a retained GUI too.
        p.colour = 0x00FFFFFF;
        EXPECT_EQ(g->text(1, p, nullptr, nullptr), nullptr);
        EXPECT_TRUE(world.take_records().empty()) << "invisible text writes nothing, immediate " << immediate;
    }
    auto g = make();
    GuiTextParameters p = params("ab");
    p.position[0] = 10.0f;
    p.position[1] = 50.0f;
    u32 count = 0;
    ASSERT_NE(g->text(1, p, &count, nullptr), nullptr);
    EXPECT_EQ(count, 12u);
    EXPECT_EQ(p.material, font_material(*g, 0));
    TextRecords r = world.take_records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, u32(GUI_GLYPHS));
    const std::vector<GlyphVertex> plain_text = vertices(r[0]);
    ASSERT_EQ(plain_text.size(), 12u);
    // The bottom-left corner, a pixel further left and down: screen text's quads take in the pixels
    // their edges cross.
    EXPECT_EQ(plain_text[0].position[0], 9.0f);
    EXPECT_EQ(plain_text[0].position[1], 51.0f);

    // The shadow doubles the 12 vertices to 24. At size 12 it is shifted by 12 * 0.04 = 0.48 in x
    // and 12 * 0.02 = 0.24 in y; the unshifted text starts at vertex 12.
    p.options = GuiTextParameters::EFFECT;
    p.effect = GuiTextParameters::SHADOW;
    g->text(1, p, &count, nullptr);
    r = world.take_records();
    ASSERT_EQ(r.size(), 1u);
    const std::vector<GlyphVertex> shadowed = vertices(r[0]);
    ASSERT_EQ(shadowed.size(), 24u);
    EXPECT_FLOAT_EQ(shadowed[0].position[0], 9.0f + 12.0f * 0.04f) << "the shadow comes first";
    EXPECT_FLOAT_EQ(shadowed[0].position[1], 51.0f + 12.0f * 0.02f);
    EXPECT_EQ(shadowed[0].color[3], 255);
    EXPECT_EQ(shadowed[0].color[0], 0) << "black shadow";
    EXPECT_EQ(shadowed[12].position[0], 9.0f);
}

TEST_F(GuiTextFixture, StyleFollowsSizeAndDirectives) {
    auto g = make();
    GuiTextParameters small = params("ab", 6.0f);
    g->text(1, small, nullptr, nullptr);
    EXPECT_EQ(small.material, font_material(*g, TextStyle::WEIGHT_BOOST));
    GuiTextParameters normal = params("ab", 12.0f);
    g->text(1, normal, nullptr, nullptr);
    EXPECT_EQ(normal.material, font_material(*g, 0));
    EXPECT_NE(normal.material, small.material);

    // The colour reaches all three letters whether the directive stands before or after them. The
    // directive itself makes no quads: 3 * 6 = 18 vertices.
    for (const char *text : {"abc{#color(255, 0, 0)}", "{#color(255, 0, 0)}abc"}) {
        GuiTextParameters p = params(text);
        p.options = GuiTextParameters::FORMAT_DIRECTIVES;
        world.take_records();
        g->text(1, p, nullptr, nullptr);
        const TextRecords r = world.take_records();
        ASSERT_EQ(r.size(), 1u);
        const std::vector<GlyphVertex> v = vertices(r[0]);
        ASSERT_EQ(v.size(), 18u) << text;
        // One number checks red and green together: 255 * 1000 + 0. No other pair of bytes gives
        // 255000.
        for (const GlyphVertex &x : v)
            EXPECT_EQ(x.color[0] * 1000 + x.color[1], 255000) << text;
    }

    GuiTextParameters missing = params("ab");
    // This option selects a variant the fixture does not register, so nothing is drawn.
    missing.options = GuiTextParameters::FORCE_SUPER_SAMPLING;
    world.take_records();
    EXPECT_EQ(g->text(1, missing, nullptr, nullptr), nullptr) << "no such text material";
    EXPECT_EQ(missing.material, nullptr);
    EXPECT_TRUE(world.take_records().empty());
}

TEST_F(GuiTextFixture, Text3dLaysOutAtEightAndScales) {
    auto g = make();
    // The reference is the same text drawn through text() at size 8, the size text_3d lays out at.
    GuiTextParameters flat = params("ab", 8.0f);
    flat.options = GuiTextParameters::TEXT_3D;
    flat.matrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // The 3D material variant: give it the plain material.
    {
        ScopedLock l(resources.lock);
        resources.find_type(IdString64("material").id())
            ->resources[IdString64(gui_text_material_name(4, 128))] = {&plain_resource, 1};
    }
    g->text(1, flat, nullptr, &flat.matrix);
    const std::vector<GlyphVertex> at_eight = vertices(world.take_records()[0]);
    GuiTextParameters p = params("ab", 16.0f);
    // This offset does not show in the vertices, which are the reference scaled by 16 / 8 = 2 with
    // y negated.
    p.position[0] = 30.0f;
    p.matrix = flat.matrix;
    u32 count = 0;
    g->text_3d(1, p, &count);
    const TextRecords r = world.take_records();
    ASSERT_EQ(r.size(), 1u);
    const std::vector<GlyphVertex> v = vertices(r[0]);
    ASSERT_EQ(v.size(), at_eight.size());
    for (u32 i = 0; i < v.size(); ++i) {
        EXPECT_FLOAT_EQ(v[i].position[0], 2.0f * at_eight[i].position[0]);
        EXPECT_FLOAT_EQ(v[i].position[1], -2.0f * at_eight[i].position[1]);
    }
    EXPECT_EQ(p.size, 16.0f);
    EXPECT_EQ(p.position[0], 30.0f);
    EXPECT_EQ(r[0].at<u8>(28), 1) << "the record carries the matrix";
    // The fixture's destructor does not remove this entry, so it has to go here, before
    // plain_resource is destroyed.
    resources.find_type(IdString64("material").id())
        ->resources.remove(IdString64(gui_text_material_name(4, 128)));
}

TEST_F(GuiTextFixture, ExtentsAndWordWrap) {
    auto g = make();
    GuiTextExtents e;
    g->text_extents(e, params(""));
    EXPECT_EQ(e.min_x + e.min_y + e.max_x + e.max_y + e.advance_x + e.advance_y, 0.0f);
    // Extents measure the bare glyph, 6 by 6 at size 12, without the extra pixel that screen quads
    // get.
    g->text_extents(e, params("a"));
    EXPECT_EQ(e.min_x, 0.0f);
    EXPECT_FLOAT_EQ(e.max_x, 6.0f);
    EXPECT_FLOAT_EQ(e.advance_x, 6.0f);
    EXPECT_FLOAT_EQ(e.min_y, 0.0f);
    EXPECT_FLOAT_EQ(e.max_y, 6.0f);

    Array<DynamicString> lines(a);
    Array<u32> offsets(a);
    // "ab " takes 6 + 6 + 3 = 15 of the 20 available and "ab c" would take 21, so the line breaks
    // after the space and keeps it.
    g->word_wrap(lines, offsets, params("ab cd ef"), 20.0f, 1, " ", nullptr);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_STREQ(lines[0].c_str(), "ab ");
    EXPECT_STREQ(lines[2].c_str(), "ef");
    // Each offset is where its line ends in the source text, one past the last character.
    EXPECT_EQ(offsets[0], 3u);
    EXPECT_EQ(offsets[1], 6u);
    EXPECT_EQ(offsets[2], 8u);
}

TEST_F(GuiTextFixture, GlyphQueriesReadTheRawFont) {
    // Raw data lives in a block of the type's allocator, as loaded.
    Allocator &owner = *resources.find_type(IdString64("font").id())->callbacks.allocator;
    // A 28-byte header holds the glyph count at byte 20, then each glyph takes 36 bytes, starting
    // with code point, width and height. Code points have to ascend.
    u8 *raw = static_cast<u8 *>(owner.allocate(28 + 36 * 3, 4).pointer);
    memset(raw, 0, 28 + 36 * 3);
    const u32 count = 3, codes[3] = {'a', 'c', 0x20AC};
    memcpy(raw + 20, &count, 4);
    const float sizes[3][2] = {{5, 7}, {8, 6}, {2, 9}};
    for (u32 i = 0; i < 3; ++i) {
        memcpy(raw + 28 + 36 * i, &codes[i], 4);
        memcpy(raw + 28 + 36 * i + 4, sizes[i], 8);
    }
    {
        ScopedLock l(resources.lock);
        resources.find_type(IdString64("font").id())->resources[IdString64("fonts/raw")] = {raw, 1};
    }
    auto g = make();
    const u64 name = IdString64("fonts/raw").id();
    EXPECT_TRUE(g->has_all_glyphs("", name));
    EXPECT_TRUE(g->has_all_glyphs("ca\xE2\x82\xAC", name));
    EXPECT_FALSE(g->has_all_glyphs("ab", name));
    float width, height;
    g->biggest_glyph_size(name, width, height);
    // Width and height are separate maxima: 8 comes from the second glyph, 9 from the third.
    EXPECT_EQ(width, 8.0f);
    EXPECT_EQ(height, 9.0f);

    const u32 too_many = 1000000;
    // A million entries would need 36,000,028 bytes, but the block has 136, so the query has to
    // stop before reading them.
    memcpy(raw + 20, &too_many, 4);
    EXPECT_DEATH(g->has_all_glyphs("a", name), "glyph entries do not fit");
    // EXPECT_DEATH runs its statement in a child process, so this one carries on and must restore
    // the count for the next check.
    memcpy(raw + 20, &count, 4);
    // The first entry becomes 0x20AC, ahead of 'c', which breaks the ascending order.
    memcpy(raw + 28, &codes[2], 4);
    EXPECT_DEATH(g->has_all_glyphs("a", name), "not sorted");
    owner.deallocate(raw);
}

TEST(GuiText, Utf8ToCodePointsNeverReadsPastTheEnd) {
    TestAllocator a;
    // Each byte that cannot be used becomes one 0xFFFD and decoding resumes at the next byte. The
    // cut-off sequence E2 82 therefore gives two, and the terminator is not taken for its missing
    // third byte.
    const struct {
        const char *text;
        std::vector<u32> codes;
    } cases[] = {
        {"a\xC3\xA9", {'a', 0xE9}}, {"\xF0\x9F\x98\x80", {0x1F600}},      {"\x80z", {0xFFFD, 'z'}},
        {"\xF8z", {0xFFFD, 'z'}},   {"a\xE2\x82", {'a', 0xFFFD, 0xFFFD}},
    };
    for (const auto &c : cases) {
        Array<u32> out(a);
        utf8_to_code_points(c.text, out);
        EXPECT_EQ(std::vector<u32>(out.begin(), out.end()), c.codes) << c.text;
    }
}

} // namespace
} // namespace tarrowen::test
