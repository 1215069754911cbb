// Lays out random text: the first four bytes are the base style's layout flags, the fifth its
// effect and decorations, the rest the text. Over a font with kerning, ligatures, substitutions,
// marks and decorations, count, emit, measure, fit and break must never fault, and emission must
// write exactly what counting reported.
#include "application/gui/text_layout.h"
#include "foundation/memory/memory_globals.h"
#include "game_data/glyph_font_writer.h"

#include <cstring>
#include <vector>

using namespace tarrowen;

namespace {

// Built once before the first input and only read through a const pointer afterwards, so every
// input meets the same font.
std::vector<u8> *font_block;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    game_data::GlyphFontWriter w;
    w.flags = GlyphFontHeader::UNDERLINE | GlyphFontHeader::STRIKETHROUGH | GlyphFontHeader::OUTLINE;
    w.glyphs.resize(8);
    // The 26 letters share glyphs 1 to 5: 'd' is 100, 100 % 5 is 0, so it gets glyph 1, and 'e'
    // gets glyph 2. Ordinary letters thus reach the kerning, sequences and substitutions set
    // below.
    for (u32 c = 'a'; c <= 'z'; ++c)
        w.characters[c] = 1 + c % 5;
    w.characters[' '] = 6;
    w.characters[0x301] = 7;
    w.characters[0x628] = 2;
    w.glyphs[6].horizontal_bands = 0;
    w.glyphs[2].kerning = {{1, -0.1f}, {3, 0.05f}};
    w.glyphs[1].sequences = {{TextStyle::STANDARD, {1, 3}, 4}, {0xFFFF, {2}, 1}};
    w.glyphs[3].substitutions = {{0x200, 5}, {1u << 24, 2}, {0x02000200, 4}};
    w.glyphs[1].base_anchors = {{7, 0.2f, 0.5f}};
    // Glyph 7, reached only through character 0x301, is the one mark; its anchor carries the same
    // 7 as glyph 1's base anchor, so a 'd' before it can exercise mark placement.
    w.glyphs[7].flags = GlyphRecord::MARK;
    w.glyphs[7].mark_anchors = {{7, 0.0f, 0.0f}};
    // Copied after the edits above so that the outline set carries the same tables; the next line
    // then changes only the outline's glyph 2.
    w.outline_glyphs = w.glyphs;
    w.outline_glyphs[2].horizontal_bands = 0;
    w.outline_expansion = 0.02f;
    w.underline = GlyphDecorationTable{0.05f, -0.1f, {{1, 2}, {3, 4}}};
    w.strikethrough = GlyphDecorationTable{0.05f, 0.3f, {{1, 2}, {3, 4}}};
    font_block = new std::vector<u8>(w.bytes());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    // Five bytes are enough: they give an empty text with n = 0.
    if (size < 5 || size > 4096) return 0;
    const auto *font =
        reinterpret_cast<const GlyphFontHeader *>(font_block->data() + GLYPH_FONT_RESOURCE_HEADER_BYTES);
    TextStyle base;
    TextStyle::set_defaults(base);
    memcpy(&base.layout_flags, data, 4);
    const u8 options = data[4];
    // The low two bits pick the effect, and both 0 and 3 mean none. Options 13 (binary 1101) gives
    // a shadow, underline and strikethrough.
    base.effect = (options & 3) == 1 ? TextStyle::SHADOW : (options & 3) == 2 ? TextStyle::OUTLINE : 0;
    base.underline = (options >> 2) & 1;
    base.strikethrough = (options >> 3) & 1;
    base.effect_offset[0] = 0.05f;
    const u32 n = u32(size - 5);
    std::vector<char> text(data + 5, data + size);
    // The terminator lies past n; the line breaking and strlen below get no length and need it.
    text.push_back(0);

    TextCounts counts;
    text_count(font, base, text.data(), i32(n), counts, nullptr);
    // Sized exactly to the counts, so a single vertex or index too many already lands outside its
    // buffer.
    std::vector<GlyphVertex> main(counts.vertices[0]), effect(counts.vertices[1]);
    std::vector<u16> main_indices(3 * counts.triangles[0]), effect_indices(3 * counts.triangles[1]);
    TextOutput out = {{main.data(), main_indices.data(), 0, 0, 0},
                      {effect.data(), effect_indices.data(), 0, 0, 0}};
    const float start[2] = {10.0f, 20.0f};
    text_emit(font, base, text.data(), i32(n), start, out, nullptr, nullptr);
    if (out.main.vertex_count != counts.vertices[0] || out.effect.vertex_count != counts.vertices[1] ||
        out.main.index_count != main_indices.size() || out.effect.index_count != effect_indices.size())
        __builtin_trap();

    const u32 breaks[] = {' ', '-'}, forced[] = {'\n'}, ignorable[] = {' '};
    float without;
    text_measure(font, base, text.data(), i32(n), {breaks, 2}, &without, nullptr);
    TextLine lines[16];
    const u32 count = text_break_lines(font, base, text.data(), 0, 30.0f, {breaks, 2}, {forced, 1},
                                       {ignorable, 1}, 16, lines, nullptr);
    u32 previous = 0;
    for (u32 i = 0; i < count; ++i) {
        // Each line must end beyond the one before, or a caller resuming at next_start would never
        // finish. The limit is strlen, not n, since the input may hold zeros: "ab", a zero, "cd"
        // has n = 5 but ends at 2.
        if (lines[i].next_start <= previous || lines[i].next_start > strlen(text.data())) __builtin_trap();
        previous = lines[i].next_start;
    }
    return 0;
}
