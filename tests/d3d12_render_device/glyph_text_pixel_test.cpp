// Glyph text drawn by the text programs on the device: DejaVu Sans compiled by the font compiler,
// one quad a glyph laid from its record, white on black, read back and checked against the
// font's curves.
#include "application/gui/glyph_font.h"
#include "application/gui/text_layout.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device_fixture.h"
#include "d3d12_render_device/pass_records.h"
#include "d3d12_render_device/shader/d3d12_shader_pass.h"
#include "d3d12_render_device/single_draw.h"
#include "dxbc/tpf_assembler.h"
#include "engine/renderer/resources/shader_data.h"
#include "game_data/text_shaders.h"
#include "glyph_font/glyph_font_compiler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace tarrowen {
namespace {

using Stage = ShaderPassProgram::Stage;

// Each name is used twice in draw(): where the program's resource records are built, and in the
// variable table that says where in the block its data lies. The two uses must agree for the draw
// to find its data.
enum : u32 { CURVE_NAME = 0x71, BAND_NAME = 0x72, MATRIX_NAME = 0x73 };
constexpr u32 WIDTH = 256, HEIGHT = 128;

// The member order is the vertex layout itself: draw() declares matching elements for it, and the
// layout engine's vertices are copied over it byte for byte. Moving or adding a member needs the
// same change in both places.
struct GlyphVertex {
    float x, y, corner, skew;
    float u, v, em_x, em_y;
    float band_scale[2], band_offset[2];
    u32 location, bands, colour;
};
// Three groups of four floats and three u32 make 3 x 16 + 12 = 60 bytes. Padding would break the
// stride given to the draw.
static_assert(sizeof(GlyphVertex) == 60);

// header() and record() hand out addresses inside block, so what they return holds only while the
// Font lives and block is not changed.
struct Font {
    std::vector<u8> block;
    std::vector<u8> curve, band; // decoded texels
    // The font header follows a resource header of fixed size. An empty block has no header to
    // point at, which is why the tests assert that block is filled before they ask for a record.
    const GlyphFontHeader *header() const {
        return reinterpret_cast<const GlyphFontHeader *>(block.data() + GLYPH_FONT_RESOURCE_HEADER_BYTES);
    }
    const GlyphRecord &record(u32 code_point) const {
        return glyph_font_record(header(), glyph_font_glyph(header(), code_point));
    }
    // A texel is four 16-bit channels, 8 bytes, and k picks the channel, 0 to 3. Texel 3, channel
    // 1 is read from bytes 26 and 27. The copy avoids reading a u16 through a byte pointer.
    u16 band_texel(u64 at, u32 k) const {
        u16 v;
        memcpy(&v, band.data() + at * 8 + 2 * k, 2);
        return v;
    }
    // Every curve of the glyph (p0, p1, p2, em units), from its horizontal bands' lists.
    std::vector<std::array<float, 6>> curves(const GlyphRecord &g) const {
        const u32 width = header()->textures[GlyphFontHeader::BAND].width;
        const u32 curve_width = header()->textures[GlyphFontHeader::CURVE].width;
        // band_location is a column and a row, flattened here to a texel index: in a texture 100
        // wide, (5, 2) becomes 205.
        const u64 start = u64(g.band_location[1]) * width + g.band_location[0];
        // A curve that spans several bands is listed in each of them. The set keeps it once; a
        // duplicate would make winding() count the same crossing twice.
        std::set<u64> texels;
        for (u32 b = 0; b < g.horizontal_bands; ++b) {
            // The first texels from start are one header a band: channel 0 is the number of
            // curves, channel 1 where its list begins. That offset counts from the glyph's start,
            // not from the band's own header. A list texel then holds the column and row of a
            // curve in the curve texture.
            const u32 count = band_texel(start + b, 0), offset = band_texel(start + b, 1);
            for (u32 i = 0; i < count; ++i)
                texels.insert(u64(band_texel(start + offset + i, 1)) * curve_width +
                              band_texel(start + offset + i, 0));
        }
        std::vector<std::array<float, 6>> out;
        for (u64 t : texels) {
            std::array<float, 6> c;
            for (u32 k = 0; k < 6; ++k) {
                u16 h;
                // A curve takes six half floats: p0 and p1 fill texel t, and p2 lies in the first
                // two channels of texel t + 1. So k = 4 reads channel 0 of the next texel.
                memcpy(&h, curve.data() + (t + k / 4) * 8 + 2 * (k % 4), 2);
                c[k] = glyph_font::half_value(h);
            }
            out.push_back(c);
        }
        return out;
    }
};

// A failed compile is reported here but still returns a Font, with an empty block and no texels.
// Callers have to check block and stop.
Font dejavu() {
    glyph_font::FontInput input;
    input.font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Printable ASCII, which covers the characters the tests draw.
    input.ranges = {{32, 126}};
    std::string error;
    Font f;
    f.block = glyph_font::compile(input, error);
    EXPECT_EQ(error, "");
    if (f.block.empty()) return f;
    const GlyphTextureData &c = f.header()->textures[0], &b = f.header()->textures[1];
    // Both textures take 8 bytes a texel. The vectors need their full size before fill_textures is
    // called, since it receives bare pointers and no lengths.
    f.curve.resize(u64(c.width) * c.height * 8);
    f.band.resize(u64(b.width) * b.height * 8);
    EXPECT_EQ(GlyphFont::fill_textures(f.header(), f.curve.data(), f.band.data(), nullptr), nullptr);
    return f;
}

// The quad of a glyph whose origin is at pixel (x, baseline), `size` pixels to the em, widened by
// a pixel each way so that its edge pixels are drawn whole.
void add_glyph(std::vector<GlyphVertex> &out, const GlyphRecord &g, float x, float baseline, float size) {
    // One pixel expressed in em units: at 64 pixels to the em it is 0.015625.
    const float margin = 1.0f / size;
    const float u0 = g.bounds[0] - margin, v0 = g.bounds[1] - margin, u1 = g.bounds[2] + margin,
                v1 = g.bounds[3] + margin;
    // Em coordinates grow upwards and pixel rows downwards, so v is subtracted from the baseline.
    // With baseline 100 and size 64, v = 0.5 lands on y = 68.
    const auto corner = [&](float u, float v) {
        GlyphVertex q = {x + u * size, baseline - v * size, 0, 0, u, v, 1 / size, 1 / size, {}, {}, 0, 0,
                         0xFFFFFFFF};
        q.band_scale[0] = g.band_scale[0];
        q.band_scale[1] = g.band_scale[1];
        // The offset moves the zero of the band coordinate to the glyph's left or bottom bound: u
        // * scale + offset equals (u - bounds[0]) * scale. With a bound of 0.1 and a scale of 10
        // the offset is -1, and u = 0.3 gives 2.
        q.band_offset[0] = -g.bounds[0] * g.band_scale[0];
        q.band_offset[1] = -g.bounds[1] * g.band_scale[1];
        // The column goes in the low 16 bits and the row in the high ones: (5, 2) becomes
        // 0x00020005.
        q.location = u32(g.band_location[0]) | u32(g.band_location[1]) << 16;
        // Stored as the highest band index, not the count: 8 horizontal and 4 vertical bands give
        // 0x00030007. A glyph needs at least one band each way, as a count of 0 would wrap and set
        // bits of the other half.
        q.bands = u32(g.horizontal_bands - 1) | u32(g.vertical_bands - 1) << 16;
        return q;
    };
    // Two triangles that share the diagonal from (u0, v0) to (u1, v1). The corners on it are
    // repeated because draw() uses no index buffer.
    for (const auto &[u, v] : {std::pair{u0, v0}, {u1, v0}, {u1, v1}, {u0, v0}, {u1, v1}, {u0, v1}})
        out.push_back(corner(u, v));
}

// A bar of 1 x 1 bands from pixel (x0, y0) to (x1, y1).
void add_bar(std::vector<GlyphVertex> &out, float x0, float y0, float x1, float y1) {
    // Positions are pixels already. The packed bands value of 0 means one band each way, by the
    // minus-one rule of add_glyph, and u and v stay 0 at all corners.
    for (const auto &[x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}})
        out.push_back({x, y, 0, 0, 0, 0, 1, 1, {1, 1}, {0, 0}, 0, 0, 0xFFFFFFFF});
}

using GlyphTextPixelTest = test::D3D12DeviceFixture;

// Draws the quads with the text programs into a WIDTH x HEIGHT target cleared to black; the red
// byte of every pixel, top row first.
std::vector<u8> draw(D3D12RenderDevice *device, const Font &font, const std::vector<GlyphVertex> &quads) {
    // Order matters here: descriptions are allocated first, then textures and target are filled
    // and waited for, then the draw runs, and the read-back comes before the releases. The result
    // stays empty when the read-back yields no pixels, so callers check its size before they index
    // it.
    Allocator &a = memory_globals::default_allocator();
    d3d12_resource_context &c = *device->resources;
    std::vector<u8> red;
    test::PassRecords records;
    Array<u8> vs(a), ps(a);
    char error[160];
    const std::string text_ps = game_data::text_ps(false);
    EXPECT_TRUE(dxbc::assemble(game_data::TEXT_VS, vs, error, sizeof error)) << error;
    EXPECT_TRUE(dxbc::assemble(text_ps.c_str(), ps, error, sizeof error)) << error;
    ShaderPassProgram &p = records.pass();
    ShaderStageProgram &vertex = records.stage(p, Stage::STAGE_VERTEX, vs);
    ShaderStageProgram &pixel = records.stage(p, Stage::STAGE_PIXEL, ps);
    test::PassRecords::resource(pixel.resources, CURVE_NAME, 0, 0);
    test::PassRecords::resource(pixel.resources, BAND_NAME, 1, 1);
    test::PassRecords::constant_buffer(vertex, MATRIX_NAME, 0, 64, 2);
    // With culling off, the triangles' direction has no effect, although the matrix below flips y
    // and so reverses it.
    p.states.push_back({1, 0, D3D12_CULL_MODE_NONE, 0});
    p.states.push_back({10, 0, 0, 0});
    p.states.push_back({30, 0, 1, 0}); // blend by the coverage in alpha
    // White at alpha a over black leaves a in each colour channel, so the red byte read back is
    // the coverage itself: full coverage reads 255, none 0 and one half about 128.
    p.states.push_back({38, 0, D3D12_BLEND_SRC_ALPHA, 0});
    p.states.push_back({46, 0, D3D12_BLEND_INV_SRC_ALPHA, 0});
    // A handle keeps the resource type from bit 26 up and an index below it, here 10 and 3900. The
    // resources of this function take the separate indices 3900 to 3904.
    RenderResource shader = {RenderResource::SHADER, (10u << 26) | 3900};
    c.alloc_shader(shader, records.list(), 0x7e47);
    // Refers to a pass owned by the shader's record, so the shader may be deallocated only after
    // the draw.
    const D3D12ShaderPass &pass =
        *static_cast<D3D12ShaderPass *>(c.shaders.records[c.entry(shader.handle)]->passes[0]);
    EXPECT_TRUE(pass.usable);
    VertexDescription declaration = {};
    declaration.resource = {RenderResource::VERTEX_DESCRIPTION, (9u << 26) | 3901};
    // The elements must add up to the vertex: 16 + 16 + 16 + 8 + 4 = 60 bytes. The fourth covers
    // location and bands, two packed integers whose bits travel in a two-float element.
    declaration.element_count = 5;
    declaration.elements[0] = {0, 3, 0, 0, 0, {}}; // POSITION four floats
    declaration.elements[1] = {1, 3, 0, 0, 0, {}}; // NORMAL
    declaration.elements[2] = {2, 3, 0, 0, 0, {}}; // TANGENT
    declaration.elements[3] = {4, 1, 0, 0, 0, {}}; // TEXCOORD two floats
    declaration.elements[4] = {5, 4, 0, 0, 0, {}}; // COLOR four bytes
    c.alloc(declaration.resource);

    TextureDescription curve(a), band(a);
    const GlyphFontHeader *h = font.header();
    const std::vector<u8> *texels[2] = {&font.curve, &font.band};
    TextureDescription *textures[2] = {&curve, &band};
    for (u32 t = 0; t < 2; ++t) {
        textures[t]->resource.handle = 3902 + t;
        textures[t]->format = t == 0 ? GLYPH_CURVE_TEXTURE_FORMAT : GLYPH_BAND_TEXTURE_FORMAT;
        textures[t]->width = h->textures[t].width;
        textures[t]->height = h->textures[t].height;
        // One level, to match the single surface handed over for each texture below.
        textures[t]->mip_levels = 1;
        c.alloc(textures[t]->resource);
    }
    RenderTargetDescription target = test::D3D12DeviceFixture::target_description(3904, 0, WIDTH, HEIGHT, 1);
    c.alloc(target.resource);
    {
        // The batch has a scope of its own, with the wait inside it, so the copies are complete
        // before the batch is destroyed and before the draw reads the textures.
        D3D12UploadBatch batch(a, thread_upload_ring(), memory_services()->intermediates, false);
        for (u32 t = 0; t < 2; ++t) {
            const void *surfaces[1] = {texels[t]->data()};
            const TextureInitialData data = {1, surfaces};
            EXPECT_TRUE(c.write_initial_data(textures[t]->resource, &data, batch));
        }
        EXPECT_TRUE(c.write_initial_data(target.resource, nullptr, batch));
        c.submit(batch, "glyph text test");
        device->wait_for_gpu_idle();
    }

    // The block: both textures' handles, then the pixel matrix as inline constant data.
    std::vector<u8> block(160);
    // The third number is the byte offset in the block: curve handle at 0, band handle at 16,
    // constant buffer entry at 32. The memcpy calls below have to write to these same places.
    const ShaderResourceContext variables[3] = {{CURVE_NAME, ShaderResourceContext::RESOURCE, 0, 0},
                                                {BAND_NAME, ShaderResourceContext::RESOURCE, 16, 0},
                                                {MATRIX_NAME, ShaderResourceContext::CONSTANT_BUFFER, 32, 0}};
    // The constant buffer entry holds this marker at its byte 4 and, at its byte 8, the block
    // offset of the inline data. The matrix thus fills bytes 64 to 127 of the 160.
    const u32 no_buffer = 0xFFFFFFFF;
    const u64 matrix_at = 64;
    // Maps pixels to clip space, each four numbers being a row: x becomes 2x / 256 - 1 and y
    // becomes 1 - 2y / 128. Pixel (0, 0) goes to (-1, 1), the top left, and (128, 64) to the
    // centre. The rows keep the translation in their last column.
    const float matrix[16] = {2.0f / WIDTH, 0, 0, -1, 0, -2.0f / HEIGHT, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
    memcpy(block.data(), &curve.resource.handle, 4);
    memcpy(block.data() + 16, &band.resource.handle, 4);
    memcpy(block.data() + 36, &no_buffer, 4);
    memcpy(block.data() + 40, &matrix_at, 8);
    memcpy(block.data() + matrix_at, matrix, 64);

    // quads must not be empty, because D3D12 cannot create a buffer of zero bytes.
    const u64 bytes = quads.size() * sizeof(GlyphVertex);
    ID3D12Resource *vertices =
        test::D3D12DeviceFixture::buffer(D3D12_HEAP_TYPE_UPLOAD, bytes, D3D12_RESOURCE_STATE_GENERIC_READ);
    void *mapped = nullptr;
    EXPECT_EQ(vertices->Map(0, nullptr, &mapped), S_OK);
    memcpy(mapped, quads.data(), bytes);
    vertices->Unmap(0, nullptr);

    test::draw_once(*device,
                    {&pass, variables, block.data(), target.resource.handle, declaration.resource.handle,
                     0x7e470001, vertices, u32(bytes), sizeof(GlyphVertex)});

    void *pixels = nullptr;
    device->read_back_render_target(target.resource.handle, a, &pixels);
    EXPECT_NE(pixels, nullptr);
    if (pixels) {
        // Red is the third byte in BGRA order. Rows are read as packed without padding, so pixel
        // (x, y) ends up at red[y * WIDTH + x].
        const u8 *bgra = static_cast<const u8 *>(pixels);
        for (u32 i = 0; i < WIDTH * HEIGHT; ++i)
            red.push_back(bgra[4 * i + 2]);
        // read_back_render_target was given this allocator for the pixels, so they go back to the
        // same one.
        a.deallocate(pixels);
    }
    vertices->Release();
    c.dealloc(target.resource);
    c.dealloc(curve.resource);
    c.dealloc(band.resource);
    c.dealloc(declaration.resource);
    c.dealloc(shader);
    return red;
}

// Nonzero winding of the curves (em units) about the point, along a ray to +x, solved exactly in
// double precision. The point is moved off the font's grid so that it meets no vertex.
int winding(const std::vector<std::array<float, 6>> &curves, double px, double py) {
    // The shift is far below a pixel: at 96 pixels to the em it is about 0.00003 pixels, so it
    // cannot change the verdict on a sample in any visible way.
    px += 3.1e-7;
    py += 2.3e-7;
    int w = 0;
    for (const auto &c : curves) {
        // With heights taken relative to the point, the curve meets the ray's line where y(t) = a
        // t² - 2 b t + y0 is zero.
        const double y0 = c[1] - py, y1 = c[3] - py, y2 = c[5] - py;
        const double a = y0 - 2 * y1 + y2, b = y0 - y1;
        double roots[2];
        int n = 0;
        // For a straight or nearly straight piece the quadratic term vanishes, and dividing by a
        // would blow up. The linear root y0 / (2b) is used instead; with b = 0 as well the piece
        // is level and has no crossing.
        if (std::fabs(a) < 1e-12) {
            if (b != 0) roots[n++] = y0 / (2 * b);
        } else {
            // Heights -1, 0, 3 give a = 2, b = -1 and d = 3, so the roots are 0.366 and -1.366,
            // and the range check below drops the second. A negative d means that the curve never
            // reaches the line.
            const double d = b * b - a * y0;
            if (d >= 0) {
                roots[n++] = (b - std::sqrt(d)) / a;
                roots[n++] = (b + std::sqrt(d)) / a;
            }
        }
        for (int i = 0; i < n; ++i) {
            const double t = roots[i];
            // The range includes 0 and leaves out 1, so a crossing at the joint of two curves
            // counts for the one that starts there and not for both.
            if (t < 0 || t >= 1) continue;
            const double x = (1 - t) * (1 - t) * c[0] + 2 * t * (1 - t) * c[2] + t * t * c[4];
            // Half the derivative of y(t); its sign is all that is needed. Upward crossings add 1
            // and downward ones subtract 1, while a mere touch with slope 0 adds nothing.
            const double slope = a * t - b;
            if (x > px && slope != 0) w += slope > 0 ? 1 : -1;
        }
    }
    return w;
}

// Everything is drawn in one call, side by side on baseline 100, so the later checks read
// different columns of a single image. The letter 'o' appears at two sizes for the comparison at
// the end.
TEST_F(GlyphTextPixelTest, StemsFillCountersStayClearAndBarsAreSolid) {
    const Font font = dejavu();
    ASSERT_FALSE(font.block.empty());
    std::vector<GlyphVertex> quads;
    add_glyph(quads, font.record('l'), 10, 100, 64);
    add_glyph(quads, font.record('o'), 40, 100, 64);
    add_glyph(quads, font.record('o'), 120, 100, 16);
    add_bar(quads, 150, 84, 182, 100);
    const std::vector<u8> red = draw(device, font, quads);
    ASSERT_EQ(red.size(), u64(WIDTH) * HEIGHT);
    // Widened to int so that a failed expectation prints a number and not a character.
    const auto at = [&](u32 x, u32 y) { return int(red[y * WIDTH + x]); };

    // 'l': the stem's middle is the text colour, its sides' pixels lie strictly between.
    const GlyphRecord &l = font.record('l');
    // The middle of the glyph's bounds, moved to its origin at x = 10. Row 70 is 30 pixels above
    // the baseline, about 0.47 em, which is well within the stem's height.
    const float stem_x = 10 + (l.bounds[0] + l.bounds[2]) * 0.5f * 64;
    EXPECT_EQ(at(u32(stem_x), 70), 255);
    u32 between = 0;
    for (u32 x = 10; x < 40; ++x)
        between += at(x, 70) > 0 && at(x, 70) < 255;
    EXPECT_GE(between, 1u) << "the stem's edges are smoothed";
    // 'o': the counter is background, the ring text colour.
    const GlyphRecord &o = font.record('o');
    const float cx = 40 + (o.bounds[0] + o.bounds[2]) * 0.5f * 64,
                cy = 100 - (o.bounds[1] + o.bounds[3]) * 0.5f * 64;
    EXPECT_EQ(at(u32(cx), u32(cy)), 0);
    // Two pixels above the lower bound, to be inside the stroke and clear of its smoothed edge.
    EXPECT_EQ(at(u32(cx), u32(100 - o.bounds[1] * 64 - 2)), 255) << "the bottom of the ring";
    // The bar fills its rectangle and nothing beside it.
    for (u32 y = 84; y < 100; ++y)
        for (u32 x = 150; x < 182; ++x)
            ASSERT_EQ(at(x, y), 255) << x << ", " << y;
    // The bar covers columns 150 to 181, so 149 and 182 are its direct neighbours.
    EXPECT_EQ(at(149, 90), 0);
    EXPECT_EQ(at(182, 90), 0);

    // 'o' covers the same share of its box at 16 and at 64 pixels to the em.
    const auto share = [&](float x, float size) {
        double sum = 0, box = 0;
        for (int y = int(100 - o.bounds[3] * size) - 1; y <= int(100 - o.bounds[1] * size) + 1; ++y)
            for (int px = int(x + o.bounds[0] * size) - 1; px <= int(x + o.bounds[2] * size) + 1; ++px)
                sum += at(u32(px), u32(y)) / 255.0;
        // The box's area in pixels, while sum adds up coverage as fractions of a pixel. The
        // quotient therefore does not depend on size, provided that coverage is right at both
        // sizes. The loops reach a pixel beyond the box to take in the smoothed edges.
        box = double(o.bounds[2] - o.bounds[0]) * (o.bounds[3] - o.bounds[1]) * size * size;
        return sum / box;
    };
    const double large = share(40, 64), small = share(120, 16);
    // Rules out two blank or nearly blank images before their ratio is compared.
    EXPECT_GT(large, 0.2);
    EXPECT_NEAR(small / large, 1.0, 0.05) << small << " against " << large;
}

// Uses the font's own curves as the reference: winding() decides for points of each pixel whether
// they lie inside, and the drawn value has to agree wherever that answer is the same across the
// pixel.
TEST_F(GlyphTextPixelTest, PixelsInsideTheCurvesAreFullAndOutsideEmpty) {
    const Font font = dejavu();
    ASSERT_FALSE(font.block.empty());
    // Size and origins must keep both glyph boxes, with their one-pixel border, inside the target,
    // because the loops index red without a range check.
    const float size = 96;
    const struct {
        u32 code_point;
        float x;
    } glyphs[] = {{'g', 10}, {'@', 100}};
    std::vector<GlyphVertex> quads;
    for (const auto &g : glyphs)
        add_glyph(quads, font.record(g.code_point), g.x, 100, size);
    const std::vector<u8> red = draw(device, font, quads);
    ASSERT_EQ(red.size(), u64(WIDTH) * HEIGHT);
    for (const auto &g : glyphs) {
        const GlyphRecord &r = font.record(g.code_point);
        const auto curves = font.curves(r);
        ASSERT_FALSE(curves.empty());
        u32 inside = 0, outside = 0, wrong = 0;
        for (int y = int(100 - r.bounds[3] * size) - 1; y <= int(100 - r.bounds[1] * size) + 1; ++y)
            for (int x = int(g.x + r.bounds[0] * size) - 1; x <= int(g.x + r.bounds[2] * size) + 1; ++x) {
                // A 5 x 5 grid over the pixel, its corners and centre among them: a notch of the
                // outline between corners and centre alone would read as partly covered.
                u32 in = 0;
                // Steps of 0.25 from 0 to 1 each way; i = 12 is the pixel's centre. The sample is
                // turned back into em units: x = 58 with origin 10 and size 96 gives 0.5, and y =
                // 52 below baseline 100 gives 0.5 as well.
                for (u32 i = 0; i < 25; ++i)
                    in += winding(curves, (x + (i % 5) * 0.25 - g.x) / size,
                                  (100 - (y + (i / 5) * 0.25)) / size) != 0;
                const int value = red[u32(y) * WIDTH + u32(x)];
                // Pixels with 1 to 24 points inside lie on the outline and are not judged, since
                // their exact coverage is not known here.
                if (in == 25) {
                    ++inside;
                    if (value != 255) ++wrong;
                } else if (in == 0) {
                    ++outside;
                    if (value != 0) ++wrong;
                }
                if ((in == 25 && value != 255) || (in == 0 && value != 0))
                    ADD_FAILURE() << char(g.code_point) << " pixel " << x << ", " << y << " reads " << value
                                  << " with " << in << " of 25 points inside";
            }
        // Without these minimum counts, a glyph with no pixel of one kind would pass without
        // having been tested.
        EXPECT_GT(inside, 200u) << char(g.code_point);
        EXPECT_GT(outside, 200u) << char(g.code_point);
        EXPECT_EQ(wrong, 0u) << char(g.code_point);
    }
}

// Text laid out by the layout engine: "Hello, world" at 32 pixels to the em lights pixels only
// inside its measured box, and its shadow is the same text moved by the shadow offset.
TEST_F(GlyphTextPixelTest, LaidOutTextStaysInsideItsBoxAndItsShadowIsOffset) {
    const Font font = dejavu();
    ASSERT_FALSE(font.block.empty());
    TextStyle style;
    TextStyle::set_defaults(style);
    style.font_size = 32.0f;
    // Text and shadow are both opaque white, so each image reads as coverage and the two can be
    // compared directly.
    memset(style.color, 255, 4);
    memset(style.effect_color, 255, 4);
    style.effect = TextStyle::SHADOW;
    // Fractions of the font size: 0.04 x 32 = 1.28 pixels right and 0.02 x 32 = 0.64 down.
    style.effect_offset[0] = 0.04f;
    style.effect_offset[1] = 0.02f;
    const char *text = "Hello, world";
    TextCounts counts;
    // Counting comes first because text_emit writes through bare pointers: the vectors below are
    // sized from these counts, index 0 for the text and 1 for its effect.
    text_count(font.header(), style, text, -1, counts, nullptr);
    ASSERT_EQ(counts.vertices[0], 4u * 11) << "eleven glyphs with geometry: all but the space";
    std::vector<::tarrowen::GlyphVertex> main(counts.vertices[0]), shadow(counts.vertices[1]);
    std::vector<u16> main_indices(3 * counts.triangles[0]), shadow_indices(3 * counts.triangles[1]);
    TextOutput out = {{main.data(), main_indices.data(), 0, 0, 0},
                      {shadow.data(), shadow_indices.data(), 0, 0, 0}};
    const float start[2] = {10.0f, 60.0f};
    text_emit(font.header(), style, text, -1, start, out, nullptr, nullptr);
    // Unrolls the indexed triangles into the plain list that draw() takes. The bytes are copied
    // from the engine's vertex into the test's own type, so both need the same layout.
    const auto triangles = [](const TextGroup &g) {
        std::vector<GlyphVertex> v(g.index_count);
        for (u32 i = 0; i < g.index_count; ++i)
            memcpy(&v[i], &g.vertices[g.indices[i]], sizeof v[i]);
        return v;
    };
    const std::vector<u8> text_pixels = draw(device, font, triangles(out.main));
    const std::vector<u8> shadow_pixels = draw(device, font, triangles(out.effect));
    ASSERT_EQ(text_pixels.size(), u64(WIDTH) * HEIGHT);

    // The extents' box: x from the start to the measured width, y over the glyphs' quads.
    const float width = text_measure(font.header(), style, text, -1, {}, nullptr, nullptr);
    float top = 1e9f, bottom = -1e9f;
    for (const auto &v : main) {
        top = std::min(top, v.position[1]);
        bottom = std::max(bottom, v.position[1]);
    }
    // Lit columns and rows of each image: the coverage is not exact under sub-pixel moves, so the
    // shadow's offset (1.28, 0.64 pixels) shows in its extreme columns and rows.
    u32 lit = 0, outside = 0;
    // First index 0 is the text and 1 the shadow, second index 0 is x and 1 is y. The start values
    // lose to any lit pixel.
    int lo[2][2] = {{1 << 30, 1 << 30}, {1 << 30, 1 << 30}}, hi[2][2] = {{-1, -1}, {-1, -1}};
    for (u32 y = 0; y < HEIGHT; ++y)
        for (u32 x = 0; x < WIDTH; ++x) {
            const u8 t = text_pixels[y * WIDTH + x], s = shadow_pixels[y * WIDTH + x];
            if (t) {
                ++lit;
                // Two pixels of slack on each side. The 2 is added to x and y, not subtracted from
                // them, because they are unsigned and would wrap near 0: x = 7 counts as outside,
                // x = 8 does not.
                outside += x + 2 < 10 || x > 10 + width + 2 || y + 2 < top || y > bottom + 2;
            }
            for (u32 k = 0; k < 2; ++k) {
                if (!(k ? s : t)) continue;
                lo[k][0] = std::min(lo[k][0], int(x));
                lo[k][1] = std::min(lo[k][1], int(y));
                hi[k][0] = std::max(hi[k][0], int(x));
                hi[k][1] = std::max(hi[k][1], int(y));
            }
        }
    EXPECT_GT(lit, 800u);
    EXPECT_EQ(outside, 0u) << "width " << width << ", rows " << top << " to " << bottom;
    // Adds the shift of the first lit column to that of the last, and likewise for rows. A move of
    // 1.28 pixels shows as 1 or 2 columns at each end, hence 2 to 4; a move of 0.64 shows as 0 or
    // 1 rows, hence 0 to 2.
    const int right = lo[1][0] - lo[0][0] + hi[1][0] - hi[0][0],
              down = lo[1][1] - lo[0][1] + hi[1][1] - hi[0][1];
    EXPECT_GE(right, 2) << "the shadow's first and last columns lie about a pixel right of the text's";
    EXPECT_LE(right, 4);
    EXPECT_GE(down, 0);
    EXPECT_LE(down, 2);
}

} // namespace
} // namespace tarrowen
