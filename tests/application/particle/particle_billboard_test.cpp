/*
 * Builds billboard records by hand and checks three things the engine does with them: the shader
 * name derived from the channel list, the depth sort of finished vertices, and a visualizer's life
 * from construction to release. The name test and the visualizer test both start from
 * `billboard_record`, which writes just the fields they need at fixed byte offsets. The sort test
 * works on plain vertex arrays instead. The visualizer test depends on order: the visualizer must
 * be destroyed before the context it was set up with is reset.
 */
#include "application/particle/particle_billboard.h"
#include "application/particle/particle_system.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "foundation/config/global_allocators.h"
#include "foundation/utility/id_string.h"
#include "game_data/resource_names.h"
#include "support/test_allocator.h"
#include "support/test_file_system.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarrowen::test {
namespace {

// Copied byte for byte into the record, so it must stay five packed 32-bit words, 20 bytes.
struct Entry {
    u32 semantic, format, set, index, flags;
};

// A billboard record (after its type word) with its channel list and vertex size.
std::vector<u8> billboard_record(const std::vector<Entry> &entries, u32 vertex_size, u8 sort = 0) {
    // The channel count sits at 24, its entries from 28 and the vertex size at 228. That leaves
    // 200 bytes, or ten entries; an eleventh would be overwritten by the vertex size.
    std::vector<u8> r(252);
    const u32 n = u32(entries.size());
    memcpy(r.data() + 24, &n, 4);
    memcpy(r.data() + 28, entries.data(), entries.size() * sizeof(Entry));
    memcpy(r.data() + 228, &vertex_size, 4);
    r[20] = sort;
    return r;
}

class ParticleBillboardTest : public WithGlobalAllocators {};

TEST_F(ParticleBillboardTest, TheBuiltInShaderNamesTheOutputChannelsInAFixedOrder) {
    const Entry position = {0, 2, 0, 0, 0}, rotation = {4, 0, 1, 0, 0}, pivot = {4, 1, 6, 0, 0},
                colour = {5, 4, 0, 0, 0}, size = {4, 1, 7, 0, 0};
    struct Case {
        std::vector<Entry> channels;
        const char *name;
    };
    const Case cases[] = {
        {{position, size}, "billboard"},
        {{position, colour, rotation}, "billboard:ROTATION:VERTEX_COLOR"},
        {{colour, rotation, pivot, position}, "billboard:PIVOT:ROTATION:VERTEX_COLOR"},
    };
    for (const Case &c : cases) {
        const std::vector<u8> record = billboard_record(c.channels, 0);
        // The longest name expected here, with pivot, rotation and colour, takes 37 characters and
        // its terminator.
        char text[48];
        EXPECT_EQ(billboard_shader_name(record.data() + 24, text), IdString32(c.name).id()) << c.name;
        EXPECT_EQ(std::string(text), c.name);
    }
    // The data writer lists every name the engine can put together, so that a library missing
    // one is told by name, not by its hash.
    TempDirectory empty;
    // The newline put in front lets the first name match as a whole line too. Without line ends on
    // both sides, "billboard" would be found inside "billboard:PIVOT" and a missing plain name
    // would go unnoticed.
    const std::string listed = "\n" + game_data::resource_names_text(empty.path, {});
    for (u32 flags = 0; flags < 8; ++flags) {
        std::vector<Entry> channels = {position};
        if (flags & 1) channels.push_back(pivot);
        if (flags & 2) channels.push_back(rotation);
        if (flags & 4) channels.push_back(colour);
        const std::vector<u8> record = billboard_record(channels, 0);
        char text[48];
        billboard_shader_name(record.data() + 24, text);
        EXPECT_NE(listed.find("\n" + std::string(text) + "\n"), std::string::npos) << text;
    }
}

TEST_F(ParticleBillboardTest, VerticesSortBackToFrontAlongTheCameraForward) {
    // 16-byte vertices: a tag, then the position; the camera looks down +y from y = 1.
    struct Vertex {
        float tag, x, y, z;
    };
    std::vector<Vertex> v = {{0, 0, 2, 0}, {1, 5, 9, 0}, {2, 0, -3, 0}, {3, 0, 4, 7}};
    // The second row is the forward axis and the last row the position, so depth is y - 1: 1, 8,
    // -4 and 3 for tags 0 to 3. The x of 5 and z of 7 must not count, and the vertex behind the
    // camera is kept, sorted last.
    Matrix4x4 camera = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 1}}};
    sort_back_to_front(reinterpret_cast<u8 *>(v.data()), 4, 16, 4, camera);
    std::vector<float> tags;
    for (const Vertex &x : v)
        tags.push_back(x.tag);
    EXPECT_EQ(tags, (std::vector<float>{1, 3, 0, 2}));

    // Many vertices in long permutation cycles: each comes out once, deepest first.
    std::vector<Vertex> many(200);
    for (u32 i = 0; i < many.size(); ++i)
        many[i] = {float(i), 0, float((i * 37) % 101), 0};
    sort_back_to_front(reinterpret_cast<u8 *>(many.data()), u32(many.size()), 16, 4, camera);
    std::vector<bool> seen(many.size());
    for (u32 i = 0; i < many.size(); ++i) {
        seen[u32(many[i].tag)] = true;
        EXPECT_EQ(many[i].y, float((u32(many[i].tag) * 37) % 101)) << "a vertex moves whole";
        if (i) {
            EXPECT_GE(many[i - 1].y, many[i].y) << i;
        }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 200);
}

TEST_F(ParticleBillboardTest, NothingVisibleDrawsNothingAndReleaseMarksTheBatch) {
    TestAllocator allocator;
    RenderResourceHandleAllocator handles(allocator);
    RenderResourceContext context({&allocator, &allocator}, handles, nullptr);
    const std::vector<u8> record = billboard_record({{0, 2, 0, 0, 0}, {5, 4, 0, 0, 0}}, 16, 1);
    // Zeroed storage stands in for a cloud, so its particle count reads 0 without a constructor
    // having run.
    alignas(16) u8 cloud_bytes[sizeof(ParticleCloud)] = {};
    ParticleCloud &cloud = *reinterpret_cast<ParticleCloud *>(cloud_bytes);
    const ParticleVisualizerSetup setup = {&allocator, record.data(), &cloud,  0, &context,
                                           nullptr,    nullptr,       nullptr, 0};
    {
        BillboardVisualizer b(setup);
        EXPECT_EQ(b.position_offset, 0u);
        EXPECT_EQ(b.instances.vertices.stride, 16u);
        // No render context at all: a draw without visible particles must not reach for one.
        const ParticleDrawArgs args = {nullptr, nullptr, nullptr, nullptr, 0.5f, 0.0f, nullptr};
        b.draw(args);
        // Release must leave the marker in the material word and no handle behind, since the
        // object itself lives on until the scope ends.
        b.release_render_resources(context);
        EXPECT_EQ(b.material_word, u32(BillboardVisualizer::RELEASED_MATERIAL));
        for (const RenderResource *r : {&b.instances.vertices.resource, &b.instances.declaration.resource,
                                        &b.quad.corners.resource, &b.quad.indices.resource})
            EXPECT_EQ(r->handle, u32(render_resource_handle::NONE));
    }
    context.reset();
}

} // namespace
} // namespace tarrowen::test
