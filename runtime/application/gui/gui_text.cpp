/*
 * Turns a script's text parameters into glyph vertices in a GUI's primitive records, and measures,
 * wraps and tests text without drawing it. Drawing, measuring and wrapping take the same path:
 * find the "slug" font, build a style with build_text_style, then hand both to the layout
 * functions, so they all work from the same style. Glyphs are counted before they are emitted,
 * because the buffers and the record are sized from the counts. The glyph tests read another
 * resource, the raw "font" table, through FontGlyphTable.
 */
#include "application/gui/gui_text.h"

#include "application/gui/format_directives.h"
#include "application/gui/gui.h"
#include "application/gui/text_layout.h"
#include "engine/scene/material.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_names.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/murmur_hash.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace tarrowen {

namespace {

// Reorders to red, green, blue, alpha: 0x80FF4020 becomes the bytes FF 40 20 80.
void argb_to_bytes(u32 argb, u8 out[4]) {
    out[0] = u8(argb >> 16);
    out[1] = u8(argb >> 8);
    out[2] = u8(argb);
    out[3] = u8(argb >> 24);
}

// Null covers a missing manager, a missing resource and a font without a header alike; the callers
// then draw or measure nothing.
const GlyphFont *text_font(ResourceManager *resources, u64 font) {
    if (!resources) return nullptr;
    const auto *f =
        static_cast<const GlyphFont *>(resources->get_void_ptr(IdString64("slug"), IdString64(font)));
    return f && f->header ? f : nullptr;
}

// Names reported already: a missing text material is told once per material and font.
bool first_report(u64 key) {
    // Shared by every GUI. Once 64 keys are held, further keys are not remembered, so those are
    // reported on each call.
    static u64 reported[64];
    static u32 count;
    for (u32 i = 0; i < count; ++i)
        if (reported[i] == key) return false;
    if (count < 64) reported[count++] = key;
    return true;
}

// Moves a glyph quad's corner a pixel outwards, its em coordinates with it: a pixel whose centre
// lies just outside the glyph's box still takes its share of the edge's coverage, so text keeps its
// weight wherever it lands between pixels. The corner code tells the way out: its sign the x
// direction, its size 3 downwards and 1 upwards (y grows downwards).
void widen_by_a_pixel(GlyphVertex &v) {
    // Position y grows downwards and em y upwards, hence the minus in dv. Corner code -3 with an
    // inverse scale of 0.05 both ways and no skew moves the position by (-1, +1) and the em
    // coordinates by (-0.05, -0.05).
    const float dx = v.corner < 0.0f ? -1.0f : 1.0f, dy = fabsf(v.corner) > 2.0f ? 1.0f : -1.0f;
    const float du = dx * v.inverse_scale[0], dv = -dy * v.inverse_scale[1];
    v.position[0] += dx;
    v.position[1] += dy;
    // A skewed quad's u runs along its slanted sides.
    v.em[0] += du - v.skew * dv * v.inverse_scale[0] / v.inverse_scale[1];
    v.em[1] += dv;
}

} // namespace

// The font is part of the key because text() sets the font's own textures on the material: two
// fonts sharing one material would overwrite each other's curve and band maps.
u64 gui_font_text_material_key(u64 material_name, u64 font) {
    char bytes[16];
    memcpy(bytes, &material_name, 8);
    memcpy(bytes + 8, &font, 8);
    return murmur_hash_64(bytes, 16, 0);
}

// Fills the style in a fixed order: defaults, parameters, format directives, effect. Later steps
// override earlier ones, so an effect given in the parameters has the last word over the
// directives.
TextStyle &build_text_style(TextStyle &style, const GuiTextParameters &p, const GlyphFontHeader *font) {
    TextStyle::set_defaults(style);
    style.font_size = p.size;
    argb_to_bytes(p.colour, style.color);
    // Small text gets the boost without being asked. text_3d lays its text out at size 8, so 3D
    // text has it at any final size.
    if ((p.options & GuiTextParameters::FORCE_WEIGHT) || p.size <= 8.0f)
        style.render_flags |= TextStyle::WEIGHT_BOOST;
    if (p.options & GuiTextParameters::FORCE_SUPER_SAMPLING) style.render_flags |= TextStyle::SUPERSAMPLING;
    if (p.options & GuiTextParameters::MULTI_COLOR) style.render_flags |= TextStyle::MULTICOLOR;
    if (p.options & GuiTextParameters::FORMAT_DIRECTIVES) {
        style.layout_flags |= TextStyle::FORMAT_DIRECTIVES;
        // The directives write into style while reading the base, so the base has to be a separate
        // copy. It is taken after the flags are set and therefore carries them.
        const TextStyle base = style;
        apply_format_directives(font, base, p.text, -1, style);
    }
    if (p.options & GuiTextParameters::EFFECT) {
        if (p.effect == GuiTextParameters::OUTLINE) {
            style.effect = TextStyle::OUTLINE;
        } else if (p.effect == GuiTextParameters::SHADOW) {
            style.effect = TextStyle::SHADOW;
            style.effect_offset[0] = 0.04f;
            style.effect_offset[1] = 0.02f;
        }
        // The colour is set for any effect value, while one that is neither outline nor shadow
        // leaves the effect kind as it was.
        argb_to_bytes(p.effect_colour, style.effect_color);
    }
    return style;
}

// Appends to the list without clearing it; null text adds nothing.
void utf8_to_code_points(const char *text, Array<u32> &out) {
    if (!text) return;
    const u8 *s = reinterpret_cast<const u8 *>(text);
    for (u32 at = 0; s[at];) {
        const u8 lead = s[at];
        // The number of bytes that follow the lead byte. 4 is no length but the mark for a
        // continuation byte standing where a lead byte should be.
        const u32 extra = lead < 0x80                    ? 0
                          : lead >= 0xF0 && lead <= 0xF7 ? 3
                          : lead >= 0xE0                 ? 2
                          : lead >= 0xC0                 ? 1
                                                         : 4;
        u32 value = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        u32 k = 1;
        // Stops at the terminator, so nothing past the string is read, and leaves k at or below
        // extra when the sequence was cut. E2 82 AC runs 0x2, 0x82, 0x20AC.
        for (; extra < 4 && k <= extra && s[at + k]; ++k)
            value = value << 6 | (s[at + k] & 0x3F);
        if (extra == 4 || k <= extra) {
            // Not a lead byte, or cut by the terminator.
            out.push_back(0xFFFD);
            // Only one byte is skipped, so the rest of a cut sequence is decoded by itself: E2 82
            // at the end of a string gives U+FFFD twice.
            ++at;
            continue;
        }
        out.push_back(value);
        at += extra + 1;
    }
}

// Writes the text as one glyph primitive and returns its vertices, or null when nothing was drawn.
// A matrix marks text that lives in its own space, as text_3d passes; without one the quads are
// widened for pixel coverage.
void *Gui::text(u32 id, GuiTextParameters &p, u32 *vertex_count, const Matrix4x4 *matrix) {
    // Cleared before the first early return, so a caller reads 0 whenever null comes back.
    if (vertex_count) *vertex_count = 0;
    // A text colour with zero alpha drops the whole text, its shadow or outline included.
    if (!p.text || !p.text[0] || (p.colour >> 24) == 0) return nullptr;
    const GlyphFont *font = text_font(resource_manager, p.font);
    if (!font) return nullptr;
    TextStyle style;
    build_text_style(style, p, font->header);
    const u8 script_flags = u8(p.options);
    const u64 name = gui_text_material_name(style.render_flags, script_flags);
    // A legacy GUI clones from the material set found by the font's key, while a loaded one asks
    // by a key of name and font together.
    const GuiMaterialResult m =
        settings.legacy
            ? clone_set_material(font->font_key, gui_text_material_key(style.render_flags, script_flags))
            : material(gui_font_text_material_key(name, p.font), name);
    if (!m.material) {
        // The key mixes name and font, so one material missing for two fonts is reported for both.
        if (first_report(name ^ p.font * 31)) {
            char line[256];
            snprintf(line, sizeof line, "Text material %s for font %s cannot be obtained: %s",
                     id_names::text(IdString64(name)), id_names::text(IdString64(p.font)),
                     m.error ? m.error : "unknown error");
            logging::log_error("Gui", line);
        }
        p.material = nullptr;
        return nullptr;
    }
    p.material = m.material;
    // Static, so the two names are hashed on the first call only.
    static const IdString32 curve_map("curve_map"), band_map("band_map");
    m.material->set_texture(curve_map.id(), font->curve);
    m.material->set_texture(band_map.id(), font->band);

    TextCounts counts;
    text_count(font->header, style, p.text, -1, counts, nullptr);
    u8 *vertices = nullptr;
    // The size is given in triangles of both groups. The record holds no indices, so a quad's 4
    // corners and 6 indices become 6 vertices of 60 bytes.
    GuiGlyphRecord *record = write_glyph_primitive(
        id, p.layer, m.material, counts.triangles[0] + counts.triangles[1], matrix, &vertices);
    if (!record) return nullptr;

    Array<GlyphVertex> scratch(*allocator);
    Array<u16> indices(*allocator);
    scratch.resize(counts.vertices[0] + counts.vertices[1]);
    indices.resize(3 * (counts.triangles[0] + counts.triangles[1]));
    // Both groups share the two arrays, the effect's part starting where the main part ends.
    // Indices count from their own group's first vertex, which is why each group carries its own
    // vertices pointer.
    TextOutput out = {
        {scratch.data(), indices.data(), 0, 0, 0},
        {scratch.data() + counts.vertices[0], indices.data() + 3 * counts.triangles[0], 0, 0, 0}};
    const float start[2] = {p.position[0], p.position[1]};
    text_emit(font->header, style, p.text, -1, start, out, nullptr, nullptr);
    // Without a matrix of its own the text is laid out in the target's pixels.
    if (!matrix)
        for (GlyphVertex &v : scratch)
            widen_by_a_pixel(v);

    // Shadow or outline first, so that the text is drawn over it.
    u32 copied = 0;
    for (const TextGroup *g : {&out.effect, &out.main})
        for (u32 i = 0; i < g->index_count; ++i)
            memcpy(vertices + GuiGlyphRecord::VERTEX_SIZE * copied++, &g->vertices[g->indices[i]],
                   GuiGlyphRecord::VERTEX_SIZE);
    // Records what was really emitted rather than what was counted beforehand.
    record->vertex_count = copied;
    if (vertex_count) *vertex_count = copied;
    return vertices;
}

// Lays the text out at size 8 around the origin, then scales the finished vertices to the wanted
// size. Position and size are put back afterwards, while matrix and options keep their new values
// for the caller to see.
void *Gui::text_3d(u32 id, GuiTextParameters &p, u32 *vertex_count) {
    const float position[3] = {p.position[0], p.position[1], p.position[2]}, size = p.size;
    const float s = size / 8.0f;
    p.position[0] = p.position[1] = p.position[2] = 0.0f;
    p.size = 8.0f;
    p.options |= GuiTextParameters::TEXT_3D;
    Matrix3x3 r;
    math::matrix3x3_from_quaternion(&r, math::quaternion_from_euler(Vector3{0.0f, 0.0f, 1.57f}));
    // A copy is needed because each new row is built from three rows of p.matrix. The fourth row
    // is outside the loop and stays as given.
    Matrix4x4 m = p.matrix;
    for (u32 i = 0; i < 3; ++i)
        for (u32 j = 0; j < 4; ++j)
            m.m[i][j] =
                r.m[i][0] * p.matrix.m[0][j] + r.m[i][1] * p.matrix.m[1][j] + r.m[i][2] * p.matrix.m[2][j];
    p.matrix = m;
    u32 count = 0;
    void *written = text(id, p, &count, &p.matrix);
    memcpy(p.position, position, sizeof position);
    p.size = size;
    auto *v = static_cast<u8 *>(written);
    // Size 24 gives s = 3, so a vertex at (10, -5) ends at (30, 15): y is flipped because the
    // layout's y grows downwards. The vertices are copied out and back, so the record's bytes need
    // no particular alignment.
    for (u32 i = 0; v && i < count; ++i) {
        GlyphVertex vertex;
        memcpy(&vertex, v + GuiGlyphRecord::VERTEX_SIZE * i, sizeof vertex);
        vertex.position[0] = s * vertex.position[0];
        vertex.position[1] = -(s * vertex.position[1]);
        memcpy(v + GuiGlyphRecord::VERTEX_SIZE * i, &vertex, sizeof vertex);
    }
    if (vertex_count) *vertex_count = count;
    return written;
}

// Heights come from the emitted quads, the width from text_measure, so the box runs from 0 to the
// advance rather than to the outermost quad edges. The effect's vertices do not count.
void Gui::text_extents(GuiTextExtents &out, const GuiTextParameters &p) {
    out = {};
    if (!p.text || !p.text[0]) return;
    const GlyphFont *font = text_font(resource_manager, p.font);
    if (!font) return;
    TextStyle style;
    build_text_style(style, p, font->header);
    TextCounts counts;
    text_count(font->header, style, p.text, -1, counts, nullptr);
    // Text without main vertices keeps all extents at zero, the advance too. It also keeps main[0]
    // below from reading an empty array.
    if (counts.vertices[0] == 0) return;
    Array<GlyphVertex> main(*allocator), effect(*allocator);
    // The effect group is never measured, but text_emit writes both groups and needs room for
    // each.
    Array<u16> main_indices(*allocator), effect_indices(*allocator);
    main.resize(counts.vertices[0]);
    effect.resize(counts.vertices[1]);
    main_indices.resize(3 * counts.triangles[0]);
    effect_indices.resize(3 * counts.triangles[1]);
    TextOutput o = {{main.data(), main_indices.data(), 0, 0, 0},
                    {effect.data(), effect_indices.data(), 0, 0, 0}};
    const float start[2] = {0.0f, 0.0f};
    text_emit(font->header, style, p.text, -1, start, o, nullptr, nullptr);
    // Starts from a real vertex, not 0, so a box that does not touch the baseline comes out right.
    // Signs are flipped to make up positive: y from -9 to 2 gives max_y 9 and min_y -2.
    out.min_y = out.max_y = -main[0].position[1];
    for (const GlyphVertex &v : main) {
        out.min_y = -v.position[1] < out.min_y ? -v.position[1] : out.min_y;
        out.max_y = -v.position[1] > out.max_y ? -v.position[1] : out.max_y;
    }
    const float width = text_measure(font->header, style, p.text, -1, {}, nullptr, nullptr);
    out.min_x = 0.0f;
    out.max_x = width;
    out.advance_x = width;
    out.advance_y = 0.0f;
}

// Appends one string and one offset per line to the caller's arrays, which are not cleared. An
// offset is the byte at which the following line starts.
void Gui::word_wrap(Array<DynamicString> &lines, Array<u32> &offsets, const GuiTextParameters &p, float width,
                    u32 capacity, const char *break_after, const char *forced_break) {
    Array<u32> breaks(*allocator), forced(*allocator);
    utf8_to_code_points(break_after, breaks);
    utf8_to_code_points(forced_break, forced);
    const GlyphFont *font = text_font(resource_manager, p.font);
    if (!font || !p.text) return;
    TextStyle style;
    build_text_style(style, p, font->header);
    Array<TextLine> found(*allocator);
    u32 n = 0;
    // Every line takes at least one byte of the text: room for more lines than that, whatever
    // capacity a script gave, is never filled.
    const u32 most_lines = u32(strlen(p.text)) + 1;
    // A full array may mean that lines were left out, so the search is repeated with twice the
    // room until one slot stays free. Five lines with a capacity of 2 take tries at 2, 4 and 8.
    for (capacity = capacity < 1 ? 1 : capacity > most_lines ? most_lines : capacity;; capacity *= 2) {
        found.resize(capacity);
        n = text_break_lines(font->header, style, p.text, 0, width, {breaks.data(), breaks.size()},
                             {forced.data(), forced.size()}, {}, capacity, found.data(), nullptr);
        if (n < capacity) break;
    }
    u32 start = 0;
    for (u32 i = 0; i < n; ++i) {
        DynamicString line(*allocator);
        // Bytes between visible_end and next_start belong to no line: "ab cd" with ends 2 and 3
        // gives "ab", and the next line starts at "cd". The comparison keeps the unsigned length
        // from wrapping, giving an empty line instead.
        const u32 length = found[i].visible_end > start ? found[i].visible_end - start : 0;
        line.set_length(length);
        memcpy(line.data(), p.text + start, length);
        lines.push_back(line);
        offsets.push_back(found[i].next_start);
        start = found[i].next_start;
    }
}

// On OVERFLOW the count stays as read, for the message, but entries is still null; no lookup may
// follow a result other than OK.
FontGlyphTable::Problem FontGlyphTable::read(const u8 *data, u64 size) {
    entries = nullptr;
    count = unsorted_at = 0;
    if (!data || size < HEADER_SIZE) return SHORT;
    memcpy(&count, data + COUNT_AT, 4);
    // Computed in 64 bits, since a large count times 36 would wrap in 32 and pass. Three records
    // need 28 + 108 = 136 bytes.
    if (HEADER_SIZE + RECORD_SIZE * u64(count) > size) return OVERFLOW;
    entries = data + HEADER_SIZE;
    // The binary search in has() relies on this order. Equal neighbours are accepted.
    for (u32 i = 1; i < count; ++i)
        if (code(i - 1) > code(i)) {
            unsorted_at = i;
            return UNSORTED;
        }
    return OK;
}

// Does not check i: it must be below count, in a table that read() accepted.
u32 FontGlyphTable::code(u32 i) const {
    u32 c;
    memcpy(&c, entries + RECORD_SIZE * u64(i), 4);
    return c;
}

// Finds the first entry not below the code point. Entries before lower are smaller, those from
// upper on are not. In 65, 66, 97 a search for 97 tests 66, then 97, and ends at index 2.
bool FontGlyphTable::has(u32 code_point) const {
    u32 lower = 0, upper = count;
    while (lower < upper) {
        const u32 middle = lower + (upper - lower) / 2;
        if (code(middle) < code_point)
            lower = middle + 1;
        else
            upper = middle;
    }
    // lower equals count when every entry is smaller or the table is empty, so it is tested before
    // the entry is read.
    return lower < count && code(lower) == code_point;
}

// The two maxima are independent: glyphs of 10 x 20 and 15 x 8 give 15 x 20. An empty table gives
// 0 x 0.
void FontGlyphTable::biggest_glyph(float &width, float &height) const {
    width = height = 0;
    for (u32 i = 0; i < count; ++i) {
        float size[2];
        memcpy(size, entries + RECORD_SIZE * u64(i) + 4, 8);
        width = size[0] > width ? size[0] : width;
        height = size[1] > height ? size[1] : height;
    }
}

// Every result but OK ends in fatal_error, so callers use the table without checking. It points
// into the resource's data and owns nothing, so it must not outlive the loaded font.
FontGlyphTable Gui::font_glyphs(u64 font) {
    const IdString64 type("font"), name(font);
    const u8 *data = static_cast<const u8 *>(resource_manager->get_void_ptr(type, name));
    // Raw data keeps no size of its own: its block's size bounds it.
    const ResourceTypeEntry *entry = resource_manager->find_type(type.id());
    const Allocator *owner = entry ? entry->callbacks.allocator : nullptr;
    // Without a known allocator the size is 0, which read() reports as SHORT.
    const u64 size = owner ? const_cast<Allocator *>(owner)->allocated_size(const_cast<u8 *>(data)) : 0;
    FontGlyphTable table;
    switch (table.read(data, size)) {
    case FontGlyphTable::OK:
        break;
    case FontGlyphTable::SHORT:
        fatal_error("Font resource %s (type font): %llu bytes hold no glyph table", id_names::text(name),
                    (unsigned long long)size);
    case FontGlyphTable::OVERFLOW:
        fatal_error("Font resource %s (type font): %u glyph entries do not fit its %llu bytes",
                    id_names::text(name), table.count, (unsigned long long)size);
    case FontGlyphTable::UNSORTED:
        fatal_error("Font resource %s (type font): glyph entries are not sorted by code point (entry %u)",
                    id_names::text(name), table.unsorted_at);
    }
    return table;
}

// Null or empty text passes without the font being looked up. Malformed bytes count as U+FFFD, so
// such text passes only if the font has that glyph.
bool Gui::has_all_glyphs(const char *text, u64 font) {
    Array<u32> codes(*allocator);
    utf8_to_code_points(text, codes);
    if (codes.empty()) return true;
    const FontGlyphTable table = font_glyphs(font);
    for (u32 c : codes)
        if (!table.has(c)) return false;
    return true;
}

void Gui::biggest_glyph_size(u64 font, float &width, float &height) {
    font_glyphs(font).biggest_glyph(width, height);
}

} // namespace tarrowen
