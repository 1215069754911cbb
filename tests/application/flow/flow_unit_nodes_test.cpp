/*
 * Runs unit nodes that set, read, move, rotate, teleport, link, show and update units, and checks
 * the scene graph, the actors and the outputs fired. Each case spawns units from small identity
 * graphs, writes the inputs into instance slots and runs one node directly. The fired() list
 * gathers output ports across nodes within a test, so its expected size is the sum of the runs so
 * far unless it is cleared. Many cases pin what happens when an input is unconnected or the unit
 * is gone.
 */
#include "application/flow/flow_scene_test_support.h"
#include "application/level/level.h"
#include "application/level/level_resource.h"
#include "engine/scene/material.h"
#include "game_data/level_writer.h"
#include "support/material_resource.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

const u64 NODE_1 = u64(1001) << 32; // identity_graph names node i 1000 + i
// Names sit in the upper 32 bits. With three nodes the known ids are 1000 to 1002, so 77 matches
// none.
const u64 MISSING = u64(77) << 32;

class FlowUnitNodes : public FlowSceneTest {
protected:
    FlowUnitNodes() { make_world(true); }
    Unit *unit(const char *name = "u", u32 nodes = 3) { return spawn(unit_resource(name, nodes)); }
    const NodeTransform &local(Unit *u, u32 node) { return u->scene_graph.local[node]; }
};

TEST_F(FlowUnitNodes, SettersPickNamedNodesOrTheRootAndMarkThemChanged) {
    struct Case {
        const char *what;
        u32 type;
        bool name_connected;
        u64 name;
        bool value_connected;
        u32 node;
        Vector3 position, scale;
    } cases[] = {
        {"named", 100, true, NODE_1, true, 1, {1, 2, 3}, {1, 1, 1}},
        {"missing name", 100, true, MISSING, true, 0, {1, 2, 3}, {1, 1, 1}},
        {"no name", 100, false, 0, true, 0, {1, 2, 3}, {1, 1, 1}},
        {"unconnected position", 100, true, NODE_1, false, 1, {0, 0, 0}, {1, 1, 1}},
        {"scale", 275, true, NODE_1, true, 1, {0, 0, 0}, {1, 2, 3}},
        {"unconnected scale", 275, true, NODE_1, false, 1, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case &k : cases) {
        Unit *u = unit(k.what);
        // Nodes 0 and 1 get a position no case expects, then the target alone is zeroed. The scale
        // cases can so show that the position stays put.
        u->scene_graph.local[1].pos = {5, 5, 5};
        u->scene_graph.local[0].pos = {5, 5, 5};
        u->scene_graph.local[k.node].pos = {0, 0, 0};
        u->scene_graph.changed.words[0] = 0;
        // The words are value, node name, teleport flag and unit. An unconnected value is written
        // as zeros, even for scale, and not skipped.
        auto n =
            node(k.type, {k.value_connected ? SLOT_A : NC, k.name_connected ? SLOT_B : NC, NC, SLOT_D}, 1);
        n->set(SLOT_A, Vector3{1, 2, 3});
        n->set(SLOT_B, k.name);
        n->set(SLOT_D, u->reference);
        n->run();
        EXPECT_TRUE(near(local(u, k.node).pos, k.position)) << k.what;
        EXPECT_TRUE(near(local(u, k.node).scale, k.scale)) << k.what;
        // Bit 0 is set along with bit node + 1: node 1 gives 1 | 4 = 5, the root gives 1 | 2 = 3.
        // This also proves the write in the unconnected position case, where the value was zero
        // already.
        EXPECT_EQ(u->scene_graph.changed.words[0], 1u | 1u << (k.node + 1)) << k.what;
        EXPECT_TRUE(moving(u)) << k.what;
    }
    EXPECT_EQ(fired().size(), std::size(cases));

    // Getters read the same node; a gone unit leaves the output.
    Unit *u = unit("read");
    u->scene_graph.local[0].pos = {4, 0, 0};
    // An unknown name falls back to the root, which reads 4 on x; NODE_1 still has its zero
    // position.
    for (u64 name : {MISSING, NODE_1}) {
        auto get = node(26, {SLOT_A, SLOT_B, SLOT_C});
        get->set(SLOT_A, u->reference);
        get->set(SLOT_B, name);
        get->run();
        EXPECT_TRUE(near(get->get<Vector3>(SLOT_C), name == MISSING ? Vector3{4, 0, 0} : Vector3{0, 0, 0}));
    }
    auto gone = node(26, {SLOT_A, NC, SLOT_C});
    gone->set(SLOT_A, u32(UNIT_REFERENCE_NONE));
    gone->set(SLOT_C, Vector3{9, 9, 9});
    gone->run();
    EXPECT_TRUE(near(gone->get<Vector3>(SLOT_C), {9, 9, 9}));
}

TEST_F(FlowUnitNodes, SetLocalRotationWithoutARotationKeepsTheNodeAndFires) {
    Unit *u = unit();
    auto n = node(97, {SLOT_A, NC, NC, SLOT_D}, 1);
    n->set(SLOT_A, Quaternion{0, 0, 2, 0}); // 180 degrees about z, not of unit length
    n->set(SLOT_D, u->reference);
    n->run();
    // The node has to normalize the quaternion: a half turn gives -1 here and leaves the scale at
    // 1, while using the length of 2 as it is would distort the matrix.
    EXPECT_NEAR(local(u, 0).rot.m[0][0], -1.0f, 1e-6f);
    EXPECT_TRUE(near(local(u, 0).scale, {1, 1, 1}));

    // Unlike position and scale, an unconnected rotation leaves the node as it was, yet the output
    // still fires.
    auto unconnected = node(97, {NC, NC, NC, SLOT_D}, 1);
    unconnected->set(SLOT_D, u->reference);
    unconnected->run();
    EXPECT_NEAR(local(u, 0).rot.m[0][0], -1.0f, 1e-6f);
    EXPECT_EQ(fired().size(), 2u);
}

TEST_F(FlowUnitNodes, TranslateAndRotateFollowTheFrameTime) {
    Unit *u = unit();
    world->scene_dt = 0.5f;
    auto translate = node(117, {SLOT_A, NC, NC, SLOT_C, NC}, 1);
    translate->set(SLOT_A, u->reference);
    translate->set(SLOT_C, Vector3{1, 0, 0});
    // The vector is a speed per second: 1 times 0.5 seconds, run twice, moves the unit by 1.
    translate->run();
    translate->run();
    EXPECT_TRUE(near(local(u, 0).pos, {1, 0, 0}));

    world->scene_dt = 1.0f;
    auto rotate = node(146, {SLOT_A, SLOT_B, NC, SLOT_D, NC}, 1);
    rotate->set(SLOT_A, u->reference);
    rotate->set(SLOT_B, NODE_1);
    // Degrees per second about z, so one second makes a quarter turn.
    rotate->set(SLOT_D, Vector3{0, 0, 90});
    rotate->run();
    // The x axis turned onto y.
    EXPECT_NEAR(local(u, 1).rot.m[0][0], 0.0f, 1e-6f);
    EXPECT_NEAR(local(u, 1).rot.m[0][1], 1.0f, 1e-6f);
    EXPECT_TRUE(moving(u));
    EXPECT_EQ(fired().size(), 3u);
}

TEST_F(FlowUnitNodes, TeleportMarksKinematicBodiesOfLinkedChildrenOnly) {
    Unit *parent = unit("parent"), *child = unit("child"), *grandchild = unit("grandchild");
    world->link_unit(child, 0, parent, 1);
    world->link_unit(grandchild, 0, child, 0);
    // Flags 3 make the kinematic bodies of this test and 1 the dynamic one. The marking must pass
    // through two links to reach the grandchild, and it includes the moved unit's own body.
    auto give = [&](Unit *u, u32 flags) {
        Actor *a = make_actor(u, flags, identity());
        physics().remove_script_actor(a);
        u->actors.push_back(a);
        return a;
    };
    Actor *kinematic = give(grandchild, 3), *dynamic = give(child, 1), *own = give(parent, 3);
    auto n = node(100, {SLOT_A, NC, SLOT_C, SLOT_D}, 1);
    n->set(SLOT_C, u32(1));
    n->set(SLOT_D, parent->reference);
    n->run();
    EXPECT_EQ(kinematic->teleport_pending, 1);
    EXPECT_EQ(own->teleport_pending, 1);
    EXPECT_EQ(dynamic->teleport_pending, 0);
}

TEST_F(FlowUnitNodes, SetUnitPoseInALevelIsPlacedByTheLevel) {
    resources.register_type("level");
    Material material(memory_globals::default_allocator(), nullptr);
    SingleMaterialResource materials(&material);
    add("material", "core/editor_slave/materials/prototype_set", &materials);
    add("material", "core/editor_slave/materials/volume", &materials);
    ArchiveOver in(allocator, LevelWriter{}.write());
    const IdString64 name("levels/shifted");
    void *block = level_resource::load(nullptr, &name, in.archive, allocator, nullptr);
    add("level", "levels/shifted", block);
    Level *level = world->load_level(block, name.id(), at(10, 0, 0), 1);
    Unit *u = unit();
    std::vector<u32> data;
    // The pose is stored in the node's words themselves, as float bits, and not read from slots.
    // Its fourth row is the translation 1, 2, 3.
    const float pose[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    for (float f : pose) {
        u32 w;
        memcpy(&w, &f, 4);
        data.push_back(w);
    }
    data.push_back(SLOT_A);
    // The owner's environment decides the space: under the level at x = 10 the pose lands at 10 +
    // 1 = 11, under the world it stays at 1.
    for (FlowEnvironment *environment : {&level->flow_owner, &world->flow_environment}) {
        auto n = node(4, data, 1, environment);
        n->set(SLOT_A, u->reference);
        n->run();
        EXPECT_TRUE(near(local(u, 0).pos,
                         environment == &world->flow_environment ? Vector3{1, 2, 3} : Vector3{11, 2, 3}));
    }
    EXPECT_TRUE(moving(u));
    EXPECT_EQ(fired().size(), 2u);
    // The level was made from the block, so it is destroyed before the block is released.
    world->destroy_level(level);
    level_resource::destroy(nullptr, block, allocator, nullptr);
}

TEST_F(FlowUnitNodes, LinkUnitNeedsBothNamesAndOnlyKnowsTwoPorts) {
    Unit *parent = unit("parent"), *child = unit("child");
    struct Case {
        const char *what;
        u32 child_name, parent_name, port;
        Unit *expected_parent;
        std::vector<u32> fired;
    } cases[] = {
        {"missing parent node", 0, 77, 0, nullptr, {}},
        {"link", 0, 1002, 0, parent, {0}},
        {"port 2", 0, 0, 2, parent, {}},
        {"unlink", 0, 0, 1, nullptr, {1}},
    };
    for (const Case &k : cases) {
        fired().clear();
        auto n = node(41, {SLOT_A, k.child_name, SLOT_B, k.parent_name}, 2);
        n->set(SLOT_A, child->reference);
        n->set(SLOT_B, parent->reference);
        n->run(k.port);
        EXPECT_EQ(child->link_parent, k.expected_parent) << k.what;
        EXPECT_EQ(fired(), k.fired) << k.what;
    }
}

TEST_F(FlowUnitNodes, VisibilityAndUpdateOfGoneUnits) {
    Unit *u = unit();
    auto visibility = node(27, {SLOT_A, NC, NC}, 1);
    visibility->set(SLOT_A, u->reference);
    visibility->run();
    EXPECT_TRUE(fired().empty()) << "without the visible input nothing happens";

    auto update = node(247, {SLOT_A}, 1);
    update->set(SLOT_A, u32(UNIT_REFERENCE_NONE));
    update->run();
    u->scene_graph.local[0].pos = {3, 0, 0};
    // The position was written past the setters, so the change has to be marked by hand for the
    // update to carry it into the world matrix.
    u->scene_graph.mark_changed(0);
    update->set(SLOT_A, u->reference);
    update->run();
    EXPECT_EQ(u->scene_graph.world[0].m[3][0], 3.0f);
    EXPECT_EQ(fired().size(), 2u);
}

} // namespace
} // namespace tarrowen::test
