/*
 * Follows world matrices from a scene graph, through a command stream, into the mirror kept for
 * rendering. Changed nodes are gathered into one record, which is read back and applied to the
 * mirror. In the change bits, bit 0 belongs to no node and node n is bit n + 1, on both sides.
 */
#include "engine/scene/render_scene_graph.h"

#include "engine/renderer/device/command_stream.h"
#include "engine/scene_graph/scene_graph.h"
#include "support/test_allocator.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// Elements count up row by row from the base. With bases 100 apart, node 5 holds 500 to 515 and no
// two nodes share a value.
Matrix4x4 numbered(float base) {
    Matrix4x4 m;
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = base + float(i);
    return m;
}

std::vector<u32> changed_bits(const BitArray &b) {
    std::vector<u32> bits;
    for (u32 i = 0; i < b.bit_count; ++i)
        if ((b.words[i >> 5] >> (i & 31)) & 1) bits.push_back(i);
    return bits;
}

class RenderSceneGraphTest : public testing::Test {
protected:
    void SetUp() override {
        // The class id is static, so TearDown puts it back to 0 to keep it from reaching other
        // tests. Together with the render id below, it must turn up in the record's header.
        RenderSceneGraph::class_id = 41;
        for (u32 i = 0; i < graph.node_count; ++i)
            graph.world[i] = numbered(100.0f * float(i));
        graph.render_id = 9;
    }
    void TearDown() override { RenderSceneGraph::class_id = 0; }

    TestAllocator allocator;
    SceneGraph graph{allocator, 6};
    CommandStream stream{allocator, 64, nullptr};
};

TEST_F(RenderSceneGraphTest, StartsWithEveryNodeChanged) {
    RenderSceneGraph mirror(allocator, graph);
    EXPECT_EQ(mirror.object_class, 41u);
    ASSERT_EQ(mirror.world.size(), 6u);
    ASSERT_EQ(mirror.previous_world.size(), 6u);
    EXPECT_EQ(memcmp(mirror.world.data(), graph.world, 6 * sizeof(Matrix4x4)), 0);
    EXPECT_EQ(memcmp(mirror.previous_world.data(), graph.world, 6 * sizeof(Matrix4x4)), 0);
    // Six nodes need seven bits, but the array is a whole word with every bit set, including those
    // past the last node.
    EXPECT_EQ(mirror.changed.bit_count, 32u);
    EXPECT_EQ(mirror.changed.words[0], 0xFFFFFFFFu);
}

TEST_F(RenderSceneGraphTest, ChangedNodesTravelAsOneRecord) {
    BitArray changed(allocator);
    changed.grow(6);
    Array<u32> scratch(allocator);
    RenderSceneGraph::reflect_changed(stream, graph, changed, scratch);
    EXPECT_EQ(stream.size, 0u); // nothing moved, nothing written
    // Asking for zero entries gives null and writes no empty record.
    EXPECT_EQ(RenderSceneGraph::write_transforms(stream, graph, 0), nullptr);
    EXPECT_EQ(stream.size, 0u);

    // The mirror is made before node 5 changes, so it still holds the old matrix when the record
    // arrives.
    RenderSceneGraph mirror(allocator, graph);
    graph.world[5] = numbered(-1.0f);
    changed.words[0] = 1u | 1u << 1 | 1u << 6; // nodes 0 and 5
    RenderSceneGraph::reflect_changed(stream, graph, changed, scratch);
    CommandRecord record, next;
    ASSERT_TRUE(stream.next_record(record));
    EXPECT_FALSE(stream.next_record(next));
    EXPECT_EQ(record.kind, SCENE_GRAPH_TRANSFORM_RECORD);
    // The header takes 16 bytes and each entry 68, a node index of 4 bytes and a matrix of 64, so
    // two entries make 152 bytes.
    EXPECT_EQ(record.payload_size, 16u + 68u * 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record.payload) % 4, 0u);
    const u32 *header = static_cast<const u32 *>(record.payload);
    EXPECT_EQ(header[0], 41u);
    EXPECT_EQ(header[1], 9u);
    EXPECT_EQ(header[2], 2u);
    EXPECT_EQ(header[3], 16u);
    const auto *entries = reinterpret_cast<const SceneGraphTransformEntry *>(header + 4);
    EXPECT_EQ(entries[0].node, 0u);
    EXPECT_EQ(entries[1].node, 5u);
    EXPECT_EQ(memcmp(&entries[1].world, &graph.world[5], sizeof(Matrix4x4)), 0);

    // The render side takes the two nodes and marks exactly them.
    RenderSceneGraph::apply_record(mirror, record.payload);
    // The mirror began with all its bits set, so applying the record must replace the old marks,
    // not add to them.
    EXPECT_EQ(changed_bits(mirror.changed), (std::vector<u32>{0, 1, 6}));
    EXPECT_EQ(memcmp(&mirror.world[5], &graph.world[5], sizeof(Matrix4x4)), 0);
    // The previous matrix keeps its old value, so the node's last two positions now differ.
    EXPECT_NE(memcmp(&mirror.previous_world[5], &graph.world[5], sizeof(Matrix4x4)), 0);
}

// A record may name nodes beyond the mirror's size (its graph grew): the arrays follow the highest
// node, not the entry count.
TEST_F(RenderSceneGraphTest, RecordsNamingLaterNodesGrowTheMirror) {
    SceneGraph small(allocator, 1);
    small.world[0] = numbered(0);
    RenderSceneGraph mirror(allocator, small);
    // The returned pointer leads into the record itself, so the caller fills in the entry before
    // the stream is read.
    SceneGraphTransformEntry *entry = RenderSceneGraph::write_transforms(stream, graph, 1);
    entry->world = numbered(7);
    entry->node = 40;
    CommandRecord record;
    ASSERT_TRUE(stream.next_record(record));
    RenderSceneGraph::apply_record(mirror, record.payload);
    // Node 40 needs 41 matrices although the record holds a single entry. Growing must keep node
    // 0's matrix.
    ASSERT_EQ(mirror.world.size(), 41u);
    EXPECT_EQ(mirror.world[40].m[0][0], 7.0f);
    EXPECT_EQ(mirror.world[0].m[0][0], 0.0f);
    EXPECT_EQ(changed_bits(mirror.changed), (std::vector<u32>{0, 41}));
}

} // namespace
