// The circle-arc spline computer on hand-made channels: results, bubble array, constraints,
// validation and its debug layers.
#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/blob/blobfile.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/files/fileopener.h"
#include "wendralruntime/pathfollower/circlearcsplinecomputer.h"
#include "wendralruntime/pathfollower/splineinputblob.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace Ostra;

namespace {

// Gates at x = 0, 2, 4, ... around centres in y, closed behind the first and beyond the last gate.
// Section i lies between x = 2(i - 1) and x = 2i.
Ptr<Channel> SplineGatesChannel(const std::vector<float> &centres, const std::vector<float> &halfWidths,
                                const std::vector<u32> &types = {}) {
    // centres must hold at least one entry and halfWidths as many: both are indexed by the same i,
    // and the first and last gates are read back below.
    Ptr<Channel> c;
    c.Adopt(new Channel());
    const u32 n = u32(centres.size());
    for (u32 i = 0; i < n; ++i) {
        Gate g;
        // An explicit type wins; a list shorter than the gates falls back to the default. Five
        // gates without types become Start, three WidthAdjustment and End. A single gate would be
        // Start, since i == 0 is asked first.
        g.m_type = i < types.size() ? types[i]
                   : i == 0         ? GateType_Start
                   : i + 1 == n     ? GateType_End
                                    : GateType_WidthAdjustment;
        const float x = 2.0f * float(i);
        // The channel runs along +x, so left is +y. Centre 1 with half width 2 puts the left
        // corner at y = 3 and the right one at y = -1.
        g.m_leftPos = {x, centres[i] + halfWidths[i], 0};
        g.m_pathPos = {x, centres[i], 0};
        g.m_rightPos = {x, centres[i] - halfWidths[i], 0};
        c->m_gates.PushBack(g);
    }
    const Gate &first = c->m_gates[0], &last = c->m_gates[n - 1];
    // Walks from the first gate's left corner back 2 m and round to its right corner. For half
    // width 2 the points are (0, 2), (-2, 2), (-2, -2), (0, -2.0001) and (0, -2): the last but one
    // stays just off the corner, so the final edge is very short but not zero.
    for (const Vec2f &p :
         {Vec2f{first.m_leftPos.x, first.m_leftPos.y}, Vec2f{-2.0f, first.m_leftPos.y},
          Vec2f{-2.0f, first.m_rightPos.y}, Vec2f{first.m_rightPos.x, first.m_rightPos.y - 1e-4f},
          Vec2f{first.m_rightPos.x, first.m_rightPos.y}})
        c->m_preChannelPolyline.PushBack(p);
    const float end = last.m_leftPos.x + 2.0f;
    // The far box goes the other way round, from the right corner to the left one. With five gates
    // the last stands at x = 8 and the box closes at x = 10.
    for (const Vec2f &p : {Vec2f{last.m_rightPos.x, last.m_rightPos.y}, Vec2f{end, last.m_rightPos.y},
                           Vec2f{end, last.m_leftPos.y}, Vec2f{last.m_leftPos.x, last.m_leftPos.y + 1e-4f},
                           Vec2f{last.m_leftPos.x, last.m_leftPos.y}})
        c->m_postChannelPolyline.PushBack(p);
    // Comes after the gates and both closing polylines are in place. BubbleArrayLayout later reads
    // m_leftWidth from a gate, which is not filled in by hand here.
    c->ComputeWidths();
    return c;
}

// Gates across a polyline path, each square to the path's direction there, of one half width.
Ptr<Channel> SplinePolylineChannel(const std::vector<Vec2f> &path, float halfWidth) {
    // path needs at least two points, and the neighbours of a point must not coincide, or there is
    // no direction to normalise.
    Ptr<Channel> c;
    c.Adopt(new Channel());
    const u32 n = u32(path.size());
    std::vector<Vec2f> normals(n);
    for (u32 i = 0; i < n; ++i) {
        // An inner gate takes the direction between its two neighbours, an end gate that of its
        // single edge. For (4, 0), (6, 0), (8, 2) the middle gate looks along (4, 2), about
        // (0.894, 0.447) once normalised, so it stands halfway into the bend.
        const Vec2f a = path[i == 0 ? 0 : i - 1], b = path[i + 1 == n ? i : i + 1];
        Vec2f d;
        Vec2f{b.x - a.x, b.y - a.y}.GetNormalized(d);
        // The direction turned a quarter counter-clockwise, so the normal points to the left of
        // travel, which is the side m_leftPos is put on. Direction (1, 0) gives (0, 1).
        normals[i] = {-d.y, d.x};
        Gate g;
        g.m_type = i == 0 ? GateType_Start : i + 1 == n ? GateType_End : GateType_WidthAdjustment;
        g.m_pathPos = {path[i].x, path[i].y, 0};
        g.m_leftPos = {path[i].x + halfWidth * normals[i].x, path[i].y + halfWidth * normals[i].y, 0};
        g.m_rightPos = {path[i].x - halfWidth * normals[i].x, path[i].y - halfWidth * normals[i].y, 0};
        c->m_gates.PushBack(g);
    }
    // Closing boxes 2 m deep behind the first gate and beyond the last.
    const auto box = [](const Gate &g, const Vec2f &outward, bool fromLeft, Array<Vec2f> &out) {
        // Picks the corner the box starts from: left for the pre-channel box and right for the
        // post-channel one, the same order as in SplineGatesChannel.
        const Vec3f &p = fromLeft ? g.m_leftPos : g.m_rightPos, &q = fromLeft ? g.m_rightPos : g.m_leftPos;
        out.PushBack({p.x, p.y});
        out.PushBack({p.x + 2 * outward.x, p.y + 2 * outward.y});
        out.PushBack({q.x + 2 * outward.x, q.y + 2 * outward.y});
        out.PushBack({q.x + 1e-4f * outward.x, q.y + 1e-4f * outward.y});
        out.PushBack({q.x, q.y});
    };
    // Turns the normal back into a direction out of the channel. For a path along (1, 0) the
    // normal is (0, 1), which gives (-1, 0) behind the first gate and, with the signs swapped on
    // the next line, (1, 0) beyond the last.
    box(c->m_gates[0], {-normals[0].y, normals[0].x}, true, c->m_preChannelPolyline);
    box(c->m_gates[n - 1], {normals[n - 1].y, -normals[n - 1].x}, false, c->m_postChannelPolyline);
    c->ComputeWidths();
    return c;
}

// Keeps the order of the list, so a channel's place in it is the index to pass to SplineAt.
Ptr<ChannelArray> SplineArrayOf(std::vector<Ptr<Channel>> channels) {
    Ptr<ChannelArray> a;
    a.Adopt(new ChannelArray());
    for (Ptr<Channel> &c : channels)
        a->m_channels.PushBack(c);
    return a;
}

// Checks nothing, so tests can also build positions that are out of range. Section i ends at gate
// i: in a channel from SplineGatesChannel, x = 1 is in section 1 and x = 7 in section 4.
SplineChannelPosition SplineAt(const Ptr<ChannelArray> &array, u32 channel, u32 section) {
    SplineChannelPosition p;
    p.m_channelArray = array;
    p.m_channelIdx = channel;
    p.m_sectionIdx = section;
    return p;
}

// For unit vectors this is the cosine of the angle between them.
float SplineDot(const Vec2f &a, const Vec2f &b) {
    return a.x * b.x + a.y * b.y;
}

// Holds one configuration, one computer and the channel array under test. A test fills array,
// calls Run or Initialize plus Compute, then reads the results from the computer's public members.
class CircleArcSplineComputerTest : public navtest::BaseSystemTest {
protected:
    // Built on the test's own memory system.
    void SetUp() override {
        // The base set-up has to come first, because config and computer are constructed right
        // after it and rely on it.
        BaseSystemTest::SetUp();
        config.emplace();
        computer.emplace();
    }
    void TearDown() override {
        // Undone in reverse: the computer goes first, since Initialize gave it the address of
        // config and positions that refer to array. The base comes last, when nothing built on it
        // is left.
        computer.reset();
        array = nullptr;
        config.reset();
        BaseSystemTest::TearDown();
    }
    // A straight corridor along x of gateCount gates, 2 m apart, of the given half width.
    void Straight(u32 gateCount, float halfWidth) {
        array = SplineArrayOf({SplineGatesChannel(std::vector<float>(gateCount, 0.0f),
                                                  std::vector<float>(gateCount, halfWidth))});
    }
    // Both positions are in channel 0 of array. The tangents are not arguments of Initialize but
    // members set between it and Compute; left at {}, that end is free. The return value is the
    // overall result, while the result of each profile is in m_outputs.
    u32 Run(const Vec3f &start, u32 startSection, const Vec3f &end, u32 endSection, Vec2f startTangent = {},
            Vec2f endTangent = {}) {
        computer->Initialize(&*config, start, SplineAt(array, 0, startSection), end,
                             SplineAt(array, 0, endSection));
        computer->m_startTangent = startTangent;
        computer->m_endTangent = endTangent;
        return computer->Compute();
    }
    // Every section meets the next along one tangent, within a degree.
    static void ExpectTangentContinuous(const CircleArcSpline &spline) {
        // Written as k + 1 < count, so an empty spline or a single section passes without any
        // comparison instead of wrapping below zero.
        for (u32 k = 0; k + 1 < spline.GetSectionCount(); ++k) {
            const CircleArcSplineSection &a = spline.GetSection(k), &b = spline.GetSection(k + 1);
            // The cosine of one degree is about 0.99985, so 0.99984 allows a hair more than that.
            // The test relies on both tangents being unit vectors.
            EXPECT_GE(SplineDot(a.ComputeTangentAt(a.m_endPos), b.ComputeTangentAt(b.m_startPos)), 0.99984f)
                << k;
        }
    }

    std::optional<SplineComputationConfig> config;
    std::optional<CircleArcSplineComputer> computer;
    Ptr<ChannelArray> array;
};

TEST_F(CircleArcSplineComputerTest, InputsThatDoNotDesignateOneStretchGiveFour) {
    Straight(5, 2.0f);
    Ptr<ChannelArray> other =
        SplineArrayOf({SplineGatesChannel({0, 0, 0}, {1, 1, 1}), SplineGatesChannel({0, 0, 0}, {1, 1, 1})});
    struct Case {
        const char *name;
        SplineChannelPosition start, end;
    };
    // Five gates bound sections 0 to 5, so 6 is out of range. The array holds a single channel, so
    // channel 1 is as well.
    const Case cases[] = {
        {"end below start", SplineAt(array, 0, 3), SplineAt(array, 0, 2)},
        {"two channels", SplineAt(other, 0, 1), SplineAt(other, 1, 1)},
        {"section past the gates", SplineAt(array, 0, 1), SplineAt(array, 0, 6)},
        {"channel past the array", SplineAt(array, 1, 1), SplineAt(array, 0, 2)},
        {"no array", SplineChannelPosition(), SplineAt(array, 0, 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        computer->Initialize(&*config, {1, 0, 0}, c.start, {7, 0, 0}, c.end);
        EXPECT_EQ(computer->Compute(), u32(CircleArcSplineComputer_Failed_InvalidInputs));
        // A refused input must leave no output behind, so a caller cannot mistake one for a
        // result.
        EXPECT_EQ(computer->m_outputs.GetSize(), 0u);
    }
}

TEST_F(CircleArcSplineComputerTest, ProfilesDecideTheOutputs) {
    Straight(5, 2.0f);
    // With no profile there is nothing to compute for. That still counts as a success, so a
    // success alone does not promise that m_outputs has an entry.
    config->m_radiusProfiles.m_profiles.Clear();
    EXPECT_EQ(Run({1, 0, 0}, 1, {7, 0, 0}, 4), u32(CircleArcSplineComputer_Success));
    EXPECT_EQ(computer->m_outputs.GetSize(), 0u);

    // A profile without radii keeps the raw turns; the default one runs the enlargement.
    RadiusProfile bare;
    bare.m_name = "bare";
    config->m_radiusProfiles.m_profiles.PushBack(bare);
    RadiusProfile standard;
    standard.SetDefault();
    config->m_radiusProfiles.m_profiles.PushBack(standard);
    EXPECT_EQ(Run({1, 0, 0}, 1, {7, 0, 0}, 4), u32(CircleArcSplineComputer_Success));
    // One output per profile, in the order of the profiles.
    ASSERT_EQ(computer->m_outputs.GetSize(), 2u);
    for (const CircleArcSplineComputerOutput &o : computer->m_outputs) {
        EXPECT_EQ(o.m_result, u32(CircleArcSplineComputer_Success));
        // Straight and free at both ends: one straight section from start to end.
        ASSERT_EQ(o.m_spline.GetSectionCount(), 1u);
        const CircleArcSplineSection &s = o.m_spline.GetSection(0);
        EXPECT_TRUE(s.IsStraight());
        // Exact comparison works because the ends of the section are the given points themselves,
        // not results of arithmetic.
        EXPECT_EQ(s.m_startPos.x, 1.0f);
        EXPECT_EQ(s.m_endPos.x, 7.0f);
        EXPECT_TRUE(computer->Validate(o, o.m_result, o.m_warnings, false));
    }
    // Only the start and end turns are left: a straight corridor has no corner for the string to
    // wrap.
    EXPECT_EQ(computer->m_turnList.GetCount(), 2u);
}

// The overall result: a later warning replaces a success.
TEST_F(CircleArcSplineComputerTest, ProfileResultsCombine) {
    // At 0.3 m half width there is no room to turn round, while the start tangent below points
    // away from the end. The profile with radii has to give up the start constraint; the bare one
    // never weighs it.
    Straight(8, 0.3f);
    RadiusProfile bare;
    bare.m_name = "bare";
    RadiusProfile standard;
    standard.SetDefault();
    config->m_radiusProfiles.m_profiles.Clear();
    config->m_radiusProfiles.m_profiles.PushBack(bare);
    config->m_radiusProfiles.m_profiles.PushBack(standard);
    // Without radii nothing is enlarged and no constraint is weighed.
    EXPECT_EQ(Run({3, 0, 0}, 2, {13, 0, 0}, 7, {-1, 0}), u32(CircleArcSplineComputer_Warning));
    ASSERT_EQ(computer->m_outputs.GetSize(), 2u);
    // bare was pushed first and is output 0. Its success does not hide the later warning, which
    // becomes the overall result.
    EXPECT_EQ(computer->m_outputs[0].m_result, u32(CircleArcSplineComputer_Success));
    EXPECT_EQ(computer->m_outputs[1].m_result, u32(CircleArcSplineComputer_Warning));
}

TEST_F(CircleArcSplineComputerTest, BubbleArrayLayout) {
    // Start and end in one section: the four end bubbles alone.
    Straight(5, 2.0f);
    // Both points are in section 2, between x = 2 and x = 4, so no gate lies between them and no
    // corner bubble is added.
    computer->Initialize(&*config, {2.5f, 0, 0}, SplineAt(array, 0, 2), {3.5f, 0, 0}, SplineAt(array, 0, 2));
    BubbleArray bubbles;
    ASSERT_TRUE(computer->BuildBubbleArray(bubbles));
    ASSERT_EQ(bubbles.GetCount(), 4u);
    EXPECT_EQ(bubbles[0].m_type, StartBubble);
    // Each end has a pair of bubbles, one for each sense of rotation, so the spline may leave or
    // arrive turning either way. The clockwise one comes first.
    EXPECT_EQ(bubbles[0].m_rotationDirection, Clockwise);
    EXPECT_EQ(bubbles[1].m_rotationDirection, CounterClockwise);
    EXPECT_EQ(bubbles[3].m_type, EndBubble);

    // A long left turn over gates 1 to 3 of a channel bending left, walked from its first gate: the
    // first gate's plain corners, the inner corner of the turn, one outer corner per turn gate, the
    // last gate's plain corners.
    array =
        SplineArrayOf({SplineGatesChannel({0, 0, 1, 2, 2}, {2, 2, 2, 2, 2},
                                          {GateType_Start, GateType_LeftTurnStart, GateType_LeftTurnInterm,
                                           GateType_LeftTurnEnd, GateType_End})});
    // The start is behind the first gate (section 0) and the end beyond the last (section 5), so
    // all five gates are crossed.
    computer->Initialize(&*config, {-1, 0, 0}, SplineAt(array, 0, 0), {9, 2, 0}, SplineAt(array, 0, 5));
    ASSERT_TRUE(computer->BuildBubbleArray(bubbles));
    // Two start bubbles, two for gate 0, four for the turn (one inner corner and three outer
    // ones), two for gate 4 and two end bubbles make 12. The left corners of gates 2 and 3 get
    // none of their own.
    ASSERT_EQ(bubbles.GetCount(), 12u);
    const Channel &channel = *array->m_channels[0];
    struct Expect {
        u32 index;
        Vec3f centre;
        RotationDirection rotation;
        bool zeroRadius;
    };
    // Bubbles 0, 1, 10 and 11 belong to the two ends and are left out. Left corners are passed
    // counter-clockwise and right corners clockwise. Bubble 7, for example, is centred on the
    // right corner of gate 3 at (6, 0).
    const Expect expected[] = {
        {2, channel.GetGate(0).m_leftPos, CounterClockwise, true},
        {3, channel.GetGate(0).m_rightPos, Clockwise, true},
        {4, channel.GetGate(1).m_leftPos, CounterClockwise, false},
        {5, channel.GetGate(1).m_rightPos, Clockwise, true},
        {6, channel.GetGate(2).m_rightPos, Clockwise, true},
        {7, channel.GetGate(3).m_rightPos, Clockwise, false},
        {8, channel.GetGate(4).m_leftPos, CounterClockwise, true},
        {9, channel.GetGate(4).m_rightPos, Clockwise, true},
    };
    for (const Expect &e : expected) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(bubbles[e.index].m_center.y, e.centre.y);
        EXPECT_EQ(bubbles[e.index].m_center.x, e.centre.x);
        EXPECT_EQ(bubbles[e.index].m_rotationDirection, e.rotation);
        // Compares two truth values, so a false entry demands a radius other than zero; it does
        // not merely skip the check.
        EXPECT_EQ(bubbles[e.index].m_radius == 0.0f, e.zeroRadius);
    }
    // The outer border turns with the path at gates 1 and 2: no radius there; at gate 3 it turns
    // back. The inner corner's radius: the width function of the free width less the margin, no more.
    EXPECT_LE(bubbles[4].m_radius, config->GetDistanceToBorder(channel.GetGate(1).m_leftWidth - 0.01f));

    // Crossed sections cannot be walked.
    computer->Initialize(&*config, {1, 0, 0}, SplineAt(array, 0, 4), {3, 0, 0}, SplineAt(array, 0, 2));
    EXPECT_FALSE(computer->BuildBubbleArray(bubbles));
}

TEST_F(CircleArcSplineComputerTest, BendingChannelGivesAValidTangentContinuousSpline) {
    // A corridor that steps up by 2 m half way: both borders turn.
    array = SplineArrayOf(
        {SplineGatesChannel({0, 0, 0, 1, 2, 2, 2}, {1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f})});
    // The path climbs from (4, 0) to (8, 2), so the corridor bends left at gate 2 and back to the
    // right at gate 4.
    const u32 r = Run({1, 0, 0}, 1, {11, 2, 0}, 6);
    // Either result will do: a warning only tells that a constraint was relaxed. The geometry has
    // to hold in both cases, and the loop below checks it.
    ASSERT_TRUE(r == CircleArcSplineComputer_Success || r == CircleArcSplineComputer_Warning) << r;
    for (const CircleArcSplineComputerOutput &o : computer->m_outputs) {
        ASSERT_FALSE(o.m_spline.IsEmpty());
        EXPECT_TRUE(computer->Validate(o, o.m_result, o.m_warnings, false));
        ExpectTangentContinuous(o.m_spline);
    }
    // Validate was called with its quiet flag off, so a spline crossing a border would have left
    // this text in the log.
    EXPECT_FALSE(log.Saw("does not respect distance to channel border"));
}

// A quarter turn cut into two eighth turns 2.8 m apart: the raw string wraps both inner
// corners, and the bigger circle of the profile takes them as one turn.
TEST_F(CircleArcSplineComputerTest, CloseSameSideTurnsMerge) {
    // Ten gates along y = 0 up to x = 6, then ten along x = 8 from y = 2. The edge from (6, 0) to
    // (8, 2) runs at 45 degrees and is about 2.83 m long; it separates the two eighth turns.
    std::vector<Vec2f> path;
    for (int x = -12; x <= 6; x += 2)
        path.push_back({float(x), 0});
    for (int y = 2; y <= 20; y += 2)
        path.push_back({8, float(y)});
    array = SplineArrayOf({SplinePolylineChannel(path, 1.0f)});
    RadiusProfile bare;
    bare.m_name = "bare";
    RadiusProfile wide;
    wide.m_name = "wide";
    wide.m_values.PushBack(3.0f);
    config->m_radiusProfiles.m_profiles.Clear();
    config->m_radiusProfiles.m_profiles.PushBack(bare);
    config->m_radiusProfiles.m_profiles.PushBack(wide);
    // The last of the 20 gates has index 19 and stands at y = 20. The end at y = 19 is therefore
    // in section 19, which is path.size() - 1.
    const u32 r = Run({-11, 0, 0}, 1, {8, 19, 0}, u32(path.size()) - 1);
    ASSERT_TRUE(r == CircleArcSplineComputer_Success || r == CircleArcSplineComputer_Warning) << r;
    const auto arcs = [](const CircleArcSpline &spline) {
        u32 n = 0;
        // Adds a truth value, so each section that is not straight counts as one arc.
        for (u32 k = 0; k < spline.GetSectionCount(); ++k)
            n += !spline.GetSection(k).IsStraight();
        return n;
    };
    EXPECT_EQ(arcs(computer->m_outputs[0].m_spline), 2u);
    EXPECT_EQ(arcs(computer->m_outputs[1].m_spline), 1u);
    // The list left behind is that of the last profile, wide: start turn, merged turn and end
    // turn. It would be one longer had the two corners stayed apart.
    EXPECT_EQ(computer->m_turnList.GetCount(), 3u);
    for (const CircleArcSplineComputerOutput &o : computer->m_outputs) {
        EXPECT_TRUE(computer->Validate(o, o.m_result, o.m_warnings, false));
        ExpectTangentContinuous(o.m_spline);
    }
}

TEST_F(CircleArcSplineComputerTest, StartAndEndTangents) {
    // Pointing straight back: a wide corridor has room for the start turn inside the sector.
    Straight(8, 4.0f);
    // The start tangent (-1, 0) is opposite to the way to the end, so the spline has to come round
    // by about half a turn.
    u32 r = Run({3, 0, 0}, 2, {13, 0, 0}, 7, {-1, 0});
    ASSERT_TRUE(r == CircleArcSplineComputer_Success || r == CircleArcSplineComputer_Warning) << r;
    // Refers into m_outputs, so it may only be used until the next Run.
    const CircleArcSplineComputerOutput &wide = computer->m_outputs[0];
    // m_warnings is a set of bits; only the start constraint matters here, and the overall result
    // may still be a warning for another reason.
    EXPECT_EQ(wide.m_warnings & CircleArcSplineComputer_StartConstraint, 0u);
    ASSERT_FALSE(wide.m_spline.IsEmpty());
    EXPECT_FALSE(wide.m_spline.GetSection(0).IsStraight());
    EXPECT_TRUE(computer->Validate(wide, wide.m_result, wide.m_warnings, false));
    ExpectTangentContinuous(wide.m_spline);
    EXPECT_TRUE(computer->m_startSectorActive);

    // A narrow one has none: the spline leaves along the string with the start constraint relaxed.
    Straight(8, 0.3f);
    r = Run({3, 0, 0}, 2, {13, 0, 0}, 7, {-1, 0});
    EXPECT_EQ(r, u32(CircleArcSplineComputer_Warning));
    EXPECT_NE(computer->m_outputs[0].m_warnings & CircleArcSplineComputer_StartConstraint, 0u);

    // An end tangent within a degree of the last edge adds no end turn.
    Straight(8, 2.0f);
    // Half a degree in radians, as 0.017453292 is pi / 180. The end tangent is then about
    // (0.99996, 0.0087), against a last edge along (1, 0).
    const float a = 0.5f * 0.017453292f;
    r = Run({3, 0, 0}, 2, {13, 0, 0}, 7, {}, {std::cos(a), std::sin(a)});
    EXPECT_EQ(r, u32(CircleArcSplineComputer_Success));
    for (const CircleArcSplineComputerOutput &o : computer->m_outputs)
        EXPECT_EQ(o.m_spline.GetSectionCount(), 1u);

    // A limit of 359 degrees with a tolerance of 1 turns the sectors off.
    config->m_maxFirstAndLastTurnAngle = 359.0f;
    // The result is of no interest here. Both tangents are given, so the flags are off because of
    // the angle limit and not for want of a constraint.
    Run({3, 0, 0}, 2, {13, 0, 0}, 7, {-1, 0}, {0, 1});
    EXPECT_FALSE(computer->m_startSectorActive);
    EXPECT_FALSE(computer->m_endSectorActive);
}

TEST_F(CircleArcSplineComputerTest, ValidationFindings) {
    Straight(5, 2.0f);
    // Supplies the straight section from (1, 0) to (7, 0) that the altered splines below start
    // from. It also leaves its start and end in the computer, and Validate compares against those.
    ASSERT_EQ(Run({1, 0, 0}, 1, {7, 0, 0}, 4), u32(CircleArcSplineComputer_Success));
    CircleArcSplineComputerOutput empty;
    // This finding is logged even with the quiet flag set, unlike the border error further down.
    EXPECT_FALSE(computer->Validate(empty, 1, 0, true));
    EXPECT_TRUE(log.Saw("Spline is empty. [circlearcsplinecomputer:2087]"));

    CircleArcSplineComputerOutput moved;
    moved.m_spline.AppendSections(&computer->m_outputs[0].m_spline.GetSection(0), 1);
    // The spline itself is still intact: result 3 is neither Success (1) nor Warning (2), and that
    // alone makes Validate refuse it.
    EXPECT_FALSE(computer->Validate(moved, 3, 0, true));
    EXPECT_TRUE(log.Saw("Spline computation failed. The validation is skipped."));
    // Changes only the copy held by moved; the section in m_outputs[0] keeps x = 1 and is used
    // again below.
    moved.m_spline.GetSection(0).m_startPos.x += 0.02f;
    EXPECT_FALSE(computer->Validate(moved, 1, 0, true));
    EXPECT_TRUE(
        log.Saw("Spline starts at {1.020000, 0.000000, 0.000000} whereas {1.000000, 0.000000, 0.000000} "
                "was expected (dist=0.020000). [circlearcsplinecomputer:2103]"));

    // A segment through the border: an error unless quiet, with its fixed text.
    CircleArcSplineComputerOutput outside;
    outside.m_spline.AppendSections(&computer->m_outputs[0].m_spline.GetSection(0), 1);
    outside.m_spline.GetSection(0).m_endPos = {7, 3, 0};
    // The expected end moves along with the segment, so a mismatch there cannot be the finding.
    // The segment rises from (1, 0) to (7, 3) and crosses the border y = 2 at x = 5.
    computer->m_endPos = {7, 3, 0};
    // Counting the entries shows that the quiet call adds nothing to the log and still returns
    // false.
    const size_t before = log.seen.size();
    EXPECT_FALSE(computer->Validate(outside, 1, 0, true));
    EXPECT_EQ(log.seen.size(), before);
    EXPECT_FALSE(computer->Validate(outside, 1, 0, false));
    EXPECT_TRUE(
        log.Saw("Segment from [1.000000, 0.00, 0.00], section 1, to [7.000000, 3.00, 0.00], section 4,  does "
                "not respect distance to channel border [circlearcsplinecomputer:2181]"));

    // A first arc that meets the start tangent but sweeps three quarters of a turn.
    computer->m_startTangent = {0, 1};
    // Together with the start tangent above, this makes the computer's inputs fit the hand-made
    // spline. The start is still (1, 0) from Run, so only the sweep is left to object to.
    computer->m_endPos = {1, -1, 0};
    // Runs counter-clockwise on the unit circle from angle 0 at (1, 0) to 270 degrees at (0, -1).
    // The direction of travel there is (1, 0), which is the end tangent.
    CircleArcSplineSection arc;
    arc.m_bubble.m_center = {0, 0, 0};
    arc.m_bubble.m_radius = 1.0f;
    arc.m_bubble.m_rotationDirection = CounterClockwise;
    arc.m_startPos = {1, 0, 0};
    arc.m_endPos = {0, -1, 0};
    arc.m_startTangent = {0, 1};
    arc.m_endTangent = {1, 0};
    // Needs the centre, radius, rotation and both end points, so it is called once they are all
    // set.
    arc.ComputeLength();
    // A straight section is marked by the special radius CircleArcStraightRadius. It carries on
    // from the end of the arc along the same tangent, so the joint between the two is smooth.
    CircleArcSplineSection tail;
    tail.m_bubble.m_center = arc.m_endPos;
    tail.m_bubble.m_radius = CircleArcStraightRadius;
    tail.m_startPos = arc.m_endPos;
    tail.m_endPos = {1, -1, 0};
    tail.m_startTangent = tail.m_endTangent = {1, 0};
    tail.ComputeLength();
    CircleArcSplineComputerOutput sweeping;
    sweeping.m_spline.AppendSections(&arc, 1);
    sweeping.m_spline.AppendSections(&tail, 1);
    EXPECT_FALSE(computer->Validate(sweeping, 1, 0, true));
    // The text is looked for in two pieces, leaving out the decimals of the angle, which depend on
    // rounding.
    EXPECT_TRUE(log.Saw("Spline first turn is 270."));
    EXPECT_TRUE(log.Saw("degrees whereas it must be less than 190.000000."));
}

TEST_F(CircleArcSplineComputerTest, ResultTexts) {
    // Names other than warnings are padded with spaces to the longest one, 36 characters. A
    // warning lists the bits that are set in a fixed order, whatever order they were combined in;
    // 15 sets all four. A value with no name, such as 3, gives an empty text.
    const struct {
        u32 result, warnings;
        const char *text;
    } cases[] = {
        {0, 0, "NotComputed                         "},
        {1, 0, "Success                             "},
        {2, CircleArcSplineComputer_RestrictedRadius, "Warning: RestrictedRadius"},
        {2, CircleArcSplineComputer_SmallArc | CircleArcSplineComputer_StartConstraint,
         "Warning: StartConstraint, SmallArc"},
        {2, 15, "Warning: StartConstraint, EndConstraint, RestrictedRadius, SmallArc"},
        {16, 0, "Failed_StringPullerError            "},
        {32, 0, "Failed_InvalidStringPulledBubbleList"},
        {512, 0, "Failed_InvalidSpline                "},
        {3, 0, ""},
    };
    for (const auto &c : cases) {
        // Large enough for the longest case, the warning with all four names, and its terminating
        // zero.
        char text[128];
        CircleArcSplineComputer::GetResultText(c.result, c.warnings, text, sizeof(text));
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(CircleArcSplineComputerTest, LayersComeInPipelineOrder) {
    Straight(5, 2.0f);
    RadiusProfile fast;
    fast.m_name = "fast";
    fast.m_values.PushBack(0.5f);
    config->m_radiusProfiles.m_profiles.Clear();
    config->m_radiusProfiles.m_profiles.PushBack(fast);
    navtest::RecordingDisplayListManager manager;
    computer->m_displayListManager = &manager;
    ASSERT_EQ(Run({1, 0, 0}, 1, {7, 0, 0}, 4, {1, 0}), u32(CircleArcSplineComputer_Success));
    std::vector<std::string> groups;
    // The rfind at position 0 is a test for the prefix. Several lists in a row from one group
    // count once, but a group that came back later would be listed again and fail the comparison.
    for (const navtest::CommittedList &l : manager.committed)
        if (l.group.rfind("SplineComputer - ", 0) == 0 && (groups.empty() || groups.back() != l.group))
            groups.push_back(l.group);
    // Groups 0 and 1 come once for the whole run and carry no profile name; 2 to 4 belong to the
    // profile and carry its name; the result closes the sequence.
    const std::vector<std::string> expected = {
        "SplineComputer - 0 - Spline Computation Inputs", "SplineComputer - 1 - BubbleArray",
        "SplineComputer - fast - 2 - Raw TurnList",       "SplineComputer - fast - 3 - Enlarged TurnList",
        "SplineComputer - fast - 4 - CircleArcSpline",    "SplineComputer - Result",
    };
    EXPECT_EQ(groups, expected);
    const std::vector<const navtest::CommittedList *> overall = manager.Named("Overall");
    ASSERT_EQ(overall.size(), 1u);
    ASSERT_EQ(overall[0]->texts.size(), 1u);
    EXPECT_EQ(overall[0]->texts[0].text, "Success                             ");
    ASSERT_EQ(manager.Named("fast").size(), 1u);
    const std::vector<const navtest::CommittedList *> constraints = manager.Named("Constraints");
    ASSERT_EQ(constraints.size(), 1u);
    EXPECT_EQ(constraints[0]->firstVisibility, 0);
    EXPECT_EQ(constraints[0]->secondVisibility, 1);
    // manager is a local and is destroyed at the end of this test, before TearDown resets the
    // computer, so the computer must not keep its address.
    computer->m_displayListManager = nullptr;
}

} // namespace

namespace {

// Adds a dumper that saves the inputs of a run to numbered files. It keeps a list of the names a
// test may have created, so that TearDown can delete them.
class SplineInputDumpTest : public CircleArcSplineComputerTest {
protected:
    void TearDown() override {
        // Names that were never written are in the list too; std::remove just reports failure for
        // them, and that is ignored.
        for (const std::string &f : written)
            std::remove(f.c_str());
        dumper = nullptr;
        CircleArcSplineComputerTest::TearDown();
    }
    // Has to match the name the dumper builds itself: the prefix, an underscore, the number and
    // .blob.
    std::string Name(u32 n) const { return prefix + "_" + std::to_string(n) + ".blob"; }
    static bool Exists(const std::string &path) {
        FILE *f = std::fopen(path.c_str(), "rb");
        if (f) std::fclose(f);
        return f != nullptr;
    }
    // prefix must have its final value before this call, because both the dumper and the list of
    // names take it from here. The mask lets only successful runs be saved, unless a test widens
    // it.
    void Attach(u32 maxIndex, float threshold) {
        dumper.Adopt(new SplineInputBlobDumper());
        dumper->m_filePrefix = prefix.c_str();
        dumper->m_resultMask = CircleArcSplineComputer_Success;
        dumper->m_maxDumpIndex = maxIndex;
        dumper->m_squaredDistanceThreshold = threshold;
        // Goes one past the highest permitted index, so a file written beyond the limit would also
        // be cleaned up. A maximum of 2 lists the names 0 to 3.
        for (u32 n = 0; n <= maxIndex + 1; ++n)
            written.push_back(Name(n));
    }
    u32 RunDumped(const Vec3f &start) {
        computer->Initialize(&*config, start, SplineAt(array, 0, 1), {7, 0, 0}, SplineAt(array, 0, 4));
        // Attached after Initialize and before Compute, as with the tangents in Run.
        computer->m_inputDumper = dumper;
        return computer->Compute();
    }

    // The process id keeps test processes running side by side from writing to or deleting each
    // other's files.
    std::string prefix = ::testing::TempDir() + "splineinput" + std::to_string(::getpid());
    std::vector<std::string> written;
    Ptr<SplineInputBlobDumper> dumper;
};

TEST_F(SplineInputDumpTest, NumberedFilesUpToTheMaximumIndex) {
    Straight(5, 2.0f);
    // With a threshold of 0, four runs from the very same start are still each due for saving, so
    // the index alone sets the limit.
    Attach(2, 0.0f);
    for (u32 i = 0; i < 4; ++i)
        ASSERT_EQ(RunDumped({1, 0, 0}), u32(CircleArcSplineComputer_Success));
    for (u32 n = 0; n < 3; ++n)
        EXPECT_TRUE(Exists(Name(n))) << n;
    EXPECT_FALSE(Exists(Name(3)));
    // The count is also the next number to use. After files 0, 1 and 2 it is 3, above the maximum
    // of 2, and the fourth run writes nothing.
    EXPECT_EQ(dumper->m_dumpCount, 3u);
    EXPECT_TRUE(log.Saw("CircleArcSplineComputer input blob has been saved in [" + Name(2) + "].\n"));

    // A result outside the masks and a valid spline: nothing more is due.
    SplineInputBlobDumper bare;
    char name[64];
    // Without a prefix and before any dump, only the underscore, number 0 and the extension are
    // left.
    ASSERT_TRUE(bare.BuildFileName(name, sizeof(name)));
    EXPECT_STREQ(name, "_0.blob");
}

TEST_F(SplineInputDumpTest, ThresholdKeepsToStartsNearTheLastDump) {
    Straight(5, 2.0f);
    Attach(5, 4.0f);
    // Nothing has been dumped yet, so there is no distance to compare and this run is saved.
    RunDumped({1, 0, 0});
    RunDumped({1, 1.5f, 0});  // squared distance 2.25
    RunDumped({1, -1.5f, 0}); // 9 from the last dump
    // The second start is within the threshold of 4 and becomes the new reference. The third is 3
    // m from it, squared 9, and is skipped; measured from the first dump it would be 2.25 and be
    // saved, so the reference does move.
    EXPECT_EQ(dumper->m_dumpCount, 2u);
    EXPECT_EQ(dumper->m_lastDumpedStart.y, 1.5f);
}

TEST_F(SplineInputDumpTest, FailedSaveKeepsTheNumber) {
    Straight(5, 2.0f);
    // The folder does not exist, so the file cannot be created. Set before Attach, so the dumper
    // and Name agree on the path.
    prefix = ::testing::TempDir() + "no-such-folder-" + std::to_string(::getpid()) + "/run";
    Attach(2, 0.0f);
    RunDumped({1, 0, 0});
    RunDumped({1, 0, 0});
    // The number only advances on a successful save, so a failure leaves no gap in the numbering.
    EXPECT_EQ(dumper->m_dumpCount, 0u);
    const std::string failed =
        "CircleArcSplineComputer input blob save in [" + Name(0) + "] failed. [splineinputblobdumper:61]";
    u32 messages = 0;
    for (const auto &l : log.seen)
        messages += l.second.find(failed) != std::string::npos;
    // Two runs failed to save, but the message is in the log only once.
    EXPECT_EQ(messages, 1u);
}

// The saved inputs give the same spline again.
TEST_F(SplineInputDumpTest, SavedInputsReplay) {
    array = SplineArrayOf(
        {SplineGatesChannel({0, 0, 0, 1, 2, 2, 2}, {1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f})});
    Attach(0, 0.0f);
    // All bits set, so the run is saved whether it ends in a success or in a warning.
    dumper->m_resultMask = 0xFFFFFFFFu;
    computer->Initialize(&*config, {1, 0, 0}, SplineAt(array, 0, 1), {11, 2, 0}, SplineAt(array, 0, 6));
    // Across the corridor instead of along it, so the replay only matches if the tangent is saved
    // and restored too.
    computer->m_startTangent = {0, 1};
    computer->m_inputDumper = dumper;
    const u32 first = computer->Compute();
    ASSERT_EQ(dumper->m_dumpCount, 1u);

    // Declared outside the read because blob is used until the replay is set up; its deep size
    // also serves as the size limit when the nested parts are loaded.
    TypedBlobHandler<CircleArcSplineComputerInputBlob> handler;
    DefaultFileOpener opener;
    const auto *blob = static_cast<const CircleArcSplineComputerInputBlob *>(
        BlobFile::ReadFromPath(Name(0).c_str(), &opener, handler));
    // Stops the test here on a failed read, since every later step goes through blob.
    ASSERT_NE(blob, nullptr);
    ASSERT_EQ(handler.GetDeepSize() >= sizeof(CircleArcSplineComputerInputBlob), true);
    EXPECT_EQ(blob->m_startTangent.y, 1.0f);
    EXPECT_EQ(blob->m_endPos.x, 11.0f);
    EXPECT_EQ(blob->m_endSectionIdx, 6u);
    Ptr<Channel> channel;
    channel.Adopt(new Channel());
    ASSERT_TRUE(channel->InitFromBlob(blob->m_channel, handler.GetDeepSize()));
    SplineComputationConfig replayConfig;
    ASSERT_TRUE(replayConfig.InitFromBlob(blob->m_config, handler.GetDeepSize() - 24));
    EXPECT_TRUE(replayConfig == *config);
    // The restored channel stands alone in its array, so channel index 0 is right again and only
    // the section indices come from the blob.
    Ptr<ChannelArray> replayArray = SplineArrayOf({channel});
    CircleArcSplineComputer replay;
    replay.Initialize(&replayConfig, blob->m_startPos, SplineAt(replayArray, 0, blob->m_startSectionIdx),
                      blob->m_endPos, SplineAt(replayArray, 0, blob->m_endSectionIdx));
    replay.m_startTangent = blob->m_startTangent;
    replay.m_endTangent = blob->m_endTangent;
    EXPECT_EQ(replay.Compute(), first);
    ASSERT_EQ(replay.m_outputs.GetSize(), computer->m_outputs.GetSize());
    for (u32 i = 0; i < replay.m_outputs.GetSize(); ++i) {
        const CircleArcSpline &a = replay.m_outputs[i].m_spline, &b = computer->m_outputs[i].m_spline;
        // Asserted before the inner loop, so that k is a valid section of both splines.
        ASSERT_EQ(a.GetSectionCount(), b.GetSectionCount());
        for (u32 k = 0; k < a.GetSectionCount(); ++k) {
            // Compared without a tolerance: the same inputs through the same computation give the
            // same floats, and a tolerance would hide precision lost in the file.
            EXPECT_EQ(a.GetSection(k).m_endPos.x, b.GetSection(k).m_endPos.x) << k;
            EXPECT_EQ(a.GetSection(k).m_endPos.y, b.GetSection(k).m_endPos.y) << k;
        }
    }
}

} // namespace
