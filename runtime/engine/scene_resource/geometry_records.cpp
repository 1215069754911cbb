/*
 * Decodes the binary records of compiled geometry into scene graphs, meshes and skins. Fields are
 * read one after another in stored order, so the sequence of reads is the format and cannot be
 * rearranged. Counts are checked before they size or index anything here. Sizes that depend on
 * several parts of a mesh are compared at the end, once all parts are in memory.
 */
#include "engine/scene_resource/geometry_records.h"

#include "engine/geometry/mesh_geometry.h"
#include "engine/scene_graph/scene_graph.h"
#include "engine/scene_resource/skin.h"
#include "foundation/io/input_archive.h"
#include "foundation/utility/assert.h"

namespace tarrowen {

namespace {
// Bounds both the channels of a mesh and its vertex streams.
enum : u32 { MAX_CHANNELS = 16 };
} // namespace

u32 read_count(InputArchive &archive, u64 item_bytes) {
    u32 n = 0;
    archive.read(n);
    // The product is taken in 64 bits: 0x40000000 items of 4 bytes would wrap to 0 in 32 bits and
    // pass. A count of 0 passes.
    TW_ASSERT(u64(n) * item_bytes <= archive.remaining(),
              "A count of %u items of at least %llu bytes exceeds the %llu bytes left in the record", n,
              (unsigned long long)item_bytes, (unsigned long long)archive.remaining());
    return n;
}

// Reads 60 bytes per transform, member by member. A NodeTransform slot takes 64, so the slots of a
// graph cannot be filled with one block read.
void read_local_transform(InputArchive &archive, LocalTransform &t) {
    archive.read(&t.rot, sizeof(t.rot));
    archive.read(&t.pos, sizeof(t.pos));
    archive.read(&t.scale, sizeof(t.scale));
}

// The record is stored array by array, not node by node: all local transforms, then all world
// poses, all links and all names. A node takes 132 bytes in total, so 10 nodes need at least 1320
// bytes.
void read_scene_graph(InputArchive &archive, SceneGraph &graph) {
    // 15 + 16 floats, two u16 and a name per node.
    const u32 n = read_count(archive, 4 * (15 + 16 + 1 + 1));
    graph.allocate_nodes(n);
    for (u32 i = 0; i < n; ++i) {
        LocalTransform t;
        read_local_transform(archive, t);
        graph.local[i] = t;
    }
    for (u32 i = 0; i < n; ++i)
        archive.read(&graph.world[i], sizeof(Matrix4x4));
    for (u32 i = 0; i < n; ++i) {
        u16 kind = 0, parent = 0;
        archive.read(kind);
        archive.read(parent);
        // The transform kernels index the parent's pose without a check.
        TW_ASSERT(parent < n, "Node %u names parent %u of a graph of %u nodes", i, parent, n);
        // Kind 1 with parent 5 becomes 0x00050001, the form link_kind and parent take apart. The
        // check above covers roots too, so their stored parent must also be below n.
        graph.links[i] = u32(kind) | u32(parent) << 16;
    }
    for (u32 i = 0; i < n; ++i)
        archive.read(graph.names[i]);
}

void read_vertex_streams(InputArchive &archive, Array<MeshVertexStream> &streams) {
    // Each stream holds at least its byte count and four words.
    const u32 n = read_count(archive, 4 + 16);
    streams.resize(n);
    for (MeshVertexStream &s : streams) {
        // The data comes before its description, so the two can only be compared later, in
        // check_mesh_geometry.
        archive.read(s.data);
        u32 w[4];
        archive.read(&w, sizeof(w));
        // Stored as the first, fourth, second and third word after the resource head.
        s.description.update_mode = w[0];
        s.description.stride = w[1];
        s.description.reserved0 = w[2];
        s.description.vertex_count = w[3];
    }
}

void read_vertex_channel(InputArchive &archive, VertexDescription &channels) {
    u32 n = 0;
    archive.read(n);
    // Checked before the loop because the elements have a fixed number of places. The stream each
    // channel names is checked later, against the streams of the whole mesh.
    TW_ASSERT(n <= MAX_CHANNELS, "A mesh has %u vertex channels; at most %u fit", n, u32(MAX_CHANNELS));
    channels.element_count = n;
    for (u32 i = 0; i < n; ++i) {
        VertexElement &e = channels.elements[i];
        archive.read(e.semantic);
        archive.read(e.format);
        archive.read(e.semantic_index);
        archive.read(e.stream);
        archive.read(e.per_instance);
    }
}

// Reads only the description; unlike a vertex stream, the index bytes come after it and are read
// by read_mesh_geometry.
void read_index_stream(InputArchive &archive, MeshIndexStream &indices) {
    u32 w[4];
    archive.read(&w, sizeof(w));
    // Stored as the first, fourth, third and second word after the resource head.
    IndexBufferDescription &d = indices.description;
    d.update_mode = w[0];
    d.index_width = w[1];
    d.index_count = w[2];
    d.reserved0 = w[3];
}

// The device copies count x size bytes of each buffer from its data and draws the ranges from the
// index buffer: what the records say must lie inside the bytes they came with.
void check_mesh_geometry(const MeshGeometry &g) {
    TW_ASSERT(g.streams.size() <= MAX_CHANNELS, "A mesh has %u vertex streams; at most %u fit",
              g.streams.size(), u32(MAX_CHANNELS));
    for (u32 i = 0; i < g.streams.size(); ++i) {
        const MeshVertexStream &s = g.streams[i];
        // Widened first, since 65536 vertices of 65536 bytes would wrap to 0 in 32 bits. Data
        // longer than the product is accepted.
        const u64 bytes = u64(s.description.vertex_count) * s.description.stride;
        TW_ASSERT(bytes <= s.data.size(),
                  "Vertex stream %u of a mesh: %u vertices of %u bytes exceed its %u bytes", i,
                  s.description.vertex_count, s.description.stride, s.data.size());
    }
    for (u32 i = 0; i < g.channels.element_count; ++i)
        TW_ASSERT(g.channels.elements[i].stream < g.streams.size(),
                  "Vertex channel %u of a mesh names stream %u of %u", i, g.channels.elements[i].stream,
                  g.streams.size());
    const IndexBufferDescription &d = g.indices.description;
    // The width is a flag, not a byte count: 300 indices take 600 bytes when it is 0 and 1200
    // otherwise.
    const u64 index_bytes = u64(d.index_count) * (d.index_width ? 4 : 2);
    TW_ASSERT(index_bytes <= g.indices.data.size(),
              "A mesh's %u indices of %u bytes exceed its %u bytes of indices", d.index_count,
              d.index_width ? 4u : 2u, g.indices.data.size());
    for (u32 i = 0; i < g.ranges.size(); ++i) {
        const MeshRange &r = g.ranges[i];
        // Ranges count triangles, three indices each: first 10 with count 20 needs 90 indices. The
        // sum is widened so that a huge first triangle cannot wrap around to a small one.
        TW_ASSERT((u64(r.first_primitive) + r.primitive_count) * 3 <= d.index_count,
                  "Draw range %u of a mesh: triangles %u to %u of %u indices", i, r.first_primitive,
                  r.first_primitive + r.primitive_count, d.index_count);
    }
}

void read_mesh_geometry(InputArchive &archive, MeshGeometry &g) {
    read_vertex_streams(archive, g.streams);
    read_vertex_channel(archive, g.channels);
    read_index_stream(archive, g.indices);
    archive.read(g.indices.data);
    archive.read(g.ranges);
    archive.read(&g.bounds, sizeof(g.bounds));
    archive.read(g.materials);
    // Comes last because it compares the channels with the streams and the ranges with the index
    // count.
    check_mesh_geometry(g);
}

void read_matrix_list(InputArchive &archive, Array<Matrix4x4> &matrices) {
    archive.read(matrices);
}

void read_list_of_lists(InputArchive &archive, Array<Array<u32>> &lists) {
    // Even an empty inner list stores its own count of 4 bytes, so 40 bytes left allow at most 10
    // lists.
    const u32 n = read_count(archive, 4);
    lists.resize(n);
    for (Array<u32> &list : lists)
        archive.read(list);
}

void read_skin(InputArchive &archive, Skin &skin) {
    read_matrix_list(archive, skin.matrices);
    archive.read(skin.node_ids);
    read_list_of_lists(archive, skin.sets);
}

} // namespace tarrowen
