/*
 * Checks the unit part of the plugin API against units spawned in a test world: node lookup, pose
 * reads and writes, node links and bone names. The fixture registers three unit resources and
 * spawns one crate, which the tests address by reference. Calls expected to fail run inside fatal,
 * which hands back a report so the test can go on and compare its message or asserted expression.
 * Order matters in the pose tests, because a local write reaches the world poses at a later scene
 * graph update.
 */
#include "application/plugin/c_api/c_api_unit.h"
#include "support/script_world.h"

#include <functional>
#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

namespace api = plugin_api::unit;
using testing::ElementsAre;
using testing::HasSubstr;

// root, body (under root), a second "body" (under body), and a free node.
const std::vector<TestNode> CRATE = {{"root"}, {"body", 0}, {"body", 1}, {"free"}};

class UnitApiTest : public ScriptWorldTest {
protected:
    UnitApiTest() {
        add_unit("units/crate", CRATE);
        add_unit("units/barrel", {{"root"}, {"a", 0}, {"b", 0}, {"c", 0}});
        add_unit("units/small", {{"root"}});
        crate = spawn("units/crate", at(0, 0, 1));
    }
    // Returns the text between the marker's backtick and the next one, or an empty string if the
    // report holds no assertion. Each 18 is the length of the marker and has to change with it.
    // For "Assertion failed `parent`" the result is "parent".
    std::string assertion(const CrashCapture::Report &r) {
        const size_t at = r.details.find("Assertion failed `");
        return at == std::string::npos ? ""
                                       : r.details.substr(at + 18, r.details.find('`', at + 18) - at - 18);
    }
    static LocalTransform moved(float x) {
        return {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {x, 0, 0}, {1, 1, 1}};
    }

    UnitReference crate;
};

TEST_F(UnitApiTest, EveryFunctionRefusesAReferenceThatDoesNotResolve) {
    const UnitReference stale = spawn("units/crate");
    world->destroy_unit(&unit(stale));
    spawn("units/crate"); // may take the slot again under a newer generation
    LocalTransform pose = moved(0);
    Matrix4x4 out;
    TestAllocator a;
    Array<const char *> names(a);
    // Pairs a function's name with a call that takes the reference under test, so one loop can
    // build the expected message from the name. The other arguments are valid for a crate, which
    // leaves the reference as the sole cause of failure.
    struct Case {
        const char *function;
        std::function<void(UnitReference)> call;
    } cases[] = {
        {"has_node", [](UnitReference r) { api::has_node(r, IdString32("root")); }},
        {"node", [](UnitReference r) { api::node(r, IdString32("root")); }},
        {"local_pose", [](UnitReference r) { api::local_pose(r, 0); }},
        {"world_pose", [](UnitReference r) { api::world_pose(r, 0); }},
        {"set_local", [&](UnitReference r) { api::set_local(r, 0, &pose); }},
        {"teleport_local", [&](UnitReference r) { api::teleport_local(r, 0, &pose); }},
        {"level", [](UnitReference r) { api::level(r); }},
        {"world", [](UnitReference r) { api::world(r); }},
        {"delta_pose", [&](UnitReference r) { api::delta_pose(r, 0, out); }},
        {"num_scene_graph_items", [](UnitReference r) { api::num_scene_graph_items(r); }},
        {"scene_graph_parent", [](UnitReference r) { api::scene_graph_parent(r, 0); }},
        {"scene_graph_link", [](UnitReference r) { api::scene_graph_link(r, 1, -1); }},
        {"bones", [&](UnitReference r) { api::bones(r, names); }},
        {"copy_scene_graph_local_from", [&](UnitReference r) { api::copy_scene_graph_local_from(r, crate); }},
    };
    for (const Case &c : cases) {
        for (UnitReference bad : {UnitReference(UNIT_REFERENCE_NONE), stale}) {
            const auto report = fatal([&] { c.call(bad); });
            EXPECT_EQ(report.message, std::string("tarrowen::plugin_api::unit::") + c.function +
                                          " failed, UnitReference is not valid.");
            EXPECT_EQ(assertion(report), std::string(c.function) == "copy_scene_graph_local_from"
                                             ? "u1 != nullptr"
                                             : "unit != nullptr");
            EXPECT_THAT(report.details, HasSubstr("runtime/application/plugin/c_api/c_api_unit:"));
        }
    }
    // The table gives the copy bad destinations only. Here the destination resolves and the source
    // does not, which reaches the second check.
    EXPECT_EQ(assertion(fatal([&] { api::copy_scene_graph_local_from(crate, stale); })), "u2 != nullptr");
}

TEST_F(UnitApiTest, NodesByNameAndIndex) {
    EXPECT_TRUE(api::has_node(crate, IdString32("body")));
    EXPECT_FALSE(api::has_node(crate, IdString32("lid")));
    EXPECT_EQ(api::node(crate, IdString32("body")), 1u); // the first of two
    EXPECT_EQ(api::node(crate, IdString32("free")), 3u);
    EXPECT_EQ(api::num_scene_graph_items(crate), 4u);
    EXPECT_EQ(api::world(crate), world);
    EXPECT_EQ(api::level(crate), nullptr);

    const auto missing = fatal([&] { api::node(crate, IdString32("lid")); });
    EXPECT_EQ(missing.message, std::string("UnitApi node failed, node `") + IdString32("lid").to_string() +
                                   "` was not found in unit `" + IdString64("units/crate").to_string() + "`");
    EXPECT_EQ(assertion(missing), "index != SceneGraph::NOT_FOUND");

    // Node 2 sits two levels below the root, so its z of 1 is the root's spawn position carried
    // down the chain. Row 3 of the matrix holds the translation.
    EXPECT_EQ(api::world_pose(crate, 2)->m[3][2], 1.0f);
    for (const char *function : {"local_pose", "world_pose"}) {
        const auto report = fatal([&] {
            if (std::string(function) == "local_pose")
                api::local_pose(crate, 4);
            else
                api::world_pose(crate, 4);
        });
        EXPECT_EQ(report.message, std::string("UnitApi ") + function +
                                      " failed, node index 4 out of range in unit `" +
                                      IdString64("units/crate").to_string() + "`");
    }
}

TEST_F(UnitApiTest, SetLocalWritesTheNodeAndKeepsTheUnitMoving) {
    const LocalTransform pose = moved(3);
    api::set_local(crate, 1, &pose);
    EXPECT_EQ(api::local_pose(crate, 1)->pos.x, 3.0f);
    EXPECT_EQ(api::world_pose(crate, 2)->m[3][0], 0.0f); // until the scene graph updates
    Unit &u = unit(crate);
    // Checked before any next_frame, so world->frame is still the frame of the write and the span
    // of five counts from there.
    EXPECT_EQ(u.moving_until_frame, world->frame + 5);
    EXPECT_TRUE(u.scene_graph.is_changed(1));
    next_frame();
    EXPECT_EQ(api::world_pose(crate, 2)->m[3][0], 3.0f); // the child follows
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(u.moving_index, UNIT_NOT_LISTED) << i;
        next_frame();
    }

    // Sets the lock by hand to imitate a physics update in progress. It is cleared as soon as
    // fatal returns, so it can't affect later calls or teardown.
    world->thread_locked = 1;
    const auto locked = fatal([&] { api::set_local(crate, 1, &pose); });
    world->thread_locked = 0;
    EXPECT_EQ(locked.message, "Trying to write to scene graph for a unit whose physics is being updated.");
    EXPECT_EQ(assertion(locked), "!unit->world().is_thread_locked()");
}

TEST_F(UnitApiTest, TeleportNeedsPhysicsOnTheUnitItself) {
    const UnitReference child = spawn("units/small");
    // A null entry is enough to count as enabled physics, since the check goes by slots and not by
    // what they hold. With the slot on the linked child alone, the parent must still refuse.
    unit(child).actors.push_back(nullptr); // an actor slot on the child only
    world->link_unit(&unit(child), 0, &unit(crate), 0);
    const LocalTransform pose = moved(1);
    const auto report = fatal([&] { api::teleport_local(crate, 1, &pose); });
    EXPECT_EQ(report.message, std::string("Trying to write to scene graph for a unit `") +
                                  IdString64("units/crate").to_string() + "` whose physics is not enabled.");
    EXPECT_EQ(assertion(report), "unit->is_any_physics_enabled()");
    EXPECT_EQ(api::local_pose(crate, 1)->pos.x, 0.0f);

    unit(crate).actors.push_back(nullptr);
    api::teleport_local(crate, 1, &pose);
    EXPECT_EQ(api::local_pose(crate, 1)->pos.x, 1.0f);
    EXPECT_EQ(unit(crate).moving_until_frame, world->frame + 5);
    unit(crate).actors.clear();
    unit(child).actors.clear();
}

TEST_F(UnitApiTest, DeltaPoseIsCurrentTimesInversePrevious) {
    Matrix4x4 out;
    next_frame();
    const Matrix4x4 one = identity();
    // No previous poses are kept yet, so the delta is the identity. memcmp compares bytes, so even
    // -0.0 in place of 0.0 would fail.
    EXPECT_EQ(memcmp(&api::delta_pose(crate, 1, out), &one, sizeof out), 0);

    // Keeping has to start before the frame and the write, so that the pose at (0, 0, 1) is the
    // previous one when the root moves.
    unit(crate).scene_graph.keep_previous_world_poses();
    next_frame();
    const LocalTransform pose = moved(2);
    api::set_local(crate, 0, &pose);
    // Brings the world poses up to date with the write; without it the delta would show no
    // movement. With plain translations the result is the difference: (2, 0, 0) - (0, 0, 1) = (2,
    // 0, -1).
    world->update_unit(&unit(crate));
    api::delta_pose(crate, 1, out);
    EXPECT_EQ(out.m[3][0], 2.0f); // from (0, 0, 1) to (2, 0, 0)
    EXPECT_EQ(out.m[3][2], -1.0f);
    EXPECT_EQ(out.m[0][0], 1.0f);
}

TEST_F(UnitApiTest, SceneGraphParentsAndLinks) {
    struct Case {
        u32 node;
        i32 parent;
    } initial[] = {{0, -1}, {1, 0}, {2, 1}, {3, -1}};
    for (const Case &c : initial)
        EXPECT_EQ(api::scene_graph_parent(crate, c.node), c.parent) << c.node;

    next_frame();
    api::scene_graph_link(crate, 2, -1);
    EXPECT_EQ(api::scene_graph_parent(crate, 2), -1);
    api::scene_graph_link(crate, 3, 1);
    EXPECT_EQ(api::scene_graph_parent(crate, 3), 1);

    // A node linked to another unit names the parent unit's node.
    const UnitReference child = spawn("units/small");
    // The child has a single node, so the 2 read back can't be an index into its own graph.
    world->link_unit(&unit(child), 0, &unit(crate), 2);
    EXPECT_EQ(api::scene_graph_parent(child, 0), 2);

    world->thread_locked = 1;
    const auto locked = fatal([&] { api::scene_graph_link(crate, 2, 0); });
    world->thread_locked = 0;
    EXPECT_EQ(locked.message, "Trying to access scene graph for a unit whose physics is being updated.");
}

TEST_F(UnitApiTest, CopyingLocalsNeedsEqualCountsAndKeepsTheRoot) {
    // The barrel's nodes 1 to 3 all hang off its root while the crate's are nested, so the copy
    // goes by index and needs equal counts, not equal hierarchies.
    const UnitReference barrel = spawn("units/barrel", at(5, 0, 0));
    const LocalTransform pose = moved(7);
    api::set_local(barrel, 2, &pose);
    api::copy_scene_graph_local_from(crate, barrel);
    // Copying index 0 as well would bring over the barrel's root at (5, 0, 0) and make this z 0.
    EXPECT_EQ(api::local_pose(crate, 0)->pos.z, 1.0f); // its own root
    EXPECT_EQ(api::local_pose(crate, 2)->pos.x, 7.0f);
    EXPECT_TRUE(unit(crate).scene_graph.is_changed(3));

    const auto uneven = fatal([&] { api::copy_scene_graph_local_from(crate, spawn("units/small")); });
    EXPECT_EQ(uneven.message, "Scene graphs must be same size");
    EXPECT_EQ(assertion(uneven), "d1._n == d2._n");
}

TEST_F(UnitApiTest, BonesAreTheNamesOfTheBonesResource) {
    Bytes b;
    b.u32s({2, 1}).u32s({10, 11, 12});
    // The explicit length, 6 + 5 + 6 = 17 with terminators, is needed because the string has zero
    // bytes inside. Three names are stored, but the first two alone are expected back.
    b.raw("spine\0head\0extra\0", 17);
    add_resource("bones", "units/crate", b.data.data());
    TestAllocator a;
    Array<const char *> names(a);
    // An entry already present must survive, since bones appends to the caller's array and does
    // not clear it.
    names.push_back("kept");
    api::bones(crate, names);
    EXPECT_THAT(std::vector<std::string>(names.begin(), names.end()), ElementsAre("kept", "spine", "head"));
}

} // namespace
} // namespace tarrowen::test
