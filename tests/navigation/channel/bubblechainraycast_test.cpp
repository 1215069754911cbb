#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/channel/bubblechainraycast.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <cmath>
#include <vector>

using namespace Ostra;

namespace {

using BubbleChainRayCastTest = navtest::BaseSystemTest;

struct Point {
    float x, y, radius;
};

// A chain going north: start bubbles at (startX, 0), left and right corners interleaved in path
// order, end bubbles at the given point.
Array<Bubble> Chain(float startX, const std::vector<Point> &left, const std::vector<Point> &right, Vec2f end,
                    bool withEnd = true) {
    Array<Bubble> bubbles;
    const auto push = [&](float x, float y, float radius, RotationDirection rotation, BubbleType type) {
        Bubble b;
        b.m_center = {x, y, 0.0f};
        b.m_radius = radius;
        b.m_rotationDirection = rotation;
        b.m_type = type;
        bubbles.PushBack(b);
    };
    push(startX, 0, 0, Clockwise, StartBubble);
    push(startX, 0, 0, CounterClockwise, StartBubble);
    for (size_t i = 0; i < left.size() || i < right.size(); ++i) {
        if (i < left.size()) push(left[i].x, left[i].y, left[i].radius, CounterClockwise, IntermediaryBubble);
        if (i < right.size()) push(right[i].x, right[i].y, right[i].radius, Clockwise, IntermediaryBubble);
    }
    if (withEnd) {
        push(end.x, end.y, 0, Clockwise, EndBubble);
        push(end.x, end.y, 0, CounterClockwise, EndBubble);
    }
    return bubbles;
}

// Left corners 2, 4, 6 at x = 0, right corners 3, 5, 7 at x = 4, ends 8 and 9 at (2, 8).
Array<Bubble> StraightBubbles(bool withEnd = true) {
    return Chain(2, {{0, 2, 0}, {0, 4, 0}, {0, 6, 0}}, {{4, 2, 0}, {4, 4, 0}, {4, 6, 0}}, {2, 8}, withEnd);
}

// Left corners 2, 4, 6, 8 with the third bulging in to (3, 6); right corners at x = 6.
Array<Bubble> Bulge() {
    return Chain(3, {{0, 2, 0}, {0, 4, 0}, {3, 6, 0}, {0, 8, 0}},
                 {{6, 2, 0}, {6, 4, 0}, {6, 6, 0}, {6, 8, 0}}, {3, 10});
}

BubbleRayCastQuery Cast(const Array<Bubble> &bubbles, u32 origin, Vec2f direction) {
    BubbleRayCastQuery query;
    query.m_bubbleIdx = origin;
    query.m_direction = direction;
    CastRayInBubbleChain(bubbles, query);
    return query;
}

TEST_F(BubbleChainRayCastTest, Results) {
    const Array<Bubble> straight = StraightBubbles(), bulge = Bulge(), open = StraightBubbles(false);
    // A border with nothing before its end: the other side's end bubble is the reference.
    const Array<Bubble> shortRight = Chain(2, {{0, 2, 0}, {0, 4, 0}}, {}, {2, 6});
    struct Case {
        const char *name;
        const Array<Bubble> &bubbles;
        u32 origin;
        Vec2f direction;
        i32 result;
        u32 first, second;
    };
    const Case cases[] = {
        {"zero direction", straight, 4, {0, 0}, BubbleRayCastQuery::Error, ~0u, ~0u},
        {"start origin", straight, 1, {1, 1}, BubbleRayCastQuery::Error, ~0u, ~0u},
        {"end origin", straight, 8, {-1, -1}, BubbleRayCastQuery::Error, ~0u, ~0u},
        {"origin out of range", straight, 10, {1, 1}, BubbleRayCastQuery::Error, ~0u, ~0u},
        {"away from the border", straight, 4, {-1, 0}, BubbleRayCastQuery::Outside, ~0u, ~0u},
        {"aimed at the reference", straight, 4, {4, -2}, BubbleRayCastQuery::OppositeSide, 3, 5},
        {"through the end bubble", straight, 6, {1, 1}, BubbleRayCastQuery::EndReached, 8, 8},
        {"across the channel", straight, 4, {1, 0.25f}, BubbleRayCastQuery::OppositeSide, 5, 7},
        {"back across the channel", straight, 7, {-1, -0.8f}, BubbleRayCastQuery::OppositeSide, 2, 4},
        {"own border", bulge, 2, {1, 1.8f}, BubbleRayCastQuery::SameSide, 4, 6},
        {"no end bubble", open, 4, {0.1f, 1}, BubbleRayCastQuery::Error, ~0u, ~0u},
        {"no next bubble", open, 6, {1, 0}, BubbleRayCastQuery::Error, ~0u, ~0u},
        {"towards an end bubble", shortRight, 3, {2, 2}, BubbleRayCastQuery::EndReached, 4, 4},
    };
    for (const Case &c : cases) {
        const BubbleRayCastQuery q = Cast(c.bubbles, c.origin, c.direction);
        EXPECT_EQ(q.m_result, c.result) << c.name;
        EXPECT_EQ(q.m_firstIdx, c.first) << c.name;
        EXPECT_EQ(q.m_secondIdx, c.second) << c.name;
    }
    EXPECT_STREQ(BubbleRayCastQuery::GetResultName(BubbleRayCastQuery::SameSide), "SameSide");
}

TEST_F(BubbleChainRayCastTest, VisibilityStopsAtTheCrossing) {
    const Array<Bubble> bulge = Bulge();
    // The ray from (0, 2) along (1, 1.8) crosses the left border at t = 1.76. Short of the crossing
    // the segment to the point meets no border, and the bubble the ray passes first bounds the view.
    EXPECT_TRUE(IsPointVisibleFromBubble(bulge, 2, {0, 2}));
    EXPECT_TRUE(IsPointVisibleFromBubble(bulge, 2, {0.5f, 2.9f}));
    EXPECT_FALSE(IsPointVisibleFromBubble(bulge, 2, {1.8f, 5.24f}));
    EXPECT_FALSE(IsPointVisibleFromBubble(bulge, 2, {2.5f, 6.5f}));
    EXPECT_FALSE(IsPointVisibleFromBubble(bulge, 2, {-1, 2})); // outside
    EXPECT_FALSE(IsPointVisibleFromBubble(bulge, 99, {1, 1}));
}

TEST_F(BubbleChainRayCastTest, CollectsGrazedBubblesBeforeTheCrossing) {
    // From (0, 2) along (1, 1.4) the ray meets the right border at (4, 7.6).
    const Array<Bubble> bubbles = Chain(2, {{0, 2, 0}, {0, 4, 1.2f}, {0, 6, 1}, {0, 8, 3.6f}, {0, 11, 6}},
                                        {{4, 2, 0}, {4, 4, 0}, {4, 6, 0}, {4, 8, 0}, {4, 10, 0}}, {2, 13});
    const Vec2f d{1, 1.4f};
    navtest::RecordingDisplayListManager manager;
    Array<u32> indices;
    {
        DisplayListScope scope(&manager, true);
        scope.SetNameAndGroup("collect", "test");
        CollectBubblesAlongRay(bubbles, 2, d, CounterClockwise, indices, &scope);
    }
    ASSERT_EQ(indices.GetSize(), 2u);
    EXPECT_EQ(indices[0], 4u);
    EXPECT_EQ(indices[1], 8u);
    ASSERT_EQ(manager.committed.size(), 1u);
    ASSERT_EQ(manager.committed[0].shapes.size(), 1u);
    EXPECT_EQ(manager.committed[0].shapes[0].color.m_lineColor, VisualColor(144, 238, 144, 255));
    EXPECT_NEAR(manager.committed[0].shapes[0].params[4], 7.6f, 1e-5f);

    // Every taken bubble lies within its radius of the ray and before the crossing, whatever the ray.
    for (float slope : {0.8f, 1.0f, 1.4f, 2.0f, 3.0f}) {
        indices.Clear();
        const Vec2f ray{1.0f / std::sqrt(1 + slope * slope), slope / std::sqrt(1 + slope * slope)};
        CollectBubblesAlongRay(bubbles, 2, ray, CounterClockwise, indices, nullptr);
        const BubbleRayCastQuery q = Cast(bubbles, 2, ray);
        for (u32 i : indices) {
            const Vec3f &c = bubbles[i].m_center;
            const float along = ray.x * c.x + ray.y * (c.y - 2);
            const float away = -ray.y * c.x + ray.x * (c.y - 2);
            EXPECT_LE(away, bubbles[i].m_radius) << slope << " " << i;
            EXPECT_GE(away, 0.0f) << slope << " " << i;
            // The crossing lies on the right border (x = 4) or at the end.
            ASSERT_GE(q.m_result, BubbleRayCastQuery::OppositeSide) << slope;
            EXPECT_LE(along, (4.0f / ray.x) + 1e-4f) << slope << " " << i;
        }
    }

    // A ray that meets its own border first collects nothing and is drawn red.
    const Array<Bubble> bulge = Bulge();
    indices.Clear();
    manager.committed.clear();
    {
        DisplayListScope scope(&manager, true);
        scope.SetNameAndGroup("collect", "test");
        CollectBubblesAlongRay(bulge, 2, {1, 1.8f}, CounterClockwise, indices, &scope);
    }
    EXPECT_TRUE(indices.IsEmpty());
    ASSERT_EQ(manager.committed.size(), 1u);
    EXPECT_EQ(manager.committed[0].shapes[0].color.m_lineColor, VisualColor(255, 0, 0, 255));
}

} // namespace
