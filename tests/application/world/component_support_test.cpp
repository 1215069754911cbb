/*
 * Checks that a node's world pose is found by going from entity to instance number to scene graph
 * to a slot in that graph's world array, and that a gap on the way gives null.
 */
#include "application/scene_graph/scene_graph.h"
#include "application/world/scene_graph_instances.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
namespace {

TEST(SceneGraphInstances, WorldPoseOfAnEntitysNode) {
    TestAllocator a;
    SceneGraphInstances instances(a);
    EXPECT_EQ(instances.world_pose(1, 0), nullptr); // no instances at all

    SceneGraph graph(a, 3);
    instances.scene_graphs.push_back(nullptr); // instance 0 is none
    instances.scene_graphs.push_back(&graph);
    instances.entity_instance[10] = 1;
    // Entity 20 is known but leads to the null graph, while entity 30 is never entered.
    instances.entity_instance[20] = 0;
    EXPECT_EQ(instances.world_pose(10, 0), graph.world);
    EXPECT_EQ(instances.world_pose(10, 2), graph.world + 2);
    EXPECT_EQ(instances.world_pose(20, 0), nullptr);
    EXPECT_EQ(instances.world_pose(30, 0), nullptr);
}

} // namespace
} // namespace tarrowen::test
