/*
 * Checks the geometry of bubbles, which are disks that a path rounds clockwise or
 * counterclockwise. The early tests cover single bubbles and pairs: tangent lines, the middle of a
 * turn and the debug drawing. The later ones fill a bubble array and run its clean-up passes, one
 * shrinking disks until neighbours have a tangent, the other removing disks that add nothing to
 * the border. Expected values can be worked out by hand from the centres and radii given in each
 * case.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/channel/bubble.h"
#include "wendralruntime/channel/bubblearray.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <utility>

using namespace Ostra;

namespace {

using BubbleTest = navtest::BaseSystemTest;

// Every centre gets height 2, which is what the z checks below compare with.
Bubble MakeBubble(float x, float y, float radius, RotationDirection rotation) {
    Bubble b;
    b.m_center = {x, y, 2.0f};
    b.m_radius = radius;
    b.m_rotationDirection = rotation;
    b.m_type = IntermediaryBubble;
    return b;
}

// A counterclockwise bubble has its centre on the left of the path, a clockwise one on the right.
// In the crossing case the radii therefore add up: the sine of the slope is (1 + 1) / 4 = 0.5,
// which gives the direction (0.866, -0.5). In the outer case they cancel out, and the tangent runs
// parallel to the line of centres.
TEST_F(BubbleTest, TangentsFollowTheSignedRadii) {
    struct Case {
        const char *name;
        Bubble a, b;
        bool ok;
        Vec2f direction, onA, onB;
    };
    const Case cases[] = {
        {"crossing",
         MakeBubble(0, 0, 1, Clockwise),
         MakeBubble(4, 0, 1, CounterClockwise),
         true,
         {0.8660254f, -0.5f},
         {0.5f, 0.8660254f},
         {3.5f, -0.8660254f}},
        {"outer",
         MakeBubble(0, 0, 1, CounterClockwise),
         MakeBubble(4, 0, 1, CounterClockwise),
         true,
         {1, 0},
         {0, -1},
         {4, -1}},
        {"point inside",
         MakeBubble(0, 0, 1, CounterClockwise),
         MakeBubble(0.5f, 0, 0, Clockwise),
         false,
         {1, 0},
         {9, 9},
         {9, 9}},
        {"same disk",
         MakeBubble(1, 1, 1, Clockwise),
         MakeBubble(1, 1, 1, Clockwise),
         true,
         {0, 0},
         {1, 1},
         {1, 1}},
    };
    for (const Case &c : cases) {
        // Sentinels show what a failing call writes. For the point inside the disk both points
        // keep their 9s, yet the direction is still set, to (1, 0) towards the second centre. For
        // two equal disks the call succeeds with a zero direction, and the points fall on the
        // shared centre.
        Vec3f onA{9, 9, 9}, onB{9, 9, 9};
        Vec2f d{7, 7};
        EXPECT_EQ(Bubble::ComputeTangentPoints(c.a, c.b, onA, onB, d), c.ok) << c.name;
        EXPECT_NEAR(d.x, c.direction.x, 1e-5f) << c.name;
        EXPECT_NEAR(d.y, c.direction.y, 1e-5f) << c.name;
        EXPECT_NEAR(onA.x, c.onA.x, 1e-5f) << c.name;
        EXPECT_NEAR(onA.y, c.onA.y, 1e-5f) << c.name;
        EXPECT_NEAR(onB.x, c.onB.x, 1e-5f) << c.name;
        EXPECT_NEAR(onB.y, c.onB.y, 1e-5f) << c.name;
        if (c.ok) {
            EXPECT_EQ(onA.z, 2.0f) << c.name;
        }
        Vec2f a2{9, 9}, b2{9, 9};
        EXPECT_EQ(Bubble::ComputeTangentPoints2d(c.a, c.b, a2, b2, d), c.ok) << c.name;
        EXPECT_NEAR(b2.y, c.onB.y, 1e-5f) << c.name;
    }
}

TEST_F(BubbleTest, TurnMidPoint) {
    Vec2f d;
    Vec3f p;
    // Entering along (1, 0), the path touches the disk at its bottom; leaving along (0, 1), at its
    // right. Halfway between them lies (0.707, -0.707), and the radius 2 scales that to the point.
    Bubble::ComputeTurnMidPoint(MakeBubble(0, 0, 2, CounterClockwise), {1, 0}, {0, 1}, d, p);
    EXPECT_NEAR(d.x, 0.7071068f, 1e-6f);
    EXPECT_NEAR(d.y, -0.7071068f, 1e-6f);
    EXPECT_NEAR(p.x, 1.4142135f, 1e-5f);
    EXPECT_NEAR(p.y, -1.4142135f, 1e-5f);
    EXPECT_EQ(p.z, 2.0f);

    // Parallel directions: the normal on the bubble's own side.
    Bubble::ComputeTurnMidPoint(MakeBubble(0, 0, 1, Clockwise), {1, 0}, {1, 0}, d, p);
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.y, 1.0f);
    Bubble::ComputeTurnMidPoint(MakeBubble(0, 0, 1, CounterClockwise), {1, 0}, {1, 0}, d, p);
    EXPECT_EQ(d.y, -1.0f);
}

TEST_F(BubbleTest, NamesAndDisplay) {
    EXPECT_STREQ(GetRotationDirectionName(0), "!!!  Not initialized  !!!");
    EXPECT_STREQ(GetRotationDirectionName(CounterClockwise), "CounterClockwise");

    navtest::RecordingDisplayListManager manager;
    {
        DisplayListScope scope(&manager, true);
        scope.SetNameAndGroup("bubbles", "test");
        Bubble::Display(MakeBubble(1, 1, 0, Clockwise), scope, 16);
        Bubble::Display(MakeBubble(1, 1, 2, CounterClockwise), scope, 16);
        Bubble::Display(MakeBubble(1, 1, 2, UninitializedRotationDirection), scope, 16);
    }
    ASSERT_EQ(manager.committed.size(), 1u);
    const navtest::CommittedList &list = manager.committed[0];
#ifdef WENDRAL_DEV
    // Three shapes for the point, three for the counterclockwise circle, and a lone circle for the
    // bubble without a direction, which gets a text in place of arrows.
    ASSERT_EQ(list.shapes.size(), 7u);
    // A point: a line of height 1 and arrows sized for 0.1.
    EXPECT_EQ(list.shapes[0].kind, u32(DisplayShape_Line));
    // The line's upper end: centre height 2 plus 1.
    EXPECT_EQ(list.shapes[0].params[5], 3.0f);
    EXPECT_EQ(list.shapes[1].kind, u32(DisplayShape_Arrow));
    EXPECT_NEAR(list.shapes[1].params[6], 0.005f, 1e-7f);
    EXPECT_EQ(list.shapes[1].color.m_lineColor, VisualColor(0, 255, 0, 255));
    // Counter-clockwise: P3 -> P2 first.
    EXPECT_EQ(list.shapes[3].kind, u32(DisplayShape_Circle));
    EXPECT_EQ(list.shapes[4].params[0], 2.0f);
    EXPECT_EQ(list.shapes[6].kind, u32(DisplayShape_Circle));
    ASSERT_EQ(list.texts.size(), 1u);
    EXPECT_EQ(list.texts[0].text, "Uninitialized Bubble RotationDirection");
#else
    // In other builds the list is still committed, only with no shapes.
    EXPECT_TRUE(list.shapes.empty());
#endif
}

// A tangent needs the centres to be at least as far apart as the signed radii differ. Opposite
// ways add the radii, so 3.5 + 2.0 = 5.5 over a distance of 5 must shrink; the same way subtracts
// them, so 3.0 - 2.5 = 0.5 over a distance of 2 may stay, although the disks overlap.
TEST_F(BubbleTest, SeparatingLeavesEveryPairATangent) {
    const RotationDirection L = CounterClockwise, R = Clockwise;
    struct Case {
        const char *name;
        Bubble a, b;
        bool shrinks;
    };
    const Case cases[] = {
        {"opposite ways overlapping", MakeBubble(0, 0, 3.5f, L), MakeBubble(5, 0, 2.0f, R), true},
        {"opposite ways apart", MakeBubble(0, 0, 2.0f, L), MakeBubble(5, 0, 2.0f, R), false},
        {"same way, one holding the other", MakeBubble(0, 0, 3.0f, L), MakeBubble(1, 0, 0.5f, L), true},
        {"same way overlapping", MakeBubble(0, 0, 3.0f, R), MakeBubble(2, 0, 2.5f, R), false},
        {"a point inside", MakeBubble(0, 0, 2.0f, L), MakeBubble(0.9f, 0, 0.0f, R), true},
        {"same centre, same radius", MakeBubble(0, 0, 1.0f, L), MakeBubble(0, 0, 1.0f, L), false},
    };
    for (const Case &c : cases) {
        BubbleArray bubbles;
        ASSERT_TRUE(bubbles.m_bubbles.PushBack(c.a));
        ASSERT_TRUE(bubbles.m_bubbles.PushBack(c.b));
        EXPECT_EQ(bubbles.SeparateBubbles() > 0, c.shrinks) << c.name;
        const Bubble &a = bubbles[0], &b = bubbles[1];
        Vec2f d;
        // Asked both ways round, as either bubble may come first on a path.
        EXPECT_TRUE(Bubble::ComputeTangentDirection(a, b, d)) << c.name;
        EXPECT_TRUE(Bubble::ComputeTangentDirection(b, a, d)) << c.name;
        EXPECT_LE(a.m_radius, c.a.m_radius) << c.name;
        EXPECT_LE(b.m_radius, c.b.m_radius) << c.name;
    }
    // Opposite ways share the gap by their radii; the larger of a same-way pair shrinks alone.
    auto separated = [](const Bubble &a, const Bubble &b) {
        BubbleArray pair;
        EXPECT_TRUE(pair.m_bubbles.PushBack(a) && pair.m_bubbles.PushBack(b));
        pair.SeparateBubbles();
        return std::make_pair(pair[0].m_radius, pair[1].m_radius);
    };
    // The radii add up to exactly the distance, 4, and touching already counts as too close. Both
    // shrink to 98 percent of it in total, split 3 to 1: 2.94 and 0.98.
    const auto opposite = separated(MakeBubble(0, 0, 3.0f, L), MakeBubble(4, 0, 1.0f, R));
    EXPECT_NEAR(opposite.first, 0.98f * 3.0f, 1e-5f);
    EXPECT_NEAR(opposite.second, 0.98f * 1.0f, 1e-5f);
    const auto same = separated(MakeBubble(0, 0, 3.0f, L), MakeBubble(1, 0, 0.5f, L));
    // The smaller radius, 0.5, plus 98 percent of the distance 1 gives 1.48 for the larger disk.
    EXPECT_NEAR(same.first, 0.5f + 0.98f, 1e-5f);
    EXPECT_EQ(same.second, 0.5f);
}

TEST_F(BubbleTest, DroppingBubblesCoveredByTheirWaysNeighbours) {
    // A clockwise border from (0, 0) to (4, 0) with one bubble between, a counterclockwise one
    // across, and the start and end bubbles: the middle one goes when its disk lies in the hull of
    // its neighbours' (a point on a straight stretch of border), however near the one before.
    const RotationDirection L = CounterClockwise, R = Clockwise;
    struct Case {
        const char *name;
        float x, y, radius;
        bool dropped;
    };
    // Between radius 1.0 at x = 0 and 0.8 at x = 4, the hull has room for 0.9 at x = 2, so 1.0
    // sticks out there. The first case exceeds its room by less than a millimetre (1.0 against
    // 0.99935) and still goes: the pass has a tolerance, which covers 3 mm but not 2 cm.
    const Case cases[] = {
        {"on the stretch, 13 mm past its neighbour", 0.013f, 0.0f, 1.0f, true},
        {"on the stretch, the radius between", 2.0f, 0.0f, 0.9f, true},
        {"3 mm off the stretch", 2.0f, 0.003f, 0.9f, true},
        {"a larger disk", 2.0f, 0.0f, 1.0f, false},
        {"a corner 2 cm in", 2.0f, -0.02f, 0.9f, false},
        {"a corner 2 cm out", 2.0f, 0.02f, 0.9f, false},
    };
    for (const Case &c : cases) {
        BubbleArray bubbles;
        Bubble start = MakeBubble(-2, -1, 0, L), end = MakeBubble(6, -1, 0, L);
        start.m_type = StartBubble;
        end.m_type = EndBubble;
        // The bubble under test is at index 4. The counterclockwise one at index 3 sits between it
        // and its clockwise neighbour, so neighbours have to be found by rotation and not by
        // index.
        for (const Bubble &b : {start, start, MakeBubble(0, 0, 1.0f, R), MakeBubble(1, -3, 1.0f, L),
                                MakeBubble(c.x, c.y, c.radius, R), MakeBubble(4, 0, 0.8f, R), end, end})
            ASSERT_TRUE(bubbles.m_bubbles.PushBack(b));
        EXPECT_EQ(bubbles.DropCoveredBubbles(), c.dropped ? 1u : 0u) << c.name;
        ASSERT_EQ(bubbles.GetCount(), c.dropped ? 7u : 8u) << c.name;
        // The other border's bubble keeps its place, and the clockwise bubble at x = 4 moves from
        // index 5 to 4 when the one before it is dropped.
        EXPECT_EQ(bubbles[3].m_rotationDirection, L) << c.name;
        EXPECT_EQ(bubbles[c.dropped ? 4 : 5].m_center.x, 4.0f) << c.name;
    }
}

} // namespace
