#pragma once

#include "foundation/types.h"

namespace tarrowen {

class Allocator;

enum : u32 {
    // The widest texture a font may have: the shared scratch row holds one row of it.
    GLYPH_FONT_MAX_TEXTURE_WIDTH = 16384,
    GLYPH_FONT_MAX_TEXTURE_HEIGHT = 16384,
};
// The most texel memory one texture may ask for.
constexpr u64 GLYPH_FONT_MAX_TEXTURE_BYTES = u64(1) << 30;

// Checks font data (from the font header on, `size` bytes, 4-aligned) so that lookups, the text
// layout and fill_textures stay inside it: the header's tables, the character map's pages, every
// glyph the map reaches directly or through substitutions and sequences with its lists, the
// decoration and script tables, and both textures' sizes and stored texels. The header gives no
// table sizes: each table may run to the end of the data. Tables read as words must sit on word
// boundaries. Null, or what is wrong. Scratch memory comes from `a` and is freed before returning.
const char *glyph_font_fault(const u8 *font_data, u64 size, Allocator &a);

} // namespace tarrowen
