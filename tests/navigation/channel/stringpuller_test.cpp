// The string puller and the bubble array's locators on hand-made corridors.
#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/channel/stringpuller.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace Ostra;

namespace {

Bubble MakeBubble(Vec2f p, float radius, RotationDirection rotation, BubbleType type = IntermediaryBubble) {
    Bubble b;
    b.m_center = {p.x, p.y, 0.0f};
    b.m_radius = radius;
    b.m_rotationDirection = rotation;
    b.m_type = type;
    return b;
}

struct Portal {
    Vec2f left, right;
    float leftRadius = 0.0f, rightRadius = 0.0f;
};

// Start bubbles, the portals' ends (left counter-clockwise, right clockwise), end bubbles.
void Fill(BubbleArray &a, Vec2f start, const std::vector<Portal> &portals, Vec2f end) {
    a.m_bubbles.Clear();
    a.m_bubbles.PushBack(MakeBubble(start, 0, Clockwise, StartBubble));
    a.m_bubbles.PushBack(MakeBubble(start, 0, CounterClockwise, StartBubble));
    for (const Portal &p : portals) {
        a.m_bubbles.PushBack(MakeBubble(p.left, p.leftRadius, CounterClockwise));
        a.m_bubbles.PushBack(MakeBubble(p.right, p.rightRadius, Clockwise));
    }
    a.m_bubbles.PushBack(MakeBubble(end, 0, Clockwise, EndBubble));
    a.m_bubbles.PushBack(MakeBubble(end, 0, CounterClockwise, EndBubble));
    a.BuildLocator();
}

// A corridor 2 wide along +x from (0, 0) to (10, 0), portals at x = 2, 4, 6, 8.
void Straight(BubbleArray &a, float radius) {
    std::vector<Portal> portals;
    for (int x = 2; x <= 8; x += 2)
        portals.push_back({{float(x), 1}, {float(x), -1}, radius, radius});
    Fill(a, {0, 0}, portals, {10, 0});
}

// Along +x to (5, 0), then up +y to (5, 5); the inner corner (4, 1) on the left.
void LeftTurn(BubbleArray &a, float cornerRadius) {
    Fill(a, {0, 0}, {{{2, 1}, {2, -1}}, {{4, 1}, {6, -1}, cornerRadius, 0}, {{4, 3}, {6, 3}}}, {5, 5});
}

class StringPullerTest : public navtest::BaseSystemTest {
protected:
    u32 Run(const BubbleArray &a, u32 maxSteps = 1000) {
        puller.Initialize(&a, nullptr, false);
        u32 status = StringPuller::Status_Running;
        for (u32 i = 0; i < maxSteps && status == StringPuller::Status_Running; ++i)
            status = puller.Advance(result, 1);
        return status;
    }
    void TearDown() override {
        puller.Release();
        result.Release();
        BaseSystemTest::TearDown();
    }
    StringPuller puller;
    StringPullResult result;
};

float Cross(Vec2f u, Vec2f v) {
    return u.x * v.y - u.y * v.x;
}

// Proper crossing of segments ab and cd: each one's ends lie strictly on both sides of the other's
// line, farther than eps (touching and running alongside are allowed).
bool Crosses(Vec2f a, Vec2f b, Vec2f c, Vec2f d, float eps) {
    const auto side = [eps](Vec2f p, Vec2f q, Vec2f x) {
        const Vec2f u{q.x - p.x, q.y - p.y};
        const float length = std::sqrt(u.x * u.x + u.y * u.y);
        if (length == 0.0f) return 0;
        const float dist = Cross(u, {x.x - p.x, x.y - p.y}) / length;
        return dist > eps ? 1 : dist < -eps ? -1 : 0;
    };
    return side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0;
}

} // namespace

TEST_F(StringPullerTest, LocatorsOnAStraightCorridor) {
    BubbleArray a;
    Straight(a, 0.2f);
    // Bubble 4 is the left corner (4, 1): straight across lies the right border from 3 to 5.
    struct Case {
        u32 bubble;
        Vec2f d;
        u32 kind, first, last;
    } cases[] = {
        {4, {0, -1}, BubbleLocation::Range, 3, 5},
        {4, {0.3f, -1}, BubbleLocation::Range, 5, 7},
        {2, {-1, -1}, BubbleLocation::Start, 0, 3},
        {8, {1, -1}, BubbleLocation::End, 9, 11},
        {4, {0, 1}, BubbleLocation::Outside, 0, 0},
        {4, {1, 0}, BubbleLocation::SameSide, 8, 11}, // the left border turning down to the end
        {4, {0, 0}, BubbleLocation::Error, 0, 0},
        {40, {0, -1}, BubbleLocation::Error, 0, 0},
        {0, {1, 0.2f}, BubbleLocation::Range, 4, 6}, // from a start bubble both borders are the other's
    };
    for (const Case &c : cases) {
        const BubbleLocation at = a.LocateDirection(c.bubble, c.d);
        EXPECT_EQ(at.m_kind, c.kind) << c.bubble << " " << c.d.x << "," << c.d.y;
        if (c.kind >= BubbleLocation::SameSide) {
            EXPECT_EQ(at.m_first, c.first) << c.bubble;
            EXPECT_EQ(at.m_last, c.last) << c.bubble;
        }
    }
    EXPECT_NEAR(a.LocateDirection(4, {0, -1}).m_distance, 2.0f, 1e-5f);

    // Tangent points: the centre itself, within the corridor, beyond the far border.
    EXPECT_TRUE(a.IsTangentPointInside(4, {4, 1}));
    EXPECT_TRUE(a.IsTangentPointInside(4, {4, -0.5f}));
    EXPECT_FALSE(a.IsTangentPointInside(4, {4, -1.5f}));
    EXPECT_FALSE(a.IsTangentPointInside(4, {4, 1.5f}));

    // Located from the right corner (4, -1) straight up: the left border from 2 to 4; its
    // clockwise bubbles in that index range (3) join the list, the bubble itself does not.
    Array<u32> list;
    EXPECT_TRUE(a.AddLocatedCandidates(5, {0, 1}, Clockwise, list));
    ASSERT_EQ(list.GetSize(), 1u);
    EXPECT_EQ(list[0], 3u);
    EXPECT_FALSE(a.AddLocatedCandidates(5, {0, -1}, Clockwise, list));
}

TEST_F(StringPullerTest, StatusesOfBadInputAndSteps) {
    BubbleArray empty;
    puller.Initialize(&empty, nullptr, false);
    EXPECT_EQ(puller.Advance(result, 1), u32(StringPuller::Status_BadInput));
    StringPuller fresh;
    EXPECT_EQ(fresh.Advance(result, 1), u32(StringPuller::Status_BadInput));

    BubbleArray a;
    Straight(a, 0.2f);
    result.PushBack(a[0], 0);
    puller.Initialize(&a, nullptr, false);
    EXPECT_EQ(puller.Advance(result, 0), u32(StringPuller::Status_Running));
    EXPECT_EQ(result.GetCount(), 0u);
    EXPECT_EQ(Run(a), u32(StringPuller::Status_Done));
    // Done is final until the next initialisation.
    EXPECT_EQ(puller.Advance(result, 1), u32(StringPuller::Status_BadInput));
}

TEST_F(StringPullerTest, StraightCorridorGivesOneEdge) {
    BubbleArray a;
    Straight(a, 0.2f);
    ASSERT_EQ(Run(a), u32(StringPuller::Status_Done));
    ASSERT_EQ(result.GetCount(), 2u);
    EXPECT_EQ(result.m_bubbleIndices[0], 1u);
    EXPECT_EQ(result.m_bubbles[1].m_type, EndBubble);
    ASSERT_EQ(result.m_edges.GetSize(), 1u);
    EXPECT_FLOAT_EQ(result.m_edges[0].m_direction.x, 1.0f);
    EXPECT_FLOAT_EQ(result.m_edges[0].m_end.x, 10.0f);
}

TEST_F(StringPullerTest, LeftTurnWrapsItsCornerCounterClockwise) {
    BubbleArray a;
    LeftTurn(a, 0.5f);
    ASSERT_EQ(Run(a), u32(StringPuller::Status_Done));
    ASSERT_EQ(result.GetCount(), 3u);
    EXPECT_EQ(result.m_bubbleIndices[1], 4u);
    ASSERT_EQ(result.m_edges.GetSize(), 2u);
    // Tangent by the signed-radius rule: the corner's point at +r along the right normal.
    for (u32 k = 0; k < 2; ++k) {
        const TangentEdge &e = result.m_edges[k];
        const Vec3f &p = k == 0 ? e.m_end : e.m_start;
        EXPECT_NEAR(p.x, 4 + 0.5f * e.m_direction.y, 1e-5f) << k;
        EXPECT_NEAR(p.y, 1 - 0.5f * e.m_direction.x, 1e-5f) << k;
    }
    EXPECT_GT(Cross(result.m_edges[0].m_direction, result.m_edges[1].m_direction), 0.0f); // a left turn
}

TEST_F(StringPullerTest, ATurnWrapsACornerInsideItsPivotsDisk) {
    // A channel from beside a post's corner of a generated level round the corner: the border's
    // corner is two vertices 2.7 cm apart (4 and 6), both disks of the same radius. The string
    // wraps 4 and must wrap 6 too, though 6 lies inside 4's disk and the start bubble behind the
    // pivot turns the same way (a string round 4 alone cuts 2 cm into the post).
    const struct {
        float x, y, radius;
        RotationDirection rotation;
    } corners[] = {
        {8.54996f, 28.8f, 0.1225f, CounterClockwise},       {8.58443f, 20.55007f, 3.92f, Clockwise},
        {11.22332f, 28.65148f, 1.31087f, CounterClockwise}, {16.77079f, 22.71759f, 4.0f, Clockwise},
        {11.25f, 28.65f, 1.31087f, CounterClockwise},       {16.79153f, 22.77865f, 4.0f, Clockwise},
        {11.4f, 31.2f, 0.11291f, CounterClockwise},         {19.38387f, 30.41233f, 3.86988f, Clockwise},
        {11.3178f, 31.2822f, 0.10957f, CounterClockwise},   {19.48082f, 30.69783f, 3.86988f, Clockwise},
        {11.25f, 31.35f, 0.10957f, CounterClockwise},       {19.27832f, 32.47868f, 3.86988f, Clockwise},
        {11.22851f, 31.35f, 0.10957f, CounterClockwise},    {19.2681f, 32.56855f, 3.86988f, Clockwise},
        {11.21901f, 31.38354f, 0.10957f, CounterClockwise}, {19.1475f, 33.62911f, 3.86988f, Clockwise}};
    const Vec2f start{8.55f, 28.55f}, end{11.45f, 31.45f};
    for (const bool startTurnsLeftFirst : {true, false}) {
        BubbleArray a;
        const RotationDirection first = startTurnsLeftFirst ? CounterClockwise : Clockwise;
        const RotationDirection second = startTurnsLeftFirst ? Clockwise : CounterClockwise;
        a.m_bubbles.PushBack(MakeBubble(start, 0, first, StartBubble));
        a.m_bubbles.PushBack(MakeBubble(start, 0, second, StartBubble));
        for (const auto &c : corners)
            a.m_bubbles.PushBack(MakeBubble({c.x, c.y}, c.radius, c.rotation));
        a.m_bubbles.PushBack(MakeBubble(end, 0, Clockwise, EndBubble));
        a.m_bubbles.PushBack(MakeBubble(end, 0, CounterClockwise, EndBubble));
        a.BuildLocator();
        ASSERT_EQ(Run(a), u32(StringPuller::Status_Done)) << startTurnsLeftFirst;
        ASSERT_EQ(result.GetCount(), 4u) << startTurnsLeftFirst;
        EXPECT_EQ(result.m_bubbleIndices[1], 4u) << startTurnsLeftFirst;
        EXPECT_EQ(result.m_bubbleIndices[2], 6u) << startTurnsLeftFirst;
        // The string leaves the corner on the outer disk's circle.
        const TangentEdge &last = result.m_edges.Back();
        EXPECT_NEAR(std::hypot(last.m_start.x - 11.25f, last.m_start.y - 28.65f), 1.31087f, 1e-4f);
    }
}

TEST_F(StringPullerTest, ACorridorWithoutCornersAcrossThePivotStillMovesOn) {
    // Down a flight between two rails (x 30.2 and 31.8), then right along a narrow way: the left
    // border has no corner between (31.2, 20.8), before the pivot 6, and (29.5, 20.8), after the
    // corner 7 that closes the funnel, so the range located around 7 holds the pivot itself.
    BubbleArray a;
    a.m_bubbles.PushBack(MakeBubble({31, 25}, 0, Clockwise, StartBubble));
    a.m_bubbles.PushBack(MakeBubble({31, 25}, 0, CounterClockwise, StartBubble));
    const struct {
        Vec2f p;
        float radius;
        RotationDirection rotation;
    } corners[] = {{{31.8f, 23}, 0.3f, CounterClockwise},   {{30.2f, 23}, 0.3f, Clockwise},
                   {{31.8f, 21}, 0.3f, CounterClockwise},   {{31.2f, 20.8f}, 0.49f, CounterClockwise},
                   {{30.2f, 21.8f}, 0.43f, Clockwise},      {{30.2f, 21}, 0.098f, Clockwise},
                   {{29.4f, 21}, 0.098f, Clockwise},        {{29.5f, 20.8f}, 0.098f, CounterClockwise},
                   {{28.3f, 20.8f}, 0.5f, CounterClockwise}};
    for (const auto &c : corners)
        a.m_bubbles.PushBack(MakeBubble(c.p, c.radius, c.rotation));
    a.m_bubbles.PushBack(MakeBubble({27, 20.9f}, 0, Clockwise, EndBubble));
    a.m_bubbles.PushBack(MakeBubble({27, 20.9f}, 0, CounterClockwise, EndBubble));
    a.BuildLocator();
    ASSERT_EQ(Run(a), u32(StringPuller::Status_Done));
    ASSERT_GE(result.GetCount(), 4u);
    EXPECT_EQ(result.m_bubbleIndices[1], 6u);
    EXPECT_EQ(result.m_bubbleIndices[2], 7u);
    for (uptr k = 1; k < result.GetCount(); ++k)
        EXPECT_GT(result.m_bubbleIndices[k], result.m_bubbleIndices[k - 1]);
}

TEST_F(StringPullerTest, ResultDisplayDrawsEdgesSectorsAndBubbles) {
    BubbleArray a;
    LeftTurn(a, 0.5f);
    ASSERT_EQ(Run(a), u32(StringPuller::Status_Done));
    navtest::RecordingDisplayListManager manager;
    DisplayStringPullResult(&manager, "Channel", result, StringPullDisplayConfig());
    const auto edges = manager.Named("Edges"), sectors = manager.Named("Sectors"),
               idx = manager.Named("BubbleIdx");
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0]->group, "Channel");
    EXPECT_EQ(edges[0]->shapes.size(), 2u);
    ASSERT_EQ(sectors.size(), 1u);
    EXPECT_EQ(sectors[0]->shapes.size(), 2u); // only the corner bubble has a radius
    ASSERT_EQ(idx.size(), 1u);
    ASSERT_EQ(idx[0]->texts.size(), 3u);
    EXPECT_EQ(idx[0]->texts[1].text, "4");
}

TEST_F(StringPullerTest, CandidatesInOneDirectionTryTheLongerFirst) {
    // Pivot at the origin turning left; two candidates straight ahead along +x, radius 0.
    BubbleArray a;
    Fill(a, {-5, 0}, {{{0, 0}, {0, -3}}, {{3, 0}, {3, -3}}, {{6, 0}, {6, -3}}}, {10, 3});
    puller.Initialize(&a, nullptr, false);
    puller.m_currentPivot = 2;
    puller.m_tangentCandidates.PushBack(4);
    puller.m_tangentCandidates.PushBack(6);
    EXPECT_EQ(puller.GetNextTangentBubbleIdx(1, {1, 0}), 6u);

    // A candidate past the funnel's direction on the turning side (a left corner left of the string)
    // comes after those along it.
    a.m_bubbles[4].m_center.y = 0.5f;
    EXPECT_EQ(puller.GetNextTangentBubbleIdx(1, {1, 0}), 6u);
    a.m_bubbles[4].m_center.y = 0.0f;

    // A candidate covering the pivot has no tangent: no next pivot.
    a.m_bubbles[4].m_radius = 5.0f;
    a.m_bubbles[4].m_rotationDirection = Clockwise;
    EXPECT_EQ(puller.GetNextTangentBubbleIdx(1, {1, 0}), StringPuller::None);
}

TEST_F(StringPullerTest, DebugListsShowEachLoopTheSortedCandidatesAndTheLocalPull) {
    navtest::RecordingDisplayListManager manager;
    BubbleArray a;
    LeftTurn(a, 0.5f);
    puller.Initialize(&a, &manager, true);
    u32 status = StringPuller::Status_Running;
    for (u32 i = 0; i < 100 && status == StringPuller::Status_Running; ++i)
        status = puller.Advance(result, 1);
    ASSERT_EQ(status, u32(StringPuller::Status_Done));
    for (const navtest::CommittedList &list : manager.committed)
        EXPECT_EQ(list.group, "StringPuller");

    const auto loops = manager.Named("Loop index");
    ASSERT_EQ(loops.size(), puller.m_loopCount);
    EXPECT_EQ(loops[0]->texts[0].text, "loop #0001 - CP=1");
    EXPECT_EQ(loops[1]->texts[0].text, "loop #0002 - CP=4"); // the corner became the pivot

    const auto candidates = manager.Named("GetNextTangentBubbleIdx");
    ASSERT_FALSE(candidates.empty());
    ASSERT_GE(candidates[0]->texts.size(), 3u);
    EXPECT_EQ(candidates[0]->texts[0].text, "refDir");
    EXPECT_EQ(candidates[0]->texts[1].text, "refDir-1");
    EXPECT_EQ(candidates[0]->texts[2].text.substr(0, 2), "0 ");

    const auto local = manager.Named("Local string pull bubbles");
    ASSERT_EQ(local.size(), puller.m_loopCount);
    const auto circles = local[0]->ShapesOfKind(DisplayShape_Circle);
    ASSERT_GE(circles.size(), 2u);
    EXPECT_EQ(circles[0]->params[2], 0.02f);
    EXPECT_EQ(circles[0]->params[4], 128.0f);
    EXPECT_EQ(circles.back()->params[0], 4.0f); // the next pivot: the corner
    EXPECT_EQ(circles.back()->params[3], 0.5f);
    EXPECT_EQ(circles.back()->color.m_lineColor, StringPullDisplayConfig().m_counterClockwiseColor);
}

TEST_F(StringPullerTest, TheCandidateLabelsFollowTheSortedOrder) {
    navtest::RecordingDisplayListManager manager;
    BubbleArray a;
    Fill(a, {-5, 0}, {{{0, 0}, {0, -3}}, {{3, 0}, {3, -3}}, {{6, 0}, {6, -3}}}, {10, 3});
    puller.Initialize(&a, &manager, true);
    puller.m_currentPivot = 2;
    puller.m_tangentCandidates.PushBack(4);
    puller.m_tangentCandidates.PushBack(6);
    EXPECT_EQ(puller.GetNextTangentBubbleIdx(1, {1, 0}), 6u);
    const auto lists = manager.Named("GetNextTangentBubbleIdx");
    ASSERT_EQ(lists.size(), 1u);
    const navtest::CommittedList &drawn = *lists[0];
    ASSERT_EQ(drawn.texts.size(), 4u);
    EXPECT_EQ(drawn.texts[2].text, "0 (6)");
    EXPECT_EQ(drawn.texts[3].text, "1 (4)");
    // Labels 5 % of the longest tangent (6), at most 0.05, apart along their tangents.
    EXPECT_NEAR(drawn.texts[2].position.x, 0.05f, 1e-5f);
    EXPECT_NEAR(drawn.texts[3].position.x, 0.10f, 1e-5f);
}

TEST_F(StringPullerTest, LocatorFailuresGiveRangeErrorsWithMarkers) {
    navtest::RecordingDisplayListManager manager;
    BubbleArray a;
    LeftTurn(a, 0.5f);
    struct Case {
        Vec2f entry;
        const char *label;
    } cases[] = {
        {{-1, -1}, "Outside"}, // probe (-1, 1) from (4, 1): out through no border
        {{-1, 0}, "SameSide"}, // probe (0, 1): up along the left border to (4, 3)
    };
    for (const Case &c : cases) {
        manager.committed.clear();
        puller.Initialize(&a, &manager, true);
        puller.m_currentPivot = 4;
        puller.m_pivotSideCode = 1;
        puller.m_entryDirection = c.entry;
        EXPECT_FALSE(puller.RunFromCurrentPivot(result));
        EXPECT_EQ(puller.GetStatus(), u32(StringPuller::Status_PivotRangeError)) << c.label;
        const auto lists = manager.Named("String Puller Errors");
        ASSERT_EQ(lists.size(), 1u) << c.label;
        ASSERT_EQ(lists[0]->texts.size(), 1u);
        EXPECT_EQ(lists[0]->texts[0].text, c.label);
    }
    // A corner turning neither way cannot be located.
    a.m_bubbles[4].m_rotationDirection = UndefinedRotationDirection;
    puller.Initialize(&a, &manager, true);
    puller.m_currentPivot = 4;
    puller.m_pivotSideCode = 1;
    puller.m_entryDirection = {1, 0};
    EXPECT_FALSE(puller.RunFromCurrentPivot(result));
    EXPECT_EQ(puller.GetStatus(), u32(StringPuller::Status_PivotRangeError));
    EXPECT_EQ(manager.Named("String Puller Errors").back()->texts[0].text, "Error");
}

TEST_F(StringPullerTest, AStepWithoutNextPivotFailsWithItsMarker) {
    // The corner bubble covers the start: no tangent reaches it, the step finds no next pivot.
    navtest::RecordingDisplayListManager manager;
    BubbleArray a;
    LeftTurn(a, 5.0f);
    puller.Initialize(&a, &manager, true);
    EXPECT_EQ(puller.Advance(result, 1), u32(StringPuller::Status_StepFailed));
    const auto lists = manager.Named("String Puller Errors");
    ASSERT_FALSE(lists.empty());
    EXPECT_EQ(lists.back()->texts.back().text,
              "RunFromCurrentPivot failed but m_result has not been set to an error value.");
}

// Seed 10 holds a long corridor where the string passes two left corners nearly in line: the next
// pivot must be the one met first turning from the entry direction.
TEST_F(StringPullerTest, RandomWindingCorridors) {
    for (const unsigned seed : {5u, 10u}) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> turn(-1.0f, 1.0f), length(3.0f, 6.0f), radius(0.0f, 0.3f);
        for (int round = 0; round < 200; ++round) {
            std::vector<Vec2f> path{{0, 0}};
            float heading = 0.0f;
            const int segments =
                round % 10 == 0 ? 60 : 2 + int(rng() % 10); // long ones span several locator groups
            for (int i = 0; i < segments; ++i) {
                if (i > 0)
                    heading = std::clamp(heading + turn(rng), -1.2f, 1.2f); // never back: no self-crossing
                const float l = length(rng);
                path.push_back(
                    {path.back().x + l * std::cos(heading), path.back().y + l * std::sin(heading)});
            }
            std::vector<Portal> portals;
            for (size_t i = 1; i + 1 < path.size(); ++i) {
                Vec2f in{path[i].x - path[i - 1].x, path[i].y - path[i - 1].y},
                    out{path[i + 1].x - path[i].x, path[i + 1].y - path[i].y};
                in.GetNormalized(in);
                out.GetNormalized(out);
                Vec2f bis{in.x + out.x, in.y + out.y};
                bis.GetNormalized(bis);
                const float scale = 1.0f / (bis.x * in.x + bis.y * in.y);
                const Vec2f n{-bis.y * scale, bis.x * scale};
                portals.push_back({{path[i].x + n.x, path[i].y + n.y},
                                   {path[i].x - n.x, path[i].y - n.y},
                                   radius(rng),
                                   radius(rng)});
            }
            BubbleArray a;
            Fill(a, path.front(), portals, path.back());
            // The boxed locator answers as the plain scan does.
            BubbleArray plain;
            plain.m_bubbles = a.m_bubbles;
            for (u32 i = 0; i < a.GetCount(); ++i)
                for (const Vec2f d : {Vec2f{1, 0}, Vec2f{0, 1}, Vec2f{-1, 0.3f}, Vec2f{0.2f, -1}}) {
                    const BubbleLocation x = a.LocateDirection(i, d), y = plain.LocateDirection(i, d);
                    EXPECT_EQ(x.m_kind, y.m_kind) << seed << "/" << round << " " << i;
                    EXPECT_EQ(x.m_first, y.m_first) << seed << "/" << round << " " << i;
                    EXPECT_EQ(x.m_distance, y.m_distance) << seed << "/" << round << " " << i;
                }
            ASSERT_EQ(Run(a, a.GetCount()), u32(StringPuller::Status_Done)) << seed << "/" << round;
            ASSERT_GE(result.GetCount(), 2u);
            ASSERT_EQ(result.m_edges.GetSize(), result.GetCount() - 1) << seed << "/" << round;
            for (uptr k = 1; k < result.GetCount(); ++k) {
                EXPECT_GT(result.m_bubbleIndices[k], result.m_bubbleIndices[k - 1]) << seed << "/" << round;
            }
            // Borders: start, each side's portal ends, end.
            for (int side = 0; side < 2; ++side) {
                std::vector<Vec2f> border{path.front()};
                for (const Portal &p : portals)
                    border.push_back(side == 0 ? p.left : p.right);
                border.push_back(path.back());
                for (const TangentEdge &e : result.m_edges)
                    for (size_t i = 1; i < border.size(); ++i) {
                        EXPECT_FALSE(Crosses({e.m_start.x, e.m_start.y}, {e.m_end.x, e.m_end.y},
                                             border[i - 1], border[i], 1e-4f))
                            << seed << "/" << round << " side " << side << " segment " << i;
                    }
            }
        }
    }
}
