/*
 * Checks how a scene graph attached to an entity follows that entity's transform, and how a
 * replaced scene or a damaged spawn record is handled. The two components point at each other:
 * transforms move the graphs of their entities, and graph nodes move the transforms linked to
 * them. The tests change one side and read the world poses on the other.
 */
#include "application/entity/entity_resource.h"
#include "application/entity/entity_spawner.h"
#include "application/entity/scene_graph_component.h"
#include "application/entity/transform_component.h"
#include "engine/scene_graph/scene_graph.h"
#include "entity_test_fixture.h"
#include "game_data/entity_writer.h"
#include "support/archive_over.h"
#include "support/crash_capture.h"

#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;
using entity_resource::NO_PARENT;
using testing::HasSubstr;

namespace {

LocalTransform translated_at(float x, float y, float z) {
    return {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {x, y, z}, {1, 1, 1}};
}

class SceneGraphComponentTest : public EntityTest {
protected:
    // The components need each other's address, so `transforms` is built without one and gets it
    // here, once `graphs` exists. The two-node source puts node 0 at (0, 0, 1) and node 1 at (0,
    // 2, 0) below it, which places node 1 at (0, 2, 1) in the world.
    SceneGraphComponentTest() : source(a, 2) {
        transforms.scene_graphs = &graphs;
        source.local[0] = translated_at(0, 0, 1);
        source.local[1] = translated_at(0, 2, 0);
        source.links[0] = SCENE_GRAPH_ROOT;
        source.links[1] = SCENE_GRAPH_CHILD; // below node 0
        source.names[0] = 7;
        source.names[1] = 8;
    }
    TransformComponent transforms{a, entities, nullptr};
    SceneGraphComponent graphs{a, entities, nullptr, nullptr, &transforms};
    SceneGraph source;
};

TEST_F(SceneGraphComponentTest, TheGraphHangsOnTheEntitysTransformOrOnInstanceZero) {
    const Entity bare = entities.create(this), placed = entities.create(this);
    graphs.set_scene(graphs.create(bare), source);
    EXPECT_FLOAT_EQ(graphs.world_pose(bare, 1)->m[3][1], 2.0f);
    EXPECT_FLOAT_EQ(graphs.world_pose(bare, 1)->m[3][2], 1.0f);
    // The graph has nodes 0 and 1; a node index past them gives null.
    EXPECT_EQ(graphs.world_pose(bare, 2), nullptr);

    const u32 t = transforms.create(placed);
    graphs.set_scene(graphs.create(placed), source);
    transforms.set_local_linked(t, 0, TransformComponent::NO_NODE, translated_at(5, 0, 0));
    EXPECT_FLOAT_EQ(graphs.world_pose(placed, 1)->m[3][0], 5.0f);

    // A local pose written into a node reaches its children and the transforms on them.
    const u32 on_node = transforms.create(entities.create(this));
    // Links the second entity's transform to node 1 of the first one's graph with no offset, so
    // its world pose must equal that of the node. Moving node 0 below therefore has to pass
    // through node 1 and on into the other component.
    transforms.set_local_linked(on_node, t, 1, translated_at(0, 0, 0));
    graphs.set_local_pose(graphs.lookup(placed), 0, translated_at(0, 0, 4));
    EXPECT_FLOAT_EQ(graphs.world_pose(placed, 1)->m[3][2], 4.0f);
    EXPECT_FLOAT_EQ(transforms.world[on_node].m[3][2], 4.0f);
}

TEST_F(SceneGraphComponentTest, ANewSceneReplacesTheInstancesGraph) {
    const Entity e = entities.create(this);
    const u32 i = graphs.create(e);
    graphs.set_scene(i, source);
    SceneGraph single(a, 1);
    single.local[0] = translated_at(0, 0, 0);
    graphs.set_scene(i, single);
    EXPECT_EQ(graphs.scene_graph(e)->node_count, 1u);
    EXPECT_EQ(graphs.dirty.size(), 2u); // each spawn listed the instance once
    graphs.flush();
    EXPECT_TRUE(graphs.dirty.empty());
}

TEST_F(SceneGraphComponentTest, NameRecordsShorterThanTheirCountAreCorruptData) {
    EntitySpawner spawner(a, entities);
    graphs.register_types(spawner);
    const std::vector<u8> resource = entity_resource_bytes(
        {NO_PARENT, NO_PARENT}, {{IdString32("scene_graph").id(), {0, 1}, std::vector<u8>(12, 0)}});
    ArchiveOver in(a, resource);
    const IdString64 name("entities/lamp");
    void *data = entity_resource::load(nullptr, &name, in.archive, a, nullptr);
    CrashCapture crash;
    // The load above succeeds, because it checks the general record layout and not the component's
    // data. Only the scene graph's own spawn callback can tell that 12 bytes are too few for two
    // instances.
    crash.exit_code_of([&] { spawner.spawn(data, this); });
    a.deallocate(data);
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_THAT(crash.reports[0].message + crash.reports[0].details, HasSubstr("Corrupt entity data"));
}

} // namespace
