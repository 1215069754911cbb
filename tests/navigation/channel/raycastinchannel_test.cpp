/*
 * Casts rays through small hand-made channels and checks how each cast ends: on arrival, on a
 * border or end polyline, or with its input refused. A channel of n gates has sections 0 to n:
 * section i lies between gates i - 1 and i, while the first and last lie beyond the end gates. A
 * cast takes a start, a section guess and a move, and gives a result code, a section and a
 * position. Most tests use the straight channel; the fan of gates around one corner adds sections
 * that narrow to a shared point.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/channel/channel.h"
#include "wendralruntime/channel/raycastinchannel.h"

using namespace Ostra;

namespace {

using RayCastInChannelTest = navtest::BaseSystemTest;

// Left is -x and right is +x, as seen when going +y, with the path point halfway between them.
Gate RaycastGate(u32 type, float y) {
    Gate g;
    g.m_type = type;
    g.m_leftPos = {-1, y, 0};
    g.m_pathPos = {0, y, 0};
    g.m_rightPos = {1, y, 0};
    return g;
}

// Going +y, two units wide, gates at y = 0, 2, 4; boxes close it one unit before and after.
Ptr<Channel> StraightGates(u32 firstType = GateType_Start) {
    Ptr<Channel> c;
    c.Adopt(new Channel());
    c->m_gates.PushBack(RaycastGate(firstType, 0));
    c->m_gates.PushBack(RaycastGate(GateType_WidthAdjustment, 2));
    c->m_gates.PushBack(RaycastGate(GateType_End, 4));
    // The opening polyline runs from the first gate's right end round to its left, the closing one
    // from the last gate's left end to its right. With the left border going up and the right
    // border coming down, they make one clockwise outline.
    for (Vec2f p : {Vec2f{1, 0}, Vec2f{1, -1}, Vec2f{-1, -1}, Vec2f{-1, 0}})
        c->m_preChannelPolyline.PushBack(p);
    for (Vec2f p : {Vec2f{-1, 4}, Vec2f{-1, 5}, Vec2f{1, 5}, Vec2f{1, 4}})
        c->m_postChannelPolyline.PushBack(p);
    return c;
}

// Compute needs Initialize before it: without it the result stays NotInitialized. The whole ray is
// returned because the tests read result, section and position from it.
RayCastInChannel Cast(const Channel *c, Vec2f start, u32 section, Vec2f move) {
    RayCastInChannel ray;
    ray.Clear();
    ray.Initialize(start, c, section, move);
    ray.Compute();
    return ray;
}

} // namespace

TEST_F(RayCastInChannelTest, ResultsOverAStraightChannel) {
    Ptr<Channel> c = StraightGates();
    struct Case {
        const char *what;
        Vec2f start;
        // May be one off: (0, 3) lies in section 2, yet the cast given 1 accepts it and reports
        // its arrival in 2.
        u32 section;
        Vec2f move;
        u32 result;
        // On a hit, the section where the ray was stopped: 0 for the start polyline, even when the
        // cast began in section 1.
        u32 arrivalSection;
        // Start plus move on arrival, otherwise the hit point: from (0, 1) the move (3, 0.75)
        // meets x = 1 after a third of its length, at y = 1.25.
        Vec2f arrival;
    } cases[] = {
        {"zero move", {0, 1}, 1, {0, 0}, RayCastInChannel_Arrived, 1, {0, 1}},
        {"last section is valid", {0, 4.5f}, 3, {0.2f, 0}, RayCastInChannel_Arrived, 3, {0.2f, 4.5f}},
        {"start one section ahead", {0, 3}, 1, {0, 0.5f}, RayCastInChannel_Arrived, 2, {0, 3.5f}},
        {"start one section behind", {0, 1}, 2, {0, 0.5f}, RayCastInChannel_Arrived, 1, {0, 1.5f}},
        {"forward from the first section", {0, -0.5f}, 0, {0, 2}, RayCastInChannel_Arrived, 1, {0, 1.5f}},
        {"through every gate", {0, 1}, 1, {0, 3.5f}, RayCastInChannel_Arrived, 3, {0, 4.5f}},
        {"backward from the last section", {0, 4.5f}, 3, {0, -3}, RayCastInChannel_Arrived, 1, {0, 1.5f}},
        {"out through the right border",
         {0, 1},
         1,
         {3, 0.75f},
         RayCastInChannel_CollisionRightBorder,
         1,
         {1, 1.25f}},
        {"out through the left border",
         {0, 1},
         1,
         {-3, 0.75f},
         RayCastInChannel_CollisionLeftBorder,
         1,
         {-1, 1.25f}},
        {"right border two sections on",
         {0, 1},
         1,
         {1.5f, 3},
         RayCastInChannel_CollisionRightBorder,
         2,
         {1, 3}},
        {"back across the start polyline",
         {0, 1},
         1,
         {0, -3},
         RayCastInChannel_CollisionStartExtremity,
         0,
         {0, -1}},
        {"into the end polyline", {0, 1}, 1, {0, 5}, RayCastInChannel_CollisionEndExtremity, 3, {0, 5}},
        {"start polyline from the first section",
         {0, -0.5f},
         0,
         {0.5f, -1},
         RayCastInChannel_CollisionStartExtremity,
         0,
         {0.25f, -1}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const RayCastInChannel ray = Cast(c.Get(), k.start, k.section, k.move);
        EXPECT_EQ(ray.m_result, k.result);
        EXPECT_EQ(ray.m_arrivalSectionIdx, k.arrivalSection);
        EXPECT_NEAR(ray.m_arrivalPos.x, k.arrival.x, 1e-5f);
        EXPECT_NEAR(ray.m_arrivalPos.y, k.arrival.y, 1e-5f);
    }
}

TEST_F(RayCastInChannelTest, RefusesBadInput) {
    Ptr<Channel> c = StraightGates();
    // The start lies in section 3, two away from the given 1, so even a zero move is refused.
    EXPECT_EQ(Cast(c.Get(), {0, 4.5f}, 1, {0, 0}).m_result, u32(RayCastInChannel_StartOutsideSection));
    // Three gates give sections 0 to 3, so 4 is the first index out of range.
    EXPECT_EQ(Cast(c.Get(), {0, 1}, 4, {0, 0}).m_result, u32(RayCastInChannel_InvalidStartSection));
    EXPECT_TRUE(log.Saw("m_startSectionIdx is not valid"));
    EXPECT_EQ(Cast(nullptr, {0, 1}, 1, {0, 0}).m_result, u32(RayCastInChannel_InvalidChannel));
    // Changes c in place, so it comes after the casts that need all three gates. The channel is
    // reported as invalid here, not the section.
    c->m_gates.Resize(1);
    const RayCastInChannel ray = Cast(c.Get(), {0, 1}, 1, {0, 0});
    EXPECT_EQ(ray.m_result, u32(RayCastInChannel_InvalidChannel));
    EXPECT_EQ(ray.m_arrivalSectionIdx, ~0u);
    EXPECT_TRUE(log.Saw("m_channel is not valid"));
    // Computing without Initialize, or twice, changes nothing.
    RayCastInChannel fresh;
    fresh.Clear();
    fresh.Compute();
    EXPECT_EQ(fresh.m_result, u32(RayCastInChannel_NotInitialized));
    RayCastInChannel twice = Cast(StraightGates().Get(), {0, 1}, 1, {0, 0.5f});
    // The first Compute ended at (0, 1.5), so a second one doing the work again would overwrite
    // the 7s.
    twice.m_arrivalPos = {7, 7};
    twice.Compute();
    EXPECT_EQ(twice.m_arrivalPos.x, 7.0f);
}

TEST_F(RayCastInChannelTest, TurnsSkipTheirInnerBorder) {
    // The move leaves the segment border; inside a turn that border is a bubble the cast ignores.
    for (u32 type : {GateType_RightTurnStart, GateType_RightTurnInterm}) {
        // The type goes to gate 0, which opens section 1, where the start lies. In a plain section
        // the move to the right stops at (1, 1.25).
        Ptr<Channel> c = StraightGates(type);
        EXPECT_EQ(Cast(c.Get(), {0, 1}, 1, {3, 0.75f}).m_result, u32(RayCastInChannel_Arrived));
        EXPECT_EQ(Cast(c.Get(), {0, 1}, 1, {-3, 0.75f}).m_result, u32(RayCastInChannel_CollisionLeftBorder));
    }
    for (u32 type : {GateType_LeftTurnStart, GateType_LeftTurnInterm}) {
        Ptr<Channel> c = StraightGates(type);
        EXPECT_EQ(Cast(c.Get(), {0, 1}, 1, {-3, 0.75f}).m_result, u32(RayCastInChannel_Arrived));
        EXPECT_EQ(Cast(c.Get(), {0, 1}, 1, {3, 0.75f}).m_result, u32(RayCastInChannel_CollisionRightBorder));
    }
}

TEST_F(RayCastInChannelTest, SideTestFlipsWithTheLine) {
    const Vec2f lines[][2] = {{{0, 0}, {2, 0}}, {{0, 0}, {0, 2}}, {{0, 0}, {2, 2}}, {{1, 5}, {-3, 5}}};
    for (const auto &l : lines) {
        // Both ends and the middle lie exactly on the line, where the side is a tie. Direction has
        // to break it: the same answer both ways would put the point left of both lines or of
        // neither.
        const Vec2f mid{(l[0].x + l[1].x) / 2, (l[0].y + l[1].y) / 2};
        for (const Vec2f &p : {l[0], l[1], mid})
            EXPECT_NE(Channel::IsOnLeft(l[0], l[1], p), Channel::IsOnLeft(l[1], l[0], p));
    }
}

TEST_F(RayCastInChannelTest, LeftTurnAroundAFanOfGates) {
    // Heading +y, then -x around the corner (0, 0), which three gates share as their left end.
    Ptr<Channel> c;
    c.Adopt(new Channel());
    const Vec3f corner{0, 0, 0};
    // Left end, then right end. Sections 2 and 3 are triangles from the corner to (4, 0), (4, 4)
    // and (0, 4). No end polylines are set, as no cast goes beyond sections 1 to 4.
    const Vec3f ends[][2] = {{{0, -4, 0}, {4, -4, 0}},
                             {corner, {4, 0, 0}},
                             {corner, {4, 4, 0}},
                             {corner, {0, 4, 0}},
                             {{-4, 0, 0}, {-4, 4, 0}}};
    for (const auto &e : ends) {
        Gate g;
        g.m_type = GateType_WidthAdjustment;
        g.m_leftPos = e[0];
        g.m_rightPos = e[1];
        g.m_pathPos = {(e[0].x + e[1].x) / 2, (e[0].y + e[1].y) / 2, 0};
        c->m_gates.PushBack(g);
    }
    struct Case {
        const char *what;
        Vec2f start;
        // (-0.0006, 0.0008) lies in section 4, only 0.001 from the corner. The guess 3 is its
        // neighbour and is accepted; 1 is refused, although that section touches the corner too.
        u32 section;
        // The first move crosses y = 0 at x = 0.4 and x = 0 at y = 0.5, so it passes outside the
        // corner through all three fan gates. The cutting move reaches x = 0 at y = -0.8, before
        // the corner, and meets the left border.
        Vec2f move;
        u32 result;
        u32 arrivalSection;
        Vec2f arrival;
    } cases[] = {
        {"past the corner through the fan", {2, -2}, 1, {-4, 5}, RayCastInChannel_Arrived, 4, {-2, 3}},
        {"back through the fan", {-2, 3}, 4, {4, -5}, RayCastInChannel_Arrived, 1, {2, -2}},
        {"from the first fan section",
         {0.01f, 0.005f},
         2,
         {-2.01f, 2.995f},
         RayCastInChannel_Arrived,
         4,
         {-2, 3}},
        {"from the second fan section",
         {0.005f, 0.01f},
         3,
         {-2.005f, 2.99f},
         RayCastInChannel_Arrived,
         4,
         {-2, 3}},
        {"just past the corner, given the fan's last section",
         {-0.0006f, 0.0008f},
         3,
         {-2, 3},
         RayCastInChannel_Arrived,
         4,
         {-2.0006f, 3.0008f}},
        {"cutting the corner", {2, -2}, 1, {-5, 3}, RayCastInChannel_CollisionLeftBorder, 1, {0, -0.8f}},
        // The start must be found by the caller: only one section of slack.
        {"just past the corner, given the section before the fan",
         {-0.0006f, 0.0008f},
         1,
         {-2, 3},
         RayCastInChannel_StartOutsideSection,
         ~0u,
         {-0.0006f, 0.0008f}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const RayCastInChannel ray = Cast(c.Get(), k.start, k.section, k.move);
        EXPECT_EQ(ray.m_result, k.result);
        EXPECT_EQ(ray.m_arrivalSectionIdx, k.arrivalSection);
        EXPECT_NEAR(ray.m_arrivalPos.x, k.arrival.x, 1e-5f);
        EXPECT_NEAR(ray.m_arrivalPos.y, k.arrival.y, 1e-5f);
    }
}
