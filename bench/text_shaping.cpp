// Shaping 200 lines of Latin text with kerning and the f ligatures (ff, fi, fl, ffi, ffl) in DejaVu
// Sans: our layout's decode, glyph mapping and emission over the compiled font, against the
// reference shaper on the TrueType file (kern, liga) with its glyph positions read. Before timing,
// every line's drawn glyphs must stand where the reference puts them: as many on both sides, each
// glyph's origin within a hundredth of a pixel at 32 px (exit 1 otherwise).
#include "engine_memory_main.h"

#include "application/gui/text_layout.h"
#include "glyph_font/glyph_font_compiler.h"

#include <cmath>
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
        // The standard ligatures the reference's 'liga' forms in this font.
        input.ligatures = {{'f', {'f', 'i'}, 0xFB03, 2, "bench"},
                           {'f', {'f', 'l'}, 0xFB04, 2, "bench"},
                           {'f', {'f'}, 0xFB00, 2, "bench"},
                           {'f', {'i'}, 0xFB01, 2, "bench"},
                           {'f', {'l'}, 0xFB02, 2, "bench"}};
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

const float FONT_SIZE = 32.0f;

// Our side's style, output arrays and emission of one line.
struct OurShaper {
    TextStyle style;
    std::vector<GlyphVertex> vertices = std::vector<GlyphVertex>(4 * 256);
    std::vector<u16> indices = std::vector<u16>(6 * 256);
    std::vector<GlyphVertex> effect_vertices = std::vector<GlyphVertex>(4);
    std::vector<u16> effect_indices = std::vector<u16>(6);

    OurShaper() {
        TextStyle::set_defaults(style);
        style.font_size = FONT_SIZE;
    }
    // The number of glyph quads.
    u32 shape(const CompiledFont &font, const std::string &line) {
        TextOutput out = {{vertices.data(), indices.data(), 0, 0, 0},
                          {effect_vertices.data(), effect_indices.data(), 0, 0, 0}};
        const float start[2] = {0.0f, 0.0f};
        text_emit(font.header(), style, line.c_str(), i32(line.size()), start, out, nullptr, nullptr);
        return out.main.vertex_count / 4;
    }
    // A quad's first corner lies at the glyph's left bound (em units, its `em` coordinate) from
    // the glyph's origin.
    float origin(u32 quad) const {
        const GlyphVertex &v = vertices[4 * quad];
        return v.position[0] - v.em[0] * FONT_SIZE;
    }
};

// The reference shaper on the TrueType file, positions in font units.
struct ReferenceShaper {
    hb_blob_t *blob = hb_blob_create_from_file(FONT_PATH);
    hb_face_t *face = hb_face_create(blob, 0);
    hb_font_t *font = hb_font_create(face);
    hb_buffer_t *buffer = hb_buffer_create();
    const hb_feature_t features[2] = {{HB_TAG('k', 'e', 'r', 'n'), 1, 0, ~0u},
                                      {HB_TAG('l', 'i', 'g', 'a'), 1, 0, ~0u}};

    ~ReferenceShaper() {
        hb_buffer_destroy(buffer);
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    // The number of glyphs.
    unsigned shape(const std::string &line) {
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, line.c_str(), int(line.size()), 0, int(line.size()));
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
        hb_buffer_set_language(buffer, hb_language_from_string("en", -1));
        hb_shape(font, buffer, features, 2);
        return hb_buffer_get_length(buffer);
    }
    // The origins of the glyphs that draw something, in pixels at the bench's size.
    std::vector<float> drawn_origins() const {
        unsigned count = 0;
        const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t *position = hb_buffer_get_glyph_positions(buffer, &count);
        const float scale = FONT_SIZE / float(hb_face_get_upem(face));
        std::vector<float> origins;
        i64 pen = 0;
        for (unsigned i = 0; i < count; ++i) {
            hb_glyph_extents_t extents = {};
            if (hb_font_get_glyph_extents(font, info[i].codepoint, &extents) && extents.width != 0)
                origins.push_back(float(pen + position[i].x_offset) * scale);
            pen += position[i].x_advance;
        }
        return origins;
    }
};

// Every line's drawn glyphs at the reference's origins.
bool positions_agree() {
    static const CompiledFont font;
    if (font.block.empty()) return false;
    OurShaper ours;
    ReferenceShaper reference;
    u32 glyphs = 0;
    for (const std::string &line : lines()) {
        const u32 quads = ours.shape(font, line);
        reference.shape(line);
        const std::vector<float> want = reference.drawn_origins();
        if (quads != want.size()) {
            fprintf(stderr, "text_shaping: \"%s\": %u glyphs drawn, the reference draws %zu: DIFFERENT\n",
                    line.c_str(), quads, want.size());
            return false;
        }
        for (u32 i = 0; i < quads; ++i)
            if (!(std::fabs(ours.origin(i) - want[i]) <= 0.01f)) {
                fprintf(stderr,
                        "text_shaping: \"%s\": glyph %u at %.4f, the reference's at %.4f: DIFFERENT\n",
                        line.c_str(), i, ours.origin(i), want[i]);
                return false;
            }
        glyphs += quads;
    }
    fprintf(stderr, "text_shaping: %u glyphs of %zu lines where the reference puts them\n", glyphs,
            lines().size());
    return true;
}

void ours(benchmark::State &state) {
    static const CompiledFont font;
    if (font.block.empty()) {
        state.SkipWithError("font not compiled");
        return;
    }
    const std::vector<std::string> text = lines();
    OurShaper shaper;
    float sum = 0.0f;
    for (auto _ : state) {
        for (const std::string &line : text) {
            const u32 quads = shaper.shape(font, line);
            sum += shaper.vertices[4 * quads - 1].position[0];
        }
        benchmark::DoNotOptimize(sum);
    }
}

void reference(benchmark::State &state) {
    ReferenceShaper shaper;
    const std::vector<std::string> text = lines();
    i64 sum = 0;
    for (auto _ : state) {
        for (const std::string &line : text) {
            shaper.shape(line);
            unsigned count = 0;
            const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(shaper.buffer, &count);
            const hb_glyph_position_t *position = hb_buffer_get_glyph_positions(shaper.buffer, &count);
            for (unsigned i = 0; i < count; ++i)
                sum += position[i].x_advance + position[i].x_offset + info[i].codepoint;
        }
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(ours)->Name("text_shaping/ours");
BENCHMARK(reference)->Name("text_shaping/harfbuzz");

int main(int argc, char **argv) {
    return run_with_engine_memory(argc, argv, positions_agree);
}
