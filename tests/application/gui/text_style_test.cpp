/*
 * Tests the text style and the directive groups, such as {#size(20)}, that change it from within a
 * text. The first tests check the defaults and how a style is cut down to what a font offers. The
 * directive tests share a font built in memory and a base style with directives switched on. Each
 * parser case copies that base twice, lets the parser change one copy and a small function the
 * other, then compares the two byte for byte. The last test runs whole texts through the same
 * directives and looks at the size and colour that remain.
 */
#include "application/gui/format_directives.h"

#include "game_data/glyph_font_writer.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace tarrowen::test {
using namespace game_data;
namespace {

TEST(TextStyle, DefaultsAreTheDocumentedValues) {
    TextStyle s;
    // Fills the style with a pattern that matches none of the expected values, so a checked field
    // that set_defaults leaves unwritten fails instead of passing on memory that happened to be
    // zero.
    memset(&s, 0x5A, sizeof s);
    TextStyle::set_defaults(s);
    EXPECT_EQ(s.font_size, 16.0f);
    EXPECT_EQ(s.stretch, 1.0f);
    EXPECT_EQ(s.tracking, 0.0f);
    EXPECT_EQ(s.skew, 0.0f);
    EXPECT_EQ(s.scale[0], 1.0f);
    EXPECT_EQ(s.scale[1], 1.0f);
    EXPECT_EQ(s.offset[0], 0.0f);
    EXPECT_EQ(s.offset[1], 0.0f);
    for (const u8 *colour : {s.color, s.color2, s.effect_color, s.effect_color2}) {
        const u32 expected = 0xFF000000; // 0, 0, 0, 255 in memory
        u32 bytes;
        memcpy(&bytes, colour, 4);
        EXPECT_EQ(bytes, expected);
    }
    EXPECT_EQ(s.gradient[0], 0.0f);
    EXPECT_EQ(s.gradient[1], 1.0f);
    EXPECT_EQ(s.gradient_on, 0);
    EXPECT_EQ(s.leading, 1.2f);
    EXPECT_EQ(s.alignment, 0x4C454654u) << "LEFT";
    EXPECT_EQ(s.layout_flags, 0u);
    EXPECT_EQ(s.render_flags, 0u);
    EXPECT_EQ(s.geometry, 0x51554144u) << "QUAD";
    EXPECT_EQ(s.allowed_directives, 0xFFFFFFFFu);
    EXPECT_EQ(s.ligatures, 7u);
    EXPECT_EQ(s.features, 0u);
    EXPECT_EQ(s.stylistic_set, 0u);
    EXPECT_EQ(s.underline, 0);
    EXPECT_EQ(s.strikethrough, 0);
    EXPECT_EQ(s.effect, 0u);
    EXPECT_EQ(s.effect_offset[0], 0.0f);
    EXPECT_EQ(s.effect_offset[1], 0.0f);
    EXPECT_EQ(s.effect_gradient[1], 1.0f);
    EXPECT_EQ(s.effect_gradient_on, 0);
    EXPECT_EQ(s.output_scale[0], 1.0f);
    EXPECT_EQ(s.output_scale[1], 1.0f);
    EXPECT_EQ(s.output_offset[0], 0.0f);
    EXPECT_EQ(s.output_offset[1], 0.0f);
    EXPECT_EQ(s.unused[0], 0.0f);
    const u8 *bytes = reinterpret_cast<const u8 *>(&s);
    // The code for LEFT is 0x4C454654, so on a little-endian machine its lowest byte, 0x54 or 'T',
    // comes first in memory. This also pins the alignment field to byte 56 of the struct.
    EXPECT_EQ(bytes[56], 'T') << "four-character codes are values: their bytes stand reversed";
}

// The base asks for everything and each case gives the font other abilities. Multicolour,
// underline, strikethrough and the outline effect survive only with the matching font flag, while
// the weight boost and the shadow stay without one: flags of 0 with OUTLINE leave just
// WEIGHT_BOOST and NO_EFFECT.
TEST(TextStyle, RestrictSwitchesOffWhatTheFontLacks) {
    TextStyle base;
    TextStyle::set_defaults(base);
    base.render_flags = TextStyle::MULTICOLOR | TextStyle::WEIGHT_BOOST;
    base.underline = base.strikethrough = 1;
    const struct Case {
        u32 font_flags, effect;
        u32 render_flags;
        u8 underline, strikethrough;
        u32 effect_after;
    } cases[] = {
        {0, TextStyle::OUTLINE, TextStyle::WEIGHT_BOOST, 0, 0, TextStyle::NO_EFFECT},
        {GlyphFontHeader::MULTICOLOR, TextStyle::SHADOW, base.render_flags, 0, 0, TextStyle::SHADOW},
        {GlyphFontHeader::OUTLINE | GlyphFontHeader::UNDERLINE, TextStyle::OUTLINE, TextStyle::WEIGHT_BOOST,
         1, 0, TextStyle::OUTLINE},
        {GlyphFontHeader::STRIKETHROUGH, TextStyle::SHADOW, TextStyle::WEIGHT_BOOST, 0, 1, TextStyle::SHADOW},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.font_flags);
        GlyphFontHeader h = {};
        h.flags = c.font_flags;
        base.effect = c.effect;
        TextStyle style;
        TextStyle::set_defaults(style);
        TextStyle::restrict(&h, base, style);
        EXPECT_EQ(style.render_flags, c.render_flags);
        EXPECT_EQ(style.underline, c.underline);
        EXPECT_EQ(style.strikethrough, c.strikethrough);
        EXPECT_EQ(style.effect, c.effect_after);
        EXPECT_EQ(style.allowed_directives, base.allowed_directives) << "the rest is the base's";

        // Passes one object as both source and target. The result must equal the one made in a
        // separate style, so restrict may not read a base field after it has overwritten it with
        // something else.
        TextStyle in_place = base;
        TextStyle::restrict(&h, in_place, in_place);
        EXPECT_EQ(memcmp(&in_place, &style, sizeof style), 0) << "the base itself";
    }
}

// A font with underline metrics and both script tables.
struct DirectiveFont {
    DirectiveFont() {
        GlyphFontWriter w;
        // UNDERLINE is the only ability flag set, which is why the case with under(true) and
        // strike(true) expects the underline alone to change.
        w.flags = GlyphFontHeader::UNDERLINE;
        // The script(2) case expects this table applied twice, the second time within the first:
        // scale 0.5 * 0.5 = 0.25, x offset 0.1 + 0.5 * 0.1 = 0.15 and y offset 0.4 + 0.5 * 0.4 =
        // 0.6.
        w.superscript = GlyphScriptTable{{0.5f, 0.5f}, {0.1f, 0.4f}};
        // The two scales differ, so script(-1) would show swapped axes: it expects 0.5 across,
        // 0.25 down and a y offset of -0.2.
        w.subscript = GlyphScriptTable{{0.5f, 0.25f}, {0.0f, -0.2f}};
        block = w.bytes();
    }
    // The pointer leads into the block past the resource header, so it is valid only while this
    // font object lives.
    const GlyphFontHeader *header() const {
        return reinterpret_cast<const GlyphFontHeader *>(block.data() + GLYPH_FONT_RESOURCE_HEADER_BYTES);
    }
    std::vector<u8> block;
};

TextStyle directive_base() {
    TextStyle base;
    TextStyle::set_defaults(base);
    base.layout_flags = TextStyle::FORMAT_DIRECTIVES;
    // The default red is 0. With 9 here, a reset that went back to the defaults instead of to the
    // base would be noticed.
    base.color[0] = 9;
    return base;
}

// A directive that fails ends its group but keeps what came before it, and the text is still
// consumed up to the closing brace. In {#kern(0); size(20)}x the 0 is no boolean, so size is not
// applied, yet 20 bytes are consumed and only the x is left. A directive that the style does not
// allow is skipped without ending the group.
TEST(FormatDirectives, EachGroupChangesTheStyleAsItsDirectivesSay) {
    using Change = std::function<void(TextStyle &)>;
    const Change none = [](TextStyle &) {};
    const auto colour = [](u8 r, u8 g, u8 b, u8 a = 255) -> Change {
        return [=](TextStyle &s) {
            const u8 c[4] = {r, g, b, a};
            memcpy(s.color, c, 4);
        };
    };
    const auto offset = [](float x, float y) -> Change {
        return [=](TextStyle &s) {
            s.offset[0] = x;
            s.offset[1] = y;
        };
    };
    // Assigns the whole field instead of adding bits, so a case such as sub followed by sup fails
    // if the bit of the first one is left standing.
    const auto features = [](u32 f) -> Change { return [=](TextStyle &s) { s.features = f; }; };
    const u8 LAYOUT = TEXT_CHANGE_BREAKS_KERNING | TEXT_CHANGE_BREAKS_MARKS;
    const struct Case {
        std::string text;
        // As 0 stands for the full length, a case cannot express that nothing was consumed.
        u32 consumed; // 0: all of it
        Change change;
        u8 changes;
        // Runs on the base before the copies are made, so the parser and the expectation start
        // from the same altered style.
        Change base_change = nullptr;
    } cases[] = {
        {"{#}after", 3, none, 0},
        {"{#  }", 0, none, 0},
        {"{#color(255, 0, 0)}x", 19, colour(255, 0, 0), TEXT_CHANGE_COLOR},
        {"{#color(1,2,3,4)}", 0, colour(1, 2, 3, 4), TEXT_CHANGE_COLOR},
        {"{#color(256, 0, 0)}", 0, none, 0},
        {"{#color2(5, 6, 7)}", 0, [](TextStyle &s) { s.color2[0] = 5, s.color2[1] = 6, s.color2[2] = 7; },
         TEXT_CHANGE_COLOR},
        {"{#effect_color(5, 6, 7); effect_grad(true); effect_gcoord(0.5, 2)}", 0,
         [](TextStyle &s) {
             // All three directives of the group take effect, and together they report no more
             // than a colour change.
             s.effect_color[0] = 5, s.effect_color[1] = 6, s.effect_color[2] = 7;
             s.effect_gradient_on = 1;
             s.effect_gradient[0] = 0.5f, s.effect_gradient[1] = 2.0f;
         },
         TEXT_CHANGE_COLOR},
        {"{#size(-3)}", 0, none, 0},
        {"{#size(24)}", 0, [](TextStyle &s) { s.font_size = 24; }, TEXT_CHANGE_COLOR | LAYOUT},
        {"{#scale(2)}", 0, [](TextStyle &s) { s.scale[0] = s.scale[1] = 2; }, LAYOUT},
        {"{#scale(2, 0)}", 0, none, 0},
        {"{#kern(0); size(20)}x", 20, none, 0},
        {"{#kern(false)}", 0, [](TextStyle &s) { s.layout_flags |= TextStyle::KERNING_OFF; },
         TEXT_CHANGE_BREAKS_KERNING},
        {"{#kern(true)}", 0, [](TextStyle &s) { s.layout_flags &= ~u32(TextStyle::KERNING_OFF); },
         TEXT_CHANGE_BREAKS_KERNING, [](TextStyle &s) { s.layout_flags |= TextStyle::KERNING_OFF; }},
        {"{#mark(false); seq(false); alt(false); grid(true)}", 0,
         [](TextStyle &s) {
             // The first three flags are switches for off, so false sets them; GRID is a switch
             // for on and is set by true.
             s.layout_flags |= TextStyle::MARKS_OFF | TextStyle::SEQUENCES_OFF | TextStyle::ALTERNATES_OFF |
                               TextStyle::GRID;
         },
         LAYOUT},
        {"{#slig(false); dlig(true)}", 0, [](TextStyle &s) { s.ligatures = 1 | 4 | 8; }, 0},
        {"{#sub(true)}", 0, features(0x100000), 0},
        {"{#sub(true); sup(true)}", 0, features(0x200000), 0},
        {"{#lining(true); oldstyle(true)}", 0, features(0x20000), 0},
        {"{#oldstyle(true); lining(true)}", 0, features(0x10000), 0},
        {"{#frac(true); frac(false); smallcap(true)}", 0, features(0x4), 0},
        {"{#style(5)}", 0, [](TextStyle &s) { s.features = 1, s.stylistic_set = 5; }, 0},
        {"{#style(21)}", 0, none, 0},
        {"{#style(0)}", 0, [](TextStyle &s) { s.features = 0; }, 0, [](TextStyle &s) { s.features = 1; }},
        {"{#script(2)}", 0,
         [](TextStyle &s) { s.scale[0] = s.scale[1] = 0.25f, s.offset[0] = 0.15f, s.offset[1] = 0.6f; }, 0},
        {"{#script(-1)}", 0, [](TextStyle &s) { s.scale[0] = 0.5f, s.scale[1] = 0.25f, s.offset[1] = -0.2f; },
         0},
        {"{#script(0)}", 0, [](TextStyle &s) { s.scale[0] = s.scale[1] = 1, s.offset[0] = s.offset[1] = 0; },
         0, [](TextStyle &s) { s.scale[0] = 3, s.offset[1] = 2; }},
        {"{#script(4); script(-2147483648)}", 0, none, 0},
        {"{#under(true); strike(true)}", 0, [](TextStyle &s) { s.underline = 1; }, 0},
        {"{#effect_size(3)}", 0, none, 0},
        {"{#colour(1, 2, 3)}", 0, none, 0},
        {"{#size(20)", 0, [](TextStyle &s) { s.font_size = 20; }, TEXT_CHANGE_COLOR | LAYOUT},
        {"{#size(20}after", 10, none, 0},
        {"{#size 20}after", 10, none, 0},
        {"{#size(20) scale(2)} x", 20, [](TextStyle &s) { s.font_size = 20; }, TEXT_CHANGE_COLOR | LAYOUT},
        {"{# /* a */ size( 20 ) // to the line's end\n ;/**/scale ( 2 ) ; } x", 64,
         [](TextStyle &s) { s.font_size = 20, s.scale[0] = s.scale[1] = 2; }, TEXT_CHANGE_COLOR | LAYOUT},
        {"{#size(20); scale(2)}", 0, [](TextStyle &s) { s.scale[0] = s.scale[1] = 2; }, LAYOUT,
         [](TextStyle &s) { s.allowed_directives = ~u32(1); }},
        {"{#color(0x1F, 0o17, 0b1_01)}", 0, colour(31, 15, 5), TEXT_CHANGE_COLOR},
        {"{#color('\\x41', 'A', '\\'', '\\n')}", 0, colour(0x41, 0x41, '\'', 10), TEXT_CHANGE_COLOR},
        {"{#offset('AB', '')}", 0, offset(float(0x4142), 0), LAYOUT},
        {"{#offset(- 3, +2.5e1)}", 0, offset(-3, 25), LAYOUT},
        {"{#offset(1_000.2_5, .5)}", 0, offset(1000.25f, 0.5f), LAYOUT},
        {"{#offset(0xFFFFFFFF, -0b1)}", 0, offset(4294967295.0f, -1), LAYOUT},
        {"{#script('\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x01')}", 0,
         [](TextStyle &s) { s.scale[0] = s.scale[1] = 0.5f, s.offset[0] = 0.1f, s.offset[1] = 0.4f; }, 0},
        // Failures: each stops the group.
        {"{#script('\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00')}", 0, none, 0},
        {"{#script(2147483648)}", 0, none, 0},
        {"{#script(18446744073709551616)}", 0, none, 0},
        {"{#color(4294967296, 0, 0)}", 0, none, 0},
        {"{#color(-1, 0, 0)}", 0, none, 0},
        {"{#offset(0x100000000, 0)}", 0, none, 0},
        {"{#offset(1e39, 0)}", 0, none, 0},
        {"{#offset(., 0)}", 0, none, 0},
        {"{#offset(1e, 0)}", 0, none, 0},
        {"{#color(0x, 0, 0)}", 0, none, 0},
        {"{#color(1__0, 0, 0)}", 0, none, 0},
        {"{#color(10_, 0, 0)}", 0, none, 0},
        {"{#color('\\q', 0, 0)}", 0, none, 0},
        {"{#color('\\x4', 0, 0)}", 0, none, 0},
        {"{#color('\t', 0, 0)}", 0, none, 0},
        {"{#grad(truex)}", 0, none, 0},
        {"{#left(1)}", 0, none, 0},
        {"{#right(); center()}", 0, [](TextStyle &s) { s.alignment = TextStyle::CENTER; }, 0},
        {"{#color(1, 2, 3); reset()}", 0, none, TEXT_CHANGE_COLOR | LAYOUT},
        {"{#reset()}", 0, [](TextStyle &s) { s.strikethrough = 0; }, TEXT_CHANGE_COLOR | LAYOUT,
         [](TextStyle &s) { s.underline = s.strikethrough = 1; }},
        // Ends inside the opener, a literal, a comment and the parentheses.
        {"{#", 0, none, 0},
        {"{#size", 0, none, 0},
        {"{#size(", 0, none, 0},
        {"{#size(1.", 0, none, 0},
        {"{#size(1e-", 0, none, 0},
        {"{#color('A", 0, none, 0},
        {"{#color('\\", 0, none, 0},
        {"{#color('\\x", 0, none, 0},
        {"{#size(20) /* end", 0, [](TextStyle &s) { s.font_size = 20; }, TEXT_CHANGE_COLOR | LAYOUT},
        {"{#size(20) /", 0, [](TextStyle &s) { s.font_size = 20; }, TEXT_CHANGE_COLOR | LAYOUT},
        {"{#size(- ", 0, none, 0},
    };
    const DirectiveFont font;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TextStyle base = directive_base();
        if (c.base_change) c.base_change(base);
        TextStyle style = base, expected = base;
        // Makes the style differ from its base before a group with reset runs, since a reset that
        // did nothing would otherwise go unnoticed. The red of 1 has to return to the base's 9.
        if (c.text.find("reset") != std::string::npos) style.color[0] = 1;
        c.change(expected);
        // An exact copy without a terminator: a read past the text is an error here.
        const std::vector<char> text(c.text.begin(), c.text.end());
        u8 changes = 0;
        const u32 consumed =
            parse_format_directives(font.header(), base, text.data(), u32(text.size()), style, changes);
        // A group that is never closed is consumed to the end of the text, as {#size(20) without
        // its brace shows.
        EXPECT_EQ(consumed, c.consumed ? c.consumed : text.size());
        EXPECT_EQ(changes, c.changes);
        // Comparing all bytes also catches a change to a field that the case does not mention.
        EXPECT_EQ(memcmp(&style, &expected, sizeof style), 0);
    }
}

// A count of -1 reads up to the terminator, any other count is a length in bytes. In the second
// case a, the 11 bytes of {#size(20)} and b make 13, so the colour group lies outside and red
// stays 9. A count of 9 ends after the 2 of size(20, and the unfinished number must not be
// applied. The text with a zero byte is built with its length of 11 + 1 + 17 = 29, because a plain
// literal would end at the zero.
TEST(FormatDirectives, ApplyingATextRunsItsGroupsInOrderUntilCodePointZero) {
    const DirectiveFont font;
    const TextStyle base = directive_base();
    const struct Case {
        const char *what;
        std::string text;
        i32 count;
        float size;
        u8 red;
    } cases[] = {
        {"every group in order", "a{#size(20)}b\xC3\xA9{#color(1, 2, 3); size(30)}c", -1, 30, 1},
        {"a byte count", "a{#size(20)}b{#color(1, 2, 3)}c", 13, 20, 9},
        {"a group cut by the count", "a{#size(20)}b", 9, 16, 9},
        {"a zero byte ends the text", std::string("{#size(20)}\0{#color(1, 2, 3)}", 29), 29, 20, 9},
        {"nothing after a lone opener", "text{", -1, 16, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<char> text(c.text.begin(), c.text.end());
        TextStyle style = base;
        // Only the cases with a negative count need a terminator; the others get the exact bytes,
        // so that a read past the count leaves the array.
        std::string terminated = c.text;
        apply_format_directives(font.header(), base, c.count < 0 ? terminated.c_str() : text.data(), c.count,
                                style);
        EXPECT_EQ(style.font_size, c.size);
        EXPECT_EQ(style.color[0], c.red);
    }

    // The base still has directives on here. The flag that counts is the one in the style being
    // changed, so the text is passed over and the size stays at 16.
    TextStyle off = base;
    off.layout_flags = 0;
    apply_format_directives(font.header(), base, "{#size(20)}", -1, off);
    EXPECT_EQ(off.font_size, 16.0f) << "directives are off in the style being built";
    // The size goes to 20, back to the base's 16 and then to 30: the directive after reset in the
    // same group is still carried out.
    TextStyle switched = base;
    apply_format_directives(font.header(), base, "{#size(20)}{#reset(); size(30)}", -1, switched);
    EXPECT_EQ(switched.font_size, 30.0f) << "reset restores the base, whose directives are on";
}

} // namespace
} // namespace tarrowen::test
