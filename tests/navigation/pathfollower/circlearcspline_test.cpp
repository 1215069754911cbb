/*
 * Checks splines made of circle arcs and straight sections: their lengths, tangents, joining,
 * cutting, serialized form and display. A section is set up from a bubble and two end points, then
 * has its tangents and length computed; a spline holds sections in order. Positions walk along a
 * spline by distance and hold a pointer to their section, so they depend on the spline staying in
 * place. Most tests use quarter circles of radius 2, whose length is exactly pi, so expected
 * distances can be worked out by hand.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/blobseeds.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/pathfollower/circlearcspline.h"
#include "wendralruntime/pathfollower/circlearcsplineblob.h"
#include "wendralruntime/pathfollower/positiononcirclearcspline.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <cfloat>
#include <cmath>
#include <vector>

using namespace Ostra;

namespace {

constexpr float Pi = 3.14159265f;

// The derived values are computed last, as they depend on the bubble and the end points. The end
// points must already lie on the circle; nothing here moves them onto it.
CircleArcSplineSection Arc(Vec3f centre, float radius, RotationDirection direction, Vec3f start, Vec3f end) {
    CircleArcSplineSection s;
    s.m_bubble.m_center = centre;
    s.m_bubble.m_radius = radius;
    s.m_bubble.m_rotationDirection = direction;
    s.m_startPos = start;
    s.m_endPos = end;
    s.ComputeStartTangent();
    s.ComputeEndTangent();
    s.ComputeLength();
    return s;
}

CircleArcSplineSection Straight(Vec3f start, Vec3f end) {
    CircleArcSplineSection s;
    // This special radius is what marks a section as straight; the bubble's centre and direction
    // keep their defaults.
    s.m_bubble.m_radius = CircleArcStraightRadius;
    s.m_startPos = start;
    s.m_endPos = end;
    s.ComputeStartTangent();
    s.ComputeEndTangent();
    s.ComputeLength();
    return s;
}

CircleArcSpline SplineOf(std::vector<CircleArcSplineSection> sections) {
    CircleArcSpline spline;
    spline.AppendSections(sections.data(), u32(sections.size()));
    return spline;
}

class CircleArcSplineTest : public navtest::BaseSystemTest {};

TEST_F(CircleArcSplineTest, QuarterArcLengthsPositionsAndTangents) {
    const CircleArcSplineSection ccw = Arc({0, 0, 0}, 2.0f, CounterClockwise, {2, 0, 0}, {0, 2, 0});
    EXPECT_NEAR(ccw.m_startTangent.y, 1.0f, 1e-6f);
    EXPECT_NEAR(ccw.m_endTangent.x, -1.0f, 1e-6f);
    // A quarter turn at radius 2: 2 x pi/2 = pi.
    EXPECT_NEAR(ccw.m_length, Pi, 1e-5f);
    const CircleArcSplineSection cw = Arc({0, 0, 0}, 2.0f, Clockwise, {2, 0, 0}, {0, 2, 0});
    EXPECT_NEAR(cw.m_startTangent.y, -1.0f, 1e-6f);
    // The same end points taken clockwise go the long way round, three quarters of the circle: 2 x
    // 3pi/2 = 3pi.
    EXPECT_NEAR(cw.m_length, 3.0f * Pi, 1e-4f);

    Vec2f tangent;
    // A distance of pi/2 at radius 2 is an angle of pi/4, hence the point (sqrt 2, sqrt 2) and a
    // tangent at 135 degrees.
    const Vec3f p = ccw.ComputePositionAtDistance(Pi / 2.0f, &tangent);
    EXPECT_NEAR(p.x, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(p.y, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(tangent.x, -0.7071f, 1e-4f);
    EXPECT_NEAR(tangent.y, 0.7071f, 1e-4f);
    // The inverse of the call above: the point found at pi/2 gives pi/2 back.
    EXPECT_NEAR(ccw.GetDistanceFromStart(p), Pi / 2.0f, 1e-5f);
    EXPECT_EQ(ccw.GetDistanceFromStart(ccw.m_endPos), ccw.m_length); // exactly, not by the angle
    EXPECT_EQ(cw.GetDistanceFromStart(cw.m_endPos), cw.m_length);
    // From (0, -2) clockwise to the end at (0, 2) is half the circle, 2 x pi.
    EXPECT_NEAR(cw.GetDistanceToEnd(Vec3f{0, -2, 0}), 2.0f * Pi, 1e-4f);
}

TEST_F(CircleArcSplineTest, StraightSections) {
    const CircleArcSplineSection flat = Straight({1, 1, 0}, {1, 1, 5});
    EXPECT_EQ(flat.m_length, 0.0f); // the altitude does not count
    // Without any horizontal extent there is no direction, and the tangent is the zero vector
    // rather than the result of a division by zero.
    EXPECT_EQ(flat.m_startTangent.x, 0.0f);
    EXPECT_EQ(flat.m_startTangent.y, 0.0f);
    // Too short to interpolate on: a distance of 0.0001, a fifth of the way, already gives the
    // end, while zero or a negative distance gives the start.
    const CircleArcSplineSection tiny = Straight({0, 0, 0}, {0.0005f, 0, 0});
    const struct {
        float distance;
        float x;
    } jumps[] = {{0.0f, 0.0f}, {0.0001f, 0.0005f}, {-1.0f, 0.0f}};
    for (const auto &j : jumps)
        EXPECT_EQ(tiny.ComputePositionAtDistance(j.distance).x, j.x) << j.distance;
    const CircleArcSplineSection s = Straight({0, 0, 0}, {4, 0, 2});
    EXPECT_EQ(s.m_length, 4.0f);
    const Vec3f half = s.ComputePositionAtDistance(2.0f);
    EXPECT_EQ(half.x, 2.0f);
    // Altitude does not add to the length but is interpolated along it: 2 of 4 m gives half of the
    // rise of 2.
    EXPECT_EQ(half.z, 1.0f);
    // The point is projected on the segment, so its 7 m sideways do not matter.
    EXPECT_EQ(s.GetDistanceFromStart(Vec3f{3, 7, 0}), 3.0f);
}

TEST_F(CircleArcSplineTest, AppendingMergesAlignedStraightsAndArcsOfOneBubble) {
    CircleArcSpline spline = SplineOf({Straight({0, 0, 0}, {1, 0, 0})});
    // The appended piece rises 0.1 over 1, about 5.7 degrees, so the existing section is stretched
    // to its end instead of a second one being added.
    spline.AppendSpline(SplineOf({Straight({1, 0, 0}, {2, 0.1f, 0})})); // within about 8 degrees
    ASSERT_EQ(spline.GetSectionCount(), 1u);
    EXPECT_EQ(spline.GetSection(0).m_endPos.x, 2.0f);
    spline.AppendSpline(SplineOf({Straight({2, 0.1f, 0}, {2, 2, 0})}));
    // This piece goes straight up, far from the direction of the merged section, so it stays
    // separate.
    EXPECT_EQ(spline.GetSectionCount(), 2u);

    CircleArcSpline arcs = SplineOf({Arc({0, 0, 0}, 2.0f, CounterClockwise, {2, 0, 0}, {0, 2, 0})});
    // The second arc continues the first on the same circle, so the two join and the stray
    // straight before it vanishes: four sections in, two out.
    arcs.AppendSpline(SplineOf({Straight({5, 5, 0}, {6, 5, 0}),
                                Arc({0, 0, 0}, 2.0f, CounterClockwise, {0, 2, 0}, {-2, 0, 0}),
                                Straight({-2, 0, 0}, {-2, -1, 0})}));
    ASSERT_EQ(arcs.GetSectionCount(), 2u); // the arc grew to the half circle, the straight after it
    EXPECT_NEAR(arcs.GetSection(0).m_length, 2.0f * Pi, 1e-4f);
    EXPECT_EQ(arcs.GetSection(1).m_endPos.y, -1.0f);

    // A straight after an arc starts where the arc ends.
    CircleArcSpline joined = SplineOf({Arc({0, 0, 0}, 2.0f, CounterClockwise, {2, 0, 0}, {0, 2, 0})});
    joined.AppendSpline(SplineOf({Straight({0.1f, 2, 0}, {-3, 2, 0})}));
    ASSERT_EQ(joined.GetSectionCount(), 2u);
    // The end already in the spline wins: the appended start moves from x = 0.1 to 0, which keeps
    // the spline continuous.
    EXPECT_EQ(joined.GetSection(1).m_startPos.x, 0.0f);
}

TEST_F(CircleArcSplineTest, CutsAndTrims) {
    // Lengths are 4, pi and 4. Each section starts where the last one ends, with the same tangent
    // there.
    const std::vector<CircleArcSplineSection> three = {
        Straight({0, 0, 0}, {4, 0, 0}), Arc({4, 2, 0}, 2.0f, CounterClockwise, {4, 0, 0}, {6, 2, 0}),
        Straight({6, 2, 0}, {6, 6, 0})};
    CircleArcSpline spline = SplineOf(three);
    // The end names section 3 while the last index is 2. The trim is refused as a whole: the valid
    // start cut is not applied either, as the unchanged count and end show.
    EXPECT_FALSE(
        spline.Trim({1, 0, 0}, 0, CircleArcPosition_Inside, 0, {6, 3, 0}, 3, CircleArcPosition_Inside, 2));
    EXPECT_EQ(spline.GetSectionCount(), 3u);
    EXPECT_EQ(spline.GetSection(2).m_endPos.y, 6.0f);

    ASSERT_TRUE(
        spline.Trim({1, 0.5f, 0}, 0, CircleArcPosition_Inside, 7, {6, 3, 0}, 2, CircleArcPosition_Inside, 8));
    ASSERT_EQ(spline.GetSectionCount(), 3u);
    EXPECT_EQ(spline.GetSection(0).m_startPos.x, 1.0f);
    EXPECT_EQ(spline.GetSection(0).m_startPos.y, 0.0f); // projected on the segment
    EXPECT_EQ(spline.GetSection(0).m_startChannelSectionIdx, 7u);
    // Lengths are recomputed after the cut: 4 - 1 = 3 at the start, and from y = 2 to y = 3 is 1
    // at the end.
    EXPECT_EQ(spline.GetSection(0).m_length, 3.0f);
    EXPECT_EQ(spline.GetSection(2).m_length, 1.0f);

    CircleArcSpline arc = SplineOf(three);
    // The point lies 1.5 radii from the centre (4, 2) at -45 degrees, off the circle and halfway
    // through the quarter arc. Brought onto the circle, it leaves 2 x pi/4 = pi/2 of the arc.
    ASSERT_TRUE(arc.CutEnd({4 + 2 * 0.7071068f * 1.5f, 2 - 2 * 0.7071068f * 1.5f, 0}, 1,
                           CircleArcPosition_Inside, 3));
    ASSERT_EQ(arc.GetSectionCount(), 2u);
    EXPECT_NEAR(arc.GetSection(1).m_length, Pi / 2.0f, 1e-4f); // the point moved onto the circle
    // Section 1 is the last one after the cut above, so starting at its end leaves nothing. That
    // counts as success with an empty spline, not as a failure.
    ASSERT_TRUE(arc.CutStart({}, 1, CircleArcPosition_AtEnd, 0));
    EXPECT_TRUE(arc.IsEmpty());
}

TEST_F(CircleArcSplineTest, PositionsWalkAcrossSections) {
    CircleArcSpline spline = SplineOf({Straight({0, 0, 0}, {4, 0, 0}),
                                       Arc({4, 2, 0}, 2.0f, CounterClockwise, {4, 0, 0}, {6, 2, 0}),
                                       Straight({6, 2, 0}, {6, 6, 0})});
    PositionOnCircleArcSpline p;
    EXPECT_FALSE(p.IsValid());
    p.InitAtSplineStart(&spline);
    ASSERT_TRUE(p.IsValid());
    // This passes the first straight (4) and the arc (pi) and ends 1 m into the last straight, at
    // y = 3, with 3 m to go.
    p.Move(4.0f + Pi + 1.0f);
    EXPECT_EQ(p.m_sectionIdx, 2u);
    EXPECT_NEAR(p.m_position.y, 3.0f, 1e-4f);
    EXPECT_NEAR(p.GetDistanceFromSplineStart(), 5.0f + Pi, 1e-4f);
    EXPECT_NEAR(p.GetRemainingDistance(), 3.0f, 1e-4f);

    PositionOnCircleArcSpline start;
    start.InitAtSplineStart(&spline);
    float d = 0.0f;
    ASSERT_TRUE(p.ComputeDistanceTo(start, d));
    // The distance is signed: negative when the other position lies behind this one.
    EXPECT_NEAR(d, -(5.0f + Pi), 1e-4f);
    EXPECT_TRUE(start.IsStrictlyBefore(p));
    EXPECT_FALSE(p.IsStrictlyBefore(start));

    p.Move(100.0f); // stops at the end with the last tangent
    EXPECT_EQ(p.m_sectionIdx, 2u);
    EXPECT_EQ(p.m_position.y, 6.0f);
    EXPECT_EQ(p.m_tangent.y, 1.0f);
    EXPECT_EQ(p.GetRemainingDistance(), 0.0f);
    // From the end at 8 + pi this goes back to 3 m from the start, crossing two section borders.
    p.MoveBackward(5.0f + Pi);
    EXPECT_EQ(p.m_sectionIdx, 0u);
    EXPECT_NEAR(p.m_position.x, 3.0f, 1e-4f);
    p.MoveBackward(100.0f);
    // Going back stops at the spline's start, just as Move stops at its end.
    EXPECT_EQ(p.m_distanceOnSection, 0.0f);

    EXPECT_TRUE(start.GoToNextArcSection());
    EXPECT_EQ(start.m_sectionIdx, 1u);
    // Section 1 is the only arc, so a second search fails; the search for a straight below still
    // finds section 2.
    EXPECT_FALSE(start.GoToNextArcSection());
    EXPECT_TRUE(start.GoToNextStraightSection());
    EXPECT_EQ(start.m_sectionIdx, 2u);

    // An owner copying the spline re-points its positions.
    CircleArcSpline copy = spline;
    // The copied position still points at a section of the old spline. Repoint looks the same
    // section index up in the new one; without it the pointer would dangle once the old spline is
    // gone.
    PositionOnCircleArcSpline moved = start;
    moved.Repoint(&copy);
    EXPECT_EQ(moved.m_section, &copy.GetSection(2));
    EXPECT_TRUE(moved.IsValid());
}

TEST_F(CircleArcSplineTest, BlobsRoundTripAndRefuseArraysOutsideThem) {
    CircleArcSpline spline = SplineOf(
        {Straight({0, 0, 0}, {4, 0, 0}), Arc({4, 2, 0}, 2.0f, CounterClockwise, {4, 0, 0}, {6, 2, 0})});
    const std::vector<u8> b = navtest::BuiltBlob<CircleArcSplineBlob>(CircleArcSplineBlobBuilder(spline));
    // A header of 12 bytes and 72 for each section: 156 bytes here.
    ASSERT_EQ(b.size(), 12u + 2 * 72u);
    navtest::KeepRawSeed(b, "circle_arc_spline");
    // Within a section's 72 bytes the radius is at offset 52 and the rotation direction at 60;
    // skipping 12 + 72 bytes reaches the arc. These checks pin the layout, so moving a field
    // breaks them.
    EXPECT_EQ(navtest::FloatAt(b, 12 + 72 + 52), 2.0f);
    EXPECT_EQ(navtest::WordAt(b, 12 + 72 + 60), u32(CounterClockwise));
    CircleArcSpline back;
    ASSERT_TRUE(InitCircleArcSplineFromBlob(back, *reinterpret_cast<const CircleArcSplineBlob *>(b.data()),
                                            u32(b.size())));
    ASSERT_EQ(back.GetSectionCount(), 2u);
    EXPECT_NEAR(back.GetSection(1).m_length, Pi, 1e-4f);
    // Four bytes short, the last section would reach past the blob. The call fails and leaves the
    // two sections read earlier untouched.
    EXPECT_FALSE(InitCircleArcSplineFromBlob(back, *reinterpret_cast<const CircleArcSplineBlob *>(b.data()),
                                             u32(b.size() - 4)));
    EXPECT_EQ(back.GetSectionCount(), 2u);

    PositionOnCircleArcSpline p;
    p.InitAtSplineStart(&spline);
    // 5 m is 1 m into the arc, so the section index stored at byte 24 is 1.
    p.Move(5.0f);
    const std::vector<u8> q =
        navtest::BuiltBlob<PositionOnCircleArcSplineBlob>(PositionOnCircleArcSplineBlobBuilder(9, p));
    navtest::KeepRawSeed(q, "position_on_circle_arc_spline");
    EXPECT_EQ(navtest::WordAt(q, 0), 9u);
    EXPECT_EQ(navtest::WordAt(q, 24), 1u);
    // Six words are 24 bytes, ending just before the section index at byte 24, so the swap must
    // refuse the blob.
    std::vector<u32> shortBlob(6, 1);
    EXPECT_FALSE(
        SwapBlobOfType<PositionOnCircleArcSplineBlob>(Endianness_ForeignToNative, shortBlob.data(), 24));
}

TEST_F(CircleArcSplineTest, DisplayDrawsEachSectionIntoItsFourLists) {
    CircleArcSpline spline = SplineOf(
        {Straight({0, 0, 0}, {4, 0, 0}), Arc({4, 2, 0}, 2.0f, CounterClockwise, {4, 0, 0}, {6, 2, 0})});
    spline.GetSection(1).m_startChannelSectionIdx = 3;
    CircleArcSplineDisplayConfig config;
    config.m_showRadii = true;
    navtest::RecordingDisplayListManager manager;
    {
        // The scopes live in a block of their own so that they have ended before the manager is
        // asked for the lists.
        DisplayListScope shapes(&manager, true), markers(&manager, true), texts(&manager, true),
            details(&manager, true);
        shapes.SetNameAndGroup("shapes", "spline");
        markers.SetNameAndGroup("markers", "spline");
        texts.SetNameAndGroup("texts", "spline");
        details.SetNameAndGroup("details", "spline");
        spline.Display(config, &shapes, &markers, &texts, &details);
    }
#ifdef WENDRAL_DEV
    // Drawn content is checked only in builds with WENDRAL_DEV; elsewhere the test merely runs the
    // display calls.
    ASSERT_EQ(manager.Named("shapes").size(), 1u);
    const navtest::CommittedList &shapes = *manager.Named("shapes")[0];
    ASSERT_EQ(shapes.shapes.size(), 2u);
    EXPECT_EQ(shapes.shapes[0].kind, u32(DisplayShape_Line));
    EXPECT_EQ(shapes.shapes[1].kind, u32(DisplayShape_CircleArc));
    // Two arrows for each of the two sections.
    EXPECT_EQ(manager.Named("markers")[0]->ShapesOfKind(DisplayShape_Arrow).size(), 4u);
    const navtest::CommittedList &texts = *manager.Named("texts")[0];
    ASSERT_EQ(texts.texts.size(), 4u);
    // Each section writes two texts, so index 2 is the first text of the arc, which shows the
    // channel section index set above.
    EXPECT_EQ(texts.texts[2].text, "3");
    // The first detail text is already the arc's radius, although the straight is drawn before it:
    // a straight section writes no radius.
    EXPECT_EQ(manager.Named("details")[0]->texts[0].text, "r=2.00");
#endif
}

} // namespace
