/*
 * Turns styled UTF-8 text into glyph quads, widths and line breaks. The layout functions share a
 * front end: text_decode() splits the bytes into characters and styles, then text_map_glyphs()
 * turns the characters into glyphs, both inside one TextBuffer whose words pack flags into the top
 * byte. Counting and emitting then run walk_emit(), while measuring and fitting run the lighter
 * Pen walk, which has to follow the same spacing rules. A call without its own buffer uses the
 * shared one and overwrites what the last such call left there.
 */
#include "application/gui/text_layout.h"

#include "application/gui/format_directives.h"
#include "foundation/utility/log.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

const u8 TEXT_SRGB_TO_LINEAR[256] = {
    0,   0,   0,   0,   0,   0,   0,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   2,   2,
    2,   2,   2,   2,   2,   2,   3,   3,   3,   3,   3,   3,   4,   4,   4,   4,   4,   5,   5,   5,
    5,   6,   6,   6,   6,   7,   7,   7,   8,   8,   8,   8,   9,   9,   9,   10,  10,  10,  11,  11,
    12,  12,  12,  13,  13,  13,  14,  14,  15,  15,  16,  16,  17,  17,  17,  18,  18,  19,  19,  20,
    20,  21,  22,  22,  23,  23,  24,  24,  25,  25,  26,  27,  27,  28,  29,  29,  30,  30,  31,  32,
    32,  33,  34,  35,  35,  36,  37,  37,  38,  39,  40,  41,  41,  42,  43,  44,  45,  45,  46,  47,
    48,  49,  50,  51,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66,
    67,  68,  69,  70,  71,  72,  73,  74,  76,  77,  78,  79,  80,  81,  82,  84,  85,  86,  87,  88,
    90,  91,  92,  93,  95,  96,  97,  99,  100, 101, 103, 104, 105, 107, 108, 109, 111, 112, 114, 115,
    116, 118, 119, 121, 122, 124, 125, 127, 128, 130, 131, 133, 134, 136, 138, 139, 141, 142, 144, 146,
    147, 149, 151, 152, 154, 156, 157, 159, 161, 163, 164, 166, 168, 170, 171, 173, 175, 177, 179, 181,
    183, 184, 186, 188, 190, 192, 194, 196, 198, 200, 202, 204, 206, 208, 210, 212, 214, 216, 218, 220,
    222, 224, 226, 229, 231, 233, 235, 237, 239, 242, 244, 246, 248, 250, 253, 255};

namespace {

// Right-to-left text is laid out in the order it is stored, left to right; the first such text
// says so once, so that a game does not take the mirrored words for a fault of its own.
bool right_to_left_told = false;

void tell_of_right_to_left() {
    if (right_to_left_told) return;
    right_to_left_told = true;
    logging::log(LOG_WARNING, "Gui",
                 "Right-to-left text (Hebrew, Arabic) is drawn left to right, in the order it is stored: "
                 "store it in display order (docs/status.md)");
}

} // namespace

void text_reset_right_to_left_note() {
    right_to_left_told = false;
}

TextBuffer &text_shared_buffer() {
    // Static storage: allocated once with the program, never on the heap.
    static TextBuffer buffer = {};
    return buffer;
}

// Reads one character and returns the bytes it took, never 0, so a caller moves on through any
// input; `available` must be at least 1. Malformed input gives U+FFFD and takes a single byte, so
// decoding resumes at the very next one. E2 82 AC builds 0x2, 0x82, then 0x20AC and returns 3.
u32 utf8_next_code_point(const u8 *s, u32 available, u32 &code_point) {
    const u8 lead = s[0];
    code_point = 0xFFFD;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    u32 extra, value;
    // C0 and C1 are left out since they could only spell values below 0x80, and leads above F4
    // since they would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        value = lead & 0x07;
    } else {
        return 1;
    }
    if (available < extra + 1) return 1;
    for (u32 i = 1; i <= extra; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 1;
        value = value << 6 | (s[i] & 0x3F);
    }
    // Values that would fit a shorter sequence are refused: E0 80 80 decodes to 0, below the 0x800
    // where three bytes begin.
    if (extra == 2 && value < 0x800) return 1;
    if (extra == 3 && (value < 0x10000 || value > 0x10FFFF)) return 1;
    code_point = value;
    return extra + 1;
}

// Fills characters, properties and styles. Format groups are taken out of the text and become
// entries in the style table; the first character after them carries their change flags, which is
// how the later walks know when to step to the next style. A negative count means up to the
// terminating zero.
void text_decode(TextBuffer &b, const GlyphFontHeader *font, const TextStyle &base, const char *text,
                 i32 count) {
    TextStyle::restrict(font, base, b.styles[0]);
    b.style_count = 1;
    b.direction = 1.0f;
    const u8 *s = reinterpret_cast<const u8 *>(text);
    const u32 n = !text ? 0 : count < 0 ? u32(strlen(text)) : u32(count);
    const bool directives = base.layout_flags & TextStyle::FORMAT_DIRECTIVES;
    u32 at = 0, characters = 0;
    u8 pending = 0;
    // The style slot the groups since the last character change; -1 none yet, -2 the scratch copy.
    i32 slot = 0;
    TextStyle scratch;
    while (at < n && characters < TEXT_MAX_CHARACTERS - 1) {
        if (directives && n - at >= 2 && s[at] == '{' && s[at + 1] == '#') {
            TextStyle *target;
            u8 changes = 0;
            // Before the first character there is nothing to change from, so groups edit the
            // starting style itself.
            if (characters == 0) {
                target = &b.styles[0];
            } else if (slot == -1) {
                if (b.style_count < TEXT_MAX_STYLES) {
                    slot = i32(b.style_count++);
                    b.styles[slot] = b.styles[slot - 1];
                    pending |= TEXT_CHANGE_NEW_STYLE;
                } else {
                    // With the table full, groups are still parsed so that their text stays
                    // hidden, but into a copy that is thrown away; no flags are passed on, and the
                    // text keeps the last style.
                    slot = -2;
                    scratch = b.styles[b.style_count - 1];
                }
                target = slot == -2 ? &scratch : &b.styles[slot];
            } else {
                target = slot == -2 ? &scratch : &b.styles[slot];
            }
            const u32 used = parse_format_directives(font, base, text + at, n - at, *target, changes);
            // A parse that takes nothing still moves on one byte, or the loop would meet the same
            // brace forever.
            at += used ? used : 1;
            if (slot != -2) pending |= changes;
            continue;
        }
        u32 code_point;
        at += utf8_next_code_point(s + at, n - at, code_point);
        if (code_point == 0) break;
        b.characters[characters] = code_point | u32(pending) << 24;
        const u8 property = text_character_property(code_point);
        // The position has already moved, so this is the byte offset just past the character;
        // glyph_end() hands it out as the place where a line can resume.
        b.properties[characters] = (at & TEXT_OFFSET_MASK) | u32(property) << 24;
        if (property & TEXT_DIRECTION_RTL) tell_of_right_to_left();
        ++characters;
        pending = 0;
        slot = -1;
    }
    // The loop stops one short of the capacity to leave room for this terminator.
    b.characters[characters] = 0;
    b.character_count = characters;
}

namespace {

// The replacement of the first substitution whose selector is exactly `selector`, or the glyph.
u32 substitute_exact(const GlyphFontHeader *font, u32 glyph, u32 selector) {
    const GlyphRecord &g = glyph_font_record(font, glyph);
    const GlyphSubstitution *list = glyph_font_substitutions(font, g);
    for (u32 i = 0; i < glyph_list_count(g.substitutions); ++i)
        if (list[i].selector == selector) return list[i].replacement;
    return glyph;
}

// Keeps the top byte: map_sequences() and the walks after it read the style starts from the glyph
// words.
void replace_glyph(u32 &word, u32 glyph) {
    word = (word & 0xFF000000) | (glyph & TEXT_OFFSET_MASK);
}

u32 glyph_of(u32 word) {
    return word & TEXT_OFFSET_MASK;
}

bool starts_style(u32 word) {
    return (word >> 24) & TEXT_CHANGE_NEW_STYLE;
}

// Picks contextual letter forms from the nearest neighbours that are not transparent, so a mark
// between two letters does not part them. Three letters that join on both sides get forms 1, 2 and
// 3: joined to the next, to both and to the one before; a letter on its own keeps its glyph.
// Characters and glyphs are indexed alike here, so it has to run before map_sequences().
void map_joining(TextBuffer &b, const GlyphFontHeader *font) {
    const u32 n = b.character_count;
    const auto property = [&](u32 i) { return u8(b.properties[i] >> 24); };
    i32 previous = -1;
    for (u32 i = 0; i < n; ++i) {
        const u8 p = property(i);
        if (p & TEXT_JOIN_TRANSPARENT) continue;
        u32 next = i + 1;
        while (next < n && (property(next) & TEXT_JOIN_TRANSPARENT))
            ++next;
        const bool backward =
            (p & TEXT_JOINS_PRECEDING) && previous >= 0 && (property(u32(previous)) & TEXT_JOINS_FOLLOWING);
        const bool forward =
            (p & TEXT_JOINS_FOLLOWING) && next < n && (property(next) & TEXT_JOINS_PRECEDING);
        const u32 form = backward && forward ? 2 : forward ? 1 : backward ? 3 : 0;
        if (form) replace_glyph(b.glyphs[i], substitute_exact(font, glyph_of(b.glyphs[i]), form << 24));
        previous = i32(i);
    }
}

// Recognises digits, a slash and digits. Nothing is replaced until the first digit after the slash
// proves it a fraction, so the numerator and slash are then changed looking back: in 1/2 all three
// change on reading the 2, while 1/ keeps its plain glyphs.
void map_fractions(TextBuffer &b, const GlyphFontHeader *font) {
    enum { NONE, NUMERATOR, SLASH, DENOMINATOR } state = NONE;
    u32 numerator = 0, slash = 0, style = 0;
    for (u32 i = 0; i < b.character_count; ++i) {
        if (i && starts_style(b.characters[i]) && style + 1 < b.style_count) ++style;
        const u32 c = b.characters[i] & TEXT_OFFSET_MASK;
        if (!(b.styles[style].features & 0x200)) {
            state = NONE;
            continue;
        }
        const bool digit = c >= '0' && c <= '9';
        if (digit) {
            if (state == NONE) {
                state = NUMERATOR;
                numerator = i;
            } else if (state == SLASH) {
                for (u32 k = numerator; k < slash; ++k)
                    replace_glyph(b.glyphs[k], substitute_exact(font, glyph_of(b.glyphs[k]), 0x02000200));
                replace_glyph(b.glyphs[slash], substitute_exact(font, glyph_of(b.glyphs[slash]), 0x01000200));
                state = DENOMINATOR;
            }
            if (state == DENOMINATOR)
                replace_glyph(b.glyphs[i], substitute_exact(font, glyph_of(b.glyphs[i]), 0x03000200));
        } else if ((c == '/' || c == 0x2044) && state == NUMERATOR) {
            state = SLASH;
            slash = i;
        } else {
            // A second slash ends up here, so in 1/2/3 the 3 starts a new numerator.
            state = NONE;
        }
    }
}

// Merges runs of glyphs into ligatures and packs the list in place; the write index never passes
// the read index, so unread glyphs are not overwritten. A merged glyph is tried again, so with
// entries for f + f and ff + i the three letters of ffi end as one glyph with merged = 2.
// glyph_map keeps its first character and, in the top byte, how many more it covers.
void map_sequences(TextBuffer &b, const GlyphFontHeader *font) {
    const u32 n = b.character_count;
    u32 out = 0, style = 0;
    for (u32 i = 0; i < n;) {
        if (i && starts_style(b.glyphs[i]) && style + 1 < b.style_count) ++style;
        const TextStyle &st = b.styles[style];
        const u32 mask = (st.layout_flags & TextStyle::SEQUENCES_OFF) ? 0 : st.ligatures;
        u32 glyph = glyph_of(b.glyphs[i]), merged = 0;
        for (bool matched = mask != 0; matched;) {
            matched = false;
            const GlyphRecord &g = glyph_font_record(font, glyph);
            const u32 *word = glyph_font_sequences(font, g);
            for (u32 k = 0; k < glyph_list_count(g.sequences); ++k) {
                // An entry is a head word with the component count and a feature mask, the
                // components after the first glyph, and the result: components + 2 words.
                const u32 components = glyph_sequence_components(word[0]);
                // Besides matching features, the components must lie within the text, and the
                // total must fit the 8 bits glyph_map has for it.
                bool applies = components && ((word[0] >> 16) & mask) && i + 1 + merged + components <= n &&
                               merged + components <= 255;
                // Whole words are compared, flags included. A glyph that starts a style therefore
                // does not match a bare component, and its style start cannot be lost in a merge.
                for (u32 c = 0; applies && c < components; ++c)
                    applies = word[1 + c] == b.glyphs[i + 1 + merged + c];
                if (applies) {
                    glyph = word[1 + components] & TEXT_OFFSET_MASK;
                    merged += components;
                    matched = true;
                    break;
                }
                word += components + 2;
            }
        }
        const u32 first = b.glyph_map[i] & TEXT_OFFSET_MASK;
        b.glyphs[out] = (b.glyphs[i] & 0xFF000000) | glyph;
        b.glyph_map[out] = first | merged << 24;
        ++out;
        i += 1 + merged;
    }
    b.glyphs[out] = TEXT_GLYPH_END;
    b.glyph_count = out;
}

} // namespace

// Looks up each character's glyph and applies the style's alternates, then runs the passes that
// need neighbours. map_sequences() comes last because it shortens the list, after which glyphs and
// characters no longer share an index.
void text_map_glyphs(TextBuffer &b, const GlyphFontHeader *font) {
    bool joining = false, fractions = false;
    u32 style = 0;
    for (u32 i = 0; i < b.character_count; ++i) {
        const u32 word = b.characters[i];
        if (i && starts_style(word) && style + 1 < b.style_count) ++style;
        const TextStyle &st = b.styles[style];
        u32 glyph = glyph_font_glyph(font, word & TEXT_OFFSET_MASK);
        u32 mask = (st.layout_flags & TextStyle::ALTERNATES_OFF) ? 0 : st.features;
        // A hit clears at least one bit of the mask, so the loop ends, and the search goes on from
        // the new glyph: with bits 1 and 2 set, a substitution for 1 leaves 2 to be tried on its
        // result.
        while (mask) {
            const GlyphRecord &g = glyph_font_record(font, glyph);
            const GlyphSubstitution *list = glyph_font_substitutions(font, g);
            const GlyphSubstitution *found = nullptr;
            for (u32 k = 0; k < glyph_list_count(g.substitutions) && !found; ++k) {
                const u32 form = list[k].selector >> 24;
                if ((list[k].selector & mask & TEXT_OFFSET_MASK) && (form == 0 || form == st.stylistic_set))
                    found = &list[k];
            }
            if (!found) break;
            glyph = found->replacement & TEXT_OFFSET_MASK;
            mask &= ~(found->selector & TEXT_OFFSET_MASK);
        }
        b.glyphs[i] = (word & 0xFF000000) | glyph;
        b.glyph_map[i] = i;
        joining |= (b.properties[i] >> 24) & (TEXT_JOINS_FOLLOWING | TEXT_JOINS_PRECEDING);
        fractions |= (st.features & 0x200) != 0;
    }
    if (joining) map_joining(b, font);
    if (fractions) map_fractions(b, font);
    map_sequences(b, font);
}

namespace {

TextBuffer &buffer_or_shared(TextBuffer *b) {
    return b ? *b : text_shared_buffer();
}

struct ColorRecord {
    const u8 *c1, *c2;
    float g1, g2;
    bool gradient;
};

ColorRecord main_colors(const TextStyle &s) {
    return {s.color, s.color2, s.gradient[0], s.gradient[1], s.gradient_on != 0};
}
ColorRecord effect_colors(const TextStyle &s) {
    return {s.effect_color, s.effect_color2, s.effect_gradient[0], s.effect_gradient[1],
            s.effect_gradient_on != 0};
}

// Color at em height h, in 16.16 fixed point between the stops g1 and g2. With g1 = 0, g2 = 1 and
// h = 0.25, t is 16384 and a channel from 0 to 200 gives 16384 * 200 >> 16 = 50. Beyond the stops
// t leaves 0 to 65536 and the mix extends on, cut off per channel at 0 and 255. The fourth channel
// skips the table.
void color_at(const ColorRecord &r, float h, u8 out[4]) {
    i32 c1[4], c2[4];
    for (u32 i = 0; i < 4; ++i) {
        c1[i] = i < 3 ? TEXT_SRGB_TO_LINEAR[r.c1[i]] : r.c1[i];
        c2[i] = i < 3 ? TEXT_SRGB_TO_LINEAR[r.c2[i]] : r.c2[i];
    }
    float g1 = r.g1, k = 65536.0f;
    // Equal stops would divide by zero; with both colors the same, t cancels out and the color is
    // flat.
    if (!r.gradient || r.g1 == r.g2) {
        memcpy(c2, c1, sizeof c1);
        g1 = 0.0f;
    } else {
        k = 65536.0f / (r.g2 - r.g1);
    }
    float tf = (h - g1) * k;
    // Converting a float outside the integer's range is undefined, and the bound keeps the
    // products below well inside 64 bits.
    if (!(tf > -2147483520.0f)) tf = -2147483520.0f; // NaN included
    if (tf > 2147483520.0f) tf = 2147483520.0f;
    const i64 t = i64(tf);
    for (u32 i = 0; i < 4; ++i) {
        const i64 v = ((65536 - t) * c1[i] + t * c2[i]) >> 16;
        out[i] = u8(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

// One quad: corners bottom-left, bottom-right, top-right, top-left.
struct Quad {
    float x[4], y[4], u[4], v[4];
    float inverse_scale[2], band_scale[2], band_offset[2];
    float skew;
    u32 location, band_counts;
    u8 bottom[4], top[4];
};

float sign(float v) {
    return v < 0.0f ? -1.0f : 1.0f;
}

struct Emitter {
    TextOutput *out; // null: count only
    TextCounts counts;
    TextBounds bounds;
    bool any;

    void quad(u32 group, const Quad &q) {
        counts.vertices[group] += 4;
        counts.triangles[group] += 2;
        for (u32 c = 0; c < 4; ++c) {
            if (!any) {
                bounds = {{q.x[c], q.y[c]}, {q.x[c], q.y[c]}};
                any = true;
            }
            bounds.min[0] = fminf(bounds.min[0], q.x[c]);
            bounds.min[1] = fminf(bounds.min[1], q.y[c]);
            bounds.max[0] = fmaxf(bounds.max[0], q.x[c]);
            bounds.max[1] = fmaxf(bounds.max[1], q.y[c]);
        }
        if (!out) return;
        TextGroup &g = group ? out->effect : out->main;
        // The corner codes tell the vertices apart after mirroring: the sign gives the side in x,
        // the size 3 or 1 the side in y. Positive scales give -3, 3, 1, -1 from bottom-left round
        // to top-left; a negative y scale gives -1, 1, 3, -3.
        const float sx = sign(q.inverse_scale[0]), sy = sign(q.inverse_scale[1]);
        const float bottom_code = sx * fmaxf(3.0f * sy, 1.0f), top_code = sx * fmaxf(-3.0f * sy, 1.0f);
        const float corners[4] = {-bottom_code, bottom_code, top_code, -top_code};
        for (u32 c = 0; c < 4; ++c) {
            GlyphVertex &v = g.vertices[g.vertex_count++];
            v.position[0] = q.x[c];
            v.position[1] = q.y[c];
            v.corner = corners[c];
            v.skew = q.skew;
            v.em[0] = q.u[c];
            v.em[1] = q.v[c];
            memcpy(v.inverse_scale, q.inverse_scale, 8);
            memcpy(v.band_scale, q.band_scale, 8);
            memcpy(v.band_offset, q.band_offset, 8);
            v.location = q.location;
            v.band_counts = q.band_counts;
            memcpy(v.color, c < 2 ? q.bottom : q.top, 4);
        }
        // Indices are 16 bits wide, so the vertices counted by g.base must stay within 65536. The
        // quad splits into corners 0 1 2 and 0 2 3.
        const u16 base = u16(g.base);
        const u16 indices[6] = {base, u16(base + 1), u16(base + 2), base, u16(base + 2), u16(base + 3)};
        memcpy(g.indices + g.index_count, indices, sizeof indices);
        g.index_count += 6;
        g.base += 4;
    }
};

u32 location_word(const u16 l[2]) {
    return u32(l[0]) | u32(l[1]) << 16;
}

// Places an em-space box at pen x and baseline y, with y growing downwards before the output scale
// is applied. At font size 20 and no other scaling, bounds from -0.2 to 0.7 in height on y = 50
// give bottom 54 and top 36.
void glyph_quad(Emitter &e, u32 group, const GlyphRecord &g, float x, float y, const TextStyle &st,
                const ColorRecord &colors, u32 location) {
    const float sx = st.font_size * st.stretch * st.scale[0], sy = st.font_size * st.scale[1];
    const float left = g.bounds[0] * sx + x, right = g.bounds[2] * sx + x;
    if (!(left < right)) return;
    const float ox = st.output_scale[0], oy = st.output_scale[1], tx = st.output_offset[0],
                ty = st.output_offset[1], k = st.skew;
    Quad q;
    const float bottom = (y - g.bounds[1] * sy) * oy + ty, top = (y - g.bounds[3] * sy) * oy + ty;
    // Skew shifts by the height above the baseline, so the baseline stays put: with skew 0.2, a
    // top edge 14 above moves 2.8 right and a bottom edge 4 below moves 0.8 left.
    q.x[0] = (left + g.bounds[1] * sy * k) * ox + tx;
    q.x[1] = (right + g.bounds[1] * sy * k) * ox + tx;
    q.x[2] = (right + g.bounds[3] * sy * k) * ox + tx;
    q.x[3] = (left + g.bounds[3] * sy * k) * ox + tx;
    q.y[0] = q.y[1] = bottom;
    q.y[2] = q.y[3] = top;
    q.u[0] = q.u[3] = g.bounds[0];
    q.u[1] = q.u[2] = g.bounds[2];
    q.v[0] = q.v[1] = g.bounds[1];
    q.v[2] = q.v[3] = g.bounds[3];
    q.inverse_scale[0] = 1.0f / (ox * sx);
    q.inverse_scale[1] = 1.0f / (oy * sy);
    q.band_scale[0] = g.band_scale[0];
    q.band_scale[1] = g.band_scale[1];
    q.band_offset[0] = -g.bounds[0] * g.band_scale[0];
    q.band_offset[1] = -g.bounds[1] * g.band_scale[1];
    q.skew = k;
    q.location = location;
    // Counts are stored less one, so both must be at least 1; walk_emit() skips records with no
    // horizontal bands before coming here.
    q.band_counts = u32(g.horizontal_bands - 1) | u32(g.vertical_bands - 1) << 16;
    color_at(colors, g.bounds[1], q.bottom);
    color_at(colors, g.bounds[3], q.top);
    e.quad(group, q);
}

// An underline or strikethrough in progress. Start, baseline, size and style are fixed when it
// opens, so a later size change does not bend the bar.
struct Decoration {
    bool open;
    float x0, y, size;
    u32 style;
};

// Ends an open bar at pen x1 into the main group and, with an effect, the effect group.
void end_decoration(Emitter &e, const TextBuffer &b, Decoration &d, const GlyphDecorationTable *table,
                    float x1, u32 effect, float expansion, bool multicolor) {
    if (!d.open) return;
    d.open = false;
    if (!table || d.x0 == x1) return;
    const TextStyle &st = b.styles[d.style];
    const float S = d.size, t = table->thickness, p = table->bottom;
    for (u32 group = 0; group < (effect ? 2u : 1u); ++group) {
        const float ex = group ? expansion : 0.0f;
        const float dx = group ? st.effect_offset[0] * S : 0.0f, dy = group ? st.effect_offset[1] * S : 0.0f;
        const float bottom = p - ex, top = p + t + ex;
        const float screen_bottom = d.y - S * bottom + dy, screen_top = d.y - S * top + dy;
        // The pen can have moved left, as with negative tracking, so the ends are put in order
        // first.
        const float left = fminf(d.x0, x1) - S * ex + dx, right = fmaxf(d.x0, x1) + S * ex + dx;
        const float ox = st.output_scale[0], oy = st.output_scale[1], tx = st.output_offset[0],
                    ty = st.output_offset[1], k = st.skew;
        Quad q;
        q.x[0] = (left + S * bottom * k) * ox + tx;
        q.x[1] = (right + S * bottom * k) * ox + tx;
        q.x[2] = (right + S * top * k) * ox + tx;
        q.x[3] = (left + S * top * k) * ox + tx;
        q.y[0] = q.y[1] = screen_bottom * oy + ty;
        q.y[2] = q.y[3] = screen_top * oy + ty;
        // Glyph space runs from 0 to 1 along the bar whatever its length, so inverse_scale[0] is
        // one over the drawn width: 0.02 for a bar of 50.
        q.u[0] = q.u[3] = 0.0f;
        q.u[1] = q.u[2] = 1.0f;
        q.v[0] = q.v[1] = p;
        q.v[2] = q.v[3] = p + t;
        q.inverse_scale[0] = 1.0f / ((right - left) * ox);
        q.inverse_scale[1] = t / ((screen_bottom - screen_top) * oy);
        q.band_scale[0] = q.band_scale[1] = 1.0f;
        q.band_offset[0] = q.band_offset[1] = 0.0f;
        q.skew = k;
        q.location = location_word(table->locations[multicolor ? 1 : 0]);
        q.band_counts = 0;
        const ColorRecord colors = group ? effect_colors(st) : main_colors(st);
        color_at(colors, bottom, q.bottom);
        color_at(colors, top, q.top);
        e.quad(group, q);
    }
}

struct Base {
    u32 glyph;
    float x, y;
};

bool is_control(const TextBuffer &b, u32 glyph_index) {
    const u32 first = b.glyph_map[glyph_index] & TEXT_OFFSET_MASK;
    return (b.properties[first] >> 24) & TEXT_CONTROL;
}

float kerning(const GlyphFontHeader *font, u32 previous, u32 glyph) {
    const GlyphRecord &g = glyph_font_record(font, glyph);
    const GlyphKerning *list = glyph_font_kerning(font, g);
    for (u32 i = 0; i < glyph_list_count(g.kerning); ++i)
        if (list[i].preceding_glyph == previous) return list[i].kerning;
    return 0.0f;
}

const u32 NO_GLYPH = 0xFFFFFFFF;

// Decoded and mapped text in `b`: the emission walk, counting only without `e.out`.
u32 walk_emit(TextBuffer &b, const GlyphFontHeader *font, const float start[2], Emitter &e) {
    // The function returns the number of glyphs that are not controls, including those with
    // nothing to draw such as spaces. The effect and multicolor choices come from the first style
    // and hold for the whole text.
    const TextStyle &first = b.styles[0];
    const u32 effect = first.effect == TextStyle::SHADOW ? 1 : first.effect == TextStyle::OUTLINE ? 2 : 0;
    float expansion = 0.0f;
    if (effect == 2) {
        if (const void *table = glyph_font_table(font, GLYPH_TABLE_OUTLINE)) memcpy(&expansion, table, 4);
    }
    const GlyphDecorationTable *tables[2] = {
        static_cast<const GlyphDecorationTable *>(glyph_font_table(font, GLYPH_TABLE_UNDERLINE)),
        static_cast<const GlyphDecorationTable *>(glyph_font_table(font, GLYPH_TABLE_STRIKETHROUGH))};
    const bool multicolor = first.render_flags & TextStyle::MULTICOLOR;
    Decoration decorations[2] = {};
    bool pending[2] = {first.underline != 0, first.strikethrough != 0};
    // The pen includes the tracking after a glyph, after_advance does not. With size 10, advance
    // 0.5 and tracking 0.1 the first glyph leaves them at 6 and 5 from the start.
    float pen = start[0], after_advance = start[0];
    u32 previous = NO_GLYPH, drawn = 0, style = 0;
    Base bases[16];
    u32 base_count = 0;
    for (u32 i = 0; i < b.glyph_count;) {
        if (i) {
            const u8 flags = u8(b.glyphs[i] >> 24);
            const TextStyle &old = b.styles[style];
            if (style + 1 < b.style_count) ++style;
            const TextStyle &now = b.styles[style];
            if (flags & TEXT_CHANGE_BREAKS_KERNING) previous = NO_GLYPH;
            if (flags & TEXT_CHANGE_BREAKS_MARKS) base_count = 0;
            const u8 was[2] = {old.underline, old.strikethrough}, is[2] = {now.underline, now.strikethrough};
            for (u32 d = 0; d < 2; ++d) {
                if (was[d] && !is[d]) {
                    end_decoration(e, b, decorations[d], tables[d], after_advance, effect, expansion,
                                   multicolor);
                } else if (was[d] && is[d] && (flags & TEXT_CHANGE_COLOR)) {
                    // The bar goes on in another color: it is cut at the pen, just where the next
                    // one opens, so no gap shows.
                    end_decoration(e, b, decorations[d], tables[d], pen, effect, expansion, multicolor);
                    pending[d] = true;
                } else if (!was[d] && is[d]) {
                    pending[d] = true;
                }
            }
        }
        const TextStyle &st = b.styles[style];
        const float S = st.font_size, xs = S * st.stretch * st.scale[0], ys = S * st.scale[1];
        const float baseline = start[1] - S * st.offset[1], x_offset = S * st.offset[0];
        for (u32 d = 0; d < 2; ++d) {
            if (!pending[d]) continue;
            pending[d] = false;
            decorations[d] = {true, pen, baseline, S, style};
        }
        const ColorRecord colors = main_colors(st), shadow_colors = effect_colors(st);
        // The glyphs of this run: from i up to the next glyph that starts a style.
        u32 end = i + 1;
        while (end < b.glyph_count && !starts_style(b.glyphs[end]))
            ++end;
        for (; i < end; ++i) {
            const u32 glyph = glyph_of(b.glyphs[i]);
            if (is_control(b, i)) {
                previous = NO_GLYPH;
                base_count = 0;
                continue;
            }
            ++drawn;
            const GlyphRecord &g = glyph_font_record(font, glyph);
            float x = pen, y = baseline;
            // Marks leave the pen and the previous glyph alone, so the letters around a mark are
            // kerned as if it were absent. The newest base is tried first, which stacks a second
            // mark on the first when their anchors match.
            if (g.flags & GlyphRecord::MARK) {
                bool found = false;
                if (!(st.layout_flags & TextStyle::MARKS_OFF)) {
                    const GlyphAnchor *marks = glyph_font_anchors(font, g) + g.base_anchor_count();
                    for (u32 r = base_count; r-- > 0 && !found;) {
                        const GlyphRecord &base = glyph_font_record(font, bases[r].glyph);
                        const GlyphAnchor *anchors = glyph_font_anchors(font, base);
                        for (u32 a = 0; a < base.base_anchor_count() && !found; ++a)
                            for (u32 m = 0; m < g.mark_anchor_count() && !found; ++m) {
                                if (anchors[a].id != marks[m].id) continue;
                                const float dx = anchors[a].x - marks[m].x, dy = anchors[a].y - marks[m].y;
                                // Moves the mark's anchor onto the base's; the skew term follows
                                // the slant up to that height.
                                x = bases[r].x + dx * xs + dy * ys * st.skew;
                                y = bases[r].y - dy * ys;
                                found = true;
                            }
                    }
                }
                // Marks serve as bases for later marks; once 16 are held, further ones are drawn
                // but take no others.
                if (base_count < 16) bases[base_count++] = {glyph, x, y};
            } else if (st.layout_flags & TextStyle::GRID) {
                // On a grid the pen is a cell's middle and tracking the cell width; the glyph's
                // box is centred and its advance unused. Bounds from 0.1 to 0.5 at size 10 put x
                // at pen - 3.
                x = pen - (g.bounds[0] + g.bounds[2]) * xs * 0.5f;
                pen += st.tracking * xs;
                after_advance = pen;
                bases[0] = {glyph, x, y};
                base_count = 1;
            } else {
                if (!(st.layout_flags & TextStyle::KERNING_OFF) && previous != NO_GLYPH)
                    pen += kerning(font, previous, glyph) * xs;
                x = pen;
                pen += g.advance * xs;
                after_advance = pen;
                pen += st.tracking * xs;
                previous = glyph;
                bases[0] = {glyph, x, y};
                base_count = 1;
            }
            // Added after the bases were stored: a mark takes its place from them and gets the
            // offset here once.
            x += x_offset;
            if (g.horizontal_bands == 0) continue;
            const u32 location = location_word(multicolor ? g.multicolor_location : g.band_location);
            glyph_quad(e, 0, g, x, y, st, colors, location);
            if (effect) {
                const float ex = x + ys * st.effect_offset[0], ey = y + ys * st.effect_offset[1];
                if (effect == 1) {
                    u32 shadow_location = location;
                    if (multicolor && (g.flags & GlyphRecord::MULTICOLOR_SHADOW)) {
                        u16 l[2] = {u16(g.multicolor_location[0] - 2), g.multicolor_location[1]};
                        shadow_location = location_word(l);
                    }
                    glyph_quad(e, 1, g, ex, ey, st, shadow_colors, shadow_location);
                } else {
                    const GlyphRecord &o = glyph_font_outline_record(font, glyph);
                    if (o.horizontal_bands)
                        glyph_quad(e, 1, o, ex, ey, st, shadow_colors,
                                   location_word(multicolor ? o.multicolor_location : o.band_location));
                }
            }
        }
    }
    // Bars still open at the end of the text stop without the last tracking.
    for (u32 d = 0; d < 2; ++d)
        end_decoration(e, b, decorations[d], tables[d], after_advance, effect, expansion, multicolor);
    return drawn;
}

void copy_final(const TextBuffer &b, TextStyle *final_style) {
    if (final_style) *final_style = b.styles[b.style_count - 1];
}

} // namespace

// Runs the walk with no output to learn how many vertices and triangles text_emit() will write;
// font, style, text and count have to be the same in both calls.
u32 text_count(const GlyphFontHeader *font, const TextStyle &base, const char *text, i32 count,
               TextCounts &counts, TextStyle *final_style, TextBuffer *buffer) {
    TextBuffer &b = buffer_or_shared(buffer);
    text_decode(b, font, base, text, count);
    text_map_glyphs(b, font);
    Emitter e = {};
    const float start[2] = {0.0f, 0.0f};
    const u32 drawn = walk_emit(b, font, start, e);
    counts = e.counts;
    copy_final(b, final_style);
    return drawn;
}

// Quads are appended to the groups, which need room for what text_count() reported. Bounds are all
// zero when nothing was drawn.
void text_emit(const GlyphFontHeader *font, const TextStyle &base, const char *text, i32 count,
               const float start[2], TextOutput &out, TextBounds *bounds, TextStyle *final_style,
               TextBuffer *buffer) {
    TextBuffer &b = buffer_or_shared(buffer);
    text_decode(b, font, base, text, count);
    text_map_glyphs(b, font);
    Emitter e = {};
    e.out = &out;
    walk_emit(b, font, start, e);
    if (bounds) *bounds = e.bounds;
    copy_final(b, final_style);
}

namespace {

// The list has to be in ascending order: the search stops at the first larger code.
bool in_list(TextCharacterList list, u32 c) {
    for (u32 i = 0; i < list.count && list.codes[i] <= c; ++i)
        if (list.codes[i] == c) return true;
    return false;
}

// The pen walk of measuring and fitting over glyphs that are neither marks nor controls.
struct Pen {
    float pen = 0.0f;
    u32 previous = NO_GLYPH;

    // Kerning and advance; returns the width candidate.
    float advance(const GlyphFontHeader *font, const TextStyle &st, u32 glyph) {
        // The result leaves out the tracking, which callers add with track() afterwards: two
        // glyphs 5 wide with tracking 1 measure 11, not 12.
        const float S = st.font_size, xs = S * st.stretch * st.scale[0];
        if (!(st.layout_flags & TextStyle::GRID)) {
            if (!(st.layout_flags & TextStyle::KERNING_OFF) && previous != NO_GLYPH)
                pen += kerning(font, previous, glyph) * xs;
            pen += glyph_font_record(font, glyph).advance * xs;
            previous = glyph;
        }
        return pen + S * st.offset[0];
    }
    void track(const TextStyle &st) { pen += st.tracking * st.font_size * st.stretch * st.scale[0]; }
};

u32 first_code(const TextBuffer &b, u32 i) {
    return b.characters[b.glyph_map[i] & TEXT_OFFSET_MASK] & TEXT_OFFSET_MASK;
}

// Byte offset just past the last character the glyph covers: for a merged glyph starting at
// character 3 with 2 more, that is the end of character 5.
u32 glyph_end(const TextBuffer &b, u32 i) {
    const u32 last = (b.glyph_map[i] & TEXT_OFFSET_MASK) + (b.glyph_map[i] >> 24);
    return b.properties[last] & TEXT_OFFSET_MASK;
}

} // namespace

// The width is the largest extent reached, so negative tracking or kerning late in the text cannot
// shrink it. The second result stops growing at the last glyph not in the trailing list: for two
// letters and two trailing spaces it is the width after the second letter.
float text_measure(const GlyphFontHeader *font, const TextStyle &base, const char *text, i32 count,
                   TextCharacterList trailing, float *width_without_trailing, TextStyle *final_style,
                   TextBuffer *buffer) {
    TextBuffer &b = buffer_or_shared(buffer);
    text_decode(b, font, base, text, count);
    text_map_glyphs(b, font);
    Pen p;
    float width = 0.0f, without = 0.0f;
    u32 style = 0;
    for (u32 i = 0; i < b.glyph_count; ++i) {
        if (i && starts_style(b.glyphs[i])) {
            if (style + 1 < b.style_count) ++style;
            if ((b.glyphs[i] >> 24) & TEXT_CHANGE_BREAKS_KERNING) p.previous = NO_GLYPH;
        }
        const TextStyle &st = b.styles[style];
        const u32 glyph = glyph_of(b.glyphs[i]);
        if (is_control(b, i)) {
            p.previous = NO_GLYPH;
            continue;
        }
        if (glyph_font_record(font, glyph).flags & GlyphRecord::MARK) continue;
        width = fmaxf(width, p.advance(font, st, glyph));
        if (!in_list(trailing, first_code(b, i))) without = width;
        p.track(st);
    }
    if (width_without_trailing) *width_without_trailing = without;
    copy_final(b, final_style);
    return width;
}

namespace {

// With `at_least_one_glyph` a line whose first glyph is already wider than the width holds that
// glyph alone, where it would otherwise end before it (nothing fits).
void fit_line(TextBuffer &b, const GlyphFontHeader *font, const TextStyle &style, const char *text, u32 bytes,
              float width, TextCharacterList break_after, TextCharacterList forced_break,
              TextCharacterList ignorable, bool at_least_one_glyph, TextLine &line, TextStyle &final_style) {
    text_decode(b, font, style, text, i32(bytes));
    text_map_glyphs(b, font);
    Pen p;
    float extent = 0.0f;
    // The current line reaches to the glyph just taken, the recorded one to the last break. With
    // glyphs 10 wide, width 35 and a space that both breaks and is ignorable, the text "aa bb"
    // reaches 40 at the first b and returns the recorded line: next_start 3, width 30, visible_end
    // 2, visible_width 20.
    TextLine current = {}, recorded = {};
    u32 recorded_style = 0, st_index = 0;
    // The style goes with the line end it belongs to, so the next line starts in it and not in one
    // reached later.
    const auto finish = [&](const TextLine &l, u32 s) {
        line = l;
        final_style = b.styles[s];
    };
    for (u32 i = 0; i < b.glyph_count; ++i) {
        if (i && starts_style(b.glyphs[i])) {
            if (st_index + 1 < b.style_count) ++st_index;
            if ((b.glyphs[i] >> 24) & TEXT_CHANGE_BREAKS_KERNING) p.previous = NO_GLYPH;
        }
        const TextStyle &st = b.styles[st_index];
        const u32 glyph = glyph_of(b.glyphs[i]), code = first_code(b, i), end = glyph_end(b, i);
        const bool ignored = in_list(ignorable, code);
        if (is_control(b, i)) {
            p.previous = NO_GLYPH;
            current.next_start = end;
            if (!ignored) {
                current.visible_end = end;
                current.visible_width = current.width;
            }
        } else if (!(glyph_font_record(font, glyph).flags & GlyphRecord::MARK)) {
            extent = fmaxf(extent, p.advance(font, st, glyph));
            // Tested before the current line takes the glyph in, so a line cut here ends in front
            // of it. Ignorable glyphs may run past the width, which lets trailing spaces hang
            // over. next_start is 0 as long as nothing is taken.
            if (!ignored && extent > width && (current.next_start || !at_least_one_glyph)) {
                if (recorded.next_start) return finish(recorded, recorded_style);
                return finish(current, st_index);
            }
            current.next_start = end;
            current.width = extent;
            if (!ignored) {
                current.visible_end = end;
                current.visible_width = extent;
            }
            p.track(st);
        }
        if (in_list(break_after, code) || in_list(forced_break, code)) {
            recorded = current;
            recorded_style = st_index;
            // A forced break ends the line however much room is left.
            if (in_list(forced_break, code)) return finish(current, st_index);
        }
    }
    // Everything decoded fits. The last style is used, so groups at the very end still count.
    finish(current, b.style_count - 1);
}

} // namespace

void text_fit_line(const GlyphFontHeader *font, const TextStyle &style, const char *text, float width,
                   TextCharacterList break_after, TextCharacterList forced_break, TextCharacterList ignorable,
                   TextLine &line, TextStyle *final_style, TextBuffer *buffer) {
    TextStyle ended;
    fit_line(buffer_or_shared(buffer), font, style, text, text ? u32(strlen(text)) : 0, width, break_after,
             forced_break, ignorable, false, line, ended);
    if (final_style) *final_style = ended;
}

// Fits line after line, each decoded anew from where the last one ended and in the style it ended
// with. Offsets in the result count from the start of the text: a line at 3 that takes 2 bytes
// ends at 5. The output array must hold max_lines entries; the return value is how many were
// filled.
u32 text_break_lines(const GlyphFontHeader *font, const TextStyle &style, const char *text, u32 start,
                     float width, TextCharacterList break_after, TextCharacterList forced_break,
                     TextCharacterList ignorable, u32 max_lines, TextLine *lines, TextStyle *final_style,
                     TextBuffer *buffer) {
    TextBuffer &b = buffer_or_shared(buffer);
    const u32 length = text ? u32(strlen(text)) : 0;
    TextStyle st = style;
    u32 offset = start, n = 0;
    // Every line takes at least one glyph: a width narrower than a glyph must not make the rest of
    // the text vanish.
    while (n < max_lines && offset < length) {
        TextLine line;
        TextStyle ended;
        fit_line(b, font, st, text + offset, length - offset, width, break_after, forced_break, ignorable,
                 true, line, ended);
        // Nothing was taken, so another round would begin at the same place.
        if (line.next_start == 0) break;
        lines[n++] = {offset + line.next_start, line.width, offset + line.visible_end, line.visible_width};
        offset += line.next_start;
        st = ended;
    }
    if (final_style) *final_style = st;
    return n;
}

} // namespace tarrowen
