/*
 * Checks the building blocks of the circle-arc spline one at a time, on values small enough to
 * work out by hand. The computer state turns channel widths into corner radii, makes bubbles at
 * the corners of a gate, limits a bubble's radius by its neighbour's and looks for a first turn
 * through a callback. Its pool is tested through Create and Release. The rest covers how a
 * finished spline is drawn, how vectors are written to a stream and how a turn derives its middle
 * from its ends.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/channel/channel.h"
#include "wendralruntime/pathfollower/circlearcsplinedisplay.h"
#include "wendralruntime/pathfollower/circlearcsplinestate.h"
#include "wendralruntime/pathfollower/radiusprofile.h"
#include "wendralruntime/pathfollower/splineturn.h"
#include "wendralruntime/strings/stringstream.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <string>
#include <vector>

using namespace Ostra;

namespace {

class CircleArcSplineStateTest : public navtest::BaseSystemTest {
protected:
    // The profile offers two radii, and the expected values in the tests below come from them and
    // from the margin of 0.01.
    static RadiusProfile DefaultProfile() {
        RadiusProfile profile;
        profile.SetDefault(); // 0.5 then 3.0
        return profile;
    }
};

TEST_F(CircleArcSplineStateTest, CornerRadiiComeFromTheProfileLessTheMargin) {
    CircleArcSplineComputerState state;
    const RadiusProfile profile = DefaultProfile();
    // The margin is taken off the width, then the largest profile radius that fits is chosen. 4.0
    // leaves 3.99, enough for 3.0, while 3.005 leaves 2.995 and drops to 0.5. 0.3 leaves 0.29,
    // below both radii, and is used as it is. 0.015 would leave less than the margin itself, so
    // half the width is taken: 0.0075.
    const struct {
        float width, radius;
    } cases[] = {{4.0f, 3.0f}, {3.005f, 0.5f}, {1.0f, 0.5f}, {0.3f, 0.29f}, {0.015f, 0.0075f}};
    for (const auto &c : cases)
        EXPECT_FLOAT_EQ(state.CornerRadius(profile, c.width), c.radius) << c.width;
}

TEST_F(CircleArcSplineStateTest, CornerBubblesTakeTheKindsSideFirstAndNoRadiusOnAConvexSide) {
    Channel channel;
    // The middle gate is shifted up by 0.5 on both sides. The right border goes -1, -0.5, -1 and
    // so juts into the channel, while the left one goes 1, 1.5, 1 and gives way.
    const float lefts[] = {1.0f, 1.5f, 1.0f}, rights[] = {-1.0f, -0.5f, -1.0f};
    for (u32 i = 0; i < 3; ++i) {
        Gate g;
        g.m_type = i == 1 ? GateType_SmallRightTurn : GateType_WidthAdjustment;
        g.m_leftPos = {2.0f * float(i), lefts[i], 0};
        g.m_rightPos = {2.0f * float(i), rights[i], 0};
        // The left side has the larger width, which on its own would allow the radius 3.0. The 0
        // expected for the left bubble therefore comes from the shape of the border and not from
        // lack of room.
        g.m_leftWidth = 4.0f;
        g.m_rightWidth = 1.0f;
        channel.m_gates.PushBack(g);
    }
    CircleArcSplineComputerState state;
    state.AddCornerBubbles(channel, 1, 1, DefaultProfile());
    ASSERT_EQ(state.m_bubbles.GetSize(), 2u);
    // A right turn goes around the right corner, clockwise, so that bubble comes first. The other
    // side still gets a bubble, turning the opposite way.
    const Bubble &right = state.m_bubbles[0], &left = state.m_bubbles[1];
    EXPECT_EQ(right.m_rotationDirection, Clockwise);
    EXPECT_EQ(right.m_center.y, -0.5f);
    EXPECT_EQ(right.m_radius, 0.5f); // the right border bends inwards there
    EXPECT_EQ(left.m_rotationDirection, CounterClockwise);
    EXPECT_EQ(left.m_radius, 0.0f); // convex: nothing to turn around
    EXPECT_EQ(left.m_type, IntermediaryBubble);
}

TEST_F(CircleArcSplineStateTest, RadiusPropagatesLessTheMargin) {
    CircleArcSplineComputerState state;
    Bubble a, b;
    a.m_radius = 0.5f;
    b.m_center = {1, 0, 0};
    // b may be at most a's radius plus the distance between the centres less the margin: 0.5 + 1 -
    // 0.01 = 1.49. A radius of 5 is cut down to that, and a radius of 1 already fits and stays.
    const struct { float before, after; } cases[] = {{5.0f, 1.49f}, {1.0f, 1.0f}};
    for (const auto &c : cases) {
        b.m_radius = c.before;
        state.PropagateRadius(a, b);
        EXPECT_FLOAT_EQ(b.m_radius, c.after) << c.before;
    }
    // Here the distance of 0.005 is smaller than the margin, and subtracting would give a negative
    // radius. Half the distance is used instead.
    a.m_radius = 0.0f;
    b.m_center = {0.005f, 0, 0};
    b.m_radius = 1.0f;
    state.PropagateRadius(a, b);
    EXPECT_FLOAT_EQ(b.m_radius, 0.0025f); // not above the margin: halved
}

// Stands in for the caller of ComputeFirstTurn: it records each bubble offered, in order, and
// accept decides whether the search ends there.
struct Starts {
    std::vector<Bubble> tried;
    bool accept = false;
    // Static because ComputeFirstTurn takes a plain function and a context pointer; the context
    // has to be a Starts.
    static bool Try(void *context, const Bubble &bubble) {
        Starts &self = *static_cast<Starts *>(context);
        self.tried.push_back(bubble);
        return self.accept;
    }
};

TEST_F(CircleArcSplineStateTest, FirstTurnOnlyWhenTheStartLeavesTheSectionsDirection) {
    CircleArcSplineComputerState state;
    // The radius for section 0, the index passed in the calls below. It sets how far the centre of
    // the first bubble lies from the start.
    state.m_sectionRadii.PushBack(2.0f);
    Starts starts;
    // Neither call needs a turn. A zero tangent leaves the start free, and {1, 0.01} is about 0.57
    // degrees off the section's direction, within the one degree that counts as straight. No
    // bubble is offered and no failure is recorded.
    EXPECT_FALSE(state.ComputeFirstTurn({}, Vec2f{0, 0}, Vec2f{1, 0}, 5.0f, 0, &Starts::Try, &starts));
    EXPECT_FALSE(state.ComputeFirstTurn({}, Vec2f{1, 0.01f}, Vec2f{1, 0}, 5.0f, 0, &Starts::Try, &starts));
    EXPECT_TRUE(starts.tried.empty());
    EXPECT_EQ(state.m_failure, 0u);

    // Heading +x, the section going +y: a counter-clockwise bubble on the left.
    starts.accept = true;
    EXPECT_TRUE(state.ComputeFirstTurn({1, 1, 0}, Vec2f{1, 0}, Vec2f{0, 1}, 5.0f, 0, &Starts::Try, &starts));
    ASSERT_EQ(starts.tried.size(), 1u);
    EXPECT_EQ(starts.tried[0].m_rotationDirection, CounterClockwise);
    // The centre lies one radius to the left of the heading: from (1, 1) heading +x with radius 2
    // it is (1, 3).
    EXPECT_EQ(starts.tried[0].m_center.y, 3.0f);

    // Nothing taken on a section of length 0: the other side too, then the failure.
    starts = Starts();
    EXPECT_FALSE(state.ComputeFirstTurn({}, Vec2f{1, 0}, Vec2f{0, -1}, 0.0f, 0, &Starts::Try, &starts));
    ASSERT_EQ(starts.tried.size(), 2u);
    // The section turns off to -y, so the clockwise side is tried first. With accept false again
    // after the reset of starts, the search goes on to the other side.
    EXPECT_EQ(starts.tried[0].m_rotationDirection, Clockwise);
    EXPECT_EQ(starts.tried[1].m_rotationDirection, CounterClockwise);
    EXPECT_EQ(state.m_failure, CircleArcSplineComputerState::FailureNoStart);
    EXPECT_EQ(state.m_flags & 1u, 1u);
}

TEST_F(CircleArcSplineStateTest, ReleaseFreesAChunkStillInUseOnceWithAWarning) {
    CircleArcSplineComputerState state;
    ASSERT_TRUE(state.Create(8));
    EXPECT_EQ(state.m_margin, 0.01f);
    // The cosine of one degree: directions closer than that count as straight on.
    EXPECT_EQ(state.m_straightCosine, 0.9998477f);
    ChunkPool::Handle handle;
    // Takes an element from the pool and never gives it back, so Release finds a chunk in use.
    ASSERT_NE(state.m_bubblePool.New(handle), nullptr);
    state.m_bubbles.PushBack(Bubble());
    state.Release();
    int warnings = 0;
    for (const auto &s : log.seen)
        warnings += s.second.find("Bad usage of PoolChunk : you should call 'Delete' for each 'New'.") !=
                    std::string::npos;
    // Exactly one message is expected, and the chunk must be freed in spite of it.
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(state.m_bubblePool.GetChunkCount(), 0u);
    state.Release(); // nothing left to free twice
    EXPECT_TRUE(state.Create(8));
}

TEST_F(CircleArcSplineStateTest, DrawingNumbersEachSectionInsideItsMiddle) {
    // A straight from (-2, 0) to (2, 0), then a left quarter circle around (2, 2) with radius 2,
    // ending at (4, 2). The tangents and the length are derived from the bubble and the end
    // points, so they are computed after these are set and before the sections are appended.
    CircleArcSpline spline;
    CircleArcSplineSection sections[2];
    sections[0].m_bubble.m_radius = CircleArcStraightRadius;
    sections[0].m_startPos = {-2, 0, 0};
    sections[0].m_endPos = {2, 0, 0};
    sections[1].m_bubble.m_center = {2, 2, 0};
    sections[1].m_bubble.m_radius = 2.0f;
    sections[1].m_bubble.m_rotationDirection = CounterClockwise;
    sections[1].m_startPos = {2, 0, 0};
    sections[1].m_endPos = {4, 2, 0};
    for (CircleArcSplineSection &s : sections) {
        s.ComputeStartTangent();
        s.ComputeEndTangent();
        s.ComputeLength();
    }
    spline.AppendSections(sections, 2);
    CircleArcSplineDrawConfig config;
    config.m_sectionNumbers = true;
    config.m_radiusText = true;
    navtest::RecordingDisplayListManager manager;
    {
        // The inner block ends the scope before the checks, because the list reaches the manager
        // when the scope is destroyed.
        DisplayListScope scope(&manager, true);
        scope.SetNameAndGroup("spline", "test");
        DrawCircleArcSpline(spline, config, scope);
    }
    ASSERT_EQ(manager.committed.size(), 1u);
    const navtest::CommittedList &list = manager.committed[0];
#ifdef WENDRAL_DEV
    // The list is committed in every build, but its contents are checked only where WENDRAL_DEV is
    // defined. Of the three texts two are section numbers and one is a radius, as only the arc has
    // one to show.
    ASSERT_EQ(list.texts.size(), 3u);
    EXPECT_EQ(list.texts[0].text, "0");
    EXPECT_NEAR(list.texts[0].position.y, 0.1f, 1e-6f); // left of the straight's middle
    EXPECT_EQ(list.texts[1].text, "1");
    // The arc's middle is at 45 degrees below the centre's right, x = 2 + 1.4142 = 3.4142. The
    // number sits 0.1 from there towards the centre, which takes 0.0707 off x.
    EXPECT_NEAR(list.texts[1].position.x, 2.0f + 2.0f * 0.7071068f - 0.07071068f,
                1e-5f); // towards the centre
    EXPECT_EQ(list.texts[2].text, "r=2.00");
    // The arc of length pi in steps of 0.1: 32 lines, the last one ending at the section's end.
    EXPECT_EQ(list.ShapesOfKind(DisplayShape_Line).size(), 1u + 2u + 2u + 32u);
#endif
}

TEST_F(CircleArcSplineStateTest, StreamWritesVectorsAndNumbers) {
    StringStream stream;
    stream << Vec2f{1, 2} << " " << Vec3f{1, 2, 3} << " " << 0.5f;
    // The two vector types differ in form: Vec2f is written without a space after the comma, Vec3f
    // with one.
    EXPECT_STREQ(stream.CStr(), "{1.000000,2.000000} {1.000000, 2.000000, 3.000000} 0.500000");
}

} // namespace

namespace {

TEST(SplineTurnTest, PointAndArcEnds) {
    SplineTurn turn;
    EXPECT_EQ(turn.m_radiusIdx, SplineTurn::NoIndex);
    EXPECT_EQ(turn.m_entrySectionIdx, SplineTurn::NoIndex);
    Bubble b;
    b.m_center = {1, 1, 2};
    b.m_radius = 2.0f;
    b.m_rotationDirection = CounterClockwise;
    turn = SplineTurn(b, IntermediaryBubble);
    EXPECT_EQ(turn.m_turnType, IntermediaryBubble);
    // The middle is found by going from the centre towards the point by one radius: (4, 1) lies
    // along +x from (1, 1), which gives x = 1 + 2 = 3. The height is the bubble's 2, not the
    // point's 0.
    turn.SetAsPoint({4, 1, 0}, 7, {0, 1}, {1, 0});
    EXPECT_FALSE(turn.m_isArc);
    EXPECT_EQ(turn.m_exitSectionIdx, 7u);
    EXPECT_EQ(turn.m_midDirection.x, 1.0f);
    EXPECT_EQ(turn.m_midPoint.x, 3.0f);
    EXPECT_EQ(turn.m_midPoint.z, 2.0f);
    turn.SetAsPoint({1, 1, 0}, 7, {0, 1}, {0, 1}); // on the centre: no direction
    // The zero offset must not be normalized by dividing by its length. The direction stays zero
    // and the middle falls on the centre.
    EXPECT_EQ(turn.m_midDirection.x, 0.0f);
    EXPECT_EQ(turn.m_midPoint.x, 1.0f);

    // A left quarter turn from east to north: the middle lies south-east of the centre, and the
    // exit direction is the one given, not the chord's.
    turn.SetAsArc({1, -1, 0}, 1, {3, 1, 0}, 2, {1, 0}, {0, 1});
    EXPECT_TRUE(turn.m_isArc);
    EXPECT_EQ(turn.m_exitDirection.y, 1.0f);
    // The entry is offset from the centre by (0, -2) and the exit by (2, 0). The direction halfway
    // between them is (1, -1) scaled to length 1.
    EXPECT_NEAR(turn.m_midDirection.x, 0.70710677f, 1e-6f);
    EXPECT_NEAR(turn.m_midDirection.y, -0.70710677f, 1e-6f);
    EXPECT_NEAR(turn.m_midPoint.x, 1.0f + 2.0f * 0.70710677f, 1e-5f);
}

} // namespace
