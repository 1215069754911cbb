/*
 * Feeds contact, trigger and sleep reports to a world and reads back the records it appends to its
 * event buffer. Most tests fill PhysX report structures by hand and call the world's handlers or
 * its simulation callbacks directly; one steps a real scene instead. The helper records() splits
 * the buffer, and Record::as copies a payload into one of the structs below, which must match byte
 * for byte what the world writes. The buffer keeps growing, so a test with several checks clears
 * it in between.
 */
#include "physics_test_world.h"

#include <gmock/gmock.h>
#include <string.h>

using namespace tarrowen;
using namespace tarrowen::test;
using physx::PxContactPairFlag;
using physx::PxPairFlag;

namespace {

// Values of the type word in a record's header, which say how its payload is to be read.
enum : u32 { CONTACT = 0x9E1F9EFD, TRIGGER = 0x7DC7CFBA, AWAKE = 0x4F266880 };
// The kinds of a contact, 0 to 2. Trigger records count differently: 0 is entering and 1 is
// leaving.
enum : u32 { ENTER, STAY, LEAVE };

// The records as the world's event processing reads them.
struct Ref {
    Actor *actor;
    u32 sequence;
    // Written out so that the size is plain: with 8-byte pointers a reference takes 16 bytes.
    u32 padding;
};
// With 8-byte pointers this is 80 bytes: 32 for the two references, 40 for ten floats, then the
// kind and its padding.
struct Contact {
    Ref actors[2];
    float position[3], normal[3], separation, force[3];
    u32 kind;
    u32 padding;
};
// The shape that is a trigger always comes first. When both are triggers there are two records,
// with the sides swapped.
struct Trigger {
    Ref trigger, other;
    u32 kind;
    u32 padding;
};
struct Record {
    u32 type;
    std::vector<u8> payload;
    // Copies the payload out, since a byte vector promises no alignment for T. The size check
    // makes a struct that no longer fits the world's layout fail the test.
    template <typename T> T as() const {
        T t;
        EXPECT_EQ(payload.size(), sizeof t);
        memcpy(&t, payload.data(), sizeof t);
        return t;
    }
};

class SimulationEventsTest : public ActorTest {
protected:
    // Each record is an 8-byte header, payload size and then type, followed directly by the
    // payload. A payload of 16 bytes makes a record of 24, so the next header is at offset 24.
    // Nothing pads the records, hence the copy into header.
    std::vector<Record> records() {
        std::vector<Record> out;
        const u8 *p = world->events.data(), *end = p + world->events.size();
        while (p < end) {
            u32 header[2];
            memcpy(header, p, 8);
            out.push_back({header[1], std::vector<u8>(p + 8, p + 8 + header[0])});
            p += 8 + header[0];
        }
        return out;
    }
    std::vector<u32> kinds() {
        std::vector<u32> k;
        // 99 is no contact kind, so a record of another type makes the comparison fail instead of
        // going unnoticed.
        for (const Record &r : records())
            k.push_back(r.type == CONTACT ? r.as<Contact>().kind : 99);
        return k;
    }
    // Ids 0 to 2 are the events for entering, staying and leaving; Actor::NONE in a place means
    // this body does not want that event. Ids 3 and 4 do the same for a trigger's entering and
    // leaving.
    Actor *body(u32 enter, u32 stay, u32 leave, const Matrix4x4 &pose = IDENTITY) {
        ActorDesc d = desc_of({box(0.5f, 0.5f, 0.5f)}, DYNAMIC);
        d.ids[0] = enter, d.ids[1] = stay, d.ids[2] = leave;
        return create(d, pose);
    }
    // One contact pair between the first shapes of two actors.
    physx::PxContactPair pair(Actor *a, Actor *b, u32 events, u32 flags,
                              const std::vector<physx::PxContactPairPoint> &points) {
        physx::PxContactPair p;
        memset(static_cast<void *>(&p), 0, sizeof p);
        p.shapes[0] = shape(a, 0);
        p.shapes[1] = shape(b, 0);
        p.events = physx::PxPairFlags(physx::PxU16(events));
        p.flags = physx::PxContactPairFlags(physx::PxU16(flags));
        p.contactCount = u32(points.size());
        // Only the address is stored, so the vector must live until the handler returns. A
        // temporary written in the same call expression does.
        p.points = points.data();
        return p;
    }
    // Points differ in x and separation only, so the x in a record tells which point was chosen.
    static physx::PxContactPairPoint point(float separation, float x) {
        physx::PxContactPairPoint p{};
        p.position = physx::PxVec3(x, 0, 0);
        p.separation = separation;
        p.normal = physx::PxVec3(0, 1, 0);
        p.impulse = physx::PxVec3(0, 0, 0.5f);
        return p;
    }
};

TEST_F(SimulationEventsTest, TouchingPairsEnterStayAndLeave) {
    // Poses hardly matter here: the handlers are called directly and nothing is stepped, so
    // touching is whatever the pair says it is.
    Actor *a = body(1, 2, 3), *b = body(1, 2, 3, translated(0, 0, 1));
    const std::vector<physx::PxContactPairPoint> points = {point(-0.01f, 1)};
    world->handle_contact(
        pair(a, b, PxPairFlag::eNOTIFY_TOUCH_FOUND, PxContactPairFlag::eACTOR_PAIR_HAS_FIRST_TOUCH, points));
    world->handle_contact(pair(a, b, PxPairFlag::eNOTIFY_TOUCH_PERSISTS, 0, points));
    world->handle_contact(pair(a, b, PxPairFlag::eNOTIFY_TOUCH_PERSISTS, 0, points));
    world->handle_contact(
        pair(a, b, PxPairFlag::eNOTIFY_TOUCH_LOST, PxContactPairFlag::eACTOR_PAIR_LOST_TOUCH, {}));
    EXPECT_THAT(kinds(), testing::ElementsAre(ENTER, STAY, STAY, LEAVE));
    const std::vector<Record> r = records();
    const Contact leave = r[3].as<Contact>();
    EXPECT_EQ(leave.normal[2], 1.0f);
    EXPECT_EQ(leave.position[0], 0.0f);
    EXPECT_EQ(leave.separation, 0.0f);
    const Contact enter = r[0].as<Contact>();
    EXPECT_EQ(enter.actors[0].actor, a);
    EXPECT_EQ(enter.actors[1].actor, b);
    EXPECT_NE(a->sequence, Actor::NONE) << "numbered on first appearance";
    EXPECT_EQ(enter.actors[0].sequence, a->sequence);
    EXPECT_EQ(enter.actors[1].sequence, b->sequence);
}

// Shows the conditions together. Entering needs the found event, the first touch of the two actors
// and at least one point, and is cancelled by a loss in the same step. Leaving is posted only for
// a pair without points. For each kind it is enough that one of the actors has an id for it.
TEST_F(SimulationEventsTest, WhichContactsArePosted) {
    const u32 N = Actor::NONE;
    struct Case {
        const char *name;
        u32 ids_a[3], ids_b[3];
        u32 events, flags;
        bool with_points;
        std::vector<u32> kinds;
    };
    const u32 found = PxPairFlag::eNOTIFY_TOUCH_FOUND, lost = PxPairFlag::eNOTIFY_TOUCH_LOST,
              stay = PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
    const u32 first = PxContactPairFlag::eACTOR_PAIR_HAS_FIRST_TOUCH,
              gone = PxContactPairFlag::eACTOR_PAIR_LOST_TOUCH;
    const Case cases[] = {
        {"one side wants enter", {1, N, N}, {N, N, N}, found, first, true, {ENTER}},
        {"found and lost in one step", {1, 2, 3}, {1, 2, 3}, found | lost, first | gone, true, {}},
        {"found without first touch of the actors", {1, 2, 3}, {1, 2, 3}, found, 0, true, {}},
        {"nobody wants stay", {1, N, 3}, {1, N, 3}, stay, 0, true, {}},
        {"enter needs points", {1, 2, 3}, {1, 2, 3}, found, first, false, {}},
        {"enter and stay together", {1, 2, N}, {N, N, N}, found | stay, first, true, {ENTER, STAY}},
        {"lost with points posts no leave", {1, 2, 3}, {1, 2, 3}, lost, gone, true, {}},
    };
    const std::vector<physx::PxContactPairPoint> points = {point(-0.02f, 1)};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Records of the case before would otherwise be counted again.
        world->events.clear();
        // Fresh bodies for each case, because a sequence number left from an earlier one would
        // satisfy the check below without the handler's doing.
        Actor *a = body(c.ids_a[0], c.ids_a[1], c.ids_a[2]), *b = body(c.ids_b[0], c.ids_b[1], c.ids_b[2]);
        world->handle_contact(
            pair(a, b, c.events, c.flags, c.with_points ? points : std::vector<physx::PxContactPairPoint>{}));
        EXPECT_EQ(kinds(), c.kinds);
        EXPECT_NE(a->sequence, Actor::NONE) << "numbered even when nothing is posted";
        if (!c.kinds.empty()) {
            const Contact e = records()[0].as<Contact>();
            EXPECT_EQ(e.actors[0].actor, a);
            EXPECT_EQ(e.actors[1].actor, b);
        }
    }
}

TEST_F(SimulationEventsTest, TheShallowestPointIsReportedWithItsForce) {
    // The reported force is the impulse times this frequency: 0.5 * 60 = 30.
    world->step_settings.step_frequency = 60;
    Actor *a = body(1, 2, 3), *b = body(1, 2, 3);
    // Separation is negative where the shapes overlap, so the shallowest point has the largest
    // value. That is -0.01 here, shared by the points at x = 2 and x = 3, and the first of them is
    // kept.
    const std::vector<physx::PxContactPairPoint> points = {point(-0.02f, 1), point(-0.01f, 2),
                                                           point(-0.01f, 3), point(-0.03f, 4)};
    world->handle_contact(
        pair(a, b, PxPairFlag::eNOTIFY_TOUCH_FOUND, PxContactPairFlag::eACTOR_PAIR_HAS_FIRST_TOUCH, points));
    const Contact e = records().at(0).as<Contact>();
    EXPECT_EQ(e.position[0], 2.0f) << "a later point of equal separation does not replace it";
    EXPECT_EQ(e.separation, -0.01f);
    EXPECT_EQ(e.normal[1], 1.0f);
    EXPECT_EQ(e.force[2], 0.5f * 60);
}

TEST_F(SimulationEventsTest, TriggerPairsPostForEachTriggerSide) {
    const u32 N = Actor::NONE;
    // A shape that is no trigger can be given trigger ids too, which shows that the ids alone post
    // nothing.
    auto trigger = [&](u32 enter, u32 leave, bool is_trigger) {
        ActorDesc d = desc_of({sphere(1, is_trigger ? u32(SHAPE_FLAG_TRIGGER) : 0u)});
        d.ids[3] = enter, d.ids[4] = leave;
        return create(d);
    };
    Actor *t1 = trigger(4, 5, true), *t2 = trigger(4, N, true), *plain = trigger(4, 5, false);
    // Both shapes are triggers that want the enter event, so one report gives two records, first
    // with t1 as the trigger and then with t2.
    world->handle_trigger(*shape(t1, 0), *shape(t2, 0), PxPairFlag::eNOTIFY_TOUCH_FOUND);
    std::vector<Record> r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].type, TRIGGER);
    EXPECT_EQ(r[0].as<Trigger>().trigger.actor, t1);
    EXPECT_EQ(r[0].as<Trigger>().other.actor, t2);
    EXPECT_EQ(r[1].as<Trigger>().trigger.actor, t2);
    EXPECT_EQ(r[1].as<Trigger>().kind, 0u);

    // Leaving: t2 wants no leave event; a plain shape is only ever the other side.
    world->events.clear();
    // Of the two triggers only t1 has a leave id, so this call adds one record. The next adds one
    // more for t1, and none for the plain shape, although that has a leave id.
    world->handle_trigger(*shape(t1, 0), *shape(t2, 0), PxPairFlag::eNOTIFY_TOUCH_LOST);
    world->handle_trigger(*shape(t1, 0), *shape(plain, 0), PxPairFlag::eNOTIFY_TOUCH_LOST);
    r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].as<Trigger>().kind, 1u);
    EXPECT_EQ(r[1].as<Trigger>().other.actor, plain);

    // Actors made outside the engine have no record: no event from either side.
    physx::PxRigidStatic *outsider = physics().createRigidStatic(physx::PxTransform(physx::PxIdentity));
    physx::PxShape *s = physics().createShape(physx::PxSphereGeometry(1),
                                              *world->material(physics_properties::DEFAULT_MATERIAL));
    // Replaces the whole set of flags, which also drops the simulation flag; PhysX does not let a
    // shape have both.
    s->setFlags(physx::PxShapeFlags(physx::PxU8(physx::PxShapeFlag::eTRIGGER_SHAPE)));
    outsider->attachShape(*s);
    world->events.clear();
    // The pair is passed both ways round, so that the side without a record is met first as well
    // as second.
    world->handle_trigger(*shape(t1, 0), *s, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    world->handle_trigger(*s, *shape(t1, 0), PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_TRUE(world->events.empty());
    s->release();
    // The outsider was never added to the scene, so it needs no removal first.
    outsider->release();
}

TEST_F(SimulationEventsTest, SleepAndWakeKeepTheAwakeListAndPostAwakeEvents) {
    Actor *a = body(Actor::NONE, Actor::NONE, Actor::NONE), *b = body(Actor::NONE, Actor::NONE, Actor::NONE);
    Actor *k = create(desc_of({box(1, 1, 1)}, DYNAMIC | KINEMATIC));
    // Three bodies exist, but the kinematic one is not listed, though it is dynamic too.
    ASSERT_EQ(world->awake_dynamic.size(), 2u);
    physx::PxActor *sleeping[] = {a->px_actor, k->px_actor};
    // Taking a out of place 0 moves b there from place 1, and b's index must follow. The kinematic
    // body has no place in the list and has to be passed over.
    world->simulation_events->onSleep(sleeping, 2);
    ASSERT_EQ(world->awake_dynamic.size(), 1u);
    EXPECT_EQ(world->awake_dynamic[0], b);
    EXPECT_EQ(b->awake_index, 0u) << "the last entry fills the hole";
    EXPECT_EQ(a->awake_index, Actor::NONE);

    physx::PxActor *woken[] = {k->px_actor, a->px_actor, b->px_actor};
    world->simulation_events->onWake(woken, 3);
    // a is appended again, while b keeps its single entry. Both still post an awake event, whether
    // or not they were listed.
    EXPECT_EQ(world->awake_dynamic.size(), 2u) << "b was already in";
    EXPECT_EQ(world->awake_dynamic[a->awake_index], a);
    EXPECT_EQ(k->awake_index, Actor::NONE);
    const std::vector<Record> r = records();
    ASSERT_EQ(r.size(), 2u) << "the kinematic body posts nothing";
    EXPECT_EQ(r[0].type, AWAKE);
    // The payload of an awake event is a bare reference, with no kind after it.
    EXPECT_EQ(r[0].as<Ref>().actor, a);
    EXPECT_EQ(r[0].as<Ref>().sequence, a->sequence);
    EXPECT_EQ(r[1].as<Ref>().actor, b);
}

TEST_F(SimulationEventsTest, PostEventAppendsRecordsAndGivesTheirOffsets) {
    const u8 payload[16] = {1, 2, 3};
    EXPECT_EQ(world->post_event(payload, IdString32(7u), 16), 0u);
    // 8 bytes of header and 16 of payload make 24, which is also the offset of the next record. An
    // empty payload is allowed and leaves just a header.
    EXPECT_EQ(world->events.size(), 24u);
    EXPECT_EQ(world->post_event(payload, IdString32(8u), 0), 24u);
    EXPECT_GE(world->events.capacity(), 2 * 24u + 10) << "grown by twice and ten at least";
    const std::vector<Record> r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].type, 7u);
    EXPECT_EQ(r[0].payload[2], 3);
    EXPECT_TRUE(r[1].payload.empty());
}

// The scene's reports reach the handlers while the world fetches a step's results.
TEST_F(SimulationEventsTest, ASteppedWorldReportsContactsAndTriggers) {
    // The top of the floor is at z = 0. The crate's underside starts at 0.1 and falls for about
    // 0.14 seconds, or 9 of the 30 steps, which leaves some 20 steps for staying contacts.
    ActorDesc floor = desc_of({box(10, 10, 0.5f)});
    create(floor, translated(0, 0, -0.5f));
    Actor *crate = body(1, 2, 3, translated(0, 0, 0.6f));
    ActorDesc zone = desc_of({sphere(2, SHAPE_FLAG_TRIGGER)});
    // Only the enter event is wanted. The crate is inside the sphere from the start, so the
    // trigger has to report it without any crossing of its surface.
    zone.ids[3] = 4;
    Actor *t = create(zone, translated(0, 0, 0.5f));
    // The records are read once after the loop, so they have to pile up over all the steps.
    for (int i = 0; i < 30; ++i)
        world->update(1.0f / 60, nullptr);
    std::vector<u32> contact_kinds;
    bool triggered = false;
    for (const Record &r : records()) {
        if (r.type == CONTACT) contact_kinds.push_back(r.as<Contact>().kind);
        if (r.type == TRIGGER)
            triggered |= r.as<Trigger>().trigger.actor == t && r.as<Trigger>().other.actor == crate;
    }
    ASSERT_FALSE(contact_kinds.empty());
    // Staying contacts may only follow the one that entered.
    EXPECT_EQ(contact_kinds[0], ENTER);
    EXPECT_GT(std::count(contact_kinds.begin(), contact_kinds.end(), STAY), 10);
    EXPECT_TRUE(triggered);
}

} // namespace

namespace {

// Reports naming actors or shapes removed during the step are dropped before the handlers.
TEST_F(SimulationEventsTest, RemovedActorsAndShapesAreSkipped) {
    Actor *a = body(1, 2, 3), *b = body(1, 2, 3);
    const std::vector<physx::PxContactPairPoint> points = {point(-0.01f, 1)};
    // The two pairs differ only in their flags: the first says that its second shape was removed,
    // the other is whole.
    physx::PxContactPair pairs[2] = {
        pair(a, b, PxPairFlag::eNOTIFY_TOUCH_PERSISTS, PxContactPairFlag::eREMOVED_SHAPE_1, points),
        pair(a, b, PxPairFlag::eNOTIFY_TOUCH_PERSISTS, 0, points)};
    physx::PxContactPairHeader header{};
    header.flags =
        physx::PxContactPairHeaderFlags(physx::PxU16(physx::PxContactPairHeaderFlag::eREMOVED_ACTOR_0));
    // A removed actor in the header drops every pair under it, the whole one included.
    world->simulation_events->onContact(header, pairs, 2);
    EXPECT_TRUE(world->events.empty());
    // With the header cleared, only the flag on the first pair is left to drop anything.
    header.flags = physx::PxContactPairHeaderFlags();
    world->simulation_events->onContact(header, pairs, 2);
    EXPECT_THAT(kinds(), testing::ElementsAre(STAY)) << "only the pair whose shapes are both there";

    world->events.clear();
    Actor *t = create(desc_of({sphere(1, SHAPE_FLAG_TRIGGER)}));
    // Set on the finished actor rather than in its description; the handler reads the ids from the
    // record.
    t->event_ids[3] = 4;
    // The same shapes twice, the first time with the other shape marked as removed, so just one of
    // the two reports may post a record.
    physx::PxTriggerPair triggers[2] = {
        {shape(t, 0), t->px_actor, shape(a, 0), a->px_actor, PxPairFlag::eNOTIFY_TOUCH_FOUND,
         physx::PxTriggerPairFlags(physx::PxU8(physx::PxTriggerPairFlag::eREMOVED_SHAPE_OTHER))},
        {shape(t, 0), t->px_actor, shape(a, 0), a->px_actor, PxPairFlag::eNOTIFY_TOUCH_FOUND, {}}};
    world->simulation_events->onTrigger(triggers, 2);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].type, TRIGGER);
}

} // namespace
