/*
 * Builds vertex buffers, declarations and batches for billboard and ribbon particles through a
 * render resource context and checks their layout word by word. A channel list in raw bytes goes
 * in; a stride, vertex elements and an ordered resource list come out. Each test gets its own
 * context, so the index inside a handle tells the order in which resources were made. The ribbon
 * checks also expand particle records into vertex pairs in plain memory.
 */
#include "application/particle/particle_effect.h"
#include "application/particle/particle_render_buffers.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "support/test_allocator.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace tarrowen::test {
namespace {

using namespace particle_buffers;

struct BufferChannelEntry {
    u32 semantic, format, set, index, flags;
};

// A visualizer's channel list: the count, then ten 20-byte entries.
std::vector<u8> buffer_channel_list(const std::vector<BufferChannelEntry> &entries) {
    // 4 bytes of count and ten entries of 20 bytes make 204; entries not given stay zero. Callers
    // must pass at most ten, or the second copy runs past the end.
    std::vector<u8> list(204);
    const u32 n = u32(entries.size());
    memcpy(list.data(), &n, 4);
    memcpy(list.data() + 4, entries.data(), entries.size() * sizeof(BufferChannelEntry));
    return list;
}

// Reads per_instance as its four raw bytes because the bits above the low byte matter too: 0x301
// and 0x001 would both look merely true.
std::vector<u32> words_of(const VertexElement &e) {
    u32 flags;
    memcpy(&flags, &e.per_instance, 4);
    return {e.semantic, e.format, e.semantic_index, e.stream, flags};
}

u32 index_of(const RenderResource &r) {
    return render_resource_handle::index(r.handle);
}

class ParticleRenderBuffersTest : public testing::Test {
protected:
    ParticleRenderBuffersTest() : handles(allocator), context({&allocator, &allocator}, handles, nullptr) {}

    // Declaration order is construction order: the handle allocator needs the allocator, and the
    // context needs both.
    TestAllocator allocator;
    RenderResourceHandleAllocator handles;
    RenderResourceContext context;
};

TEST_F(ParticleRenderBuffersTest, ABillboardDrawsTheQuadOncePerParticle) {
    ParticleQuadBuffers quad;
    create_billboard_quad(context, quad);
    const std::vector<float> corners(quad.corner_data, quad.corner_data + 8);
    EXPECT_EQ(corners, (std::vector<float>{-1, -1, 1, -1, 1, 1, -1, 1}));
    const std::vector<u16> indices(quad.index_data, quad.index_data + 6);
    EXPECT_EQ(indices, (std::vector<u16>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(quad.corners.update_mode, u32(BUFFER_UPDATE_STATIC));
    EXPECT_EQ(quad.corners.stride, 8u);
    EXPECT_EQ(index_of(quad.indices.resource), 0u) << "the indices are made first";
    EXPECT_EQ(index_of(quad.corners.resource), 1u);

    // A position (float3, 12 bytes) and a packed colour (4 bytes) with layout bits above the low byte.
    const std::vector<u8> list = buffer_channel_list({{0, 2, 0, 0, 0x300}, {5, 4, 0, 0, 0x1FF}});
    ParticleDrawBuffers b;
    create_billboard_instances(context, b, list.data(), quad);
    EXPECT_EQ(b.vertices.stride, 16u);
    EXPECT_EQ(b.vertices.update_mode, u32(BUFFER_UPDATE_PER_FRAME));
    ASSERT_EQ(b.declaration.element_count, 3u);
    // The corner sits alone in stream 1, while the particle channels share stream 0. It has the
    // same semantic as the position, 0, so semantic index 1 keeps the two apart.
    EXPECT_EQ(words_of(b.declaration.elements[0]), (std::vector<u32>{0, 1, 1, 1, 0})) << "the corner";
    EXPECT_EQ(words_of(b.declaration.elements[1]), (std::vector<u32>{0, 2, 0, 0, 0x301}));
    // The low byte is replaced, not merged: 0x1FF becomes 0x101, while 0x1FF | 1 would stay 0x1FF.
    EXPECT_EQ(words_of(b.declaration.elements[2]), (std::vector<u32>{5, 4, 0, 0, 0x101}));
    EXPECT_EQ(index_of(b.vertices.resource), 2u);
    EXPECT_EQ(index_of(b.declaration.resource), 3u) << "the declaration comes last";
    const BatchDescription &d = b.batch;
    // The vertex count is the quad's six indices, not its four corners.
    EXPECT_EQ((std::vector<u32>{d.primitive_type, d.first_vertex, d.primitive_count, d.first_index,
                                d.vertex_count, d.instance_count}),
              (std::vector<u32>{0, 0, 2, 0, 6, 1}));
    ASSERT_EQ(d.resource_count, 4u);
    EXPECT_EQ(d.resources[0].handle, b.declaration.resource.handle);
    EXPECT_EQ(d.resources[1].handle, b.vertices.resource.handle);
    EXPECT_EQ(d.resources[2].handle, quad.corners.resource.handle);
    EXPECT_EQ(d.resources[3].handle, quad.indices.resource.handle);

    release(context, b);
    release(context, quad);
    EXPECT_EQ(b.vertices.resource.handle, u32(render_resource_handle::NONE));
    EXPECT_EQ(quad.corners.resource.handle, u32(render_resource_handle::NONE));
}

TEST_F(ParticleRenderBuffersTest, ARibbonIsAStripOfTwoVerticesPerParticle) {
    const std::vector<u8> list = buffer_channel_list({{0, 2, 0, 0, 0x201}, {4, 1, 7, 0, 0}});
    ParticleDrawBuffers b;
    create_ribbon_strip(context, b, list.data());
    EXPECT_EQ(b.vertices.stride, 4u + 12u + 8u) << "the side value first";
    ASSERT_EQ(b.declaration.element_count, 3u);
    EXPECT_EQ(words_of(b.declaration.elements[0]), (std::vector<u32>{0, 0, 1, 0, 0}));
    // Ribbon data steps per vertex, so the low byte goes from 1 to 0 and the 0x200 above it stays.
    EXPECT_EQ(words_of(b.declaration.elements[1]), (std::vector<u32>{0, 2, 0, 0, 0x200}))
        << "low byte cleared";
    const BatchDescription &d = b.batch;
    EXPECT_EQ((std::vector<u32>{d.primitive_type, d.first_vertex, d.primitive_count, d.first_index,
                                d.vertex_count, d.instance_count}),
              (std::vector<u32>{2, 0, 2, 0, 2, 1}));
    // No corner stream and no indices: the strip reads its vertex pairs straight from one buffer.
    ASSERT_EQ(d.resource_count, 2u);
    EXPECT_EQ(d.resources[0].handle, b.declaration.resource.handle);
    EXPECT_EQ(d.resources[1].handle, b.vertices.resource.handle);
    release(context, b);

    // Three records of one float each expand to six vertices, sides alternating.
    const float records[3] = {10, 20, 30};
    // The stride of 8 is that of the output, a 4-byte side and a 4-byte body, so source records
    // lie stride - 4 apart. 3 records x 2 vertices x 2 floats give 12.
    float out[12];
    expand_ribbon_vertices(reinterpret_cast<u8 *>(out), reinterpret_cast<const u8 *>(records), 8, 3);
    EXPECT_EQ(std::vector<float>(out, out + 12),
              (std::vector<float>{1, 10, -1, 10, 1, 20, -1, 20, 1, 30, -1, 30}));
}

TEST_F(ParticleRenderBuffersTest, RibbonExpansionCopiesEveryRecordExactlyWhateverItsSize) {
    for (const u32 body : {4u, 6u, 12u, 28u, 40u, 64u, 68u, 70u})
        for (const u32 n : {1u, 2u, 9u}) {
            // Stepping by 7 makes neighbouring records differ at every byte for these sizes, so a
            // vertex filled from the record next to its own fails the compare.
            std::vector<u8> records(body * n);
            for (size_t k = 0; k < records.size(); ++k)
                records[k] = u8(k * 7 + 1);
            const u32 stride = body + 4;
            // Exactly sized: a copy past the end shows under ASan.
            std::vector<u8> out(2 * stride * n);
            expand_ribbon_vertices(out.data(), records.data(), stride, n);
            for (u32 i = 0; i < 2 * n; ++i) {
                float side;
                memcpy(&side, out.data() + i * stride, 4);
                EXPECT_EQ(side, i % 2 ? -1.0f : 1.0f) << body << " " << n << " " << i;
                // Vertices 2k and 2k + 1 both carry record k behind their side value.
                EXPECT_EQ(memcmp(out.data() + i * stride + 4, records.data() + (i / 2) * body, body), 0)
                    << body << " " << n << " " << i;
            }
        }
}

TEST_F(ParticleRenderBuffersTest, ElementSizesFollowTheFormatTable) {
    // Format 7 takes 6 bytes and 14 takes 2, so sizes are not always whole words; 20 has size 0.
    const std::pair<u32, u32> cases[] = {{0, 4},  {2, 12}, {3, 16}, {4, 4}, {7, 6},
                                         {13, 4}, {14, 2}, {19, 4}, {20, 0}};
    for (const auto &[format, size] : cases)
        EXPECT_EQ(particle_effect::vertex_element_size(format), size) << format;
}

} // namespace
} // namespace tarrowen::test
