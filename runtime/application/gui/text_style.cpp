/*
 * Fills a style with its starting values and cuts a style down to what a font can draw, judged by
 * the flags in the font's header.
 */
#include "application/gui/text_style.h"

#include <cstring>

namespace tarrowen {

void TextStyle::set_defaults(TextStyle &s) {
    // Clears the padding too; fields not named below, such as tracking and the gradient switches,
    // stay zero.
    memset(&s, 0, sizeof s);
    s.font_size = 16.0f;
    s.stretch = 1.0f;
    s.scale[0] = s.scale[1] = 1.0f;
    s.color[3] = s.color2[3] = 255;
    s.gradient[1] = 1.0f;
    s.leading = 1.2f;
    s.alignment = LEFT;
    s.geometry = QUAD;
    s.allowed_directives = 0xFFFFFFFF;
    s.ligatures = COMPOSITION | STANDARD | REQUIRED;
    s.effect_color[3] = s.effect_color2[3] = 255;
    s.effect_gradient[1] = 1.0f;
    s.output_scale[0] = s.output_scale[1] = 1.0f;
}

void TextStyle::restrict(const GlyphFontHeader *header, const TextStyle &base, TextStyle &style) {
    if (&style != &base) style = base;
    const u32 flags = header ? header->flags : 0;
    if (!(flags & GlyphFontHeader::MULTICOLOR)) style.render_flags &= ~u32(MULTICOLOR);
    // `base` may be `style` itself, so each switch is read before its own field is written.
    style.underline = base.underline && (flags & GlyphFontHeader::UNDERLINE) ? 1 : 0;
    style.strikethrough = base.strikethrough && (flags & GlyphFontHeader::STRIKETHROUGH) ? 1 : 0;
    if (style.effect == OUTLINE && !(flags & GlyphFontHeader::OUTLINE)) style.effect = NO_EFFECT;
}

} // namespace tarrowen
