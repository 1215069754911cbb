/*
 * Checks how primitive batches turn line and triangle lists into vertex bytes, range tables,
 * resource records and draw commands. The batch tests push updates or raw records under an id,
 * then read counts, ranges and vertex bytes straight from the batch. A separate test puts pixel
 * positions through the screen matrices. The fixture at the end adds a render context, a one-pass
 * shader and a camera, so that rendering can be checked through the commands left in the stream.
 */
#include "engine/scene/render_primitive_object.h"

#include "engine/renderer/device/render_context.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/renderer/resources/shader_object.h"
#include "engine/scene/render_camera.h"
#include "foundation/utility/math_helpers.h"
#include "support/captured_log.h"
#include "support/resource_records.h"
#include "support/test_allocator.h"

#include <gmock/gmock.h>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::ElementsAre;

namespace {

using Line = LineObject::Line;

// Line i stands at x = i and runs from y = 0 to y = 1, so vertex 2i is its start and vertex 2i + 1
// its end. Tests can tell the two ends apart by y alone.
std::vector<Line> lines(u32 n, u32 colour) {
    std::vector<Line> out;
    for (u32 i = 0; i < n; ++i)
        out.push_back({{float(i), 0, 0}, {float(i), 1, 0}, colour});
    return out;
}

// The ranges as {id, first, end} triples.
std::vector<std::vector<u32>> ranges(const PrimitiveBatch &b) {
    // The triples keep the batch's own order, so comparisons also check which object's vertices
    // come first in the buffer.
    std::vector<std::vector<u32>> out;
    for (const PrimitiveVertices::Range &r : b.vertices.ranges)
        out.push_back({r.id, r.first, r.end});
    return out;
}

// A vertex takes 16 bytes, three position floats and then the colour at byte 12; the colour of
// vertex 3 is read from byte 60. The copy avoids reading a u32 through a byte pointer.
u32 colour_of_vertex(const PrimitiveBatch &b, u32 vertex) {
    u32 c;
    memcpy(&c, b.vertices.vertices.data() + 16 * vertex + 12, 4);
    return c;
}

TEST(RenderLineObject, UpdatesReplaceOneObjectsRangeAndMoveTheOthersOnlyWhenTheCountChanges) {
    TestAllocator a;
    RenderLineObject r(a, IdString32("line_object"), 0, 0.95f, nullptr);
    PrimitiveBatch &b = r.lines;
    r.update_lines(1, 3, lines(3, 0xA).data()); // A
    r.update_lines(2, 2, lines(2, 0xB).data()); // B
    // Before this call A holds vertices 0 to 6 and B 6 to 10. A shrinks from three lines to one,
    // so its old range goes, B slides down to 0 to 4, and A is appended as 4 to 6.
    r.update_lines(1, 1, lines(1, 0xA).data());
    EXPECT_THAT(ranges(b), ElementsAre(ElementsAre(2, 0, 4), ElementsAre(1, 4, 6)));
    EXPECT_EQ(b.batch.primitive_count, 3u);
    EXPECT_EQ(b.batch.vertex_count, 6u);
    EXPECT_EQ(b.vertex_buffer.vertex_count, 6u);
    // Vertex 3 is B's last and vertex 5 is A's last, so the colours show that the vertex bytes
    // moved together with the range table.
    EXPECT_EQ(colour_of_vertex(b, 3), 0xBu);
    EXPECT_EQ(colour_of_vertex(b, 5), 0xAu);

    // The same count again: in place, nothing else moves.
    const u8 *storage = b.vertices.vertices.data();
    r.update_lines(2, 2, lines(2, 0xC).data());
    EXPECT_THAT(ranges(b), ElementsAre(ElementsAre(2, 0, 4), ElementsAre(1, 4, 6)));
    EXPECT_EQ(b.vertices.vertices.data(), storage);
    EXPECT_EQ(colour_of_vertex(b, 0), 0xCu);
    EXPECT_EQ(colour_of_vertex(b, 5), 0xAu);
    // Byte 20 is the y of vertex 1: 16 bytes for vertex 0, then 4 for x.
    float to_y;
    memcpy(&to_y, b.vertices.vertices.data() + 16 + 4, 4);
    EXPECT_EQ(to_y, 1.0f) << "the second vertex is the line's end";

    // None removes the range; a second none changes nothing.
    for (int i = 0; i < 2; ++i) {
        // A count of zero comes with a null pointer, so the lines may not be read. The first pass
        // slides object 1 from 4 to 6 down to 0 to 2; the second finds no range for id 2 and must
        // leave that result alone.
        r.update_lines(2, 0, nullptr);
        EXPECT_THAT(ranges(b), ElementsAre(ElementsAre(1, 0, 2)));
        EXPECT_EQ(b.batch.primitive_count, 1u);
        EXPECT_EQ(b.vertex_buffer.vertex_count, 2u);
    }
}

TEST(RenderLineObject, ARecordWhoseLinesDoNotFitIsSkippedWithAnError) {
    TestAllocator a;
    CapturedLog log;
    RenderLineObject r(a, IdString32("line_object"), 0, 0.95f, nullptr);
    // The record is a header of five u32 values, 20 bytes, followed by two lines of 28 bytes each:
    // two positions of 12 bytes and a colour. That makes 76 bytes.
    std::vector<u8> record(20 + 2 * 28);
    // The last three values are the object id, the primitive count and the byte offset of the
    // primitives from the start of the record.
    const u32 head[5] = {4, 0, 7, 2, 20};
    memcpy(record.data(), head, sizeof head);
    EXPECT_TRUE(r.apply_record(0, record.data(), u32(record.size())));
    EXPECT_EQ(r.lines.batch.primitive_count, 2u);
    // In order: three lines need 20 + 84 = 104 bytes; the huge count times 28 exceeds 32 bits; the
    // offset plus 28 would wrap to 12 in 32 bits and seem to fit; offset 4 points into the header;
    // and 12 bytes cannot even hold the header.
    struct Bad {
        u32 count, offset, size;
    } bad[] = {{3, 20, 76}, {0x10000000, 20, 76}, {1, 0xFFFFFFF0, 76}, {1, 4, 76}, {0, 20, 12}};
    for (const Bad &c : bad) {
        // Id 8 is new to the batch, so a wrongly accepted record would add to the count, which
        // must stay at the two lines of id 7.
        const u32 h[5] = {4, 0, 8, c.count, c.offset};
        memcpy(record.data(), h, sizeof h);
        EXPECT_FALSE(r.apply_record(0, record.data(), c.size)) << c.count;
    }
    EXPECT_EQ(r.lines.batch.primitive_count, 2u);
    EXPECT_TRUE(log.contains("A record of 3 primitives at 20 does not fit its 76 bytes")) << log.text;
}

TEST(RenderLineObject, ResourcesAreTheBufferThenTheDescriptionAndOwnObjectsComeAndGo) {
    TestAllocator a;
    RenderResourceHandleAllocator handles(a);
    RenderResourceContext context({&a, &a}, handles, nullptr);
    {
        // The inner scope destroys the object before the context is reset.
        RenderLineObject r(a, IdString32("line_object"), 0, 0.95f, nullptr);
        r.allocate_resources(context);
        r.deallocate_resources(context);
        // Deallocation runs in the same order as allocation, buffer first, not in reverse.
        EXPECT_THAT(kinds_of(context),
                    ElementsAre(RESOURCE_ALLOC_VERTEX_BUFFER, RESOURCE_ALLOC_VERTEX_DESCRIPTION,
                                RESOURCE_DEALLOC_VERTEX_BUFFER, RESOURCE_DEALLOC_VERTEX_DESCRIPTION));
        // The batch still lists both resources after they have been deallocated.
        EXPECT_EQ(r.lines.batch.resource_count, 2u);
        EXPECT_EQ(r.lines.batch.resources[0].type, u32(RenderResource::VERTEX_BUFFER));
        EXPECT_EQ(r.lines.batch.primitive_type, 1u);
        LineObject *x = r.create_line_object();
        LineObject *y = r.create_line_object();
        EXPECT_EQ(y->id, 1u);
        // Removing the first object leaves y at index 0 with its id still 1, so an id is not an
        // index into the list.
        r.destroy_line_object(x);
        ASSERT_EQ(r.own_line_objects.size(), 1u);
        EXPECT_EQ(r.own_line_objects[0], y);
    }
    context.reset();
}

TEST(RenderPrimitiveObject, TrianglesOverwriteInPlaceAndBothListKindsShareOneIdCounter) {
    TestAllocator a;
    RenderPrimitiveObject o(a, 1, 0.0f, nullptr, RenderPrimitiveObject::TRIANGLES);
    EXPECT_EQ(o.batch.shader, IdString32("line_object:DEPTH_TEST_DISABLED"));
    EXPECT_EQ(o.batch.batch.primitive_type, 0u);
    RenderTriangleList *t = o.create_triangle_list();
    RenderLineList *l = o.create_line_list();
    // The line list is the first of its kind yet gets 1, because the triangle list took 0 from the
    // same counter. Ids therefore do not collide between the two kinds.
    EXPECT_EQ(t->id, 0u);
    EXPECT_EQ(l->id, 1u);
    EXPECT_EQ(t->tag, u32(RenderTriangleList::TYPE_TAG));

    // Each triangle is three corners of 12 bytes and one colour, 40 bytes, and becomes three
    // vertices that each carry the colour.
    RenderTriangle two[2] = {{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, 0x1},
                             {{{2, 0, 0}, {3, 0, 0}, {2, 0, 1}}, 0x2}};
    o.set_triangles(t->id, 2, two);
    const u8 *storage = o.batch.vertices.vertices.data();
    two[1].colour = 0x3;
    o.set_triangles(t->id, 2, two);
    EXPECT_EQ(o.batch.vertices.vertices.data(), storage);
    EXPECT_EQ(o.batch.batch.primitive_count, 2u);
    EXPECT_EQ(o.batch.vertex_buffer.vertex_count, 6u);
    // Vertices 3 to 5 belong to the second triangle, so its new colour must show at vertex 5.
    EXPECT_EQ(colour_of_vertex(o.batch, 5), 0x3u);
    float corner_x;
    memcpy(&corner_x, o.batch.vertices.vertices.data() + 16 * 4, 4);
    EXPECT_EQ(corner_x, 3.0f) << "the second triangle's second corner";

    // A triangle record must hold its 40-byte triangles.
    std::vector<u8> record(20 + 40);
    const u32 head[5] = {RenderPrimitiveObject::CLASS_ID, 0, t->id, 2, 20};
    memcpy(record.data(), head, sizeof head);
    EXPECT_FALSE(o.apply_record(1, record.data(), u32(record.size())));
    EXPECT_EQ(colour_of_vertex(o.batch, 5), 0x3u);

    // This list was never created by the object and lives on the stack, so destroying it through
    // the object must leave the object's own list in place.
    RenderTriangleList stranger(a, 9);
    o.destroy_triangle_list(&stranger);
    EXPECT_EQ(o.triangle_lists.size(), 1u);
    o.destroy_triangle_list(t);
    o.destroy_line_list(l);
    EXPECT_TRUE(o.triangle_lists.empty() && o.line_lists.empty());

    RenderPrimitiveObject world_lines(a, 0, 0.5f, nullptr, RenderPrimitiveObject::LINES);
    EXPECT_EQ(world_lines.batch.shader, IdString32("line_object"));
    EXPECT_EQ(world_lines.batch.batch.primitive_type, 1u);
}

TEST(PrimitiveBatch, ScreenPixelsSpanClipSpace) {
    const float w = 1280, h = 720;
    Matrix4x4 view, projection;
    PrimitiveBatch::screen_matrices(w, h, view, projection);
    // Vectors are rows here, so the view comes first in the product.
    const Matrix4x4 m = math::multiply(view, projection);
    auto clip = [&](float x, float y, float z) {
        const Vector4 p = camera::transform({x, y, z, 1}, m);
        return std::vector<float>{p.x / p.w, p.y / p.w, p.z / p.w};
    };
    // Screen x and z carry the pixel position. The y values 5 and -3 are there to show that height
    // has no effect on the depth, which stays 0.
    EXPECT_THAT(clip(0, 5, 0), ElementsAre(-1.0f, -1.0f, 0.0f));
    EXPECT_THAT(clip(w, -3, h), ElementsAre(1.0f, 1.0f, 0.0f));
    EXPECT_THAT(clip(w / 2, 0, h / 2), ElementsAre(0.0f, 0.0f, 0.0f));
}

// Draws through a shader with one pass in the context's layer slot.
class PrimitiveRenderTest : public testing::Test {
protected:
    PrimitiveRenderTest()
        : context(a, nullptr), shader(a),
          camera(CameraProjection{0.1f, 200, 1, 0, 0, 0, 0, CameraProjection::PERSPECTIVE, 0},
                 camera::identity()) {
        context.layer = &layer;
        memset(&pass, 0, sizeof pass);
        // The pass is zeroed first, so the layer's slot, 2, is the one entry with a sort key.
        pass.draw_sort_key[layer.slot] = u64(1) << 40;
        shader.resource = {RenderResource::SHADER, 0x2800000A};
        shader.description.passes = &pass;
        shader.description.pass_count = 1;
        context.recorder_value = 0;
    }

    // Reading starts from the beginning of the stream on each call, so the result holds everything
    // written so far, not just what the last render added.
    std::vector<CommandRecord> records() {
        std::vector<CommandRecord> out;
        context.stream.read_position = 0;
        CommandRecord r;
        while (context.stream.next_record(r))
            out.push_back(r);
        return out;
    }

    // Declared first because the context and the shader are built from it; members are destroyed
    // in reverse order, so it also outlives them.
    TestAllocator a;
    RenderContext context;
    RenderLayerSlot layer{2};
    ShaderPassRecord pass;
    ShaderObject shader;
    RenderCamera camera;
};

TEST_F(PrimitiveRenderTest, ThreeLinesAreOneLineListDrawOfSixVerticesAfterTheBuffersUpdate) {
    RenderLineObject r(a, IdString32("line_object"), 0, 0.95f, nullptr);
    r.lines.instance.slots.push_back({&shader, nullptr});
    r.render(context, camera, nullptr);
    EXPECT_TRUE(records().empty()) << "no lines, no update and no draw";

    r.update_lines(0, 3, lines(3, 1).data());
    r.render(context, camera, nullptr);
    const std::vector<CommandRecord> rs = records();
    // The update has to come before the draw in the stream, or the draw would use the buffer's old
    // contents.
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0].kind, u32(RENDER_COMMAND_UPDATE_VERTEX_BUFFER));
    EXPECT_EQ(rs[1].kind, u32(RENDER_COMMAND_DRAW));
    // The DRAW_ constants are byte offsets into the payload, hence the division by 4 to index
    // words.
    u32 draw[6];
    memcpy(draw, rs[1].payload, sizeof draw);
    EXPECT_EQ(draw[DRAW_PRIMITIVE_TYPE / 4], 1u);
    EXPECT_EQ(draw[DRAW_PRIMITIVE_COUNT / 4], 3u);
    EXPECT_EQ(draw[DRAW_VERTEX_COUNT / 4], 6u);
    EXPECT_EQ(draw[DRAW_INSTANCE_COUNT / 4], 1u);
    ASSERT_EQ(context.entries.size(), 2u);
    // The depth sits in 16 bits of the key, starting at bit 11: 0.95 * 65536 truncates to 62259,
    // or 0xF333.
    EXPECT_EQ((context.entries[1].sort_key >> 11) & 0xFFFF, u64(i32(0.95f * 65536.0f)) & 0xFFFF)
        << "the draw sorts at the drawer's depth";
    // The slot points at the fixture's shader, so it is removed before r is destroyed.
    r.lines.instance.slots.clear();
}

} // namespace
