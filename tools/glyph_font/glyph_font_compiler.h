#pragma once

// Compiles a TrueType font into a "slug" glyph font block (tools/glyph_font/README.md gives the
// texel layout the text shaders read). FreeType reads the font; only this tool links it.

#include "foundation/types.h"

#include <string>
#include <vector>

namespace glyph_font {

using tarrowen::u32;
using tarrowen::u8;

enum : u32 {
    // Both textures are this wide; a glyph's band data stays inside one row.
    TEXTURE_WIDTH = 4096,
    MAX_TEXTURE_HEIGHT = 16384,
    // The most curves one glyph may have: every band's list of a glyph fits one row.
    MAX_GLYPH_CURVES = 512,
    MAX_BANDS = 16,
    // The ligature feature a sequence gets when its line names none: standard ligatures.
    DEFAULT_LIGATURE_FEATURES = 2,
};

struct CodePointRange {
    u32 first, last;
};

// Code points: the first glyph of the font's glyph for `first` turns into its glyph for `result`
// when the next glyphs are those of `following`.
struct Ligature {
    u32 first;
    std::vector<u32> following;
    u32 result;
    u32 features = DEFAULT_LIGATURE_FEATURES;
    std::string where; // "fonts/sans.glyph_font: line 4", for errors
};

struct Substitution {
    u32 code_point, replacement;
    u32 features; // 24 bits
    u32 form = 0; // 0 any
    std::string where;
};

struct FontInput {
    std::string font_path; // the TrueType file, as errors name it
    std::vector<CodePointRange> ranges;
    std::vector<Ligature> ligatures;
    std::vector<Substitution> substitutions;
};

// The block, or empty with `error` naming the font file and the glyph that stopped it.
std::vector<u8> compile(const FontInput &input, std::string &error);

// IEEE half-precision bits of a float (round to nearest even), and back.
tarrowen::u16 half_bits(float value);
float half_value(tarrowen::u16 bits);

} // namespace glyph_font
