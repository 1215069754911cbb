/*
 * Finds a node's world pose by going from entity to instance to scene graph.
 */
#include "application/world/scene_graph_instances.h"

#include "application/scene_graph/scene_graph.h"

namespace tarrowen {

const Matrix4x4 *SceneGraphInstances::world_pose(u32 entity, u32 node) const {
    if (entity_instance.count == 0) return nullptr;
    const u32 i = entity_instance.find(entity);
    // A missing entity becomes 0, so one test rejects both.
    const u32 instance = i == HASH_MAP_END ? 0 : entity_instance.entries[i].value;
    if (instance == 0 || instance >= scene_graphs.size()) return nullptr;
    return scene_graphs[instance]->world + node;
}

} // namespace tarrowen
