#include "navigation/support/basesystemtest.h"

#include "wendralruntime/channel/localstringpull.h"

#include <random>
#include <vector>

using namespace Ostra;

namespace {

using LocalStringPullTest = navtest::BaseSystemTest;

Bubble MakeBubbleAt(float x, float y, float radius, RotationDirection rotation) {
    Bubble b;
    b.m_center = {x, y, 0.0f};
    b.m_radius = radius;
    b.m_rotationDirection = rotation;
    b.m_type = IntermediaryBubble;
    return b;
}

// Bubble 0 is pivot A at the origin, bubble 1 pivot B at (10, 0); the others are the candidates.
std::vector<u32> Pull(std::initializer_list<Bubble> candidates, bool expectOk = true) {
    Array<Bubble> bubbles;
    bubbles.PushBack(MakeBubbleAt(0, 0, 0, Clockwise));
    bubbles.PushBack(MakeBubbleAt(10, 0, 0, Clockwise));
    Array<u32> list;
    for (const Bubble &b : candidates) {
        list.PushBack(u32(bubbles.GetSize()));
        bubbles.PushBack(b);
    }
    StringPulledBubbleList result;
    result.PushBack(bubbles[1], 99);
    EXPECT_EQ(PullStringBetweenPivots(bubbles, list, 0, 1, result), expectOk);
    EXPECT_EQ(result.m_bubbles.GetSize(), result.m_bubbleIndices.GetSize());
    std::vector<u32> indices(result.m_bubbleIndices.begin() + 1, result.m_bubbleIndices.end());
    for (u32 i = 0; i < indices.size(); ++i)
        EXPECT_EQ(result.m_bubbles[i + 1].m_center.x, bubbles[indices[i]].m_center.x);
    return indices;
}

TEST_F(LocalStringPullTest, KeepsTheBubblesTheStringWrapsAround) {
    EXPECT_EQ(Pull({}), std::vector<u32>({0}));
    // Tangent to the line: no penetration.
    EXPECT_EQ(Pull({MakeBubbleAt(5, 1, 1, CounterClockwise)}), std::vector<u32>({0}));
    EXPECT_EQ(Pull({MakeBubbleAt(5, -1, 1, Clockwise)}), std::vector<u32>({0}));
    // Behind the first tangent point.
    EXPECT_EQ(Pull({MakeBubbleAt(-0.5f, -0.5f, 1, CounterClockwise)}), std::vector<u32>({0}));
    // The deepest goes first; of the others only the one still crossing the tangent from it is kept.
    EXPECT_EQ(
        Pull({MakeBubbleAt(3, -0.5f, 1, CounterClockwise), MakeBubbleAt(5, -0.1f, 0.3f, CounterClockwise),
              MakeBubbleAt(7, -0.2f, 1, CounterClockwise)}),
        std::vector<u32>({0, 2, 4}));
    // Both sides, in path order.
    EXPECT_EQ(Pull({MakeBubbleAt(3, -0.5f, 1, CounterClockwise), MakeBubbleAt(7, 0.5f, 1, Clockwise)}),
              std::vector<u32>({0, 2, 3}));
}

TEST_F(LocalStringPullTest, PassedBubblesOfTheFirstPivotsSideAreNeverInserted) {
    Array<Bubble> bubbles;
    bubbles.PushBack(MakeBubbleAt(5, 0.5f, 1, Clockwise)); // lower index than A, A's rotation
    bubbles.PushBack(MakeBubbleAt(0, 0, 0, Clockwise));
    bubbles.PushBack(MakeBubbleAt(10, 0, 0, Clockwise));
    bubbles.PushBack(MakeBubbleAt(5, 0.5f, 1, Clockwise));
    for (u32 candidate : {0u, 3u}) {
        Array<u32> list;
        list.PushBack(candidate);
        StringPulledBubbleList result;
        ASSERT_TRUE(PullStringBetweenPivots(bubbles, list, 1, 2, result));
        EXPECT_EQ(result.GetCount(), candidate == 0 ? 1u : 2u);
    }
}

TEST_F(LocalStringPullTest, FailedTangentLeavesTheResult) {
    // Inserted, but its disk covers B on the side it turns.
    EXPECT_EQ(
        Pull({MakeBubbleAt(5, -10, 12, CounterClockwise), MakeBubbleAt(9.9f, 5, 0.1f, CounterClockwise)},
             false),
        std::vector<u32>());
}

// Long ranges and short ones (these sort a keyed copy), on either side of the copy's size.
TEST_F(LocalStringPullTest, SortPutsTheSecondPivotLast) {
    std::mt19937 random(7u);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    Array<Bubble> bubbles;
    for (u32 i = 0; i < 200; ++i)
        bubbles.PushBack(MakeBubbleAt(coordinate(random), coordinate(random), 0, Clockwise));
    const Vec2f origin{1, 2}, direction{0.6f, -0.8f};
    const auto key = [&](u32 idx) {
        return (bubbles[idx].m_center.x - origin.x) * direction.x +
               (bubbles[idx].m_center.y - origin.y) * direction.y;
    };
    const struct { u32 begin, end; } ranges[] = {{5, 190}, {10, 50}, {0, 64}, {0, 65}, {3, 4}};
    for (const auto &r : ranges) {
        Array<u32> list;
        for (u32 i = 0; i < 200; ++i)
            list.PushBack((i * 37) % 200);
        const u32 last = list[(r.begin + r.end) / 2];
        SortCandidatesByProjection(bubbles, list, r.begin, r.end, origin, direction, last);
        EXPECT_EQ(list[r.end - 1], last) << r.begin << "-" << r.end;
        for (u32 i = r.begin + 1; i + 1 < r.end; ++i)
            ASSERT_LE(key(list[i - 1]), key(list[i])) << r.begin << "-" << r.end << " " << i;
        for (u32 i = 0; i < 200; ++i)
            if (i < r.begin || i >= r.end) {
                EXPECT_EQ(list[i], (i * 37) % 200) << "outside the range";
            }
    }
}

} // namespace
