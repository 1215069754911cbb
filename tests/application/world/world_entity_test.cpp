/*
 * Checks how the world's entity components are wired together and to the renderer. One part sets
 * scenes on a graph component and watches the render proxy's update streams, which flush() fills.
 * The other spawns entities from registered resources by name and looks at the pose their
 * transform ends up with.
 */
#include "world_test_support.h"

#include "application/entity/entity_resource.h"
#include "application/entity/scene_graph_component.h"
#include "application/entity/transform_component.h"
#include "engine/renderer/state_reflection_stream.h"
#include "game_data/entity_writer.h"

#include <cstring>

namespace tarrowen::test {
using namespace game_data;
namespace {

using WorldEntityTest = WorldTest;

TEST_F(WorldEntityTest, TheSceneGraphFlushOpensAStreamEvenWithNothingToSend) {
    make_world(false);
    EXPECT_EQ(world->transform_component->scene_graphs, world->scene_graph_component);
    // The number of streams in use is also the index of the next one, so `before` finds the stream
    // that the flush opens.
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
    // All bits set means that the graph has no render object.
    EXPECT_NE(g.render_id, 0xFFFFFFFFu);
    // Copied by value, because `g` refers to the component's own graph, which the second
    // set_scene() changes.
    const u32 first = g.render_id;
    // A second scene gives the graph a new render object.
    graphs.set_scene(graphs.lookup(e), source);
    EXPECT_NE(graphs.scene_graph(e)->render_id, 0xFFFFFFFFu);
    const u32 before = proxy.current->streams_in_use;
    graphs.flush();
    // The first test's flush had nothing to send and left a stream of size 0; a registered graph
    // makes it grow.
    EXPECT_GT(proxy.current->update_streams[before]->size, 0u);
    EXPECT_NE(graphs.scene_graph(e)->render_id, first);
}

TEST_F(WorldEntityTest, SpawnEntityPlacesOnlyAnEntityWithATransform) {
    resources.register_type("entity");
    make_world(false);
    std::vector<u8> record(TransformComponent::SPAWN_RECORD_BYTES, 0);
    // A z of 9 tells the outcomes apart: the spawn pose alone gives 3, the record alone 9 and the
    // two combined 12.
    const LocalTransform offset = {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 9}, {1, 1, 1}};
    const u32 no_node = TransformComponent::NO_NODE;
    memcpy(record.data(), &offset, sizeof offset);
    // The transform's 15 floats end at byte 60 and the word there stays zero; the node word comes
    // after it.
    memcpy(record.data() + 64, &no_node, 4);
    void *blocks[2];
    const char *names[2] = {"placed", "bare"};
    for (u32 k = 0; k < 2; ++k) {
        const auto bytes = k == 0 ? entity_resource_bytes({entity_resource::NO_PARENT},
                                                          {{IdString32("transform").id(), {0}, record}})
                                  : entity_resource_bytes({entity_resource::NO_PARENT}, {});
        ArchiveOver in(allocator, bytes);
        const IdString64 name(names[k]);
        blocks[k] = entity_resource::load(nullptr, &name, in.archive, allocator, nullptr);
        add("entity", names[k], blocks[k]);
    }
    const Entity placed = world->spawn_entity(IdString64("placed"), at(1, 2, 3));
    const Matrix4x4 *pose = world->transform_component->world_pose(placed);
    ASSERT_NE(pose, nullptr);
    EXPECT_FLOAT_EQ(pose->m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(pose->m[3][2], 3.0f); // the spawn pose replaces the record's local transform
    const Entity bare = world->spawn_entity(IdString64("bare"), at(1, 2, 3));
    // An entity without a transform is still a valid spawn. The pose is simply dropped, and asking
    // for it gives null.
    EXPECT_NE(bare, 0u);
    EXPECT_EQ(world->transform_component->world_pose(bare), nullptr);
    // The registered blocks are freed by hand, and not before the world that spawned from them is
    // gone.
    world.reset();
    for (void *b : blocks)
        allocator.deallocate(b);
}

} // namespace
} // namespace tarrowen::test
