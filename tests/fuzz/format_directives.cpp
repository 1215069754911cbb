// Parses random text for format directives: the first four bytes are the style's allowed-directive
// word, the rest the text, handed over without a terminator so that any read past its end shows.
// Every group is parsed alone and the whole text is applied, against a font with script tables.
#include "application/gui/format_directives.h"
#include "foundation/memory/memory_globals.h"
#include "game_data/glyph_font_writer.h"

#include <cstring>
#include <vector>

using namespace tarrowen;

namespace {

std::vector<u8> *font_block;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    game_data::GlyphFontWriter w;
    w.flags = GlyphFontHeader::UNDERLINE | GlyphFontHeader::OUTLINE;
    w.superscript = GlyphScriptTable{{0.5f, 0.5f}, {0.1f, 0.4f}};
    w.subscript = GlyphScriptTable{{0.6f, 0.6f}, {0.0f, -0.2f}};
    font_block = new std::vector<u8>(w.bytes());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 4 || size > 4096) return 0;
    const auto *font =
        reinterpret_cast<const GlyphFontHeader *>(font_block->data() + GLYPH_FONT_RESOURCE_HEADER_BYTES);
    TextStyle base;
    TextStyle::set_defaults(base);
    base.layout_flags = TextStyle::FORMAT_DIRECTIVES;
    memcpy(&base.allowed_directives, data, 4);
    const u32 n = u32(size - 4);
    char *text = new char[n ? n : 1];
    memcpy(text, data + 4, n);
    for (u32 at = 0; at < n; ++at) {
        TextStyle style = base;
        u8 changes = 0;
        const u32 consumed = parse_format_directives(font, base, text + at, n - at, style, changes);
        if (consumed > n - at) __builtin_trap();
        if (text[at] == '{' && n - at >= 2 && text[at + 1] == '#' && consumed < 2) __builtin_trap();
    }
    TextStyle style = base;
    apply_format_directives(font, base, text, i32(n), style);
    delete[] text;
    return 0;
}
