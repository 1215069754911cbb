/*
 * Tests whether a circular arc can be followed inside a channel of gates, using a hand-built
 * table, random channels and a very long corridor. The helpers build the channel, the circle and
 * points on it, and CanGo receives the arc together with the section of either end. The table runs
 * its arcs in both senses, while the random test judges accepted arcs independently by sampling
 * them with IsInsideSection.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/channel/channel.h"
#include "wendralruntime/channel/circlearccangoinchannel.h"

#include <cmath>
#include <random>
#include <vector>

using namespace Ostra;

namespace {

constexpr float CanGoTwoPi = 6.2831853f;

// Vertical gates at x = 0, 2, 4, ... around a path that may wander in y, closed behind the first and
// beyond the last gate. Section i lies between x = 2(i - 1) and x = 2i.
Ptr<Channel> CanGoGatesChannel(const std::vector<float> &centres, const std::vector<float> &halfWidths) {
    Ptr<Channel> c;
    c.Adopt(new Channel());
    const u32 n = u32(centres.size());
    for (u32 i = 0; i < n; ++i) {
        Gate g;
        g.m_type = i == 0 ? GateType_Start : i + 1 == n ? GateType_End : GateType_WidthAdjustment;
        const float x = 2.0f * float(i);
        g.m_leftPos = {x, centres[i] + halfWidths[i], 0};
        g.m_pathPos = {x, centres[i], 0};
        g.m_rightPos = {x, centres[i] - halfWidths[i], 0};
        c->m_gates.PushBack(g);
    }
    // Needs at least one gate, as n - 1 wraps round on an empty vector. The first closing polyline
    // runs from left to right behind the first gate, the second from right to left beyond the
    // last.
    const Gate &first = c->m_gates[0], &last = c->m_gates[n - 1];
    // The border's last segment is never tested: keep it a sliver on the gate's own line.
    for (const Vec2f &p :
         {Vec2f{first.m_leftPos.x, first.m_leftPos.y}, Vec2f{-2.0f, first.m_leftPos.y},
          Vec2f{-2.0f, first.m_rightPos.y}, Vec2f{first.m_rightPos.x, first.m_rightPos.y - 1e-4f},
          Vec2f{first.m_rightPos.x, first.m_rightPos.y}})
        c->m_preChannelPolyline.PushBack(p);
    const float end = last.m_leftPos.x + 2.0f;
    for (const Vec2f &p : {Vec2f{last.m_rightPos.x, last.m_rightPos.y}, Vec2f{end, last.m_rightPos.y},
                           Vec2f{end, last.m_leftPos.y}, Vec2f{last.m_leftPos.x, last.m_leftPos.y + 1e-4f},
                           Vec2f{last.m_leftPos.x, last.m_leftPos.y}})
        c->m_postChannelPolyline.PushBack(p);
    return c;
}

Ptr<Channel> StraightCanGoCorridor() {
    return CanGoGatesChannel({0, 0, 0, 0, 0}, {1, 1, 1, 1, 1});
}

Bubble CanGoCircle(float x, float y, float radius, RotationDirection direction) {
    Bubble b;
    b.m_center = {x, y, 0};
    b.m_radius = radius;
    b.m_rotationDirection = direction;
    return b;
}

Vec3f CanGoOnCircle(float x, float y, float radius, float degrees) {
    const float a = degrees * 3.14159265f / 180.0f;
    return Vec3f{x + radius * std::cos(a), y + radius * std::sin(a), 0};
}

// The section holding the point, or 0xFFFFFFFF.
u32 CanGoSectionOf(const Channel &channel, const Vec2f &p) {
    u32 flags;
    // n gates bound n + 1 sections, from 0 behind the first gate to n beyond the last, hence the
    // inclusive bound. If two sections accept the point, the lower index is returned.
    for (u32 s = 0; s <= channel.GetGateCount(); ++s)
        if (channel.IsInsideSection(p, s, flags)) return s;
    return 0xFFFFFFFFu;
}

using CircleArcCanGoTest = navtest::BaseSystemTest;

TEST_F(CircleArcCanGoTest, ArcsInsideAndAcrossTheCorridor) {
    const Ptr<Channel> c = StraightCanGoCorridor();
    // The bottom and top cases share circle and ends: about (3, 0.5) with radius 0.8 the clockwise
    // arc dips to y = -0.3, between the walls at y = 1 and -1, while the other rises to 1.3 and
    // leaves. Touching is allowed: the radius 1 arc about (3, 0) meets y = 1 at its top and
    // passes. Starting exactly on a gate's end at (2, 1) is refused.
    const struct {
        const char *what;
        Bubble bubble;
        Vec3f start, end;
        u32 startSection, endSection;
        bool expected;
    } cases[] = {
        {"no rotation",
         CanGoCircle(3, 0, 0.5f, UninitializedRotationDirection),
         {3, 0.5f, 0},
         {3.5f, 0, 0},
         2,
         2,
         false},
        {"undefined rotation",
         CanGoCircle(3, 0, 0.5f, UndefinedRotationDirection),
         {3, 0.5f, 0},
         {3.5f, 0, 0},
         2,
         2,
         false},
        {"inside its start section",
         CanGoCircle(3, 0, 0.5f, Clockwise),
         {3, 0.5f, 0},
         {3.5f, 0, 0},
         2,
         2,
         true},
        {"round the bottom",
         CanGoCircle(3, 0.5f, 0.8f, Clockwise),
         {3.8f, 0.5f, 0},
         {2.2f, 0.5f, 0},
         2,
         2,
         true},
        {"over the top",
         CanGoCircle(3, 0.5f, 0.8f, CounterClockwise),
         {3.8f, 0.5f, 0},
         {2.2f, 0.5f, 0},
         2,
         2,
         false},
        {"touching the border", CanGoCircle(3, 0, 1.0f, CounterClockwise), CanGoOnCircle(3, 0, 1, 30),
         CanGoOnCircle(3, 0, 1, 150), 2, 2, true},
        {"across two gates", CanGoCircle(4, -10, 10.2f, Clockwise), CanGoOnCircle(4, -10, 10.2f, 100.0f),
         CanGoOnCircle(4, -10, 10.2f, 80.0f), 2, 3, true},
        {"out of the corridor on the way", CanGoCircle(4, -10, 11.2f, Clockwise),
         CanGoOnCircle(4, -10, 11.2f, 100.5f), CanGoOnCircle(4, -10, 11.2f, 79.5f), 2, 3, false},
        {"from behind the first gate", CanGoCircle(0, -5, 5.5f, Clockwise),
         CanGoOnCircle(0, -5, 5.5f, 100.5f), CanGoOnCircle(0, -5, 5.5f, 79.5f), 0, 1, true},
        {"from a corner", CanGoCircle(2, 0, 1.0f, Clockwise), {2, 1, 0}, {3, 0, 0}, 2, 2, false},
    };
    for (const auto &t : cases) {
        EXPECT_EQ(CircleArcCanGoInChannel::CanGo(*c, t.bubble, t.start, t.end, t.startSection, t.endSection),
                  t.expected)
            << t.what;
        // The other sense with the ends swapped is the same arc.
        Bubble mirrored = t.bubble;
        if (mirrored.m_rotationDirection == Clockwise)
            mirrored.m_rotationDirection = CounterClockwise;
        else if (mirrored.m_rotationDirection == CounterClockwise)
            mirrored.m_rotationDirection = Clockwise;
        EXPECT_EQ(CircleArcCanGoInChannel::CanGo(*c, mirrored, t.end, t.start, t.endSection, t.startSection),
                  t.expected)
            << t.what << " mirrored";
    }
    Channel empty;
    // Without gates the answer is true even for sections 7 and 9, which such a channel does not
    // have, so the empty case must be settled before the indices are used to look up gates.
    EXPECT_TRUE(
        CircleArcCanGoInChannel::CanGo(empty, CanGoCircle(0, 0, 1, Clockwise), {1, 0, 0}, {1, 0, 0}, 7, 9));
    EXPECT_TRUE(log.seen.empty());
}

// Every arc the test accepts, sampled every centimetre, lies inside some section.
TEST_F(CircleArcCanGoTest, AcceptedArcsStayInsideRandomChannels) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    u32 accepted = 0, tested = 0;
    for (u32 channelIdx = 0; channelIdx < 40; ++channelIdx) {
        const u32 gates = 2 + u32(unit(random) * 6.0f);
        std::vector<float> centres, widths;
        float y = 0.0f;
        for (u32 i = 0; i < gates; ++i) {
            // A gate lies at most 0.75 above or below the previous one, with a half width of 0.4
            // to 1.6, so the walls slant and narrow between gates.
            y += (unit(random) - 0.5f) * 1.5f;
            centres.push_back(y);
            widths.push_back(0.4f + unit(random) * 1.2f);
        }
        const Ptr<Channel> c = CanGoGatesChannel(centres, widths);
        for (u32 arcIdx = 0; arcIdx < 200; ++arcIdx) {
            const float radius = 0.2f + unit(random) * 6.0f;
            // Centres range from x = -1 to one unit past the last gate: with 4 gates the last is
            // at x = 6 and centres reach 7.
            const Vec2f centre{-1.0f + unit(random) * (2.0f * gates), y - 3.0f + unit(random) * 6.0f};
            const float a0 = unit(random) * CanGoTwoPi, a1 = unit(random) * CanGoTwoPi;
            const Vec3f start{centre.x + radius * std::cos(a0), centre.y + radius * std::sin(a0), 0};
            const Vec3f end{centre.x + radius * std::cos(a1), centre.y + radius * std::sin(a1), 0};
            const u32 s0 = CanGoSectionOf(*c, {start.x, start.y}), s1 = CanGoSectionOf(*c, {end.x, end.y});
            if (s0 == 0xFFFFFFFFu || s1 == 0xFFFFFFFFu) continue;
            const bool clockwise = unit(random) < 0.5f;
            ++tested;
            if (!CircleArcCanGoInChannel::CanGo(
                    *c, CanGoCircle(centre.x, centre.y, radius, clockwise ? Clockwise : CounterClockwise),
                    start, end, s0, s1))
                continue;
            ++accepted;
            // Angle travelled in the chosen sense, brought to zero or more. Clockwise from 1 to 5
            // gives 4, negated to -4, and one turn makes it 2.283; at radius 3 that is 6.85 long,
            // or 684 steps.
            float sweep = a1 - a0;
            if (clockwise) sweep = -sweep;
            while (sweep < 0.0f)
                sweep += CanGoTwoPi;
            const u32 steps = u32(sweep * radius / 0.01f);
            for (u32 k = 1; k < steps; ++k) {
                const float a = a0 + (clockwise ? -1.0f : 1.0f) * float(k) * 0.01f / radius;
                const Vec2f p{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
                ASSERT_NE(CanGoSectionOf(*c, p), 0xFFFFFFFFu)
                    << "channel " << channelIdx << " arc " << arcIdx << " sample " << k << " of " << steps;
            }
        }
    }
    // Guards against a hollow pass: enough arcs must be accepted for the sampling to mean
    // something, and at least one must be refused.
    EXPECT_GT(accepted, 50u);
    EXPECT_GT(tested, accepted);
}

// A corridor of 1200 gates a centimetre apart: the walk gives up after 1000 sections.
TEST_F(CircleArcCanGoTest, TheWalkStopsAfterAThousandSections) {
    Ptr<Channel> c;
    c.Adopt(new Channel());
    for (u32 i = 0; i < 1200; ++i) {
        Gate g;
        g.m_type = GateType_WidthAdjustment;
        const float x = 0.01f * float(i);
        g.m_leftPos = {x, 1, 0};
        g.m_pathPos = {x, 0, 0};
        g.m_rightPos = {x, -1, 0};
        c->m_gates.PushBack(g);
    }
    // With radius 1000 and its top at (6, 0), the arc stays within 2 cm of the path line over this
    // range, so the walls at y = 1 and -1 do not decide the result.
    const Bubble wide = CanGoCircle(6.0f, -1000.0f, 1000.0f, Clockwise);
    auto at = [](float x) {
        return Vec3f{x, -1000.0f + std::sqrt(1000.0f * 1000.0f - (x - 6.0f) * (x - 6.0f)), 0};
    };
    // Section i spans x = 0.01(i - 1) to 0.01i, so both arcs start in section 1. Reaching 901
    // crosses 900 gates and is accepted; reaching 1051 crosses 1050 and is refused on length
    // alone.
    EXPECT_TRUE(CircleArcCanGoInChannel::CanGo(*c, wide, at(0.005f), at(9.005f), 1, 901));
    EXPECT_FALSE(CircleArcCanGoInChannel::CanGo(*c, wide, at(0.005f), at(10.505f), 1, 1051));
}

} // namespace
