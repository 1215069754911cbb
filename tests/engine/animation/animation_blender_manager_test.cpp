/*
 * Checks the way from a blended pose to a scene graph, first through a single binding and then
 * through the manager that owns many blenders. A frame runs in a fixed order: update_time moves
 * the clocks, the player samples the clips, blend_layers mixes them into the blender's result, and
 * the binding writes that result to the nodes. The manager covers the steps around the player's
 * sampling for its blenders, so its tests call just the player and the manager. The last test
 * compares a run without a job manager to one with it.
 */
#include "animation_blender_fixture.h"

#include "engine/animation/animation_blender_manager.h"
#include "engine/animation/blender_scene_graph_binding.h"
#include "engine/scene_graph/scene_graph.h"

#include <cmath>
#include <cstring>
#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

// A graph whose nodes are named "other", "root", "b2", "b1": bone i drives node 3 - i, except the
// root (node 1); node 0 is nobody's.
struct Graph {
    // Nodes start with identity transforms, and the changed flags are cleared once they are filled
    // in, so a flag found set later comes from the code under test and not from this setup.
    explicit Graph(Allocator &a) : graph(a, 4) {
        const char *names[4] = {"other", "root", "b2", "b1"};
        for (u32 i = 0; i < 4; ++i) {
            graph.names[i] = IdString32(names[i]).id();
            graph.local[i] = LocalTransform{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}, {1, 1, 1}};
            graph.links[i] = SCENE_GRAPH_ROOT;
        }
        graph.changed.clear_all();
    }
    SceneGraph graph;
};

class BlenderOutputTest : public BlenderTest {
protected:
    // Bone 0 at (0, 0, 1), bones 1 and 2 at (1, 2, 3) turned a quarter about z.
    const void *moving =
        clip(still_clip({{0, 0, 1}, {1, 2, 3}, {1, 2, 3}}, 1.0f,
                        {{0, 0, 0, 1}, {0, 0, 0.70710678f, 0.70710678f}, {0, 0, 0.70710678f, 0.70710678f}}));
};

TEST_F(BlenderOutputTest, BonesFindTheFirstNodeOfTheirName) {
    Graph g(allocator);
    AnimationBlender &b = blender();
    BlenderSceneGraphBinding binding(b, g.graph, bones.data);
    EXPECT_THAT(std::vector<i32>(binding.bone_nodes.begin(), binding.bone_nodes.end()),
                testing::ElementsAre(1, 3, 2));
}

TEST_F(BlenderOutputTest, TheRootMovesInItsOwnFrameEveryUpdate) {
    Graph g(allocator);
    // The root node is turned a quarter about x: its own z is the graph's -y.
    g.graph.local[1].rot = {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}};
    AnimationBlender &b = blender();
    BlenderSceneGraphBinding binding(b, g.graph, bones.data);
    b.root_mode = ANIMATION_OUTPUT_POSITION;
    b.bone_mode = 0;
    // The clip's root climbs one unit a second: bone 0 is (0, 0, 1) after every second.
    ClipSource climb;
    climb.bone_count = 3;
    climb.length = 10.0f;
    // Twenty keys, half a second apart, put the root at z = t. Steps of 0.5 are exact in a float,
    // so the last key falls exactly on the clip's length of 10.
    for (float t = 0.5f; t <= 10.0f; t += 0.5f)
        climb.keys.push_back({CLIP_POSITION, 0, t, {0, 0, t}});
    b.crossfade(clip(climb), 0, 0, true, 0, nullptr, 0);
    // The clip stands at z = 1 and then z = 2, yet the blended root is 1 both times: it is the
    // movement since the last update. The binding adds it to the node, whose y goes to -1 and then
    // to -2.
    for (int update = 1; update <= 2; ++update) {
        b.update_time(1.0f);
        player->update();
        b.blend_layers(0);
        EXPECT_NEAR(b.result.positions[0].z, 1.0f, 1e-5f);
        binding.apply(true);
        EXPECT_NEAR(g.graph.local[1].pos.y, -float(update), 1e-5f);
        EXPECT_NEAR(g.graph.local[1].pos.z, 0.0f, 1e-5f);
    }
    EXPECT_TRUE(g.graph.is_changed(1));
    EXPECT_FALSE(g.graph.is_changed(2));
    // Without apply_root the root stays.
    binding.apply(false);
    // The result still holds a step of one unit, so applying the root again would have given -3.
    EXPECT_NEAR(g.graph.local[1].pos.y, -2.0f, 1e-5f);
}

TEST_F(BlenderOutputTest, TheBoneModeChoosesWhatIsWrittenAndTheLevelOfDetailWhichBones) {
    // Mode 1 writes positions, mode 2 rotations, 3 both and 0 neither. The level of detail acts as
    // a number of leading bones: at 2 bone b2 is left out, at 1 b1 is left out as well.
    const struct {
        u32 bone_mode, lod;
        bool moved, turned, b2_written;
    } cases[] = {{3, 3, true, true, true},  {2, 3, false, true, true},   {1, 3, true, false, true},
                 {3, 2, true, true, false}, {3, 1, false, false, false}, {0, 3, false, false, false}};
    for (const auto &c : cases) {
        // Mode and level share one number in the trace: mode 3 at level 2 shows as 32.
        SCOPED_TRACE(c.bone_mode * 10 + c.lod);
        Graph g(allocator);
        // The clip would put b1 at x = 1, so a 9 that is still there proves the position was not
        // written.
        g.graph.local[3].pos = {9, 9, 9}; // set by other code
        AnimationBlender &b = blender();
        BlenderSceneGraphBinding binding(b, g.graph, bones.data);
        b.bone_mode = c.bone_mode;
        b.crossfade(moving, 0, 0, true, 0, nullptr, 0);
        b.set_bones_lod(c.lod);
        player->update();
        b.blend_layers(0);
        binding.apply(true);
        EXPECT_EQ(g.graph.local[3].pos.x, c.moved ? 1.0f : 9.0f);
        EXPECT_NEAR(g.graph.local[3].rot.m[0][1], c.turned ? 1.0f : 0.0f, 1e-6f);
        EXPECT_EQ(g.graph.is_changed(3), c.moved || c.turned);
        EXPECT_EQ(g.graph.is_changed(1), false); // root mode 0
        EXPECT_EQ(g.graph.is_changed(2), c.b2_written);
        // Node 0 has no bone, yet its flag is expected to be set whenever b1's node was written
        // and to stay clear when nothing was.
        EXPECT_EQ((g.graph.changed.words[0] & 1) != 0, c.moved || c.turned);
    }
}

TEST_F(BlenderOutputTest, NothingIsWrittenWithoutASampledPose) {
    Graph g(allocator);
    AnimationBlender &b = blender();
    BlenderSceneGraphBinding binding(b, g.graph, bones.data);
    b.root_mode = 7;
    // No clip was started and the player never ran, so there is nothing to blend; even with a root
    // mode set, the whole word of flags must stay zero, node 0's bit included.
    b.blend_layers(0);
    binding.apply(true);
    EXPECT_EQ(g.graph.changed.words[0], 0u);
}

TEST_F(BlenderOutputTest, TheManagerKeepsItsListsParallelAndWritesEventRecords) {
    AnimationBlenderManager manager(*player, nullptr);
    Graph graphs[3] = {Graph(allocator), Graph(allocator), Graph(allocator)};
    int units[3];
    AnimationBlender *made[3];
    for (u32 i = 0; i < 3; ++i)
        made[i] = manager.create(graphs[i].graph, bones.data, &units[i], nullptr, nullptr);
    // Taking out the middle one moves the third blender to index 1, and its binding must land at
    // the same index, or a pose would be written to another unit's graph.
    manager.destroy(made[1]);
    ASSERT_EQ(manager.blenders.size(), 2u);
    EXPECT_EQ(manager.blenders[1], made[2]);
    EXPECT_EQ(manager.bindings[1]->blender, made[2]);
    EXPECT_EQ(manager.bindings[1]->graph, &graphs[2].graph);

    made[2]->events.push_back(42);
    made[2]->events.push_back(43);
    Array<u8> stream(allocator);
    manager.collect_events(stream);
    // Two events make two records of 24 bytes: four 32-bit words and then the unit's address in 64
    // bits. The second record therefore starts at byte 24 and its address at 24 + 16 = 40. The
    // blender without events adds nothing.
    ASSERT_EQ(stream.size(), 48u);
    u32 head[4];
    u64 unit;
    memcpy(head, stream.data() + 24, sizeof head);
    memcpy(&unit, stream.data() + 40, sizeof unit);
    EXPECT_THAT(head, testing::ElementsAre(16u, 364286386u, 43u, 0u));
    EXPECT_EQ(unit, reinterpret_cast<u64>(&units[2]));
    // Collecting empties the list, so an event is not reported twice.
    EXPECT_TRUE(made[2]->events.empty());
}

// The same blenders on the calling thread and on worker threads end in the same graphs.
class BlenderJobTest : public BlenderTest, public testing::WithParamInterface<u32> {
protected:
    BlenderJobTest() : BlenderTest(GetParam()) {}
};

TEST_P(BlenderJobTest, WorkersGiveTheSameResults) {
    std::vector<std::vector<float>> runs;
    // The player was built with the job manager and uses it in both runs; what changes between
    // them is whether the manager gets it too.
    for (JobManager *jm : {static_cast<JobManager *>(nullptr), jobs.get()}) {
        AnimationBlenderManager manager(*player, jm);
        std::vector<std::unique_ptr<Graph>> graphs;
        for (u32 i = 0; i < 45; ++i) {
            graphs.push_back(std::make_unique<Graph>(allocator));
            AnimationBlender *b = manager.create(graphs.back()->graph, bones.data, nullptr, nullptr, nullptr);
            b->root_mode = 1;
            // Positions depend on i, so a pose that ended up in the wrong graph would show.
            b->crossfade(clip(still_clip({{0, 0, float(i)}, {float(i), 0, 0}, {0, float(i), 0}})), 0, 0, true,
                         0, nullptr, 0);
            b->crossfade(clip(still_clip({{0, 1, 0}, {1, 0, 0}, {0, 0, 0}})), 1, 0.5f, true, 0, nullptr, 0);
        }
        std::vector<float> out;
        // Three updates of 0.1 s end inside the upper layer's fade of 0.5 s, so the compared poses
        // are true mixtures of both layers.
        for (int update = 0; update < 3; ++update) {
            player->update();
            manager.update(0.1f);
        }
        // A local transform is read as 15 floats in a row: nine of rotation, three of position and
        // three of scale. The comparison below is exact, without a tolerance.
        for (auto &g : graphs)
            for (u32 n = 0; n < 4; ++n)
                out.insert(out.end(), &g->graph.local[n].rot.m[0][0], &g->graph.local[n].rot.m[0][0] + 15);
        runs.push_back(out);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

INSTANTIATE_TEST_SUITE_P(Workers, BlenderJobTest, testing::Values(1u, 4u));

} // namespace
} // namespace tarrowen::test
