#pragma once

#include "application/gui/text_style.h"

namespace tarrowen {

// What a directive group changed, as the text layout reads it.
enum TextChangeFlags : u8 {
    TEXT_CHANGE_NEW_STYLE = 1, // set by the layout: a new style starts here
    TEXT_CHANGE_COLOR = 4,
    TEXT_CHANGE_BREAKS_KERNING = 8,
    TEXT_CHANGE_BREAKS_MARKS = 16,
};

// Parses the directive group at `text` ("{#" ... "}", no more than `available` bytes) into `style`,
// ORing what it changed into `changes`; "reset()" restores `base` as the font restricts it. A
// malformed group stops at its failure and swallows everything to the next "}" (or the end).
// Returns the bytes consumed: 0 unless the text starts with "{#".
u32 parse_format_directives(const GlyphFontHeader *header, const TextStyle &base, const char *text,
                            u32 available, TextStyle &style, u8 &changes);

// Applies every directive group of the text to `style` in order, while the style's layout flags
// enable directives. `count` bytes, or -1 for the whole string; a zero byte ends the text.
void apply_format_directives(const GlyphFontHeader *header, const TextStyle &base, const char *text,
                             i32 count, TextStyle &style);

} // namespace tarrowen
