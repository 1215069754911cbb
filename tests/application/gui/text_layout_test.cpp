/*
 * Builds a small made-up glyph font in memory and runs the text code over it, from UTF-8 decoding
 * and format directives through glyph mapping to vertices, measuring and line breaking. Font owns
 * the serialised bytes its header points into. Layout decodes first and then maps glyphs in the
 * same TextBuffer, and Emitted counts, sizes its arrays from the counts and then emits. Expected
 * positions follow from a font size of 10 and advances of 0.5 em for a letter and 0.25 em for a
 * space.
 */
#include "application/gui/format_directives.h"
#include "application/gui/text_layout.h"

#include "foundation/utility/log_capture.h"
#include "game_data/glyph_font_writer.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace tarrowen::test {
using namespace game_data;
namespace {

// The values are indices into the writer's glyph list, so GLYPH_COUNT has to stay last, where it
// sizes that list. MISSING is 0, the glyph that a character without a mapping gets.
enum Glyph : u32 {
    MISSING,
    A,
    V,
    F,
    I,
    FFI,
    SPACE,
    LETTER,
    ONE,
    TWO,
    SLASH,
    ONE_NUMERATOR,
    TWO_DENOMINATOR,
    FRACTION_SLASH,
    BEH,
    BEH_INITIAL,
    BEH_MEDIAL,
    BEH_FINAL,
    FATHA,
    ACUTE,
    GLYPH_COUNT
};

GlyphFontWriter fixture_writer() {
    GlyphFontWriter w;
    w.glyphs.resize(GLYPH_COUNT);
    // All of these letters share one glyph, so words made from them have widths that are simple
    // multiples of the advance.
    for (u32 c : {'h', 'e', 'l', 'o', 'w', 'r', 'd', 'a'})
        w.characters[c] = LETTER;
    w.characters['A'] = A;
    w.characters['V'] = V;
    w.characters['f'] = F;
    w.characters['i'] = I;
    w.characters[' '] = SPACE;
    w.characters['1'] = ONE;
    w.characters['2'] = TWO;
    w.characters['/'] = SLASH;
    w.characters[0x628] = BEH;
    w.characters[0x64E] = FATHA;
    w.characters[0x301] = ACUTE;
    // No bands means no geometry: the space moves the pen but adds no quad to the output.
    w.glyphs[SPACE].horizontal_bands = 0;
    w.glyphs[SPACE].advance = 0.25f;
    // The pair is stored on the right-hand glyph and names the one before it, so V moves 0.1 em to
    // the left when it follows A.
    w.glyphs[V].kerning = {{A, -0.1f}};
    // The entry on the first f lists the glyphs that must follow it. All three are then replaced
    // by the one ligature glyph.
    w.glyphs[F].sequences = {{TextStyle::STANDARD, {F, I}, FFI}};
    // The three fraction rules differ in the top byte of their keys: 1 for the slash, 2 for the
    // numerator, 3 for the denominator. The letter forms below use the top byte too, there for
    // initial, medial and final.
    w.glyphs[ONE].substitutions = {{0x02000200, ONE_NUMERATOR}};
    w.glyphs[TWO].substitutions = {{0x03000200, TWO_DENOMINATOR}};
    w.glyphs[SLASH].substitutions = {{0x01000200, FRACTION_SLASH}};
    w.glyphs[BEH].substitutions = {{1u << 24, BEH_INITIAL}, {2u << 24, BEH_MEDIAL}, {3u << 24, BEH_FINAL}};
    // A mark attaches where a base anchor and a mark anchor share a class, here 7. With the mark's
    // own anchor at (0, 0), its origin lands 0.25 em right of the base's origin and 0.6 em above
    // it.
    w.glyphs[A].base_anchors = {{7, 0.25f, 0.6f}};
    for (Glyph mark : {FATHA, ACUTE}) {
        w.glyphs[mark].flags = GlyphRecord::MARK;
        w.glyphs[mark].advance = 0.0f;
        w.glyphs[mark].mark_anchors = {{7, 0.0f, 0.0f}};
    }
    w.flags = GlyphFontHeader::UNDERLINE;
    w.underline = GlyphDecorationTable{0.05f, -0.1f, {{3, 4}, {5, 6}}};
    return w;
}

struct Font {
    std::vector<u8> block;
    explicit Font(const GlyphFontWriter &w) : block(w.bytes()) {}
    const GlyphFontHeader *header() const {
        // The glyph header starts after the resource header. The pointer leads into block, so it
        // is good for as long as this Font lives.
        return reinterpret_cast<const GlyphFontHeader *>(block.data() + GLYPH_FONT_RESOURCE_HEADER_BYTES);
    }
};

TextStyle style(u32 layout_flags = TextStyle::FORMAT_DIRECTIVES) {
    TextStyle s;
    TextStyle::set_defaults(s);
    s.font_size = 10.0f;
    s.layout_flags = layout_flags;
    s.color[0] = s.color[1] = s.color[2] = 255;
    return s;
}

struct Layout {
    // The buffer has room for more than sixteen thousand characters, so it is kept off the stack.
    std::unique_ptr<TextBuffer> buffer = std::make_unique<TextBuffer>();

    std::vector<u32> glyphs(const Font &f, const TextStyle &s, const std::string &text) {
        // A length of -1 reads up to the terminating zero. Decoding has to come first, because
        // glyph mapping works on the characters it leaves in the buffer.
        text_decode(*buffer, f.header(), s, text.c_str(), -1);
        text_map_glyphs(*buffer, f.header());
        std::vector<u32> out;
        // The list ends with TEXT_GLYPH_END. The mask drops the top byte and leaves the glyph
        // index.
        for (u32 i = 0; buffer->glyphs[i] != TEXT_GLYPH_END; ++i)
            out.push_back(buffer->glyphs[i] & 0xFFFFFF);
        EXPECT_EQ(out.size(), buffer->glyph_count);
        return out;
    }
};

struct Emitted {
    TextCounts counts;
    u32 drawn;
    std::vector<GlyphVertex> main, effect;
    TextBounds bounds;

    Emitted(const Font &f, const TextStyle &s, const std::string &text, float x = 0.0f, float y = 0.0f) {
        Layout l;
        // The counting pass fixes the array sizes, with group 0 for the main quads and group 1 for
        // the effect.
        drawn = text_count(f.header(), s, text.c_str(), -1, counts, nullptr, l.buffer.get());
        main.resize(counts.vertices[0]);
        effect.resize(counts.vertices[1]);
        std::vector<u16> main_indices(3 * counts.triangles[0]), effect_indices(3 * counts.triangles[1]);
        TextOutput out = {{main.data(), main_indices.data(), 0, 0, 0},
                          {effect.data(), effect_indices.data(), 0, 0, 0}};
        const float start[2] = {x, y};
        // The font, style and text must be the ones that were counted, because the arrays have no
        // spare room. The checks after it confirm that both passes agree.
        text_emit(f.header(), s, text.c_str(), -1, start, out, &bounds, nullptr, l.buffer.get());
        EXPECT_EQ(out.main.vertex_count, counts.vertices[0]);
        EXPECT_EQ(out.effect.vertex_count, counts.vertices[1]);
        EXPECT_EQ(out.main.index_count, main_indices.size());
        EXPECT_EQ(out.effect.index_count, effect_indices.size());
    }
};

TEST(TextLayout, Utf8DecodingTakesOneByteForEveryInvalidForm) {
    // A valid sequence joins its payload bits: E2 82 AC gives 0x2000 + 0x80 + 0x2C = 0x20AC. An
    // invalid one yields U+FFFD and uses up a single byte, so in the last case the bracket after
    // C3 is still read as a character of its own.
    const struct {
        std::string bytes;
        u32 code_point, used;
    } cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xED\xA0\x80", 0xD800, 3}, // surrogates pass
        {"\xC1\xBF", 0xFFFD, 1},
        {"\xF5\x80\x80\x80", 0xFFFD, 1},
        {"\xE0\x9F\xBF", 0xFFFD, 1},     // overlong
        {"\xF4\x90\x80\x80", 0xFFFD, 1}, // past U+10FFFF
        {"\xF0\x8F\xBF\xBF", 0xFFFD, 1}, // overlong four bytes
        {"\x80", 0xFFFD, 1},
        {"\xC3(", 0xFFFD, 1},
    };
    for (const auto &c : cases) {
        u32 code_point = 0;
        EXPECT_EQ(utf8_next_code_point(reinterpret_cast<const u8 *>(c.bytes.data()), u32(c.bytes.size()),
                                       code_point),
                  c.used)
            << c.bytes;
        EXPECT_EQ(code_point, c.code_point) << c.bytes;
    }
    u32 code_point;
    // The length of 2 cuts off a three-byte sequence whose two bytes are fine in themselves.
    EXPECT_EQ(utf8_next_code_point(reinterpret_cast<const u8 *>("\xE2\x82"), 2, code_point), 1u)
        << "a sequence cut by the end is never read past it";
    EXPECT_EQ(code_point, 0xFFFDu);
}

TEST(TextLayout, CharacterPropertiesFollowTheUnicodeData) {
    // Joining depends on both neighbours: beh (0x628) joins on both sides, alef (0x627) just to
    // the letter before it, and a vowel sign (0x64E) is looked through. European digits count as
    // left to right, whereas a bracket has no direction and is only mirrored.
    const struct {
        u32 code_point;
        u8 property;
    } cases[] = {
        {'A', TEXT_DIRECTION_LTR},
        {'7', TEXT_DIRECTION_LTR},
        {0x661, 0}, // Arabic-Indic digit: an Arabic number
        {'(', TEXT_MIRRORED},
        {0x5D0, TEXT_DIRECTION_RTL},
        {0x628, TEXT_DIRECTION_RTL | TEXT_JOINS_FOLLOWING | TEXT_JOINS_PRECEDING},
        {0x627, TEXT_DIRECTION_RTL | TEXT_JOINS_PRECEDING},
        {0x64E, TEXT_JOIN_TRANSPARENT},
        {0x200B, TEXT_CONTROL},
        {0x200D, TEXT_CONTROL | TEXT_JOINS_FOLLOWING | TEXT_JOINS_PRECEDING},
        {0x0A, TEXT_CONTROL},
        {0x20000, TEXT_DIRECTION_LTR},
        {0x30000, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text_character_property(c.code_point), c.property) << std::hex << c.code_point;
}

TEST(TextLayout, DecodeKeepsStylesAndLimits) {
    const Font f(fixture_writer());
    Layout l;
    TextBuffer &b = *l.buffer;

    // Directives ahead of any character alter style 0 in place. The two between the letters open
    // one new style together, so two characters end up with two styles.
    text_decode(b, f.header(), style(), "{#color(255, 0, 0)}a{#color(0, 255, 0)}{#size(20)}a", -1);
    ASSERT_EQ(b.character_count, 2u);
    EXPECT_EQ(b.style_count, 2u);
    EXPECT_EQ(b.characters[0] >> 24, u32(TEXT_CHANGE_COLOR)) << "groups before the first character";
    EXPECT_EQ(b.styles[0].color[1], 0);
    // Just the bits in 5 are compared; any other change flag on this character is ignored.
    EXPECT_EQ((b.characters[1] >> 24) & 5, u32(TEXT_CHANGE_COLOR | TEXT_CHANGE_NEW_STYLE));
    EXPECT_EQ(b.styles[1].color[1], 255) << "both groups change the same new style";
    EXPECT_EQ(b.styles[1].font_size, 20.0f);
    // 19 bytes for the first group, 1 for the letter, 19 and 11 for the next two groups and 1 for
    // the last letter make 51.
    EXPECT_EQ(b.properties[1] & TEXT_OFFSET_MASK, 51u) << "end offset of the character";

    std::string many;
    // The first group changes style 0 and the next 255 add styles 1 to 255, so the last style has
    // size 256. The remaining 44 characters keep it and carry no change flags.
    for (u32 i = 0; i < 300; ++i)
        many += "{#size(" + std::to_string(i + 1) + ")}a";
    text_decode(b, f.header(), style(), many.c_str(), -1);
    EXPECT_EQ(b.style_count, 256u);
    EXPECT_EQ(b.styles[255].font_size, 256.0f) << "groups past 255 changes have no effect";
    EXPECT_EQ(b.characters[299] >> 24, 0u);

    const std::string long_text(20000, 'a');
    text_decode(b, f.header(), style(), long_text.c_str(), -1);
    EXPECT_EQ(b.character_count, 16383u);
    // The character after the last one kept is a zero terminator, which is why 16383 characters
    // fit and not one more.
    EXPECT_EQ(b.characters[16383], 0u);

    text_decode(b, f.header(), style(), "ab", 1);
    EXPECT_EQ(b.character_count, 1u) << "a byte count ends the text";
}

TEST(TextLayout, RightToLeftTextSaysOnceThatItIsDrawnLeftToRight) {
    const Font f(fixture_writer());
    Layout l;
    LogCapture log;
    // The note is remembered across calls, so it is cleared here in case an earlier test has
    // already used it up.
    text_reset_right_to_left_note();
    text_decode(*l.buffer, f.header(), style(), "plain text", -1);
    EXPECT_EQ(log.text().find("Right-to-left"), std::string::npos);
    text_decode(*l.buffer, f.header(), style(), "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", -1); // Hebrew
    text_decode(*l.buffer, f.header(), style(), "\xD8\xA8\xD8\xA7", -1);                 // Arabic
    const std::string text = log.text();
    const size_t first = text.find("Right-to-left text (Hebrew, Arabic) is drawn left to right");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("Right-to-left", first + 1), std::string::npos) << "once: " << text;
}

TEST(TextLayout, GlyphMappingAppliesSubstitutionsFormsAndLigatures) {
    const Font f(fixture_writer());
    Layout l;
    // A fraction needs digits on both sides of the slash, so a/2 keeps its plain glyphs even with
    // the option on. In the Arabic case the vowel sign does not break the joining: the second beh
    // is still medial and the last one final.
    const struct {
        const char *text;
        std::vector<u32> glyphs;
    } cases[] = {
        {"ffi", {FFI}},
        {"{#slig(false)}ffi", {F, F, I}},
        {"f{#color(255, 0, 0)}fi", {F, F, I}}, // never across a style change
        {"{#frac(true)}1/2", {ONE_NUMERATOR, FRACTION_SLASH, TWO_DENOMINATOR}},
        {"{#frac(true)}a/2", {LETTER, SLASH, TWO}},
        {"1/2", {ONE, SLASH, TWO}},
        {"\xD8\xA8\xD8\xA8\xD9\x8E\xD8\xA8", {BEH_INITIAL, BEH_MEDIAL, FATHA, BEH_FINAL}},
        {"x", {MISSING}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(l.glyphs(f, style(), c.text), c.glyphs) << c.text;
    l.glyphs(f, style(), "ffi");
    // The top byte counts the characters merged beyond the first, 2 for the three of ffi. The low
    // bits hold the index of the first, which is 0.
    EXPECT_EQ(l.buffer->glyph_map[0], 2u << 24) << "merged characters";
}

float first_x(const std::vector<GlyphVertex> &v, u32 quad) {
    // A quad is four consecutive vertices, and the first of them is on the left edge.
    return v[4 * quad].position[0];
}

TEST(TextLayout, EmissionKernsPlacesMarksAndCornerCodes) {
    GlyphFontWriter w = fixture_writer();
    // With the left bounds at zero, the left edge of a quad is exactly the pen position.
    w.glyphs[A].bounds[0] = w.glyphs[V].bounds[0] = 0.0f;
    const Font f(w);
    const Emitted kerned(f, style(), "AV");
    ASSERT_EQ(kerned.main.size(), 8u);
    EXPECT_FLOAT_EQ(first_x(kerned.main, 1), (0.5f - 0.1f) * 10.0f);
    // The directive between the letters turns kerning off before V is placed, so V stays at the
    // full advance of 5.
    const Emitted apart(f, style(), "A{#kern(false)}V");
    EXPECT_FLOAT_EQ(first_x(apart.main, 1), 5.0f);

    const GlyphVertex &v = kerned.main[0];
    EXPECT_EQ(v.corner, -3.0f);
    EXPECT_EQ(kerned.main[1].corner, 3.0f);
    EXPECT_EQ(kerned.main[2].corner, 1.0f);
    EXPECT_EQ(kerned.main[3].corner, -1.0f);
    // One over the font size of 10.
    EXPECT_FLOAT_EQ(v.inverse_scale[0], 0.1f);
    EXPECT_EQ(kerned.main[2].position[1], -5.0f) << "y grows downward: the top is above the baseline";

    const Emitted on_base(f, style(), "A\xCC\x81", 100.0f, 0.0f);
    ASSERT_EQ(on_base.main.size(), 8u);
    // The base anchor at size 10 is 2.5 pixels to the right and 6 up. Up is negative, hence the y
    // of -6.
    EXPECT_FLOAT_EQ(first_x(on_base.main, 1), 100.0f + 2.5f);
    EXPECT_FLOAT_EQ(on_base.main[4].position[1], -6.0f);
    // The zero-width space between the letter and the accent breaks the attachment. The accent
    // then goes to the pen, at 100 plus the 5 pixels of A, with no rise.
    const Emitted after_control(f, style(), "A\xE2\x80\x8B\xCC\x81", 100.0f, 0.0f);
    ASSERT_EQ(after_control.main.size(), 8u);
    EXPECT_FLOAT_EQ(first_x(after_control.main, 1), 105.0f) << "at the pen, attached to nothing";
    EXPECT_FLOAT_EQ(after_control.main[4].position[1], 0.0f);
    EXPECT_EQ(after_control.drawn, 2u) << "the control character is not a drawn glyph";
}

TEST(TextLayout, UnderlineOfTheMiddleWordEndsAfterItsLastAdvance) {
    const Font f(fixture_writer());
    TextStyle s = style();
    // Adds 1 pixel after a glyph at size 10, making a letter 6 wide and a space 3.5.
    s.tracking = 0.1f;
    const Emitted e(f, s, "ab {#under(true)}ab{#under(false)} ab");
    // Glyphs: a b (space) a b (space) a b; only the letters have geometry, plus one bar.
    ASSERT_EQ(e.main.size(), 4u * 7);
    const float start = 2 * 6.0f + 3.5f; // two letters and a space, each with tracking
    // The bar runs from 15.5 to 26.5. Its last letter counts with its bare advance of 5, so the
    // tracking after it is not underlined.
    const float end = start + 6.0f + 5.0f;
    // Quads 0 to 3 are the first four letters. The bar comes next, ahead of the last two letters,
    // because it is written once its end is known.
    const GlyphVertex *bar = &e.main[4 * 4]; // written where the underline ends
    EXPECT_FLOAT_EQ(bar[0].position[0], start);
    EXPECT_FLOAT_EQ(bar[1].position[0], end);
    EXPECT_FLOAT_EQ(bar[0].em[0], 0.0f);
    EXPECT_FLOAT_EQ(bar[1].em[0], 1.0f);
    EXPECT_FLOAT_EQ(bar[0].em[1], -0.1f);
    // The first location pair of the underline table, (3, 4), packed with the second number in the
    // upper 16 bits.
    EXPECT_EQ(bar[0].location, 3u | 4u << 16);
    EXPECT_EQ(bar[0].band_counts, 0u);
}

TEST(TextLayout, EffectsCountAndOrderTheirGroups) {
    GlyphFontWriter w = fixture_writer();
    w.outline_glyphs = w.glyphs;
    // The outline glyphs are a copy of the normal ones, so removing the bands of V here leaves its
    // main quad in place and drops just its outline quad.
    w.outline_glyphs[V].horizontal_bands = 0;
    w.outline_expansion = 0.02f;
    w.flags |= GlyphFontHeader::OUTLINE;
    const Font f(w);
    TextStyle shadow = style();
    shadow.effect = TextStyle::SHADOW;
    shadow.effect_offset[0] = 0.1f;
    const Emitted s(f, shadow, "AV", 0.0f, 0.0f);
    EXPECT_EQ(s.counts.vertices[1], s.counts.vertices[0]);
    // The shadow repeats both main quads, at two triangles a quad.
    EXPECT_EQ(s.counts.triangles[1], 4u);
    EXPECT_FLOAT_EQ(s.effect[0].position[0] - s.main[0].position[0], 1.0f)
        << "offset by size times effect offset";

    TextStyle outline = style();
    outline.effect = TextStyle::OUTLINE;
    const Emitted o(f, outline, "AV");
    EXPECT_EQ(o.counts.vertices[0], 8u);
    EXPECT_EQ(o.counts.vertices[1], 4u) << "the outline font lacks V";

    TextStyle none = style();
    const Emitted n(f, none, "AV");
    EXPECT_EQ(n.counts.vertices[1], 0u);
}

TEST(TextLayout, GradientRunsFromBottomToTop) {
    GlyphFontWriter w = fixture_writer();
    // Vertical bounds of 0 to 1 em match the gradient's range, so the bottom vertices get exactly
    // color and the top ones exactly color2. Black and white also come through the sRGB conversion
    // unchanged, which allows exact comparison.
    w.glyphs[A].bounds[1] = 0.0f;
    w.glyphs[A].bounds[3] = 1.0f;
    const Font f(w);
    TextStyle s = style();
    memcpy(s.color, "\xFF\xFF\xFF\xFF", 4);
    memcpy(s.color2, "\x00\x00\x00\xFF", 4);
    s.gradient[0] = 0.0f;
    s.gradient[1] = 1.0f;
    s.gradient_on = 1;
    const Emitted e(f, s, "A");
    ASSERT_EQ(e.main.size(), 4u);
    EXPECT_EQ(std::vector<u8>(e.main[0].color, e.main[0].color + 4), (std::vector<u8>{255, 255, 255, 255}));
    EXPECT_EQ(std::vector<u8>(e.main[2].color, e.main[2].color + 4), (std::vector<u8>{0, 0, 0, 255}));
    s.gradient_on = 0;
    memcpy(s.color, "\x80\x80\x80\x80", 4);
    const Emitted plain(f, s, "A");
    // 128 / 255 is 0.502, which is 0.216 in linear light; times 255 that rounds to 55.
    EXPECT_EQ(plain.main[2].color[0], 55) << "sRGB to linear";
    EXPECT_EQ(plain.main[2].color[3], 0x80) << "alpha stays";
}

TEST(TextLayout, MeasureAndFitLines) {
    const Font f(fixture_writer());
    const u32 trailing[] = {' '};
    float without = -1.0f;
    // 5 + 5 + 2.5 pixels in all. The second result leaves out trailing characters from the given
    // set, here the space.
    EXPECT_FLOAT_EQ(text_measure(f.header(), style(), "ab ", -1, {trailing, 1}, &without, nullptr), 12.5f);
    EXPECT_FLOAT_EQ(without, 10.0f);

    const u32 space[] = {' '};
    TextLine line;
    // hello and its space take 27.5. Adding w and o reaches 37.5, and r would make 42.5, so the
    // line goes back to the last break, after the space at offset 6.
    text_fit_line(f.header(), style(), "hello world", 40.0f, {space, 1}, {}, {}, line, nullptr);
    EXPECT_EQ(line.next_start, 6u);
    EXPECT_EQ(line.visible_end, 6u);
    EXPECT_FLOAT_EQ(line.width, 27.5f);

    // Three letters take 15 pixels and a fourth would make 20.
    text_fit_line(f.header(), style(), "helloworld", 17.0f, {space, 1}, {}, {}, line, nullptr);
    EXPECT_EQ(line.next_start, 3u) << "an unbreakable word ends before the glyph that does not fit";
    // Not even one glyph fits, and the function reports this by a next_start of 0 without forcing
    // progress. text_break_lines does force it, as the narrow case further down shows.
    text_fit_line(f.header(), style(), "hello", 4.0f, {space, 1}, {}, {}, line, nullptr);
    EXPECT_EQ(line.next_start, 0u) << "no line";

    const u32 newline[] = {'\n'};
    text_fit_line(f.header(), style(), "ab\ncd", 100.0f, {}, {newline, 1}, {}, line, nullptr);
    // The newline belongs to the line it ends, so the next line starts after it although the width
    // had room for more.
    EXPECT_EQ(line.next_start, 3u) << "a forced break";

    TextLine lines[8];
    EXPECT_EQ(text_break_lines(f.header(), style(), "hello world again", 0, 40.0f, {space, 1}, {}, {}, 8,
                               lines, nullptr),
              3u);
    EXPECT_EQ(lines[0].next_start, 6u);
    EXPECT_EQ(lines[1].next_start, 12u);
    // The last line ends at 17, the length of the text.
    EXPECT_EQ(lines[2].next_start, 17u);
    // Narrower than any glyph: every line takes one, so that no text vanishes (a space alone fits).
    TextLine narrow[32];
    ASSERT_EQ(text_break_lines(f.header(), style(), "hello world again", 0, 4.0f, {space, 1}, {}, {}, 32,
                               narrow, nullptr),
              17u);
    for (u32 i = 0; i < 17; ++i)
        EXPECT_EQ(narrow[i].next_start, i + 1) << i;
    // The forced glyph is 5 pixels wide, so the reported width may exceed the limit that was asked
    // for.
    EXPECT_GT(narrow[0].width, 4.0f);
}

// Lines break after a space; a word is cut only where it is wider than the line itself, and every
// byte of the text is on a line. Letters are 5 pixels wide at this size, a space 2.5.
TEST(TextLayout, BreakLinesCutsOnlyAWordWiderThanTheLine) {
    const Font f(fixture_writer());
    const u32 space[] = {' '};
    const std::string text = "hello world again";
    // At width 12 two letters take 10 and a third would make 15, so hello is cut into he, ll and o
    // with its space. That last piece is 7.5 wide, and the w after it would make 12.5, so the next
    // word starts on a new line.
    const struct {
        float width;
        const char *lines;
    } cases[] = {
        {4.0f, "h|e|l|l|o| |w|o|r|l|d| |a|g|a|i|n"}, // narrower than a glyph: a glyph a line
        {12.0f, "he|ll|o |wo|rl|d |ag|ai|n"},        // narrower than a word: cut where it overflows
        {40.0f, "hello |world |again"},              // each word fits, with its space
        {1000.0f, "hello world again"},
    };
    for (const auto &c : cases) {
        TextLine lines[32];
        const u32 n = text_break_lines(f.header(), style(), text.c_str(), 0, c.width, {space, 1}, {}, {}, 32,
                                       lines, nullptr);
        std::string joined;
        u32 start = 0;
        for (u32 i = 0; i < n; ++i) {
            // Pieces run from one next_start to the next, so a skipped or repeated byte would show
            // up in the joined string.
            joined += (i ? "|" : "") + text.substr(start, lines[i].next_start - start);
            start = lines[i].next_start;
        }
        EXPECT_EQ(joined, c.lines) << "width " << c.width;
    }
}

} // namespace
} // namespace tarrowen::test
