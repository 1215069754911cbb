#include "application/flow/flow_physics_test_support.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
namespace {

enum : u32 { UNIT = 32, ACTOR = 40, VALUE = 48, POSITION = 64, OUT = 80 };

// A unit of a static box and two dynamic ones.
struct Crates {
    Unit *unit;
    Actor *fixed, *a, *b;
};

class FlowActorNodes : public FlowPhysicsTest {
protected:
    Crates crates() {
        add_crates({{"fixed_box", "fixed"}, {"a", "dynamic"}, {"b", "dynamic"}});
        Unit &u = unit(spawn("units/crates"));
        return {&u, u.actors[0], u.actors[1], u.actors[2]};
    }
    // Makes the node of {unit, actor, value, (position,) list} on the unit or on one actor.
    void on(u32 type, const Crates &c, const Actor *actor, std::vector<u32> words) {
        words.insert(words.begin(), {UNIT, actor ? ACTOR : NC});
        make(type, with_lists(words));
        set<u32>(UNIT, c.unit->reference);
        set_actor(ACTOR, actor);
    }
};

TEST_F(FlowActorNodes, ActorsAreSelectedByKind) {
    const Crates c = crates();

    // From the unit, only dynamic actors take damping.
    on(178, c, nullptr, {VALUE});
    set<float>(VALUE, 0.25f);
    run();
    EXPECT_EQ(body(c.a).getLinearDamping(), 0.25f);
    EXPECT_EQ(body(c.b).getLinearDamping(), 0.25f);
    EXPECT_EQ(fired(), 1u);

    // A kinematic actor in the slot is not physical: reported, nothing woken, the list still fires.
    physics().set_kinematic(c.b, true);
    body(c.a).putToSleep();
    on(180, c, c.b, {});
    run();
    EXPECT_EQ(lines("Flow", true), std::vector<std::string>{"error: Invalid (not physical) actor connected"});
    EXPECT_TRUE(body(c.a).isSleeping());
    EXPECT_EQ(fired(), 1u);
    // From the unit the physical one wakes.
    on(180, c, nullptr, {});
    run();
    EXPECT_FALSE(body(c.a).isSleeping());

    // A static actor's velocity is zero, with the warning.
    make(99, {ACTOR, OUT});
    set_actor(ACTOR, c.fixed);
    set(OUT, Vector3{1, 2, 3});
    run();
    EXPECT_EQ(get<Vector3>(OUT), (Vector3{0, 0, 0}));
    EXPECT_EQ(lines("Flow", true).back(), "warning: Invalid (not dynamic) actor connected");

    // A static actor does not sleep; without an actor nothing is written.
    make(177, {ACTOR, OUT});
    set_actor(ACTOR, c.fixed);
    set<u32>(OUT, 7);
    run();
    EXPECT_EQ(get<u32>(OUT), 0u);
    set_actor(ACTOR, nullptr);
    set<u32>(OUT, 7);
    run();
    EXPECT_EQ(get<u32>(OUT), 7u);

    // An impulse node without its impulse only fires.
    on(187, c, c.a, {NC, NC});
    run();
    EXPECT_EQ(velocity(c.a), (Vector3{0, 0, 0}));
    EXPECT_EQ(fired(), 1u);
}

TEST_F(FlowActorNodes, KindQueriesReadTheBody) {
    const Crates c = crates();
    physics().set_kinematic(c.b, true);
    struct Case {
        u32 type;
        u32 fixed, a, b;
    } cases[] = {
        {172, 1, 0, 0}, // static
        {173, 0, 1, 1}, // dynamic
        {174, 0, 0, 1}, // kinematic
        {176, 0, 1, 0}, // physical
        {175, 1, 1, 1}, // collision enabled
    };
    for (const Case &k : cases) {
        make(k.type, {ACTOR, OUT});
        const u32 expected[] = {k.fixed, k.a, k.b};
        const Actor *actors[] = {c.fixed, c.a, c.b};
        for (int i = 0; i < 3; ++i) {
            set_actor(ACTOR, actors[i]);
            set<u32>(OUT, 7);
            run();
            EXPECT_EQ(get<u32>(OUT), expected[i]) << k.type << " actor " << i;
        }
    }
}

TEST_F(FlowActorNodes, VelocitiesAndImpulsesChangeTheBodyAtOnce) {
    const Crates c = crates(); // dynamic boxes of mass 10

    on(187, c, c.a, {VALUE, NC});
    set(VALUE, Vector3{10, 0, 0});
    run();
    EXPECT_EQ(velocity(c.a), (Vector3{1, 0, 0}));

    // A velocity at a point off the centre: the same linear change, and a spin.
    on(186, c, c.b, {VALUE, POSITION});
    set(VALUE, Vector3{0, 2, 0});
    set(POSITION, Vector3{0.5f, 0, 0});
    run();
    EXPECT_EQ(velocity(c.b), (Vector3{0, 2, 0}));
    EXPECT_GT(spin(c.b).z, 0.0f);

    on(57, c, nullptr, {VALUE});
    set(VALUE, Vector3{0, 0, 3});
    run();
    EXPECT_EQ(velocity(c.a), (Vector3{0, 0, 3}));
    EXPECT_EQ(velocity(c.b), (Vector3{0, 0, 3}));

    on(58, c, c.a, {VALUE});
    set(VALUE, Vector3{4, 5, 6});
    run();
    make(65, {ACTOR, OUT});
    set_actor(ACTOR, c.a);
    run();
    EXPECT_EQ(get<Vector3>(OUT), (Vector3{4, 5, 6}));

    make(258, {ACTOR, OUT});
    set_actor(ACTOR, c.a);
    run();
    EXPECT_EQ(get<u32>(OUT), c.unit->reference);

    make(60, with_lists({VALUE}));
    set(VALUE, Vector3{0, 0, -3});
    run();
    const physx::PxVec3 g = physics().scene->getGravity();
    EXPECT_EQ((Vector3{g.x, g.y, g.z}), (Vector3{0, 0, -3}));
    EXPECT_EQ(fired(), 1u);
}

// A handle kept in a slot after its actor went back to the pool counts as none.
TEST_F(FlowActorNodes, AFreedActorInASlotIsNone) {
    const Crates c = crates();
    make(65, {ACTOR, OUT});
    set_actor(ACTOR, c.a);
    c.unit->destroy_actor(1);
    set(OUT, Vector3{1, 2, 3});
    run();
    EXPECT_EQ(get<Vector3>(OUT), (Vector3{0, 0, 0}));
}

} // namespace
} // namespace tarrowen::test
