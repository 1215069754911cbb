// Shaping 200 lines of Latin text with kerning and 'fi' ligatures in DejaVu Sans: our layout's
// decode, glyph mapping and emission over the compiled font, against the reference shaper on the
// TrueType file (kern, liga) with its glyph positions read.
#include "engine_memory_main.h"

#include "application/gui/text_layout.h"
#include "glyph_font/glyph_font_compiler.h"

#include <cstdio>
#include <harfbuzz/hb.h>
#include <string>
#include <vector>

using namespace tarrowen;

namespace {

const char *FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<std::string> lines() {
    const char *words[] = {"find",    "AVATAR", "office",    "To",       "Wave",  "fish",
                           "profile", "yearly", "difficult", "LTA",      "affix", "Yes",
                           "brief",   "fire",   "WAY",       "official", "Tiger", "flow"};
    std::vector<std::string> out;
    for (u32 i = 0; i < 200; ++i) {
        std::string line;
        for (u32 w = 0; w < 9; ++w) {
            if (w) line += ' ';
            line += words[(i * 7 + w * 5) % (sizeof words / sizeof *words)];
        }
        out.push_back(line);
    }
    return out;
}

struct CompiledFont {
    std::vector<u8> block;
    CompiledFont() {
        glyph_font::FontInput input;
        input.font_path = FONT_PATH;
        input.ranges = {{0x20, 0x7E}};
        input.ligatures = {{'f', {'i'}, 0xFB01, 2, "bench"}};
        std::string error;
        block = glyph_font::compile(input, error);
        if (block.empty()) {
            fprintf(stderr, "text_shaping: %s\n", error.c_str());
            return;
        }
        // The comparison holds only while the ligature and the kerning pairs apply.
        TextStyle style;
        TextStyle::set_defaults(style);
        TextBuffer &b = text_shared_buffer();
        text_decode(b, header(), style, "fi", -1);
        text_map_glyphs(b, header());
        const GlyphRecord &v = glyph_font_record(header(), glyph_font_glyph(header(), 'V'));
        fprintf(stderr, "text_shaping: 'fi' maps to %u glyph(s); V has %u kerning pairs\n", b.glyph_count,
                glyph_list_count(v.kerning));
    }
    const GlyphFontHeader *header() const {
        return reinterpret_cast<const GlyphFontHeader *>(block.data() + GLYPH_FONT_RESOURCE_HEADER_BYTES);
    }
};

void ours(benchmark::State &state) {
    static const CompiledFont font;
    if (font.block.empty()) {
        state.SkipWithError("font not compiled");
        return;
    }
    const std::vector<std::string> text = lines();
    TextStyle style;
    TextStyle::set_defaults(style);
    style.font_size = 32.0f;
    std::vector<GlyphVertex> vertices(4 * 256);
    std::vector<u16> indices(6 * 256);
    std::vector<GlyphVertex> effect_vertices(4);
    std::vector<u16> effect_indices(6);
    float sum = 0.0f;
    for (auto _ : state) {
        for (const std::string &line : text) {
            TextOutput out = {{vertices.data(), indices.data(), 0, 0, 0},
                              {effect_vertices.data(), effect_indices.data(), 0, 0, 0}};
            const float start[2] = {0.0f, 0.0f};
            text_emit(font.header(), style, line.c_str(), i32(line.size()), start, out, nullptr, nullptr);
            sum += vertices[out.main.vertex_count - 1].position[0];
        }
        benchmark::DoNotOptimize(sum);
    }
}

void reference(benchmark::State &state) {
    hb_blob_t *blob = hb_blob_create_from_file(FONT_PATH);
    hb_face_t *face = hb_face_create(blob, 0);
    hb_font_t *font = hb_font_create(face);
    hb_buffer_t *buffer = hb_buffer_create();
    const hb_feature_t features[2] = {{HB_TAG('k', 'e', 'r', 'n'), 1, 0, ~0u},
                                      {HB_TAG('l', 'i', 'g', 'a'), 1, 0, ~0u}};
    const std::vector<std::string> text = lines();
    i64 sum = 0;
    for (auto _ : state) {
        for (const std::string &line : text) {
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf8(buffer, line.c_str(), int(line.size()), 0, int(line.size()));
            hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
            hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
            hb_buffer_set_language(buffer, hb_language_from_string("en", -1));
            hb_shape(font, buffer, features, 2);
            unsigned count = 0;
            const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer, &count);
            const hb_glyph_position_t *position = hb_buffer_get_glyph_positions(buffer, &count);
            for (unsigned i = 0; i < count; ++i)
                sum += position[i].x_advance + position[i].x_offset + info[i].codepoint;
        }
        benchmark::DoNotOptimize(sum);
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}

} // namespace

BENCHMARK(ours)->Name("text_shaping/ours");
BENCHMARK(reference)->Name("text_shaping/harfbuzz");

int main(int argc, char **argv) {
    return run_with_engine_memory(argc, argv);
}
