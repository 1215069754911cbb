#include "physics_test_poses.h"
#include "physics_test_world.h"

#include <cmath>
#include <gmock/gmock.h>
#include <memory>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

class ProximityTest : public ActorTest {
protected:
    ProximityTest() { world->set_pose_owner(&poses); }
    ~ProximityTest() override {
        for (auto &g : groups)
            world->remove_actor_proximity_group(g.get());
    }

    // A linked group of one fresh actor at the position, which owns it.
    ProximityGroup &group_at(float x, float y, float z, float radius_squared = 0.0f, bool committed = false) {
        groups.push_back(std::make_unique<ProximityGroup>(backing));
        ProximityGroup &g = *groups.back();
        Actor *a = create(desc_of({sphere(0.5f)}, DYNAMIC | NO_GRAVITY), translated(x, y, z));
        a->unit = reinterpret_cast<Unit *>(uintptr_t(groups.size() * 16)); // never followed
        g.owner = a;
        g.actors.push_back(a);
        g.radius_squared = radius_squared;
        show(g, committed);
        world->add_actor_proximity_group(&g);
        return g;
    }
    void show(ProximityGroup &g, bool visible) {
        for (Actor *a : g.actors) {
            a->set_scene_query_enabled(visible);
            a->proximity_queries_enabled = visible;
        }
        g.committed = visible;
    }
    // Whether the group's actors answer scene queries, checked all the way down to the shapes.
    bool visible(const ProximityGroup &g) {
        Actor *a = g.actors[0];
        const bool shape_flag = bool(shape(a, 0)->getFlags() & physx::PxShapeFlag::eSCENE_QUERY_SHAPE);
        EXPECT_EQ(shape_flag, bool(a->scene_query_enabled));
        EXPECT_EQ(bool(a->proximity_queries_enabled), bool(a->scene_query_enabled));
        EXPECT_EQ(bool(g.committed), bool(a->scene_query_enabled));
        return g.committed;
    }
    std::vector<const ProximityGroup *> list() {
        std::vector<const ProximityGroup *> out;
        for (const ProximityGroup *g = world->proximity_first; g; g = g->next)
            out.push_back(g);
        return out;
    }

    FakePoses poses;
    std::vector<std::unique_ptr<ProximityGroup>> groups;
};

TEST_F(ProximityTest, GroupsLinkAtTheHeadAndUnlinkFromAnywhere) {
    ProximityGroup &a = group_at(0, 0, 0), &b = group_at(1, 0, 0), &c = group_at(2, 0, 0);
    EXPECT_THAT(list(), testing::ElementsAre(&c, &b, &a));
    world->remove_actor_proximity_group(&b);
    EXPECT_THAT(list(), testing::ElementsAre(&c, &a));
    EXPECT_EQ(b.next, nullptr);
    world->remove_actor_proximity_group(&a);
    EXPECT_EQ(world->proximity_last, &c);
    world->remove_actor_proximity_group(&c);
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(world->proximity_last, nullptr);
}

TEST_F(ProximityTest, WithoutShapesEveryCommittedGroupIsHidden) {
    ProximityGroup &a = group_at(0, 0, 0, 1, true), &b = group_at(5, 0, 0, 1, false);
    world->update_actor_proximity();
    EXPECT_FALSE(visible(a));
    EXPECT_FALSE(visible(b));
}

// A group behind the shape's direction at exactly its reach (d2 = 4).
TEST_F(ProximityTest, ShapesContainGroupsWithinReachAndDirectionalOnesOnlyAhead) {
    struct Case {
        Vector3 direction;
        float reach;
        bool directional, inside;
    } cases[] = {
        {{1, 0, 0}, 4.0f, false, true},   // behind, but the shape is not directional
        {{1, 0, 0}, 4.0f, true, false},   // behind a directional shape
        {{-3, 0, 0}, 4.0f, true, true},   // ahead of it (the direction is normalised)
        {{-1, 0, 0}, 3.99f, true, false}, // out of reach
        {{0, 0, 0}, 4.0f, true, true},    // no direction: nothing is behind
    };
    ProximityGroup &g = group_at(-2, 0, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.direction.x << " reach " << c.reach << " directional " << c.directional);
        world->commit_actor_proximity_shape({0, 0, 0}, c.direction, c.reach, 0.5f, c.directional);
        world->update_actor_proximity();
        EXPECT_EQ(visible(g), c.inside);
        EXPECT_TRUE(world->proximity_shapes.empty()) << "shapes last one pass";
    }
}

TEST_F(ProximityTest, PreparingForAnOverlapCommitsGroupsInsideAndNeverUncommits) {
    ProximityGroup &far_committed = group_at(50, 0, 0, 1, true);
    ProximityGroup &inside = group_at(0, 3, 0, 100);
    ProximityGroup &outside = group_at(0, 3.1f, 0, 100); // its own radius does not count
    world->prepare_actors_for_overlap({0, 0, 0}, 9.0f);
    EXPECT_TRUE(visible(far_committed));
    EXPECT_TRUE(visible(inside));
    EXPECT_FALSE(visible(outside));
}

// A ray from the origin along +x: near groups count when ahead, far ones within the cone widened
// by the angle their sphere spans.
TEST_F(ProximityTest, PreparingForARaycastCommitsGroupsNearOrInTheCone) {
    struct Case {
        Vector3 at;
        float radius_squared;
        bool inside;
    } cases[] = {
        {{2, 1, 0}, 0, true},      // within the near distance, ahead
        {{-2, 0, 0}, 0, false},    // within it, behind
        {{10, 1, 0}, 0, true},     // far, 5.7 degrees off: inside the 0.2 rad cone
        {{10, 5, 0}, 0, false},    // 26.6 degrees off
        {{10, 5, 0}, 100, true},   // ... but its sphere spans 45 degrees
        {{-10, 0, 0}, 1000, false} // far behind, whatever its size
    };
    for (const Case &c : cases) {
        ProximityGroup &g = group_at(c.at.x, c.at.y, c.at.z, c.radius_squared);
        world->prepare_actors_for_raycast({0, 0, 0}, {1, 0, 0}, 9.0f, 0.2f);
        EXPECT_EQ(visible(g), c.inside) << c.at.x << ", " << c.at.y << " r2 " << c.radius_squared;
    }
}

TEST_F(ProximityTest, MakingAnActorVisiblePlacesItAtItsNode) {
    ProximityGroup &g = group_at(0, 0, 0);
    Actor *unplaced = create(desc_of({sphere(0.5f)}, DYNAMIC | NO_GRAVITY), translated(7, 0, 0));
    g.actors.push_back(unplaced);
    show(g, false);
    poses.poses[g.owner] = translated(4, 5, 6);
    world->commit_actor_proximity_group(&g);
    EXPECT_TRUE(visible(g));
    EXPECT_EQ(g.owner->px_actor->getGlobalPose().p, physx::PxVec3(4, 5, 6));
    EXPECT_EQ(g.owner->teleport_pending, 0) << "the placement used the pending teleport";
    EXPECT_TRUE(unplaced->scene_query_enabled);
    EXPECT_EQ(unplaced->teleport_pending, 1) << "no node pose yet: the teleport waits for the next sync";

    // An actor that is already visible, or has no shape flags, is left alone.
    poses.poses[g.owner] = translated(8, 8, 8);
    g.committed = 0;
    world->commit_actor_proximity_group(&g);
    EXPECT_EQ(g.owner->px_actor->getGlobalPose().p, physx::PxVec3(4, 5, 6));
}

TEST_F(ProximityTest, CommittingAllRestoresEachShapesQueryFlagWithoutMoving) {
    const u32 name = 1;
    const IdString64 unit("units/crate");
    Actor *a = world->create_actor(
        desc_of({sphere(1), sphere(2)}, DYNAMIC | NO_GRAVITY),
        make_new<FixedShapeFlags>(world->allocator(), std::vector<u32>{0, SHAPE_FLAG_NO_SCENE_QUERY}),
        IDENTITY, nullptr, nullptr, &name, &unit);
    made.push_back(a);
    groups.push_back(std::make_unique<ProximityGroup>(backing));
    ProximityGroup &g = *groups.back();
    g.owner = a;
    g.actors.push_back(a);
    world->add_actor_proximity_group(&g);
    ProximityGroup &other = group_at(3, 0, 0);
    show(g, false);
    poses.poses[a] = translated(4, 5, 6);
    world->commit_all_actor_proximity_groups();
    EXPECT_TRUE(g.committed);
    EXPECT_TRUE(visible(other));
    EXPECT_TRUE(shape(a, 0)->getFlags() & physx::PxShapeFlag::eSCENE_QUERY_SHAPE);
    EXPECT_FALSE(shape(a, 1)->getFlags() & physx::PxShapeFlag::eSCENE_QUERY_SHAPE);
    EXPECT_TRUE(a->proximity_queries_enabled);
    EXPECT_EQ(a->px_actor->getGlobalPose().p, physx::PxVec3(0, 0, 0)) << "no pose sync";
}

TEST_F(ProximityTest, ConeSearchScoresDistanceAndAngle) {
    EXPECT_EQ(world->find_best_unit_in_cone({0, 0, 0}, {1, 0, 0}, 100, 0.5f, 1, 1), nullptr);
    ProximityGroup &near_off_axis = group_at(2, 1, 0);
    ProximityGroup &far_on_axis = group_at(8, 0, 0);
    const Unit *near_unit = near_off_axis.owner->unit, *far_unit = far_on_axis.owner->unit;
    EXPECT_EQ(world->find_best_unit_in_cone({0, 0, 0}, {1, 0, 0}, 100, 0.5f, 1, 0), near_unit);
    EXPECT_EQ(world->find_best_unit_in_cone({0, 0, 0}, {1, 0, 0}, 100, 0.5f, 0, 1), far_unit);
    EXPECT_EQ(world->find_best_unit_in_cone({0, 0, 0}, {-1, 0, 0}, 100, 0.5f, 1, 1), nullptr) << "all behind";
    // With distance weight 1 and angle weight w the near group scores (1 - sqrt(5 / 100)) +
    // (1 - atan(1/2) / 0.5) w, the far one (1 - sqrt(64 / 100)) + w: the near one wins below
    // w = 0.62.
    const float near_angle = 1.0f - atanf(0.5f) / 0.5f, near_distance = 1.0f - sqrtf(5.0f / 100);
    for (float w : {0.5f, 0.6f, 0.65f}) {
        const bool near_wins = near_distance + near_angle * w > 0.2f + w;
        EXPECT_EQ(world->find_best_unit_in_cone({0, 0, 0}, {1, 0, 0}, 100, 0.5f, 1, w),
                  near_wins ? near_unit : far_unit)
            << w;
    }
}

TEST_F(ProximityTest, ConeSearchTiesKeepTheNewestGroup) {
    group_at(5, 0, 0);
    ProximityGroup &newer = group_at(5, 0, 0);
    EXPECT_EQ(world->find_best_unit_in_cone({0, 0, 0}, {1, 0, 0}, 100, 0.5f, 1, 1), newer.owner->unit);
}

} // namespace
