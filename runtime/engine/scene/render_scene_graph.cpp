/*
 * Carries changed world matrices from a scene graph to its render copy. The sending side collects
 * the changed nodes and writes one record into the command stream; apply_record copies the
 * matrices in and rebuilds the changed bits. Both sides use the same numbering, node i at bit i +
 * 1, with bit 0 saying that some node changed.
 */
#include "engine/scene/render_scene_graph.h"

#include "engine/renderer/device/command_stream.h"
#include "engine/scene_graph/scene_graph.h"

#include <cstring>

namespace tarrowen {

u32 RenderSceneGraph::class_id = 0;

RenderSceneGraph::RenderSceneGraph(Allocator &render_allocator, const SceneGraph &scene_graph)
    : object_class(class_id), reserved(0), allocator("RenderSceneGraph", render_allocator, 1),
      world(allocator), previous_world(allocator), changed(render_allocator), backing(&render_allocator) {
    const u32 n = scene_graph.node_count;
    world.resize(n);
    previous_world.resize(n);
    changed.grow(n);
    changed.set_all();
    if (n) memcpy(static_cast<void *>(world.data()), scene_graph.world, u64(n) * sizeof(Matrix4x4));
    // Both poses start equal, so a new graph shows no movement between them.
    previous_world = world;
}

RenderSceneGraph::~RenderSceneGraph() = default;

SceneGraphTransformEntry *RenderSceneGraph::write_transforms(CommandStream &stream,
                                                             const SceneGraph &scene_graph, u32 n) {
    if (n == 0) return nullptr;
    // For 3 nodes this is 16 + 3 * 68 = 220 bytes. The caller must fill all n entries, as only the
    // header is written here.
    const u32 size = SCENE_GRAPH_TRANSFORM_HEADER_SIZE + n * u32(sizeof(SceneGraphTransformEntry));
    u32 *header = static_cast<u32 *>(stream.write(SCENE_GRAPH_TRANSFORM_RECORD, size, 4));
    header[0] = class_id;
    header[1] = scene_graph.render_id;
    header[2] = n;
    header[3] = SCENE_GRAPH_TRANSFORM_HEADER_SIZE;
    return reinterpret_cast<SceneGraphTransformEntry *>(header + 4);
}

void RenderSceneGraph::reflect_changed(CommandStream &stream, const SceneGraph &scene_graph,
                                       const BitArray &changed, Array<u32> &scratch) {
    const u32 n = scene_graph.node_count;
    scratch.resize(n);
    u32 count = 0;
    // Nodes are gathered first because the record's size must be known before it is written. Node
    // 31 is bit 32, so it is found in word 1, bit 0. Nodes beyond the end of the bit array count
    // as unchanged.
    for (u32 i = 0; i < n && i + 1 < changed.bit_count; ++i)
        if ((changed.words[(i + 1) >> 5] >> ((i + 1) & 31)) & 1) scratch[count++] = i;
    SceneGraphTransformEntry *entries = write_transforms(stream, scene_graph, count);
    for (u32 k = 0; k < count; ++k) {
        memcpy(&entries[k].world, &scene_graph.world[scratch[k]], sizeof(Matrix4x4));
        entries[k].node = scratch[k];
    }
}

void RenderSceneGraph::apply_record(RenderSceneGraph &graph, const void *payload) {
    const u32 *header = static_cast<const u32 *>(payload);
    const u32 n = header[2];
    const auto *entries =
        reinterpret_cast<const SceneGraphTransformEntry *>(static_cast<const u8 *>(payload) + header[3]);
    // The arrays are indexed by node, so they must reach the highest node named, not just n.
    u32 needed = n;
    // Two entries for nodes 4 and 9 need 10 matrices, not 2.
    for (u32 k = 0; k < n; ++k)
        if (entries[k].node + 1 > needed) needed = entries[k].node + 1;
    if (graph.world.size() < needed) {
        const u32 old = graph.world.size();
        graph.world.resize(needed);
        // New nodes that the record does not name hold zero matrices until a later record sets
        // them.
        memset(static_cast<void *>(graph.world.data() + old), 0, u64(needed - old) * sizeof(Matrix4x4));
    }
    graph.changed.grow(needed);
    // Drops the previous record's bits. Bit 0 is set inside the loop below, so an empty record
    // leaves no bit set.
    graph.changed.clear_all();
    for (u32 k = 0; k < n; ++k) {
        const u32 node = entries[k].node;
        graph.changed.words[(node + 1) >> 5] |= 1u << ((node + 1) & 31);
        graph.changed.words[0] |= 1;
        memcpy(&graph.world[node], &entries[k].world, sizeof(Matrix4x4));
    }
}

} // namespace tarrowen
