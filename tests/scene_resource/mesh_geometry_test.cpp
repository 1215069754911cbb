/*
 * Checks how a mesh is handed to the render resource context and how a vertex channel is found in
 * its streams. The fixture builds a small mesh by hand, and the tests read back the command
 * records left in the context. A record with a callback lets the CPU copy be freed after the
 * upload; a plain one keeps it.
 */
#include "engine/geometry/mesh_geometry.h"

#include "foundation/config/global_allocators.h"
#include "render_records.h"
#include "support/test_allocator.h"

#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::ElementsAre;

namespace {

enum : u32 { POSITION = 0, NORMAL = 1, TEXCOORD = 4, BLENDINDICES = 6, BLENDWEIGHTS = 7 };

class MeshGeometryTest : public WithGlobalAllocators {
protected:
    // Appends at element_count, so channels keep the order of the calls. find_channel depends on
    // it when it adds up earlier channels.
    void add_channel(u32 semantic, u32 format, u32 stream, u32 semantic_index = 0) {
        mesh.channels.elements[mesh.channels.element_count++] = {semantic, format, semantic_index,
                                                                 stream,   0,      {}};
    }
    void add_stream(u32 bytes, u32 stride) {
        mesh.streams.resize(mesh.streams.size() + 1);
        MeshVertexStream &s = mesh.streams.back();
        s.description.stride = stride;
        s.data.resize(bytes);
        for (u32 i = 0; i < bytes; ++i)
            s.data[i] = u8(i);
    }

    TestAllocator a;
    // Built on the allocator a, so it must stay declared after it.
    MeshGeometry mesh{a};
};

TEST_F(MeshGeometryTest, ResourcesAreCreatedWithTheirCpuCopiesFreedOnUpload) {
    add_stream(8, 4);
    add_stream(4, 4);
    TestResourceContext c(a);
    mesh_geometry::create_render_resources(mesh, &c.context);
    EXPECT_THAT(record_kinds(c.context),
                ElementsAre(RESOURCE_ALLOC_VERTEX_BUFFER_WITH_CALLBACK,
                            RESOURCE_ALLOC_VERTEX_BUFFER_WITH_CALLBACK, RESOURCE_ALLOC_VERTEX_DESCRIPTION,
                            RESOURCE_ALLOC_INDEX_BUFFER_WITH_CALLBACK));
    // The description points at the array object inside the mesh, which the callback frees, so the
    // streams must not move before then.
    EXPECT_EQ(mesh.streams[1].description.data_source, &mesh.streams[1].data);
    EXPECT_EQ(mesh.indices.description.data_source, &mesh.indices.data);
    EXPECT_NE(mesh.channels.resource.handle, render_resource_handle::NONE);

    // What the device does once a buffer holds its data.
    c.context.stream.read_position = 0;
    CommandRecord r;
    ASSERT_TRUE(c.context.stream.next_record(r));
    u64 callback[2];
    // Two 8-byte values start 56 bytes into the payload: the function's address, then its
    // argument.
    memcpy(callback, static_cast<const u8 *>(r.payload) + 48 + 8, 16);
    reinterpret_cast<void (*)(void *)>(callback[0])(reinterpret_cast<void *>(callback[1]));
    // Capacity 0 shows that the memory itself was given back. Stream 1 keeps its bytes because its
    // own callback has not run.
    EXPECT_EQ(mesh.streams[0].data.capacity(), 0u);
    EXPECT_EQ(mesh.streams[1].data.size(), 4u);
}

TEST_F(MeshGeometryTest, KeepVariantKeepsPositionsSkinningAndIndices) {
    add_channel(POSITION, 2, 0);
    add_channel(NORMAL, 2, 1);
    add_channel(BLENDINDICES, 4, 2);
    add_channel(BLENDWEIGHTS, 4, 3);
    for (u32 i = 0; i < 4; ++i)
        add_stream(12, 12);
    const u32 K = RESOURCE_ALLOC_VERTEX_BUFFER, CB = RESOURCE_ALLOC_VERTEX_BUFFER_WITH_CALLBACK,
              D = RESOURCE_ALLOC_VERTEX_DESCRIPTION, I = RESOURCE_ALLOC_INDEX_BUFFER;
    // The index buffer is kept in all three rows. Flags 0 keep no stream, 0x20 one, and 0x1000
    // three: the positions and the two skinning streams.
    struct Case {
        u32 flags;
        std::vector<u32> kinds;
    } cases[] = {
        {0, {D, CB, CB, CB, CB, I}},
        {0x20, {K, D, CB, CB, CB, I}},
        {0x1000, {K, D, K, K, CB, I}},
    };
    for (const Case &c : cases) {
        // A new context per case keeps the record lists apart. The mesh can be reused because no
        // callback runs here.
        TestResourceContext context(a);
        mesh_geometry::create_render_resources_keep(mesh, &context.context, c.flags);
        EXPECT_EQ(record_kinds(context.context), c.kinds) << c.flags;
    }
    mesh_geometry::create_render_resources_keep(mesh, nullptr, 0x1000);
    EXPECT_EQ(mesh.streams[2].description.resource.handle, 0u);
    EXPECT_EQ(mesh.indices.description.resource.handle, 0u);
}

TEST_F(MeshGeometryTest, FindChannelAddsTheSizesOfEarlierChannelsOfItsStream) {
    add_stream(64, 32);
    add_stream(64, 16);
    add_channel(NORMAL, 2, 1, 1); // semantic index 1: never found; 12 bytes of stream 1
    add_channel(TEXCOORD, 6, 1);  // channel 1: its data is in stream 1
    add_channel(POSITION, 5, 0);
    add_channel(NORMAL, 10, 1); // channel 3 reads stream 3, which the mesh lacks
    u32 format = 0, stride = 0;
    const u8 *texcoord = mesh_geometry::find_channel(mesh, TEXCOORD, &format, &stride);
    EXPECT_EQ(texcoord, mesh.streams[1].data.data() + 12) << "after channel 0, which names stream 1";
    EXPECT_EQ(format, 6u);
    EXPECT_EQ(stride, 16u);
    EXPECT_EQ(mesh_geometry::find_channel(mesh, NORMAL, &format, &stride), nullptr) << "no stream 3";
    EXPECT_EQ(mesh_geometry::find_channel(mesh, BLENDWEIGHTS, &format, &stride), nullptr);
}

} // namespace
