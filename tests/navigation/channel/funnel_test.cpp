#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/channel/bubbletocornerfunnel.h"
#include "wendralruntime/channel/cornerfunnel.h"

#include <cmath>
#include <vector>

using namespace Ostra;

namespace {

using BubbleFunnelTest = navtest::BaseSystemTest;

Bubble FunnelBubble(float x, float y, float radius, RotationDirection rotation,
                    BubbleType type = IntermediaryBubble) {
    Bubble b;
    b.m_center = {x, y, 0.0f};
    b.m_radius = radius;
    b.m_rotationDirection = rotation;
    b.m_type = type;
    return b;
}

struct FunnelFixture {
    Array<Bubble> bubbles;
    Array<u32> insideApex;
    BubbleToCornerFunnel funnel;

    explicit FunnelFixture(std::initializer_list<Bubble> list) {
        for (const Bubble &b : list)
            bubbles.PushBack(b);
        funnel.m_bubbles = &bubbles;
    }
    FunnelStatus Update(u32 idx) { return funnel.Update(idx, insideApex); }
};

TEST_F(BubbleFunnelTest, ZeroEntryNarrowsIgnoresAndCloses) {
    FunnelFixture f({FunnelBubble(-1, -1, 0, Clockwise), FunnelBubble(0, 0, 0, Clockwise),
                     FunnelBubble(4, 2, 0, CounterClockwise), FunnelBubble(4, -2, 0, Clockwise),
                     FunnelBubble(6, -4, 0, CounterClockwise), FunnelBubble(9, 9, 0, Clockwise)});
    f.funnel.Initialize(1, {0, 0}, 0.01f);
    EXPECT_EQ(f.funnel.m_status, FunnelOpen);
    EXPECT_TRUE(f.funnel.m_entryDirectionReleased);
    EXPECT_EQ(f.Update(2), FunnelNarrowed);
    EXPECT_TRUE(f.funnel.m_leftEdge.m_isValid);
    EXPECT_EQ(f.Update(0), FunnelCornerIgnored); // same side, behind the apex
    EXPECT_FALSE(f.funnel.m_rightEdge.m_isValid);
    EXPECT_EQ(f.Update(1), FunnelCornerIgnored); // the apex itself
    EXPECT_EQ(f.Update(3), FunnelNarrowed);
    EXPECT_EQ(f.funnel.m_rightEdge.m_cornerIdx, 3u);
    EXPECT_NEAR(f.funnel.m_rightEdge.m_length, 4.472136f, 1e-5f);

    // A left corner beyond the right edge closes the funnel on it.
    EXPECT_EQ(f.Update(4), FunnelClosedOnRightEdge);
    EXPECT_EQ(f.funnel.m_leftEdge.m_cornerIdx, 4u);
    EXPECT_EQ(f.Update(5), FunnelClosedOnRightEdge);
    EXPECT_EQ(f.funnel.m_rightEdge.m_cornerIdx, 3u);
    EXPECT_EQ(f.funnel.m_leftEdge.m_cornerIdx, 4u);
    EXPECT_TRUE(f.insideApex.IsEmpty());
}

TEST_F(BubbleFunnelTest, CornersInsideTheApex) {
    FunnelFixture f({FunnelBubble(0, 0, 2, Clockwise), FunnelBubble(1, 0, 0.5f, Clockwise),
                     FunnelBubble(0, 2, 0, Clockwise), FunnelBubble(5, -1, 0, Clockwise),
                     FunnelBubble(-1, 0, 0.5f, Clockwise), FunnelBubble(1, 1, 0, CounterClockwise),
                     FunnelBubble(9, 9, 0, CounterClockwise)});
    navtest::RecordingDisplayListManager manager;
    f.funnel.m_displayListManager = &manager;
    f.funnel.m_displayEnabled = true;
    f.funnel.m_displayGroupName = "StringPuller";
    f.funnel.Initialize(0, {0, 0}, 0.01f);
    EXPECT_EQ(f.Update(1), FunnelCornerIgnored); // listed
    EXPECT_EQ(f.Update(2), FunnelCornerIgnored); // on the circle, no radius: not listed
    EXPECT_EQ(f.Update(3), FunnelNarrowed);      // same side, outside
    EXPECT_EQ(f.Update(4), FunnelCornerIgnored); // listed no more
    ASSERT_EQ(f.insideApex.GetSize(), 1u);
    EXPECT_EQ(f.insideApex[0], 1u);

    EXPECT_EQ(f.Update(5), FunnelError); // other side inside the apex
    EXPECT_EQ(f.Update(6), FunnelError);
#ifdef WENDRAL_DEV
    EXPECT_EQ(manager.Named("Funnel - StartBubble").size(), 1u);
    const auto errors = manager.Named("String Puller Errors");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->group, "StringPuller");
    ASSERT_EQ(errors[0]->texts.size(), 1u);
    EXPECT_EQ(errors[0]->texts[0].text,
              "An error occured in BubbleToCornerFunnel::Update: corner #5 (position=[1.00, "
              "1.00, 0.00]) is inside apex bubble (center=[0.00, 0.00, 0.00], radius=2.00)");
#endif
}

TEST_F(BubbleFunnelTest, EntryDirectionLimitsTheOppositeSide) {
    FunnelFixture f({FunnelBubble(0, 0, 0, Clockwise), FunnelBubble(10, 0.2f, 0, CounterClockwise),
                     FunnelBubble(10, 0.05f, 0, CounterClockwise)});
    f.funnel.Initialize(0, {1, 0}, 0.01f);
    EXPECT_FALSE(f.funnel.m_entryDirectionReleased);
    EXPECT_NEAR(f.funnel.m_rotatedEntryDirection.y, 0.0348995f, 1e-6f); // two degrees towards the left
    EXPECT_EQ(f.Update(1), FunnelCornerIgnored);                        // cross 0.02
    EXPECT_FALSE(f.funnel.m_leftEdge.m_isValid);
    EXPECT_EQ(f.Update(2), FunnelNarrowed); // cross 0.005: kept along the entry direction
    EXPECT_EQ(f.funnel.m_leftEdge.m_direction.x, 1.0f);
    EXPECT_EQ(f.funnel.m_leftEdge.m_direction.y, 0.0f);
    EXPECT_EQ(f.funnel.m_leftEdge.m_end.y, 0.05f);
}

// Corners along exact lines, as grid meshes give them; the string must stay as short as a point funnel's.
TEST_F(BubbleFunnelTest, CollinearCorners) {
    {
        // Both edges along one line: a corner turning past it closes the funnel.
        FunnelFixture f({FunnelBubble(0, 0, 0, Clockwise), FunnelBubble(2, 0, 0, Clockwise),
                         FunnelBubble(3, 0, 0, CounterClockwise), FunnelBubble(4, -1, 0, CounterClockwise)});
        f.funnel.Initialize(0, {1, 0}, 0.01f);
        EXPECT_EQ(f.Update(1), FunnelNarrowed);
        EXPECT_EQ(f.Update(2), FunnelNarrowed);
        EXPECT_EQ(f.Update(3), FunnelClosedOnRightEdge);
        EXPECT_EQ(f.funnel.m_rightEdge.m_cornerIdx, 1u);
    }
    {
        // The same on a diagonal, where the entry direction and the unit directions to corners in a
        // row differ in their last bit: the string arriving along it turns right after the last corner.
        FunnelFixture f({FunnelBubble(1781.76f, 2048, 0, CounterClockwise),
                         FunnelBubble(1802.24f, 2068.48f, 0, CounterClockwise),
                         FunnelBubble(1884.16f, 2150.4f, 0, Clockwise),
                         FunnelBubble(1979.58f, 2226.21f, 0, CounterClockwise)});
        f.funnel.Initialize(0, {0.707106709f, 0.707106709f}, 0.01f);
        EXPECT_EQ(f.Update(1), FunnelNarrowed);
        EXPECT_EQ(f.Update(2), FunnelNarrowed);
        EXPECT_NE(f.funnel.m_leftEdge.m_direction.x, f.funnel.m_rightEdge.m_direction.x);
        EXPECT_EQ(f.Update(3), FunnelClosedOnRightEdge);
        EXPECT_EQ(f.funnel.m_rightEdge.m_cornerIdx, 2u);
    }
    {
        // Straight behind the apex: the string came along it.
        FunnelFixture f({FunnelBubble(0, 0, 0, CounterClockwise), FunnelBubble(-2, 0, 0, Clockwise)});
        f.funnel.Initialize(0, {1, 0}, 0.01f);
        EXPECT_EQ(f.Update(1), FunnelCornerIgnored);
        EXPECT_FALSE(f.funnel.m_rightEdge.m_isValid);
    }
    // A corner exactly along the opposite edge: the string turns at the nearer of the two.
    const struct {
        float x, y;
        FunnelStatus status;
    } along[] = {{8, -2, FunnelClosedOnLeftEdge}, {2, -0.5f, FunnelClosedOnRightEdge}};
    for (const auto &c : along) {
        FunnelFixture f({FunnelBubble(0, 0, 0, Clockwise), FunnelBubble(4, -1, 0, CounterClockwise),
                         FunnelBubble(c.x, c.y, 0, Clockwise)});
        f.funnel.Initialize(0, {1, 0}, 0.01f);
        EXPECT_EQ(f.Update(1), FunnelNarrowed);
        EXPECT_EQ(f.Update(2), c.status) << c.x;
        EXPECT_EQ(f.funnel.m_rightEdge.m_cornerIdx, 2u);
        EXPECT_EQ(f.funnel.m_leftEdge.m_cornerIdx, 1u);
    }
}

// The two sectors a pair of bounds makes, tested at once, answer as the one-sector test does for
// each: directions every 15 degrees, exact axes and diagonals, a diagonal a bit off, the zero vector.
TEST_F(BubbleFunnelTest, SectorPairMatchesSingleSectorTests) {
    std::vector<Vec2f> directions{{1, 0},
                                  {0, 1},
                                  {-1, 0},
                                  {0, -1},
                                  {0.707106709f, 0.707106709f},
                                  {0.707106769f, 0.707106709f},
                                  {-0.707106709f, -0.707106709f},
                                  {0, 0}};
    for (int degrees = 0; degrees < 360; degrees += 15)
        directions.push_back(
            {std::cos(float(degrees) * 0.017453292f), std::sin(float(degrees) * 0.017453292f)});
    for (const u32 rotation : {u32(Clockwise), u32(CounterClockwise)})
        for (const Vec2f &u : directions)
            for (const Vec2f &v : directions)
                for (const Vec2f &w : directions) {
                    bool inUV = true, inVU = true;
                    BubbleToCornerFunnel::ClassifyInSectors(u, v, rotation, w, inUV, inVU);
                    ASSERT_EQ(inUV, BubbleToCornerFunnel::IsStrictlyInSector(u, v, rotation, w))
                        << u.x << "," << u.y << " " << v.x << "," << v.y << " " << w.x << "," << w.y;
                    ASSERT_EQ(inVU, BubbleToCornerFunnel::IsStrictlyInSector(v, u, rotation, w))
                        << u.x << "," << u.y << " " << v.x << "," << v.y << " " << w.x << "," << w.y;
                }
}

using CornerFunnelTest = navtest::BaseSystemTest;

TEST_F(CornerFunnelTest, NarrowsAndCloses) {
    CornerFunnel f;
    f.Initialize(0, CornerFunnel::Side_Neither, false);
    EXPECT_EQ(f.Update({4, 2}, 1, CornerFunnel::Side_Left), FunnelNarrowed);
    EXPECT_EQ(f.Update({4, -2}, 2, CornerFunnel::Side_Right), FunnelNarrowed);
    EXPECT_EQ(f.Update({4, -4}, 3, CornerFunnel::Side_Right), FunnelOpen); // beyond the right bound
    EXPECT_EQ(f.m_rightCornerIdx, 2u);
    EXPECT_EQ(f.Update({4, -1}, 4, CornerFunnel::Side_Right), FunnelNarrowed);
    EXPECT_EQ(f.Update({4, 3}, 5, CornerFunnel::Side_Right), FunnelClosedOnLeftEdge);
    EXPECT_EQ(f.Update({4, 0}, 6, CornerFunnel::Side_Left), FunnelClosedOnLeftEdge);
    EXPECT_EQ(f.m_leftCornerIdx, 1u);

    // Near-collinear bounds: the nearer corner decides.
    f.Initialize(0, CornerFunnel::Side_Neither, false);
    f.Update({8, 0.1f}, 1, CornerFunnel::Side_Left);
    f.Update({4, -1}, 2, CornerFunnel::Side_Right);
    EXPECT_EQ(f.Update({4, 0.3f}, 3, CornerFunnel::Side_Right), FunnelClosedOnRightEdge);
}

TEST_F(CornerFunnelTest, BoundTestsAndOrder) {
    CornerFunnel f;
    f.Initialize(0, CornerFunnel::Side_Neither, false);
    f.Update({1, 0}, 1, CornerFunnel::Side_Left);
    EXPECT_FALSE(f.IsBeyondLeftBound({-1, 0}));
    EXPECT_FALSE(f.IsBeyondLeftBound({-1, 0.001f}));
    EXPECT_TRUE(f.IsBeyondLeftBound({-1, 0.1f}));

    // Reversed: right-hand corners bound the left, and left corners behind the apex are ignored.
    f.Initialize(5, CornerFunnel::Side_Left, true);
    EXPECT_EQ(f.Update({-4, -2}, 4, CornerFunnel::Side_Right), FunnelNarrowed);
    EXPECT_TRUE(f.m_isLeftValid);
    EXPECT_EQ(f.Update({-4, 2}, 6, CornerFunnel::Side_Left), FunnelCornerIgnored);
    EXPECT_FALSE(f.m_isRightValid);
    EXPECT_EQ(f.Update({-4, 2}, 3, CornerFunnel::Side_Left), FunnelNarrowed);
    EXPECT_TRUE(f.m_isRightValid);
}

TEST_F(CornerFunnelTest, ReadsTheCallersRecords) {
    struct Corner {
        Vec3f m_position;
        u32 m_kind;
    };
    const std::vector<Corner> corners = {{{0, 0, 0}, 4}, {{5, 5, 0}, 3}, {{4, 0, 0}, 4}, {{2, 2, 0}, 3}};
    CornerFunnel f;
    f.InitializeAtCorner(corners, 3, true);
    EXPECT_EQ(f.m_apexSide, u32(CornerFunnel::Side_Right));
    EXPECT_EQ(f.m_apexPos.x, 2.0f);
    EXPECT_EQ(f.UpdateWithCorner(corners, 2), FunnelNarrowed); // a right corner bounds the left going back
    EXPECT_EQ(f.m_leftDirection.x, 2.0f);
    EXPECT_EQ(f.m_leftDirection.y, -2.0f);
    EXPECT_EQ(f.m_leftCornerIdx, 2u);
}

} // namespace
