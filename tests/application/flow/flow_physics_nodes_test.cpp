#include "application/flow/flow_nodes_physics.h"
#include "application/flow/flow_physics_test_support.h"
#include "application/flow/flow_random.h"
#include "engine/physics/mover_desc.h"
#include "engine/physics/physics_event_records.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "game_data/physics_scene_writer.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

enum : u32 {
    UNIT_IN = 32,
    ACTOR = 40,
    FROM = 48,
    A = 56,
    B = 64,
    C = 80,
    D = 96,
    E = 112,
    ACTOR_NAME = 128,
    RECORD = 256
};

class FlowPhysicsNodes : public FlowPhysicsTest {
protected:
    FlowPhysicsNodes() { flow::random15_state() = 1; }

    // A unit of a static box and two dynamic ones ("a", "b", mass 10) at the origin.
    Unit &crates() {
        add_crates({{"fixed_box", "fixed"}, {"a", "dynamic"}, {"b", "dynamic"}});
        return unit(spawn("units/crates"));
    }
};

TEST_F(FlowPhysicsNodes, SphericalPushDrivesDynamicBodiesAwayFromTheNode) {
    Unit &u = crates();
    Actor *a = u.actors[1], *b = u.actors[2];
    body(a).setMass(5);
    place(a, 2, 0, 0);
    // Strength 10 and mass offset 5 by default; b sits on the origin and gets nothing.
    make(282, with_lists({UNIT_IN, FROM, NC, NC, NC, NC, NC}));
    set<u32>(UNIT_IN, u.reference);
    set<u64>(FROM, IdString64("root").id());
    run();
    EXPECT_EQ(velocity(a), (Vector3{5, 0, 0}));
    EXPECT_EQ(velocity(b), (Vector3{0, 0, 0}));
    EXPECT_EQ(fired(), 1u);

    // Without the unit or the node it is reported and stops.
    set<u32>(UNIT_IN, UNIT_REFERENCE_NONE);
    run();
    set<u32>(UNIT_IN, u.reference);
    make(282, with_lists({UNIT_IN, NC, NC, NC, NC, NC, NC}));
    set<u32>(UNIT_IN, u.reference);
    run();
    EXPECT_EQ(lines("Flow"),
              (std::vector<std::string>{"The node 'Spherical Push' are missing 'Unit'",
                                        "The node 'Spherical Push' are missing 'From Object'"}));
    EXPECT_EQ(fired(), 0u);
}

// An offset range draws from the 15-bit sequence, z first; the same draws give the same point.
TEST_F(FlowPhysicsNodes, SphericalPushAtARandomOffsetAddsSpin) {
    Unit &u = crates();
    Actor *a = u.actors[1];
    place(a, 2, 0, 0);
    make(282, with_lists({UNIT_IN, FROM, NC, NC, NC, C, D}));
    set<u32>(UNIT_IN, u.reference);
    set<u64>(FROM, IdString64("root").id());
    set(C, Vector3{2, 0, -1});
    set(D, Vector3{2, 0, 1});
    run();
    // (k / (m + k)) of the push along x, whatever the point.
    const float change = 10.0f * 5.0f / 15.0f;
    EXPECT_FLOAT_EQ(velocity(a).x, change);
    EXPECT_NE(spin(a).y, 0.0f);
    flow::random15_state() = 1;
    EXPECT_EQ(flow::random15(), 41u); // the sequence's first draw
}

// The random point is drawn z, then y, then x: the same push given by Push Actors at that point
// turns the body the same way.
TEST_F(FlowPhysicsNodes, SphericalPushDrawsItsOffsetZThenYThenX) {
    Unit &u = crates();
    Actor *a = u.actors[1];
    place(a, 2, 2, 0); // pushed along (1, 1, 0): every offset axis changes the spin
    const Vector3 low = {0, -1, -3}, high = {1, 1, 3};
    make(282, with_lists({UNIT_IN, FROM, NC, NC, NC, C, D}));
    set<u32>(UNIT_IN, u.reference);
    set<u64>(FROM, IdString64("root").id());
    set(C, low);
    set(D, high);
    flow::random15_state() = 1;
    run();
    const Vector3 turned = spin(a), moved = velocity(a);

    flow::random15_state() = 1;
    auto draw = [](float from, float to) {
        return from + float(flow::random15()) * 3.051851e-05f * (to - from);
    };
    Vector3 offset;
    offset.z = draw(low.z, high.z);
    offset.y = draw(low.y, high.y);
    offset.x = draw(low.x, high.x);
    const float length = sqrtf(8.0f);
    const Vector3 push = {2.0f / length * 10.0f, 2.0f / length * 10.0f, 0.0f};
    body(a).setLinearVelocity({0, 0, 0});
    body(a).setAngularVelocity({0, 0, 0});
    make(43, with_lists({UNIT_IN, ACTOR, C, D, E}));
    set_actor(ACTOR, a);
    set(C, push);
    set<float>(D, 5.0f);
    set(E, offset);
    run();
    const Vector3 again = spin(a), pushed = velocity(a);
    EXPECT_EQ((std::vector<float>{again.x, again.y, again.z}),
              (std::vector<float>{turned.x, turned.y, turned.z}));
    EXPECT_EQ((std::vector<float>{pushed.x, pushed.y, pushed.z}),
              (std::vector<float>{moved.x, moved.y, moved.z}));
    EXPECT_TRUE(fabsf(turned.x) > 1e-3f && fabsf(turned.y) > 1e-3f && fabsf(turned.z) > 1e-3f);
}

TEST_F(FlowPhysicsNodes, PushActorsSkipsBodiesTheSimulationDoesNotMove) {
    Unit &u = crates();
    Actor *a = u.actors[1], *b = u.actors[2];
    physics().set_kinematic(b, true);
    make(43, with_lists({UNIT_IN, NC, NC, NC, NC}));
    set<u32>(UNIT_IN, u.reference);
    run();
    // The default push (0, 0, 10) with mass offset 1 on a body of mass 10.
    EXPECT_FLOAT_EQ(velocity(a).z, 10.0f / 11.0f);
    EXPECT_EQ(velocity(b), (Vector3{0, 0, 0}));
    EXPECT_EQ(fired(), 1u);

    // The actor alone, at a local offset: the same linear change, and a spin.
    physics().set_kinematic(b, false);
    make(43, with_lists({UNIT_IN, ACTOR, C, D, E}));
    set_actor(ACTOR, b);
    set(C, Vector3{10, 0, 0});
    set<float>(D, 10.0f);
    set(E, Vector3{0, 1, 0});
    run();
    EXPECT_FLOAT_EQ(velocity(b).x, 5.0f);
    EXPECT_NE(spin(b).z, 0.0f);
    // A static actor in the slot is not pushed.
    set_actor(ACTOR, u.actors[0]);
    run();
    EXPECT_EQ(fired(), 1u);
}

TEST_F(FlowPhysicsNodes, ActorsAreCreatedDestroyedAndCleanedUp) {
    Unit &u = crates();
    make(145, with_lists({UNIT_IN, ACTOR_NAME}));
    set<u32>(UNIT_IN, u.reference);
    set_text(ACTOR_NAME, "a");
    run();
    EXPECT_EQ(u.actors[1], nullptr);
    run(); // an empty slot: nothing
    EXPECT_EQ(fired(), 1u);
    make(144, with_lists({UNIT_IN, ACTOR_NAME, NC}));
    set<u32>(UNIT_IN, u.reference);
    set_text(ACTOR_NAME, "a");
    run();
    ASSERT_NE(u.actors[1], nullptr);
    set_text(ACTOR_NAME, "missing");
    run();
    EXPECT_EQ(fired(), 1u);

    // Only sleeping dynamic actors go with the flag byte 1; every dynamic one with 0.
    body(u.actors[1]).putToSleep();
    body(u.actors[2]).wakeUp();
    make(283, with_lists({UNIT_IN, A}));
    set<u32>(UNIT_IN, u.reference);
    set<u32>(A, 1);
    run();
    EXPECT_EQ(u.actors[1], nullptr);
    EXPECT_NE(u.actors[2], nullptr);
    set<u32>(A, 2); // keeps everything
    run();
    EXPECT_NE(u.actors[2], nullptr);
    set<u32>(A, 0);
    run();
    EXPECT_EQ(u.actors[2], nullptr);
    EXPECT_NE(u.actors[0], nullptr);
    set<u32>(UNIT_IN, UNIT_REFERENCE_NONE);
    run();
    EXPECT_EQ(fired(), 0u);
    EXPECT_EQ(lines("Flow").back(), "The node 'Cleanup Actors' are missing 'Unit'");
}

TEST_F(FlowPhysicsNodes, TheVehiclesActorIsKept) {
    const float half[3] = {0.5f, 1, 0.25f};
    UnitWriter writer;
    writer.actors = {box_actor(IdString32("box").id(), IdString32("root").id(), half,
                               IdString32("dynamic").id(), IdString32("group_a").id(),
                               IdString32("wood").id())};
    VehicleRecord v;
    v.created_at_spawn = 0;
    v.chassis_actor = IdString32("box").id();
    v.chassis_node = IdString32("root").id();
    writer.vehicles = {v};
    add_unit("units/truck", {{"root"}}, writer);
    const UnitReference truck = spawn("units/truck");
    set_unit("t", truck);
    ASSERT_EQ(run("Unit.create_vehicle(t)"), "");
    make(145, with_lists({UNIT_IN, ACTOR_NAME}));
    set<u32>(UNIT_IN, truck);
    set_text(ACTOR_NAME, "box");
    run();
    EXPECT_NE(unit(truck).actors[0], nullptr);
    EXPECT_EQ(lines("Flow"),
              std::vector<std::string>{"Actor `" + std::string(IdString32("box").to_string()) +
                                       "` is used by vehicle in unit `" +
                                       IdString64("units/truck").to_string() + "` and cannot be destroyed."});
    EXPECT_EQ(fired(), 1u);
}

// The event records, byte by byte; an object released since the event counts as null.
TEST_F(FlowPhysicsNodes, EventRecordsKeepOnlyLiveObjects) {
    Unit &u = crates();
    Actor *a = u.actors[1], *b = u.actors[2];
    const ActorReference ra = physics().actors.reference(a), rb = physics().actors.reference(b);
    MoverDesc desc = {0, 2, 0.5f, 0, 0.7f, Mover::NONE, Mover::NONE};
    Mover *ma = physics().create_mover(desc, {0, 0, 0}, &u),
          *mb = physics().create_mover(desc, {3, 0, 0}, &u);
    const MoverReference rma = ma->reference(), rmb = mb->reference();

    flow_nodes::PhysicsEventPayload actors = {u64(a), ra.sequence, 0, u64(b), rb.sequence, 0, {}};
    for (u8 i = 0; i < 40; ++i)
        actors.data[i] = u8(i + 1);
    flow_nodes::PhysicsEventPayload mover_actor = actors, movers = actors;
    mover_actor.a = u64(ma), mover_actor.a_generation = rma.sequence;
    movers.a = u64(ma), movers.a_generation = rma.sequence;
    movers.b = u64(mb), movers.b_generation = rmb.sequence;

    auto record = [&](u32 type, const flow_nodes::PhysicsEventPayload &p) {
        make(type, with_lists({RECORD}, 2));
        memset(context.instance + RECORD, 0xAB, 68);
        flow_nodes::set_data(&context, flow::node(context.data, 0), 0, &p);
        return std::vector<u8>(context.instance + RECORD, context.instance + RECORD + 68);
    };
    auto bytes = [](std::initializer_list<std::pair<const void *, u32>> parts) {
        std::vector<u8> out;
        for (const auto &[p, n] : parts)
            out.insert(out.end(), static_cast<const u8 *>(p), static_cast<const u8 *>(p) + n);
        return out;
    };
    const u32 zero = 0, unit_ref = u.reference;
    const u64 pa = u64(a), pb = u64(b), pma = u64(ma), pmb = u64(mb);
    const u8 untouched[8] = {0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB};
    const u32 pad[11] = {0xABABABAB, 0xABABABAB, 0xABABABAB, 0xABABABAB, 0xABABABAB, 0xABABABAB,
                         0xABABABAB, 0xABABABAB, 0xABABABAB, 0xABABABAB, 0xABABABAB};
    EXPECT_EQ(record(12, actors),
              bytes({{&unit_ref, 4}, {&zero, 4}, {&pb, 8}, {&pa, 8}, {pad, 40}, {pad, 4}}));
    EXPECT_EQ(record(13, actors),
              bytes({{&pa, 8}, {&pb, 8}, {&unit_ref, 4}, {actors.data, 40}, {untouched, 8}}));
    EXPECT_EQ(record(14, mover_actor),
              bytes({{&unit_ref, 4}, {&zero, 4}, {&pb, 8}, {&pma, 8}, {actors.data, 40}, {pad, 4}}));
    EXPECT_EQ(record(15, movers),
              bytes({{&unit_ref, 4}, {&zero, 4}, {&pmb, 8}, {&pma, 8}, {pad, 40}, {pad, 4}}));

    // B released (its record back in the pool): null and no unit.
    u.destroy_actor(2);
    const u32 none = UNIT_REFERENCE_NONE;
    const u64 null = 0;
    EXPECT_EQ(record(12, actors), bytes({{&none, 4}, {&zero, 4}, {&null, 8}, {&pa, 8}, {pad, 40}, {pad, 4}}));
    // A generation that no longer matches is the same as released.
    movers.b_generation += 1;
    EXPECT_EQ(record(15, movers),
              bytes({{&none, 4}, {&zero, 4}, {&null, 8}, {&pma, 8}, {pad, 40}, {pad, 4}}));
    physics().destroy_mover(ma);
    physics().destroy_mover(mb);
}

// A trigger record is shorter than a contact's: an event node that reads contact data gets it padded.
TEST_F(FlowPhysicsNodes, APhysicsEventReachesItsNodeThroughTheWorld) {
    // Nodes 0-5 take physics events (the writer's actors name nodes 1-5); node 6 counts.
    FlowWriter w;
    w.image.assign(192, 0);
    for (u32 i = 0; i < 6; ++i)
        w.add_node(13, {64, 1, 6});
    w.add_node(COUNTER_TYPE);
    const float half[3] = {0.5f, 0.5f, 0.5f};
    UnitWriter writer;
    writer.actors = {box_actor(IdString32("box").id(), IdString32("root").id(), half,
                               IdString32("fixed").id(), IdString32("group_a").id(),
                               IdString32("wood").id())};
    writer.flow_data = w.build();
    writer.flow_instance_data = w.image;
    add_unit("units/sensor", {{"root"}}, writer);
    Unit &u = unit(spawn("units/sensor", at(100, 0, 0))); // away from the crates' contacts
    Unit &other = crates();
    Actor *sensor = u.actors[0], *touching = other.actors[1];
    sensor->event_ids[ACTOR_EVENT_TRIGGER_ENTER] = 0;
    const PhysicsTriggerEvent e = {physics().actors.reference(sensor), physics().actors.reference(touching),
                                   0};
    physics().post_event(&e, IdString32(PHYSICS_TRIGGER_EVENT), sizeof e);
    fired() = 0;
    next_frame();
    EXPECT_EQ(fired(), 1u);
    u8 *record = u.flow.instance + 64;
    EXPECT_EQ(flow::read_u64(record), u64(sensor));
    EXPECT_EQ(flow::read_u64(record + 8), u64(touching));
    u32 unit_ref;
    memcpy(&unit_ref, record + 16, 4);
    EXPECT_EQ(unit_ref, other.reference);
    // The trigger's kind, its record's own padding, then zeros where a contact has more.
    EXPECT_EQ(std::vector<u8>(record + 20, record + 24), std::vector<u8>(4, 0));
    EXPECT_EQ(std::vector<u8>(record + 28, record + 60), std::vector<u8>(32, 0));
}

// The unit's actors and its physics scene's bodies name the nodes their events reach; a node that
// takes no physics event is refused.
TEST_F(FlowPhysicsNodes, AUnitWhoseActorOrSceneBodyEventsNameOtherNodesIsRefused) {
    FlowWriter w;
    w.image.assign(128, 0);
    for (u32 i = 0; i < 6; ++i)
        w.add_node(i == 3 ? 278 : 12, {64, 0, 0});
    const float half[3] = {0.5f, 0.5f, 0.5f};
    for (const bool scene : {false, true}) {
        SCOPED_TRACE(scene ? "scene body" : "actor");
        UnitWriter writer;
        if (scene) {
            physics_scene_writer::Scene s;
            physics_scene_writer::Actor body;
            body.events[1] = FlowWriter::entry(3);
            s.actors = {body};
            writer.physics_scene = s.bytes();
        } else
            writer.actors = {box_actor(IdString32("box").id(), IdString32("root").id(), half,
                                       IdString32("fixed").id(), IdString32("group_a").id(),
                                       IdString32("wood").id())};
        writer.flow_data = w.build();
        writer.flow_instance_data = w.image;
        const std::string name = scene ? "units/miswired_scene" : "units/miswired";
        const CrashCapture::Report report = fatal([&] { add_unit(name.c_str(), {{"root"}}, writer); });
        EXPECT_NE(report.message.find("`flow` data of `" + std::string(IdString64(name.c_str()).to_string())),
                  std::string::npos)
            << report.message;
        EXPECT_NE(report.message.find("does not take them"), std::string::npos) << report.message;
    }
}

// A level volume's record names its own actor through the raw key; its ports switch the actor's
// collision, and the touching actor comes with its unit.
TEST_F(FlowPhysicsNodes, ThePhysicsVolumeSwitchesItsActor) {
    Unit &u = crates();
    Actor *own = u.actors[1], *touching = u.actors[2];
    make(35, with_lists({RECORD}, 2));
    const flow::FlowNode *volume = flow::node(context.data, 0);
    flow_nodes::set_data(&context, volume, flow_nodes::RAW_VALUE_KEY, own);
    const flow_nodes::ActorEventData enter = {
        {0, 0}, touching, physics().actors.reference(touching).sequence};
    flow_nodes::set_data(&context, volume, 0, &enter);
    EXPECT_EQ(get<u32>(RECORD), u.reference);
    EXPECT_EQ(get<u64>(RECORD + 8), u64(touching));
    EXPECT_EQ(get<u64>(RECORD + 16), u64(own));

    body(own).putToSleep();
    run(1);
    EXPECT_EQ(own->collision_enabled, 0);
    run(0);
    EXPECT_EQ(own->collision_enabled, 1);
    EXPECT_FALSE(body(own).isSleeping());

    // A released touching actor is not taken.
    u.destroy_actor(2);
    flow_nodes::set_data(&context, volume, 0, &enter);
    EXPECT_EQ(get<u64>(RECORD + 8), 0u);
}

} // namespace
} // namespace tarrowen::test
