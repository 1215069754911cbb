/*
 * Drives camera nodes inside a scene world and checks what they leave in the scene graph, in their
 * output slots and in the record of fired lists. Each test spawns units whose camera sits on node
 * 1, fills a node's slots by hand and runs it directly. The setters are judged by the camera
 * node's local position and by which unit counts as moving, the getters and conversions by their
 * output slots.
 */
#include "application/flow/flow_scene_test_support.h"
#include "engine/scene/camera.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

class FlowCameraNodes : public FlowSceneTest {
protected:
    FlowCameraNodes() { make_world(false); }
    // A unit of two nodes with a perspective camera on node 1.
    Unit *camera_unit(const char *name) {
        UnitWriter writer;
        writer.cameras.push_back({IdString32("eye").id(), 1, 0.1f, 100.0f, 1.0f, 1});
        Unit *u = spawn(unit_resource(name, 2, nullptr, writer));
        u->scene_graph.update_all_transforms();
        return u;
    }
};

TEST_F(FlowCameraNodes, ACameraSlotMovesThatCameraAndMarksTheUnitSlotsUnitMoving) {
    Unit *a = camera_unit("a"), *b = camera_unit("b");
    auto n = node(110, {SLOT_A, SLOT_B, SLOT_C}, 1);
    n->set(SLOT_A, a->reference);
    // The camera is b's while the unit slot names a, so the test tells the unit whose camera moves
    // from the unit that is marked moving.
    n->set(SLOT_B, b->cameras[0]);
    n->set(SLOT_C, Vector3{1, 2, 3});
    n->run();
    EXPECT_TRUE(near(b->scene_graph.local[1].pos, {1, 2, 3}));
    EXPECT_TRUE(near(a->scene_graph.local[1].pos, {0, 0, 0}));
    EXPECT_TRUE(b->scene_graph.is_changed(1));
    EXPECT_TRUE(moving(a));
    EXPECT_FALSE(moving(b));
    EXPECT_EQ(fired(), (std::vector<u32>{0}));

    // Without the unit slot the camera stays, but the list fires.
    auto unconnected = node(110, {NC, SLOT_B, SLOT_C}, 1);
    unconnected->set(SLOT_B, b->cameras[0]);
    unconnected->set(SLOT_C, Vector3{7, 7, 7});
    unconnected->run();
    EXPECT_TRUE(near(b->scene_graph.local[1].pos, {1, 2, 3}));
    // The count covers both runs, one firing each.
    EXPECT_EQ(fired().size(), 2u);
}

TEST_F(FlowCameraNodes, MoveCameraNeedsAUnitThatResolves) {
    Unit *a = camera_unit("a");
    // SLOT_D is scaled by this step and SLOT_C is not: {1, 0, 0} + 0.5 * {0, 2, 0} = {1, 1, 0},
    // the position expected after the second run.
    world->scene_dt = 0.5f;
    auto n = node(116, {SLOT_A, SLOT_B, SLOT_C, SLOT_D}, 1);
    n->set(SLOT_A, u32(UNIT_REFERENCE_NONE));
    n->set(SLOT_B, a->cameras[0]);
    n->set(SLOT_C, Vector3{1, 0, 0});
    n->set(SLOT_D, Vector3{0, 2, 0});
    n->run();
    EXPECT_TRUE(near(a->scene_graph.local[1].pos, {0, 0, 0}));
    // An unresolved unit stops the move but not the out list.
    EXPECT_EQ(fired().size(), 1u);

    n->set(SLOT_A, a->reference);
    n->run();
    EXPECT_TRUE(near(a->scene_graph.local[1].pos, {1, 1, 0}));
    EXPECT_TRUE(moving(a));
}

TEST_F(FlowCameraNodes, GettersReadTheFirstCameraAndLeaveOutputsWithoutOne) {
    Unit *a = camera_unit("a");
    a->scene_graph.local[1].pos = {0, 0, 4};
    a->scene_graph.update_all_transforms();
    auto position = node(114, {SLOT_A, NC, SLOT_C});
    position->set(SLOT_A, a->reference);
    position->run();
    EXPECT_TRUE(near(position->get<Vector3>(SLOT_C), {0, 0, 4}));

    Unit *bare = spawn(unit_resource("bare", 1));
    position->set(SLOT_A, bare->reference);
    // The unit has no camera, so this preset value has to survive the run.
    position->set(SLOT_C, Vector3{9, 9, 9});
    position->run();
    EXPECT_TRUE(near(position->get<Vector3>(SLOT_C), {9, 9, 9}));
}

TEST_F(FlowCameraNodes, ConversionsUseTheDefaultScreenWithoutAWindow) {
    Unit *a = camera_unit("a");
    // The camera looks along +y: a point ahead is in the middle of a 1280 x 720 screen.
    auto to_screen = node(256, {SLOT_A, NC, SLOT_B, SLOT_C, SLOT_D});
    to_screen->set(SLOT_A, a->reference);
    to_screen->set(SLOT_B, Vector3{0, 10, 0});
    to_screen->run();
    EXPECT_TRUE(near(to_screen->get<Vector3>(SLOT_C), {640, 360, 0}, 1e-3f));
    // A screen position alone loses the distance, so the depth is carried over to the reverse
    // conversions below.
    const float depth = to_screen->get<float>(SLOT_D);

    auto back = node(255, {SLOT_A, NC, SLOT_B, SLOT_C, SLOT_D});
    back->set(SLOT_A, a->reference);
    back->set(SLOT_B, Vector3{640, 360, 0});
    back->set(SLOT_C, depth);
    back->run();
    EXPECT_TRUE(near(back->get<Vector3>(SLOT_D), {0, 10, 0}, 1e-3f));

    auto direction = node(266, {SLOT_A, NC, SLOT_B, SLOT_C, SLOT_D});
    direction->set(SLOT_A, a->reference);
    direction->set(SLOT_B, Vector3{640, 360, 0});
    direction->set(SLOT_C, depth);
    direction->run();
    EXPECT_TRUE(near(direction->get<Vector3>(SLOT_D), {0, 1, 0}, 1e-4f));

    // The points are ahead, behind, and ahead but beyond the camera's range of 100.
    struct Case {
        Vector3 point;
        u32 inside;
    } cases[] = {{{0, 10, 0}, 1}, {{0, -10, 0}, 0}, {{0, 200, 0}, 0}};
    for (const Case &k : cases) {
        auto view = node(257, {SLOT_A, NC, SLOT_B, SLOT_C, SLOT_D});
        view->set(SLOT_A, a->reference);
        view->set(SLOT_B, k.point);
        view->run();
        float expected;
        // The float is compared with the camera's own calculation for the same 1280 x 720 screen.
        Camera::inside_frustum(*a->cameras[0], k.point, 1280, 720, expected);
        EXPECT_EQ(view->get<u32>(SLOT_C), k.inside) << k.point.y;
        EXPECT_EQ(view->get<float>(SLOT_D), expected) << k.point.y;
    }
}

} // namespace
} // namespace tarrowen::test
