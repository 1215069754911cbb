// Pair filtering per shape pair and the contact and trigger reports it leads to.
#include "pxl_test_kit.h"

namespace pxl_test {
namespace {

class PairFilter : public PxlTest {};

// Contacts are found and reported but push nothing apart. Because word_shader joins the words of
// both shapes, both must carry this value: one shape with kSolveAndReport would bring the solving
// back.
constexpr PxU32 kDetectAndReport = kSolveAndReport & ~PxU32(PxPairFlag::eSOLVE_CONTACT);

// Records the pairs handed over by eCALLBACK and decides their flags in place of the filter
// shader.
class FoundPairs : public PxSimulationFilterCallback {
public:
    PxFilterFlags pairFound(PxU32, PxFilterObjectAttributes, PxFilterData d0, const PxActor *,
                            const PxShape *, PxFilterObjectAttributes, PxFilterData d1, const PxActor *,
                            const PxShape *, PxPairFlags &flags) override {
        found.push_back({d0, d1});
        // Overrides whatever the shader chose. The empty filter flags returned next let the pair
        // through, neither killed nor suppressed.
        flags = PxPairFlags(PxU16(kSolveAndReport));
        return PxFilterFlags();
    }
    void pairLost(PxU32, PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes, PxFilterData,
                  bool) override {
        ++lost;
    }
    // Returning false says that no pair has a changed status to apply.
    bool statusChange(PxU32 &, PxPairFlags &, PxFilterFlags &) override { return false; }
    std::vector<std::pair<PxFilterData, PxFilterData>> found;
    int lost = 0;
};

// A box dropped onto a static box, both carrying the same filter words.
TEST_F(PairFilter, PairTable) {
    struct Case {
        const char *name;
        PxFilterData words;
        bool rests;          // the falling box stops on the lower one
        bool reportsContact; // touch found is reported
    } cases[] = {
        {"solve and report", PxFilterData(0, kSolveAndReport, 0, 0), true, true},
        {"kill", PxFilterData(PxFilterFlag::eKILL, kSolveAndReport, 0, 0), false, false},
        {"suppress", PxFilterData(PxFilterFlag::eSUPPRESS, kSolveAndReport, 0, 0), false, false},
        {"detect only", PxFilterData(0, kDetectAndReport, 0, 0), false, true},
    };
    for (const Case &c : cases) {
        // The log is overwritten in place, as scenes hold its address; without the reset, a touch
        // from an earlier case would count in this one.
        events = EventLog();
        make_scene();
        static_with(shape(PxBoxGeometry(2, 2, 0.5f), c.words), PxTransform(PxVec3(0, 0, 0)));
        PxRigidDynamic *box =
            dynamic_with(shape(PxBoxGeometry(0.5f, 0.5f, 0.5f), c.words), PxTransform(PxVec3(0, 0, 1.5f)));
        // One second is ample: the gap is 1.5 - 0.5 - 0.5 = 0.5 m, and a box that isn't stopped
        // falls about 4.9 m, well below -1. A box that rests has its centre at 0.5 + 0.5 = 1.
        step(60);
        if (c.rests) {
            EXPECT_NEAR(box->getGlobalPose().p.z, 1.0f, 0.02f) << c.name;
        } else
            EXPECT_LT(box->getGlobalPose().p.z, -1.0f) << c.name;
        EXPECT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_FOUND) > 0, c.reportsContact) << c.name;
        for (PxActor *a : actors)
            a->release();
        // Both the list and the scene pointer are reset because TearDown releases whatever they
        // still hold, which would release these objects twice.
        actors.clear();
        scene->release();
        scene = nullptr;
    }
}

TEST_F(PairFilter, CallbackPairsGoToPairFoundWithBothFilterWords) {
    FoundPairs callback;
    make_scene(nullptr, &callback);
    // Only this shape asks for the callback, and the union in word_shader extends it to the pair.
    // Word 1 is zero on both shapes, so solving and reporting can come only from pairFound.
    static_with(shape(PxBoxGeometry(2, 2, 0.5f), PxFilterData(PxFilterFlag::eCALLBACK, 0, 11, 0)),
                PxTransform(PxVec3(0, 0, 0)));
    PxRigidDynamic *box = dynamic_with(shape(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxFilterData(0, 0, 22, 0)),
                                       PxTransform(PxVec3(0, 0, 1.2f)));
    step(60);
    ASSERT_EQ(callback.found.size(), 1u);
    PxU32 w0 = callback.found[0].first.word2, w1 = callback.found[0].second.word2;
    // The order of the two shapes is left open: a sum of 33 with unequal parts means that 11 and
    // 22 each came once.
    EXPECT_EQ(w0 + w1, 33u);
    EXPECT_NE(w0, w1);
    // The callback's flags hold: the pair is solved and reported.
    EXPECT_NEAR(box->getGlobalPose().p.z, 1.0f, 0.02f);
    EXPECT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 1u);
}

TEST_F(PairFilter, UnsolvedPairReportsWhileInterpenetrating) {
    make_scene();
    PxFilterData words(0, kDetectAndReport, 0, 0);
    static_with(shape(PxBoxGeometry(5, 5, 0.5f), words), PxTransform(PxVec3(0, 0, 0)));
    PxRigidDynamic *box =
        dynamic_with(shape(PxBoxGeometry(0.5f, 0.5f, 0.5f), words), PxTransform(PxVec3(0, 0, 1.2f)));
    box->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    box->setLinearVelocity(PxVec3(0, 0, -1.2f)); // passes through the slab in about two seconds
    // At 1.2 m/s the box touches after 0.2 m, near step 10, and leaves when its centre passes -1,
    // near step 110. After 150 steps it is at about 1.2 - 3 = -1.8.
    step(150);
    ASSERT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 1u);
    EXPECT_GT(events.count(PxPairFlag::eNOTIFY_TOUCH_PERSISTS), 10u);
    EXPECT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_LOST), 1u);
    EXPECT_LT(box->getGlobalPose().p.z, -1.0f);
    size_t withPoints = 0;
    for (const EventLog::Contact &c : events.contacts) {
        // Each actor here has one shape, so the first and last touch of the actor pair coincide
        // with those of the shape pair.
        if (c.events & PxPairFlag::eNOTIFY_TOUCH_FOUND) {
            EXPECT_TRUE(c.flags & PxContactPairFlag::eACTOR_PAIR_HAS_FIRST_TOUCH);
        }
        if (c.events & PxPairFlag::eNOTIFY_TOUCH_LOST) {
            EXPECT_TRUE(c.flags & PxContactPairFlag::eACTOR_PAIR_LOST_TOUCH);
            EXPECT_TRUE(c.points.empty());
        }
        withPoints += c.points.empty() ? 0 : 1;
        // Separation is negative while the boxes overlap. The small positive margin admits points
        // reported just before the faces meet.
        for (const PxContactPairPoint &p : c.points)
            EXPECT_LT(p.separation, 0.02f);
    }
    EXPECT_GT(withPoints, 10u);
}

TEST_F(PairFilter, SolvedContactPointsCarryNormalAndImpulse) {
    make_scene();
    ground();
    PxRigidDynamic *box =
        dynamic_with(shape(PxBoxGeometry(0.5f, 0.5f, 0.5f)), PxTransform(PxVec3(0, 0, 0.6f)));
    step(90);
    ASSERT_FALSE(events.contacts.empty());
    // The reference points into the log, so no step may run while it is in use.
    const EventLog::Contact &last = events.contacts.back();
    ASSERT_FALSE(last.points.empty());
    // The normal points from shape 1 to shape 0.
    PxReal sign = last.actors[0] == box ? 1.0f : -1.0f;
    EXPECT_NEAR(last.points[0].normal.z * sign, 1.0f, 1e-3f);
    PxReal impulse = 0;
    for (const PxContactPairPoint &p : last.points)
        impulse += p.impulse.z * sign;
    // At rest the contact has to cancel gravity over one step. The 1 m cube at density 1000 weighs
    // 1000 kg, so the impulse is about 1000 * 9.82 / 60 = 164, give or take a tenth.
    EXPECT_NEAR(impulse, box->getMass() * 9.82f / 60.0f, 0.1f * box->getMass() * 9.82f / 60.0f);
}

TEST_F(PairFilter, TriggerReportsFoundThenLostAndNeverCollides) {
    make_scene();
    // The zone has empty filter words; for a trigger, word_shader sets the found and lost flags
    // itself and drops the solve flag that the ball brings.
    PxRigidStatic *zone =
        static_with(shape(PxBoxGeometry(1, 1, 1), PxFilterData(), true), PxTransform(PxVec3(0, 0, 0)));
    PxRigidDynamic *ball = dynamic_with(shape(PxSphereGeometry(0.25f)), PxTransform(PxVec3(0, 0, 2)));
    step(90);
    // The ball enters with its centre at 1.25 and leaves at -1.25. Exactly two reports also means
    // that none come while it is inside.
    ASSERT_EQ(events.triggers.size(), 2u);
    EXPECT_EQ(events.triggers[0].status, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(events.triggers[1].status, PxPairFlag::eNOTIFY_TOUCH_LOST);
    for (const PxTriggerPair &t : events.triggers) {
        EXPECT_EQ(t.triggerActor, zone);
        EXPECT_EQ(t.otherActor, ball);
    }
    EXPECT_TRUE(events.contacts.empty());
    EXPECT_LT(ball->getGlobalPose().p.z, -2.0f);
}

// Two shapes on one actor: the killed one passes through the floor, the other holds the actor up.
TEST_F(PairFilter, FilteringIsPerShapeOfACompoundActor) {
    make_scene();
    static_with(shape(PxBoxGeometry(5, 5, 0.5f)), PxTransform(PxVec3(0, 0, -0.5f)));
    // Built by hand because dynamic_with attaches a single shape.
    PxRigidDynamic *body = keep(physics->createRigidDynamic(PxTransform(PxVec3(0, 0, 0.6f))));
    PxShape *ghost = shape(PxSphereGeometry(0.5f), PxFilterData(PxFilterFlag::eKILL, kSolveAndReport, 0, 0));
    PxShape *solid = shape(PxBoxGeometry(0.5f, 0.5f, 0.5f));
    ghost->setLocalPose(PxTransform(PxVec3(0, 0, -0.5f))); // reaches 0.4 m into the floor
    solid->setLocalPose(PxTransform(PxVec3(0, 0, 0.5f)));
    // Attaching gives the actor its own reference, so the ones from creation can be dropped right
    // after.
    body->attachShape(*ghost), body->attachShape(*solid);
    ghost->release(), solid->release();
    // Mass is computed from the attached shapes and their local poses, so this has to follow both.
    PxRigidBodyExt::updateMassAndInertia(*body, 1000);
    scene->addActor(*body);
    step(60);
    // On the box's bottom (actor origin at 0), not on the sphere's (it would be at 0.4).
    EXPECT_NEAR(body->getGlobalPose().p.z, 0.0f, 0.02f);
    EXPECT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 1u);
}

TEST_F(PairFilter, FilterChangeRunsTheShaderAgain) {
    make_scene();
    PxFilterData kill(PxFilterFlag::eKILL, kSolveAndReport, 0, 0);
    PxRigidStatic *floor = static_with(shape(PxBoxGeometry(5, 5, 0.5f), kill), PxTransform(PxVec3(0, 0, 0)));
    PxRigidDynamic *box =
        dynamic_with(shape(PxBoxGeometry(0.5f, 0.5f, 0.5f)), PxTransform(PxVec3(0, 0, 1.0f)));
    // The box starts with its lower face exactly on the floor's top at 0.5 and stays there. As
    // nothing moves, a touch after the change can come only from filtering the pair anew.
    box->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    step(2);
    EXPECT_TRUE(events.contacts.empty());
    PxShape *s;
    floor->getShapes(&s, 1);
    // The floor still owns the shape, so s is not released. With eKILL gone from both shapes, the
    // union no longer drops the pair.
    s->setSimulationFilterData(PxFilterData(0, kSolveAndReport, 0, 0));
    step(2);
    EXPECT_EQ(events.count(PxPairFlag::eNOTIFY_TOUCH_FOUND), 1u);
    (void)box;
}

} // namespace
} // namespace pxl_test
