#pragma once

#include "foundation/collection/array.h"
#include "foundation/collection/hash_map.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class SceneGraph;

// The scene graphs of a scene-graph component's instances, found by entity. Instance 0 is none.
struct SceneGraphInstances {
    explicit SceneGraphInstances(Allocator &a) : entity_instance(a), scene_graphs(a) {}

    // The node's world pose in place, or null for an entity without instance. The node is not
    // checked against the graph: callers name a node of it.
    const Matrix4x4 *world_pose(u32 entity, u32 node) const;

    HashMap<u32, u32> entity_instance;
    Array<SceneGraph *> scene_graphs; // by instance
};

} // namespace tarrowen
