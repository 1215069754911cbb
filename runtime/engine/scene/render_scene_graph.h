#pragma once

#include "foundation/collection/array.h"
#include "foundation/collection/bit_array.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class SceneGraph;
struct CommandStream;

enum : u32 {
    SCENE_GRAPH_TRANSFORM_RECORD = 0, // the record kind of the class
    SCENE_GRAPH_TRANSFORM_HEADER_SIZE = 16,
};

// One node of a transform record.
struct SceneGraphTransformEntry {
    Matrix4x4 world;
    u32 node;
};
static_assert(sizeof(SceneGraphTransformEntry) == 68);

// The render thread's copy of a scene graph's world matrices. The main thread sends the nodes that
// moved as one transform record per graph and frame: {class id, object id, n, offset 16, n entries}.
class RenderSceneGraph {
public:
    // The class's render object class id; the render interface hands it out at start-up.
    static u32 class_id;

    // Every node counts as changed until the first record arrives.
    RenderSceneGraph(Allocator &render_allocator, const SceneGraph &scene_graph);
    ~RenderSceneGraph();
    RenderSceneGraph(const RenderSceneGraph &) = delete;
    RenderSceneGraph &operator=(const RenderSceneGraph &) = delete;

    // Writes the record and payload headers for n entries and returns the first entry for the
    // caller to fill; nothing and null when n is 0.
    static SceneGraphTransformEntry *write_transforms(CommandStream &stream, const SceneGraph &scene_graph,
                                                      u32 n);
    // One record with the current world pose of every node set in `changed`; none when no node is.
    static void reflect_changed(CommandStream &stream, const SceneGraph &scene_graph, const BitArray &changed,
                                Array<u32> &scratch);
    // Copies a record's matrices in; the changed bits then name exactly its nodes.
    static void apply_record(RenderSceneGraph &graph, const void *payload);

    u32 object_class; // class_id, as the first word of every render-side object
    u32 reserved;
    ChildAllocator allocator; // "RenderSceneGraph", thread-safe
    Array<Matrix4x4> world;
    Array<Matrix4x4> previous_world;
    BitArray changed; // bit 0: some node; bit i + 1: node i
    Allocator *backing;
};

} // namespace tarrowen
