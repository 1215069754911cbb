/*
 * Turns a TrueType font into one block of bytes holding glyph metrics, curves as half-float
 * texels, and band lists that say which curves cross each strip of a glyph. compile first numbers
 * the glyphs that the ranges, ligatures and substitutions reach, and that numbering must be
 * finished before the per-glyph records are sized. FreeType then walks each outline through the
 * four callbacks, which collect quadratic curves in an Outline, and the curves and their bands are
 * appended to two Texels buffers shared by the whole font. Kerning, sequences, substitutions and
 * decorations follow, and the textures are packed last. A failure returns an empty vector with
 * `error` set.
 */
#include "glyph_font/glyph_font_compiler.h"

#include "game_data/glyph_font_writer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace glyph_font {

using tarrowen::GlyphFontHeader;
using tarrowen::u16;
using tarrowen::u64;
using game_data::GlyphFontWriter;
using game_data::GlyphTexelCompressor;

// Works on the bits: rebias the exponent from 127 to 15, cut the mantissa from 23 bits to 10, and
// round on the bits cut off. 1.0f is 0x3F800000, so the exponent becomes 15, the mantissa 0 and
// the result 0x3C00.
u16 half_bits(float value) {
    u32 f;
    memcpy(&f, &value, 4);
    const u32 sign = (f >> 16) & 0x8000;
    const int exponent = int((f >> 23) & 0xFF) - 127 + 15;
    u32 mantissa = f & 0x7FFFFF;
    if (exponent >= 31) return u16(sign | 0x7C00); // too big for a half: infinity
    if (exponent <= 0) {
        // Below 2^-25, less than half of the smallest half (2^-24), the value rounds to zero and
        // keeps its sign.
        if (exponent < -10) return u16(sign);
        mantissa |= 0x800000;
        // The result is a subnormal counted in steps of 2^-24, so the implicit leading one is made
        // explicit and shifted down with the rest: by 14 at exponent 0, by 24 at exponent -10.
        const u32 shift = u32(14 - exponent);
        u32 h = mantissa >> shift;
        const u32 rest = mantissa & ((1u << shift) - 1), halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (h & 1))) ++h;
        return u16(sign | h);
    }
    u32 h = u32(exponent) << 10 | mantissa >> 13;
    const u32 rest = mantissa & 0x1FFF;
    // 65520 is a tie above the largest half, 0x7BFF, which is odd, so it rounds up to 0x7C00,
    // infinity.
    if (rest > 0x1000 || (rest == 0x1000 && (h & 1))) ++h; // may carry into the exponent: still right
    return u16(sign | h);
}

// Subnormals are mantissa * 2^-24; normals get their implicit one back as 0x400, so 0x3C00 gives
// 1024 * 2^-10 = 1.
float half_value(u16 bits) {
    const u32 sign = u32(bits & 0x8000) << 16, exponent = (bits >> 10) & 31, mantissa = bits & 0x3FF;
    float magnitude;
    if (exponent == 0)
        magnitude = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        magnitude = mantissa ? NAN : INFINITY;
    else
        magnitude = std::ldexp(float(mantissa | 0x400), int(exponent) - 25);
    u32 f;
    memcpy(&f, &magnitude, 4);
    // The sign goes in as a bit, not by negation on a test, so 0x8000 comes back as minus zero.
    f |= sign;
    memcpy(&magnitude, &f, 4);
    return magnitude;
}

namespace {

struct Point {
    float x, y;
};
// A quadratic segment in em units, already rounded to what the curve texture holds.
struct Curve {
    // Start point, control point and end point.
    Point p[3];
};

// The state of one outline walk, handed to the FreeType callbacks as their user pointer. A fresh
// one is made for each glyph.
struct Outline {
    std::vector<Curve> curves;
    // Where the last segment ended, unrounded. Rounding happens only in add_curve, so the end of
    // one segment and the start of the next round to the same bits and the contour stays joined.
    Point pen = {0, 0};
    float units_per_em = 1;
    bool cubic = false;
};

float stored(float v) {
    return half_value(half_bits(v));
}

// Rounds before testing for a point, so a segment that is tiny in the font and collapses in half
// precision is dropped too. A curve whose ends meet but whose control point lies elsewhere is
// kept.
void add_curve(Outline &o, Point a, Point b, Point c) {
    const Curve curve = {
        {{stored(a.x), stored(a.y)}, {stored(b.x), stored(b.y)}, {stored(c.x), stored(c.y)}}};
    const Point *p = curve.p;
    if (p[0].x == p[2].x && p[0].y == p[2].y && p[0].x == p[1].x && p[0].y == p[1].y) return;
    o.curves.push_back(curve);
}

Point em(const Outline &o, const FT_Vector *v) {
    return {float(v->x) / o.units_per_em, float(v->y) / o.units_per_em};
}

int move_to(const FT_Vector *to, void *user) {
    Outline &o = *static_cast<Outline *>(user);
    o.pen = em(o, to);
    return 0;
}
// A line is stored as a quadratic with its control point halfway, so every segment has the same
// three-point form.
int line_to(const FT_Vector *to, void *user) {
    Outline &o = *static_cast<Outline *>(user);
    const Point end = em(o, to);
    add_curve(o, o.pen, {(o.pen.x + end.x) * 0.5f, (o.pen.y + end.y) * 0.5f}, end);
    o.pen = end;
    return 0;
}
int conic_to(const FT_Vector *control, const FT_Vector *to, void *user) {
    Outline &o = *static_cast<Outline *>(user);
    const Point end = em(o, to);
    add_curve(o, o.pen, em(o, control), end);
    o.pen = end;
    return 0;
}
// The nonzero return stops FT_Outline_Decompose at once; the flag is what tells compile why.
int cubic_to(const FT_Vector *, const FT_Vector *, const FT_Vector *, void *user) {
    static_cast<Outline *>(user)->cubic = true;
    return 1;
}

// The extent of a quadratic along one axis.
void extent(float a, float b, float c, float &lo, float &hi) {
    lo = std::min(a, c);
    hi = std::max(a, c);
    const float d = a - 2 * b + c;
    if (d != 0) {
        // The curve turns where its derivative is zero. For 0, 1, 0: d = -2, t = 0.5 and the value
        // there is 0.5, so the extent is 0 to 0.5 and does not reach the control point. When d is
        // 0 the control value is midway and the ends are the extremes.
        const float t = (a - b) / d;
        if (t > 0 && t < 1) {
            const float v = (1 - t) * (1 - t) * a + 2 * t * (1 - t) * b + t * t * c;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
}

std::string code_point_name(u32 c) {
    char text[16];
    snprintf(text, sizeof text, "U+%04X", c);
    return text;
}

// A growing texture of four u16 per texel, filled row by row; `count` is the index of the next
// texel.
struct Texels {
    std::vector<u8> bytes; // TEXTURE_WIDTH x rows x 8
    u64 count = 0;

    void put(u16 a, u16 b, u16 c, u16 d) {
        const u16 t[4] = {a, b, c, d};
        bytes.insert(bytes.end(), reinterpret_cast<const u8 *>(t), reinterpret_cast<const u8 *>(t) + 8);
        ++count;
    }
    // Rounds up and gives at least one row, so an empty buffer still makes a texture: 4096 texels
    // take one row, 4097 take two.
    u32 rows() const { return u32(std::max<u64>(1, (count + TEXTURE_WIDTH - 1) / TEXTURE_WIDTH)); }
};

// The smallest of the three stored forms.
GlyphFontWriter::Texture texture_of(const Texels &t) {
    GlyphFontWriter::Texture out;
    out.width = TEXTURE_WIDTH;
    out.height = t.rows();
    out.texels = t.bytes;
    // Fills the unused end of the last row with zeros, since the texture is stored as a full
    // rectangle.
    out.texels.resize(u64(out.width) * out.height * tarrowen::GLYPH_TEXEL_BYTES);
    const std::vector<u8> compressed = GlyphTexelCompressor::compress(out.texels);
    const std::vector<u8> split =
        GlyphTexelCompressor::compress(GlyphTexelCompressor::split_planes(out.texels, out.width, out.height));
    out.encoding = tarrowen::GLYPH_TEXELS_RAW;
    out.stored = out.texels;
    // Strictly smaller, here and below: on a tie the earlier form stays, raw before compressed
    // before plane split.
    if (compressed.size() < out.stored->size()) {
        out.encoding = 1;
        out.stored = compressed;
    }
    if (split.size() < out.stored->size()) {
        out.encoding = tarrowen::GLYPH_TEXELS_PLANE_SPLIT;
        out.stored = split;
    }
    return out;
}

// Owns both FreeType handles, so every early return in compile releases them. The face goes first
// because FT_Done_FreeType also destroys the faces of its library.
struct Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

} // namespace

// `error` must be empty on entry: the ligature and substitution loops test it to learn whether a
// lookup failed.
std::vector<u8> compile(const FontInput &input, std::string &error) {
    const std::string &file = input.font_path;
    Face f;
    if (FT_Init_FreeType(&f.library) || FT_New_Face(f.library, file.c_str(), 0, &f.face)) {
        error = file + ": not a font FreeType can read (missing, or not TrueType)";
        return {};
    }
    FT_Face face = f.face;
    if (!FT_IS_SFNT(face) || !FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        error = file + ": not a TrueType outline font";
        return {};
    }
    const float upem = float(face->units_per_EM);

    // Glyph 0 is the font's missing glyph; then every mapped code point's, then the glyphs that
    // ligatures and substitutions lead to.
    std::vector<u32> font_glyphs = {0};
    // Font glyph id to compiled index. The index is the position in font_glyphs and in w.glyphs.
    std::map<u32, u32> index_of = {{0, 0}};
    std::map<u32, u32> owner; // compiled glyph -> a code point, for errors
    // Returns the compiled index, adding the glyph on first use, or 0 when the font does not map
    // the code point. Code points that share a font glyph share one index, and `owner` keeps the
    // first of them.
    const auto glyph_for = [&](u32 code_point) -> u32 {
        const u32 gid = FT_Get_Char_Index(face, code_point);
        if (!gid) return 0;
        auto it = index_of.find(gid);
        if (it != index_of.end()) return it->second;
        const u32 index = u32(font_glyphs.size());
        font_glyphs.push_back(gid);
        index_of[gid] = index;
        owner[index] = code_point;
        return index;
    };
    GlyphFontWriter w;
    for (const CodePointRange &r : input.ranges)
        for (u32 c = r.first; c <= r.last; ++c) {
            const u32 g = glyph_for(c);
            // A code point in a range that the font lacks is skipped without an error, unlike
            // those that ligatures and substitutions name.
            if (g) w.characters[c] = g;
        }
    // Reports through `error` and still returns 0, so callers must test `error` before they keep
    // the result. Glyphs added here get no entry in w.characters.
    const auto needed = [&](u32 code_point, const std::string &where) -> u32 {
        const u32 g = glyph_for(code_point);
        if (!g) error = where + ": " + file + " has no glyph for " + code_point_name(code_point);
        return g;
    };
    struct Sequence {
        u32 first;
        GlyphFontWriter::Sequence s;
    };
    // Held back, like the substitutions, because w.glyphs gets its size only once the last glyph
    // is numbered.
    std::vector<Sequence> sequences;
    for (const Ligature &l : input.ligatures) {
        Sequence s = {needed(l.first, l.where), {l.features, {}, needed(l.result, l.where)}};
        for (u32 c : l.following)
            s.s.components.push_back(needed(c, l.where));
        if (!error.empty()) return {};
        sequences.push_back(s);
    }
    std::vector<std::pair<u32, tarrowen::GlyphSubstitution>> substitutions;
    for (const Substitution &s : input.substitutions) {
        const u32 from = needed(s.code_point, s.where), to = needed(s.replacement, s.where);
        if (!error.empty()) return {};
        // The low 24 bits hold the features and the top 8 the form: features 2 with form 1 pack to
        // 0x01000002.
        substitutions.push_back({from, {(s.features & 0xFFFFFF) | s.form << 24, to}});
    }
    if (font_glyphs.size() >= (1u << 20)) {
        error = file + ": more glyphs than a font holds";
        return {};
    }

    Texels curve_texels, band_texels;
    // The bar that underlines and strikethroughs draw: one band each way, no curves.
    band_texels.put(0, 0, 0, 0);
    // These two come before any glyph's, so glyph band data starts at texel 2.
    band_texels.put(0, 0, 0, 0);
    w.glyphs.assign(font_glyphs.size(), GlyphFontWriter::Glyph());
    for (u32 i = 0; i < font_glyphs.size(); ++i) {
        const std::string glyph_name =
            "glyph " + (owner.count(i) ? code_point_name(owner[i]) : std::string("0 (the missing glyph)")) +
            " of " + file;
        // NO_SCALE leaves metrics and points in font units, which is what the divisions by upem
        // expect.
        if (FT_Load_Glyph(face, font_glyphs[i], FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
            error = glyph_name + ": FreeType cannot load its outline";
            return {};
        }
        const FT_Glyph_Metrics &m = face->glyph->metrics;
        GlyphFontWriter::Glyph &g = w.glyphs[i];
        g.advance = float(m.horiAdvance) / upem;
        g.bounds[0] = float(m.horiBearingX) / upem;
        // The bounds run left, bottom, right, top. The bearing gives the top edge, so the bottom
        // is that minus the height.
        g.bounds[1] = float(m.horiBearingY - m.height) / upem;
        g.bounds[2] = float(m.horiBearingX + m.width) / upem;
        g.bounds[3] = float(m.horiBearingY) / upem;

        Outline o;
        o.units_per_em = upem;
        const FT_Outline_Funcs funcs = {move_to, line_to, conic_to, cubic_to, 0, 0};
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &o);
        if (o.cubic) {
            error = glyph_name + ": has cubic curves; only quadratic (TrueType) outlines compile";
            return {};
        }
        // A glyph without curves, such as a space, keeps its advance and bounds but adds no
        // texels.
        if (o.curves.empty()) {
            g.horizontal_bands = g.vertical_bands = 0;
            g.band_scale[0] = g.band_scale[1] = 0;
            continue;
        }
        if (o.curves.size() > MAX_GLYPH_CURVES) {
            error = glyph_name + ": " + std::to_string(o.curves.size()) +
                    " curves, more than a band lists (" + std::to_string(MAX_GLYPH_CURVES) + ")";
            return {};
        }
        // Each curve takes two texels, so half the texel count is the number of curves stored
        // before this glyph.
        const u64 first_curve = curve_texels.count / 2;
        for (const Curve &c : o.curves) {
            curve_texels.put(half_bits(c.p[0].x), half_bits(c.p[0].y), half_bits(c.p[1].x),
                             half_bits(c.p[1].y));
            curve_texels.put(half_bits(c.p[2].x), half_bits(c.p[2].y), 0, 0);
        }

        // Horizontal bands split the height, vertical ones the width.
        const u32 bands = std::clamp(u32(o.curves.size() + 3) / 4, 2u, u32(MAX_BANDS));
        g.horizontal_bands = g.vertical_bands = u8(bands);
        const float width = g.bounds[2] - g.bounds[0], height = g.bounds[3] - g.bounds[1];
        // Bands per em along each axis. A flat glyph gets 0, which puts all its curves in band 0
        // of that axis.
        g.band_scale[0] = width > 0 ? float(bands) / width : 0;
        g.band_scale[1] = height > 0 ? float(bands) / height : 0;
        // The first `bands` lists are the horizontal bands, the rest the vertical ones.
        std::vector<std::vector<u32>> lists(2 * bands);
        for (u32 k = 0; k < o.curves.size(); ++k) {
            const Curve &c = o.curves[k];
            for (u32 axis = 0; axis < 2; ++axis) {
                // axis 1 (y) for the horizontal bands, listed first.
                const u32 along = 1 - axis;
                float lo, hi;
                extent(c.p[0].x * (1 - along) + c.p[0].y * along, c.p[1].x * (1 - along) + c.p[1].y * along,
                       c.p[2].x * (1 - along) + c.p[2].y * along, lo, hi);
                const float low = g.bounds[along], scale = g.band_scale[along];
                // The clamp is needed at the far edge: with 4 bands over a height of 1, v = 1
                // gives 4 and must become 3. Rounding to half precision can also move a point
                // slightly outside the bounds.
                const auto band = [&](float v) {
                    return u32(std::clamp(std::floor((v - low) * scale), 0.0f, float(bands - 1)));
                };
                // A curve is listed in each band its extent touches, so one from 0.25 to 0.5 of
                // that height goes into bands 1 and 2.
                for (u32 b = band(lo); b <= band(hi); ++b)
                    lists[axis * bands + b].push_back(k);
            }
        }
        const u64 at = band_texels.count;
        g.band_location[0] = u16(at % TEXTURE_WIDTH);
        g.band_location[1] = u16(std::min<u64>(at / TEXTURE_WIDTH, 0xFFFF));
        // List offsets count from the glyph's first band texel, past the 2 * bands headers. With 2
        // bands and lists of 3, 1, 2 and 2 curves, the offsets are 4, 7, 8 and 10.
        u64 offset = 2 * bands;
        for (const std::vector<u32> &list : lists) {
            band_texels.put(u16(list.size()), u16(offset), 0, 0);
            offset += list.size();
        }
        for (const std::vector<u32> &list : lists)
            for (u32 k : list) {
                // The index is even and so is TEXTURE_WIDTH, so both texels of a curve lie in the
                // same row.
                const u64 texel = 2 * (first_curve + k);
                band_texels.put(u16(texel % TEXTURE_WIDTH), u16(std::min<u64>(texel / TEXTURE_WIDTH, 0xFFFF)),
                                0, 0);
            }
        // Tested after each glyph so that the error can name the one that went over. The rows
        // capped at 0xFFFF above are over this limit too, so a capped location never reaches the
        // output.
        if (curve_texels.rows() > MAX_TEXTURE_HEIGHT || band_texels.rows() > MAX_TEXTURE_HEIGHT) {
            error = glyph_name + ": the font's textures grow over " + std::to_string(MAX_TEXTURE_HEIGHT) +
                    " texels a side";
            return {};
        }
    }

    if (FT_HAS_KERNING(face))
        for (u32 second = 0; second < font_glyphs.size(); ++second)
            for (u32 first = 0; first < font_glyphs.size(); ++first) {
                FT_Vector delta;
                if (FT_Get_Kerning(face, font_glyphs[first], font_glyphs[second], FT_KERNING_UNSCALED,
                                   &delta) ||
                    delta.x == 0)
                    continue;
                // The pair is stored on the second glyph and names the first by compiled index.
                // The loop order leaves each list ascending by that index.
                w.glyphs[second].kerning.push_back({first, float(delta.x) / upem});
            }
    for (const Sequence &s : sequences)
        w.glyphs[s.first].sequences.push_back(s.s);
    for (const auto &s : substitutions)
        w.glyphs[s.first].substitutions.push_back(s.second);
    for (const GlyphFontWriter::Glyph &g : w.glyphs)
        if (g.kerning.size() > 0xFFF || g.sequences.size() > 0xFFF || g.substitutions.size() > 0xFFF) {
            error = file + ": a glyph has more kerning pairs, ligatures or substitutions than a list holds";
            return {};
        }

    const tarrowen::GlyphDecorationTable bar = {0, 0, {{0, 0}, {0, 0}}};
    if (face->underline_thickness > 0) {
        tarrowen::GlyphDecorationTable u = bar;
        u.thickness = float(face->underline_thickness) / upem;
        // With 1000 units per em, a position of -100 and a thickness of 100 give a bottom of
        // -0.15.
        u.bottom =
            float(face->underline_position) / upem - u.thickness / 2; // the position is the bar's centre
        w.underline = u;
        w.flags |= GlyphFontHeader::UNDERLINE;
    }
    // FreeType marks an absent OS/2 table with version 0xFFFF; the font then gets no strikethrough
    // and no script tables from here.
    if (const TT_OS2 *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF) {
        if (os2->yStrikeoutSize > 0) {
            tarrowen::GlyphDecorationTable s = bar;
            s.thickness = float(os2->yStrikeoutSize) / upem;
            s.bottom = float(os2->yStrikeoutPosition - os2->yStrikeoutSize) / upem; // the position is its top
            w.strikethrough = s;
            w.flags |= GlyphFontHeader::STRIKETHROUGH;
        }
        // Offsets down for subscripts, up for superscripts.
        w.subscript = tarrowen::GlyphScriptTable{
            {float(os2->ySubscriptXSize) / upem, float(os2->ySubscriptYSize) / upem},
            {float(os2->ySubscriptXOffset) / upem, -float(os2->ySubscriptYOffset) / upem}};
        w.superscript = tarrowen::GlyphScriptTable{
            {float(os2->ySuperscriptXSize) / upem, float(os2->ySuperscriptYSize) / upem},
            {float(os2->ySuperscriptXOffset) / upem, float(os2->ySuperscriptYOffset) / upem}};
    }
    // Packed only now, as each texture holds the texels of all glyphs.
    w.curve = texture_of(curve_texels);
    w.band = texture_of(band_texels);
    return w.bytes();
}

} // namespace glyph_font
