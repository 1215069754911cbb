// A bitmap "font" resource from a .font source: the sizes of its glyphs, which Gui.has_all_glyphs
// and Gui.biggest_glyph_size read (Gui text itself draws with a .glyph_font):
//   glyphs = [{ code = 65 size = [8, 12] }               one glyph: its code point, width and height
//             { range = [97, 122] size = [6, 9] }]       each code point of the range, first and last
// The compiled data: a 28-byte header holding the glyph count at byte 20, then one 36-byte record
// a glyph (code point, width, height, the rest zero), sorted by code point.

#include "application/gui/gui_text.h"
#include "game_data/game_sources.h"

#include <algorithm>
#include <cstring>

namespace game_data {

using namespace tarrowen;

namespace {

const u32 FONT_MAX_CODE_POINT = 0x10FFFF;
// More glyphs than Unicode's planes hold in practice: a range past this is a mistake.
const u32 FONT_MAX_GLYPHS = 65536;

u32 font_code_point(const SourceFile &f, const ConfigValue &v, const std::string &owner) {
    if (v.type() != ConfigValue::INTEGER || v.to_integer() < 0 || u32(v.to_integer()) > FONT_MAX_CODE_POINT)
        f.fail(v, owner + ": a code point is not a whole number from 0 to 1114111");
    return u32(v.to_integer());
}

} // namespace

std::string compile_bitmap_font(const SourceFile &f) {
    const ConfigValue &root = f.root();
    f.only(root, "the font", {"glyphs"});
    const ConfigValue &glyphs = f.list(root, "glyphs", "the font");
    struct Glyph {
        u32 code;
        float size[2];
        const ConfigValue *at;
    };
    std::vector<Glyph> out;
    for (u32 i = 0; i < glyphs.size(); ++i) {
        const ConfigValue &g = glyphs.element(i);
        const std::string owner = "glyph " + std::to_string(i) + " of the font";
        f.only(g, owner, {"code", "range", "size"});
        const std::array<float, 2> size = f.numbers<2>(g, "size", owner);
        if (!(size[0] >= 0 && size[1] >= 0))
            f.fail(g.get("size"), owner + ": `size` is not [width, height], each 0 or more");
        u32 first, last;
        if (!g.get("code").is_nil() && g.get("range").is_nil()) {
            first = last = font_code_point(f, g.get("code"), owner);
        } else if (g.get("code").is_nil() && g.get("range").type() == ConfigValue::ARRAY &&
                   g.get("range").size() == 2) {
            first = font_code_point(f, g.get("range").element(0), owner);
            last = font_code_point(f, g.get("range").element(1), owner);
            if (last < first) f.fail(g.get("range"), owner + ": `range` ends before it starts");
        } else {
            f.fail(g, owner + " needs one of `code` and `range` (expected code = <code point> or range = "
                              "[<first>, <last>])");
        }
        if (u64(out.size()) + (last - first) + 1 > FONT_MAX_GLYPHS)
            f.fail(g, owner + ": the font holds more than 65536 glyphs");
        for (u32 c = first; c <= last; ++c)
            out.push_back({c, {size[0], size[1]}, &g});
    }
    std::stable_sort(out.begin(), out.end(), [](const Glyph &a, const Glyph &b) { return a.code < b.code; });
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i].code == out[i - 1].code)
            f.fail(*out[i].at, "the font gives code point " + std::to_string(out[i].code) +
                                   " twice (on lines " + std::to_string(f.line(*out[i - 1].at)) + " and " +
                                   std::to_string(f.line(*out[i].at)) + ")");
    std::string bytes(FontGlyphTable::HEADER_SIZE + out.size() * FontGlyphTable::RECORD_SIZE, '\0');
    const u32 count = u32(out.size());
    memcpy(&bytes[FontGlyphTable::COUNT_AT], &count, 4);
    for (size_t i = 0; i < out.size(); ++i) {
        char *record = &bytes[FontGlyphTable::HEADER_SIZE + i * FontGlyphTable::RECORD_SIZE];
        memcpy(record, &out[i].code, 4);
        memcpy(record + 4, out[i].size, 8);
    }
    return bytes;
}

} // namespace game_data
