/*
 * Runs the Flow nodes that read and change a unit's mover, and the raycast node, against a physics
 * world. Values sit at fixed byte offsets in the node's instance block: a test builds the node,
 * writes its inputs, runs it and reads the outputs from the same block. Several tests put a marker
 * in an output first, to tell "left alone" from "written as zero". The fired count covers the
 * latest run alone.
 */
#include "application/flow/flow_nodes_raycast.h"
#include "application/flow/flow_physics_test_support.h"
#include "engine/physics/mover_desc.h"
#include "engine/physics/physx/physx_physics_world.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
namespace {

// The gaps leave room for the widest value stored at an offset: a Vector3 takes 12 of the 16 bytes
// from VALUE or OUT, and the mover pointer the 8 from MOVER.
constexpr u32 UNIT = 32, MOVER = 40, VALUE = 48, OUT = 64, OUT2 = 80, OUT3 = 96, NAME = 128, BLOCK = 256;

class FlowMoverNodes : public FlowPhysicsTest {
protected:
    // A unit whose active mover is 2 high with radius 0.5, at the origin.
    Unit &walker() {
        add_unit("units/walker");
        Unit &u = unit(spawn("units/walker"));
        const MoverDesc desc = {0, 2, 0.5f, 0, 0.7f, Mover::NONE, Mover::NONE};
        u.set_mover(physics().create_mover(desc, {0, 0, 0}, &u));
        return u;
    }
    // Puts the unit in front of the node's own words and leaves the second word unconnected, so
    // the node finds the mover through the unit. Callers write the remaining inputs after this
    // call.
    void on(u32 type, const Unit &u, std::vector<u32> words) {
        words.insert(words.begin(), {UNIT, NC});
        make(type, words);
        set<u32>(UNIT, u.reference);
    }
};

TEST_F(FlowMoverNodes, TheSlopeLimitChangesOnlyByEnough) {
    Unit &u = walker();
    Mover &m = *u.active_mover;
    on(104, u, with_lists({VALUE}));
    set<float>(VALUE, 0.5f);
    run();
    on(103, u, {OUT});
    run();
    EXPECT_NEAR(get<float>(OUT), 0.5f, 1e-6f);
    // The mover keeps the cosine of the angle, so 0.5 is stored as about 0.8776 and node 103 has
    // to turn it back into radians.
    const float stored = m.slope_limit;
    // A change of the cosine under 0.0001 keeps the stored cosine, and with it the cache.
    on(104, u, with_lists({VALUE}));
    // Near 0.5 the cosine moves by about sin(0.5) * 0.00005 = 0.000024, which is under the 0.0001
    // threshold, so the stored value must stay exactly equal.
    set<float>(VALUE, 0.50005f);
    run();
    EXPECT_EQ(m.slope_limit, stored);
    EXPECT_EQ(fired(), 1u);
}

TEST_F(FlowMoverNodes, PositionAndShapeAreRead) {
    Unit &u = walker();
    Mover &m = *u.active_mover;
    // Movement still waiting from before. Setting the position must clear it, or the next move
    // would carry the mover away from the place just set.
    m.pending_displacement = {1, 1, 1};
    on(107, u, with_lists({VALUE}));
    set(VALUE, Vector3{1, 2, 3});
    run();
    EXPECT_EQ(m.position, (Vector3{1, 2, 3}));
    EXPECT_EQ(m.pending_displacement, (Vector3{0, 0, 0}));

    on(102, u, {OUT});
    run();
    EXPECT_FLOAT_EQ(get<float>(OUT), 0.5f);
    // The centre: the core radius (0.45, without the contact offset) and half the cylinder above
    // the foot.
    on(106, u, {OUT});
    run();
    EXPECT_EQ(get<Vector3>(OUT).x, 1.0f);
    EXPECT_EQ(get<Vector3>(OUT).y, 2.0f);
    EXPECT_FLOAT_EQ(get<Vector3>(OUT).z, 3 + 0.45f + 0.5f);
    m.last_move.collides_down = 1;
    on(249, u, {OUT, OUT2, OUT3});
    run();
    // The three outputs are packed as weights 1, 2 and 4, so a sum of 2 means that OUT2 alone is
    // set, the one for a collision below.
    EXPECT_EQ(get<u32>(OUT) + 2 * get<u32>(OUT2) + 4 * get<u32>(OUT3), 2u);

    // This node takes the mover's pointer instead of a unit, so it is built without on(), and it
    // leads back to the unit the mover was created for.
    make(259, {MOVER, OUT});
    set<u64>(MOVER, u64(&m));
    run();
    EXPECT_EQ(get<u32>(OUT), u.reference);
}

TEST_F(FlowMoverNodes, WithoutAMoverOnlyTheListFires) {
    add_unit("units/still");
    const Unit &u = unit(spawn("units/still"));
    on(108, u, with_lists({VALUE}));
    set(VALUE, Vector3{1, 0, 0});
    run();
    EXPECT_EQ(fired(), 1u);
    on(105, u, {OUT});
    set(OUT, Vector3{7, 7, 7});
    run();
    // The marker survives: without a mover the node leaves its output as it was, so a reader sees
    // the old value and not zero.
    EXPECT_EQ(get<Vector3>(OUT), (Vector3{7, 7, 7}));
}

using FlowRaycastNode = FlowPhysicsTest;

// A box at the origin and the node casting from `from` along -z, into the block at BLOCK.
TEST_F(FlowRaycastNode, AMissKeepsThePreviousHitsUnitAndActor) {
    add_box_unit("units/box");
    const UnitReference box = spawn("units/box");
    enum : u32 { FROM = 32, DIRECTION = 48, DISTANCE = 64 };
    // The filter and the distance are unconnected. The direction below has length 3, so the node
    // must cope with one that isn't normalized.
    make(254, with_lists({0, NC, FROM, DIRECTION, NC, BLOCK}));
    set(FROM, Vector3{0, 0, 1e6f});
    set(DIRECTION, Vector3{0, 0, -3});
    run();
    // No maximum distance: the ray has no end.
    using namespace flow_nodes;
    EXPECT_EQ(get<u32>(BLOCK + RAYCAST_HIT), 1u);
    EXPECT_EQ(get<u32>(BLOCK + RAYCAST_UNIT), box);
    EXPECT_EQ(get<u64>(BLOCK + RAYCAST_ACTOR), u64(unit(box).actors[0]));
    // From that far the physics layer's floats place the hit only roughly.
    EXPECT_NEAR(get<Vector3>(BLOCK + RAYCAST_NORMAL).z, 1.0f, 1e-5f);
    // Floats near 1e6 are 0.0625 apart, hence the wide tolerance around the box's top face at 0.5.
    EXPECT_NEAR(get<Vector3>(BLOCK + RAYCAST_POSITION).z, 0.5f, 0.1f);
    EXPECT_GT(get<float>(BLOCK + RAYCAST_DISTANCE), 0.0f);
    EXPECT_EQ(fired(), 1u);

    set(DIRECTION, Vector3{0, 0, 1});
    // The ray now points away from the box. The hit word, position, normal and distance are
    // zeroed, but the unit and actor still name the box, so a flow must check the hit word before
    // it uses them.
    run();
    EXPECT_EQ(get<u32>(BLOCK + RAYCAST_HIT), 0u);
    EXPECT_EQ(get<u32>(BLOCK + RAYCAST_UNIT), box);
    EXPECT_EQ(get<u64>(BLOCK + RAYCAST_ACTOR), u64(unit(box).actors[0]));
    EXPECT_EQ(get<Vector3>(BLOCK + RAYCAST_POSITION), (Vector3{0, 0, 0}));
    EXPECT_EQ(get<Vector3>(BLOCK + RAYCAST_NORMAL), (Vector3{0, 0, 0}));
    EXPECT_EQ(get<float>(BLOCK + RAYCAST_DISTANCE), 0.0f);
    EXPECT_EQ(fired(), 1u);
}

TEST_F(FlowRaycastNode, FiltersAndDistancesDecideTheHit) {
    add_box_unit("units/box");
    spawn("units/box");
    enum : u32 { FROM = 32, DIRECTION = 48, DISTANCE = 64 };
    struct Case {
        const char *filter; // null: not connected
        float distance;     // negative: not connected
        u32 hit;
    } cases[] = {
        {nullptr, -1, 1},          {"only_a", -1, 1}, {"only_b", -1, 0},
        {"no_such_filter", -1, 1}, {nullptr, 5, 0},   {nullptr, 20, 1},
    };
    // From z = 10 the top face at 0.5 is 9.5 away, so a distance of 5 falls short and 20 reaches
    // it. An unknown filter name hits just as no filter does.
    for (const Case &c : cases) {
        make(254,
             with_lists({0, c.filter ? NAME : NC, FROM, DIRECTION, c.distance < 0 ? NC : DISTANCE, BLOCK}));
        set(FROM, Vector3{0, 0, 10});
        set(DIRECTION, Vector3{0, 0, -1});
        // A negative distance is written too, but its word is NC then, so the node doesn't read
        // it.
        set<float>(DISTANCE, c.distance);
        if (c.filter) set_text(NAME, c.filter);
        run();
        EXPECT_EQ(get<u32>(BLOCK + flow_nodes::RAYCAST_HIT), c.hit)
            << (c.filter ? c.filter : "-") << c.distance;
        EXPECT_EQ(fired(), 1u);
    }
    // Without a start only the list fires.
    make(254, with_lists({0, NC, NC, DIRECTION, NC, BLOCK}));
    // Neither 0 nor 1, so the check below shows that the block was not written at all, not even
    // with a miss.
    set<u32>(BLOCK + flow_nodes::RAYCAST_HIT, 7);
    run();
    EXPECT_EQ(get<u32>(BLOCK + flow_nodes::RAYCAST_HIT), 7u);
    EXPECT_EQ(fired(), 1u);
}

} // namespace
} // namespace tarrowen::test
