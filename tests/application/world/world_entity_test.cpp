#include "world_test_support.h"

#include "application/entity/scene_graph_component.h"
#include "application/entity/transform_component.h"
#include "engine/renderer/state_reflection_stream.h"

namespace tarrowen::test {
namespace {

using WorldEntityTest = WorldTest;

TEST_F(WorldEntityTest, TheSceneGraphFlushOpensAStreamEvenWithNothingToSend) {
    make_world(false);
    EXPECT_EQ(world->transform_component->scene_graphs, world->scene_graph_component);
    const u32 before = proxy.current->streams_in_use;
    world->scene_graph_component->flush();
    EXPECT_EQ(proxy.current->streams_in_use, before + 1);
    EXPECT_EQ(proxy.current->update_streams[before]->size, 0u);
}

TEST_F(WorldEntityTest, AnEntitysGraphIsRegisteredWithTheRenderWorldAndSendsItsPoses) {
    make_world(false);
    proxy.rendering_enabled = 0; // ids without render-side twins, which only a render frame would free
    SceneGraph source(allocator, 2);
    for (u32 k = 0; k < 2; ++k)
        source.local[k] = LocalTransform{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, float(k)}, {1, 1, 1}};
    SceneGraphComponent &graphs = *world->scene_graph_component;
    const Entity e = entities.create(world.get());
    graphs.set_scene(graphs.create(e), source);
    const SceneGraph &g = *graphs.scene_graph(e);
    EXPECT_NE(g.render_id, 0xFFFFFFFFu);
    const u32 first = g.render_id;
    // A second scene gives the graph a new render object.
    graphs.set_scene(graphs.lookup(e), source);
    EXPECT_NE(graphs.scene_graph(e)->render_id, 0xFFFFFFFFu);
    const u32 before = proxy.current->streams_in_use;
    graphs.flush();
    EXPECT_GT(proxy.current->update_streams[before]->size, 0u);
    EXPECT_NE(graphs.scene_graph(e)->render_id, first);
}

} // namespace
} // namespace tarrowen::test
