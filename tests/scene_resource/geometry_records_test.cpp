/*
 * Checks the readers that turn stored bytes into a MeshGeometry, a Skin or a SceneGraph. The
 * game_data writers build a record, ArchiveOver puts an input archive over a copy of it, and a
 * reader fills an object from that. The first tests check how far the reader moved and which field
 * each number reached. The last one damages records and expects a fatal error, which CrashCapture
 * catches so that the loop can go on.
 */
#include "engine/scene_resource/geometry_records.h"

#include "engine/geometry/mesh_geometry.h"
#include "engine/scene_graph/scene_graph.h"
#include "engine/scene_resource/skin.h"
#include "foundation/config/global_allocators.h"
#include "game_data/scene_writer.h"
#include "support/archive_over.h"
#include "support/bounded_allocator.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <functional>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

class GeometryRecordsTest : public WithGlobalAllocators {
protected:
    // Reads the bytes with the reader and returns how many it consumed.
    template <typename Reader> u64 consumed(const std::vector<u8> &bytes, Reader &&reader) {
        ArchiveOver in(a, bytes);
        reader(in.archive);
        return in.archive.position;
    }

    TestAllocator a;
};

TEST_F(GeometryRecordsTest, RecordsConsumeExactlyTheirFields) {
    MeshGeometry mesh(a);
    Skin skin(a);
    SceneGraph graph(a, 0);
    // Five bytes that belong to no record. A reader that takes too much moves into them instead of
    // hitting the end, and the position shows by how much.
    std::vector<u8> trailing = {1, 2, 3, 4, 5};
    auto with_trailing = [&](std::vector<u8> b) {
        b.insert(b.end(), trailing.begin(), trailing.end());
        return b;
    };
    EXPECT_EQ(consumed(with_trailing(MeshRecord{}.write()),
                       [&](InputArchive &in) { read_mesh_geometry(in, mesh); }),
              64u);
    // Two 4x4 float matrices take 128 bytes, two node ids 8 and two set entries 8. The counts of
    // matrices, node ids, sets and set entries take 4 each: 128 + 8 + 8 + 16 = 160.
    EXPECT_EQ(consumed(with_trailing(skin_record(2, {3, 7}, {{0, 1}})),
                       [&](InputArchive &in) { read_skin(in, skin); }),
              160u);
    EXPECT_EQ(consumed(with_trailing(scene_graph_record({})),
                       [&](InputArchive &in) { read_scene_graph(in, graph); }),
              4u);
    EXPECT_EQ(graph.node_count, 0u);

    ASSERT_EQ(skin.matrices.size(), 2u);
    // The matrix floats count up through the whole record, so the second matrix runs from 16 to
    // 31.
    EXPECT_EQ(skin.matrices[1].m[0][0], 16.0f);
    EXPECT_EQ(skin.matrices[1].m[3][3], 31.0f);
    ASSERT_EQ(skin.node_ids.size(), 2u);
    EXPECT_EQ(skin.node_ids[0], 3u);
    EXPECT_EQ(skin.node_ids[1], 7u);
    ASSERT_EQ(skin.sets.size(), 1u);
    ASSERT_EQ(skin.sets[0].size(), 2u);
    EXPECT_EQ(skin.sets[0][1], 1u);
}

TEST_F(GeometryRecordsTest, MeshFieldsLandInTheirSlots) {
    MeshRecord r;
    // Each buffer holds what its counts say (13 x 14 and 23 x 24 vertex bytes, 33 wide indices).
    std::vector<u8> first(13 * 14, 0);
    first[2] = 3;
    // The words are stored as update mode, stride, reserved0, vertex count. The tens digit names
    // the stream and the units digit the field, as the loop below checks them.
    r.streams = {{first, {11, 14, 12, 13}}, {std::vector<u8>(23 * 24), {21, 24, 22, 23}}};
    r.channels = {{0, 2, 0, 0, 0}, {7, 4, 1, 1, 1}};
    // Here the order is update mode, width, count, reserved0. The width word 34 is not zero, which
    // makes the indices 4 bytes wide: 33 * 4 = 132 bytes.
    r.stored_index_words = {31, 34, 33, 32};
    r.index_bytes.assign(33 * 4, 9);
    r.ranges = {{1, 2, 3, 4}};
    r.bounds = {1, 2, 3, 4, 5, 6, 7};
    r.materials = {0xAA, 0xBB};
    MeshGeometry mesh(a);
    ArchiveOver in(a, r.write());
    read_mesh_geometry(in.archive, mesh);
    EXPECT_EQ(in.archive.remaining(), 0u);

    ASSERT_EQ(mesh.streams.size(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        const VertexBufferDescription &d = mesh.streams[i].description;
        const u32 base = 10 * (i + 1);
        EXPECT_EQ(d.resource.type, u32(RenderResource::VERTEX_BUFFER));
        EXPECT_EQ(d.resource.handle, render_resource_handle::NONE);
        EXPECT_EQ(d.update_mode, base + 1);
        EXPECT_EQ(d.reserved0, base + 2);
        EXPECT_EQ(d.vertex_count, base + 3);
        EXPECT_EQ(d.stride, base + 4);
    }
    ASSERT_EQ(mesh.streams[0].data.size(), 13u * 14);
    EXPECT_EQ(mesh.streams[0].data[2], 3);
    EXPECT_EQ(mesh.channels.element_count, 2u);
    EXPECT_EQ(mesh.channels.elements[1].semantic, 7u);
    EXPECT_EQ(mesh.channels.elements[1].format, 4u);
    EXPECT_EQ(mesh.channels.elements[1].semantic_index, 1u);
    EXPECT_EQ(mesh.channels.elements[1].stream, 1u);
    EXPECT_EQ(mesh.channels.elements[1].per_instance, 1);
    const IndexBufferDescription &ib = mesh.indices.description;
    EXPECT_EQ(ib.update_mode, 31u);
    EXPECT_EQ(ib.reserved0, 32u);
    EXPECT_EQ(ib.index_count, 33u);
    EXPECT_EQ(ib.index_width, 34u);
    ASSERT_EQ(mesh.indices.data.size(), 33u * 4);
    ASSERT_EQ(mesh.ranges.size(), 1u);
    EXPECT_EQ(mesh.ranges[0].bone_set, 4u);
    EXPECT_EQ(mesh.bounds[6], 7u);
    ASSERT_EQ(mesh.materials.size(), 2u);
    EXPECT_EQ(mesh.materials[1], 0xBBu);
}

TEST_F(GeometryRecordsTest, SceneGraphNodesReadInOrder) {
    SceneGraph graph(a, 0);
    // Each pair is a link kind and a parent. The floats of node i start at 100 * i with nine of
    // rotation, three of position and three of scale, so scale.z of node 2 is 200 + 9 + 3 + 2 =
    // 214. The world matrix starts at 100 * i + 50.
    ArchiveOver in(a, scene_graph_record({{0, 0}, {1, 0}, {1, 1}}));
    read_scene_graph(in.archive, graph);
    ASSERT_EQ(graph.node_count, 3u);
    EXPECT_EQ(graph.local[2].rot.m[0][0], 200.0f);
    EXPECT_EQ(graph.local[2].pos.x, 209.0f);
    EXPECT_EQ(graph.local[2].scale.z, 214.0f);
    EXPECT_EQ(graph.world[1].m[3][3], 165.0f);
    EXPECT_EQ(graph.link_kind(0), 0u);
    EXPECT_EQ(graph.link_kind(2), 1u);
    EXPECT_EQ(graph.parent(2), 1u);
    EXPECT_EQ(graph.names[2], 1002u);
}

// Data the readers must refuse: each ends in a fatal error, never in a read past the data.
TEST_F(GeometryRecordsTest, DamagedRecordsAreFatal) {
    auto truncated = [](const std::vector<u8> &b, size_t cut) {
        return std::vector<u8>(b.begin(), b.end() - std::ptrdiff_t(cut));
    };
    MeshRecord seventeen_channels;
    seventeen_channels.channels.assign(17, {});
    MeshRecord one_stream;
    one_stream.streams = {{{1, 2, 3, 4}, {}}};
    Bytes huge_streams;
    huge_streams.u32s({0x10000000});
    Bytes huge_sets;
    // No matrices, no node ids, then the set count. At 4 bytes for each set's own count this needs
    // 2^32 bytes, which a size check in 32 bits would see as 0.
    huge_sets.u32s({0, 0, 0x40000000});
    // One triangle of 16-bit indices over three vertices of 12 bytes, then one field of it damaged
    // (a bit of the index count gave a 2 GiB copy from six bytes).
    const MeshRecord triangle = [] {
        MeshRecord m;
        m.streams = {{std::vector<u8>(36), {0, 12, 0, 3}}};
        m.channels = {{0, 2, 0, 0, 0}};
        m.stored_index_words = {0, 0, 3, 0};
        m.index_bytes.assign(6, 0);
        m.ranges = {{0, 0, 1, 0}};
        return m;
    }();
    auto damaged = [&](const std::function<void(MeshRecord &)> &damage) {
        MeshRecord m = triangle;
        damage(m);
        return m.write();
    };

    struct Case {
        const char *what;
        std::vector<u8> bytes;
        int reader; // 0 mesh, 1 skin, 2 scene graph
    };
    // Four vertices of 12 bytes need 48 where the stream has 36, and 0x40000003 indices of 2 bytes
    // need 0x80000006 where 6 are there. A range start of 0xFFFFFFFF plus the range's length wraps
    // to a small number in 32 bits. In a graph of two nodes, parent 2 is the first index that does
    // not exist. A root's parent is checked too, although its link kind is 0.
    const Case cases[] = {
        {"17 channels", seventeen_channels.write(), 0},
        {"short mesh", truncated(one_stream.write(), 1), 0},
        {"stream count past the data", huge_streams.data, 0},
        {"index count past the indices", damaged([](MeshRecord &m) { m.stored_index_words[2] = 0x40000003; }),
         0},
        {"wide indices in 16-bit bytes", damaged([](MeshRecord &m) { m.stored_index_words[1] = 1; }), 0},
        {"vertex count past the stream", damaged([](MeshRecord &m) { m.streams[0].stored_words[3] = 4; }), 0},
        {"stride past the stream", damaged([](MeshRecord &m) { m.streams[0].stored_words[1] = 0x8000000c; }),
         0},
        {"channel of a stream not there", damaged([](MeshRecord &m) { m.channels[0].stream = 1; }), 0},
        {"range past the indices", damaged([](MeshRecord &m) { m.ranges[0][2] = 2; }), 0},
        {"range start wrapping", damaged([](MeshRecord &m) { m.ranges[0][1] = 0xFFFFFFFF; }), 0},
        {"17 streams", damaged([](MeshRecord &m) { m.streams.assign(17, {}); }), 0},
        {"short skin", truncated(skin_record(2, {3, 7}, {{0, 1}}), 1), 1},
        {"set count past the data", huge_sets.data, 1},
        {"parent at the node count", scene_graph_record({{0, 0}, {1, 2}}), 2},
        {"root with a parent past the graph", scene_graph_record({{0, 5}}), 2},
        {"short scene graph", truncated(scene_graph_record({{0, 0}}), 2), 2},
    };
    {
        // The undamaged triangle must load. Otherwise the damaged ones could be refused for
        // something other than the field they change.
        MeshGeometry whole(a);
        ArchiveOver in(a, triangle.write());
        read_mesh_geometry(in.archive, whole);
        EXPECT_EQ(whole.indices.description.index_count, 3u);
    }
    for (const Case &c : cases) {
        CrashCapture crash;
        // Declared before the objects that allocate from it, so it is destroyed after them. It
        // also holds what the interrupted read leaves allocated.
        BoundedAllocator left_behind;
        MeshGeometry mesh(left_behind);
        Skin skin(left_behind);
        SceneGraph graph(left_behind, 0);
        crash.exit_code_of([&] {
            ArchiveOver in(left_behind, c.bytes);
            if (c.reader == 0) read_mesh_geometry(in.archive, mesh);
            if (c.reader == 1) read_skin(in.archive, skin);
            if (c.reader == 2) read_scene_graph(in.archive, graph);
        });
        EXPECT_EQ(crash.reports.size(), 1u) << c.what;
    }
}

} // namespace
