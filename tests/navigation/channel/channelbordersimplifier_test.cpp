/*
 * Checks how a chain of border segments becomes a simplified height profile along a section, and
 * how the slope sweep behaves on its own. Most tests go through Run, which turns points into
 * segments, calls Simplify and copies out the left or right list; others call Fill, RemoveFolds or
 * a ChannelBorderSweep directly on the fixture's m_left. The section starts at the origin and runs
 * along +x, so section and world coordinates agree and results can be compared with the input
 * directly. Fixed cases pin exact points, while seeded random ones check general properties.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/channel/channelbordersimplifier.h"
#include "wendralruntime/channel/channelbordersweep.h"
#include "wendralruntime/world/botconfig.h"

#include <cmath>
#include <random>
#include <vector>

using namespace Ostra;

namespace {

using Points = std::vector<Vec2f>;

// GetEnd marks the stop and is not read as a point. Copying to a vector lets a test index the
// points and reuse the list afterwards.
Points ToPoints(const ChannelPointList &list) {
    Points out;
    for (const ChannelPointList::Node *n = list.GetFirst(); n != list.GetEnd(); n = n->m_next)
        out.push_back(n->m_value);
    return out;
}

// N points give N - 1 segments. An empty chain or a single point gives none, which is how a
// section without a border is set up.
std::vector<BorderSegment> PointChain(const Points &pts) {
    std::vector<BorderSegment> out;
    for (size_t i = 1; i < pts.size(); ++i)
        out.push_back({{pts[i - 1].x, pts[i - 1].y, 0}, {pts[i].x, pts[i].y, 0}});
    return out;
}

// Section (0, 0) -> (10, 0), precision 0.01 (tol 0.15), default parameters (cap 4).
class ChannelBorderSimplifierTest : public navtest::BaseSystemTest {
protected:
    // The simplifier is created after the base set-up and deleted before the base tear-down, so it
    // lives only while the base system is up.
    void SetUp() override {
        BaseSystemTest::SetUp();
        s = new ChannelBorderSimplifier;
        s->Setup(0.01f, {0, 0, 0}, {1, 0}, 10.0f);
        s->SetParameters(ChannelComputerConfig{});
    }
    void TearDown() override {
        delete s;
        BaseSystemTest::TearDown();
    }
    // The extremities go in and out: the caller sets the given ends and their flags, and Simplify
    // writes the fitted ends back. Use a fresh object per run, or the results of one run become
    // the input of the next.
    Points Run(const Points &chain, bool isLeft, BorderExtremities &e) {
        auto segs = PointChain(chain);
        EXPECT_TRUE(s->Simplify(segs.data(), u32(segs.size()), isLeft, e));
        return ToPoints(isLeft ? s->m_left : s->m_right);
    }
    ChannelBorderSimplifier *s = nullptr;
};

void ExpectPoints(const Points &got, const Points &want) {
    // A size mismatch leaves this helper before the loop can index past the shorter vector, but
    // the calling test carries on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-4f) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-4f) << i;
    }
}

} // namespace

TEST_F(ChannelBorderSimplifierTest, ParametersComeFromTheConfigurationAndBadRecordsAreRefused) {
    EXPECT_NEAR(s->m_slope, std::tan(30.0f * 0.017453292f), 1e-6f);
    EXPECT_EQ(s->m_cap, 4.0f);
    EXPECT_EQ(s->m_minLength, 0.5f);
    EXPECT_EQ(s->m_samplingStep, 10.0f);

    // Angles are held between 1 and 89 degrees, which keeps the slope above zero and finite: 0
    // acts as 1 and 90 as 89.
    for (float degrees : {0.0f, 90.0f}) {
        s->SetSlopeAngle(degrees);
        EXPECT_NEAR(s->m_slope, std::tan((degrees == 0.0f ? 1.0f : 89.0f) * 0.017453292f), 1e-4f);
    }
    // Puts back the 30 degrees that the refusal cases below expect to find unchanged.
    s->SetSlopeAngle(30.0f);
    struct Case {
        int index;
        float value;
    } cases[] = {{0, NAN}, {0, -1.0f}, {3, 0.0f}, {4, INFINITY}, {2, NAN}};
    // A record with one bad value is refused as a whole: the call returns false, something is
    // logged and the four earlier settings stay. Clearing the log first ties the message to this
    // case.
    for (const Case &c : cases) {
        ChannelComputerConfig config;
        config.m_values[c.index] = c.value;
        log.seen.clear();
        EXPECT_FALSE(s->SetParameters(config)) << c.index;
        EXPECT_FALSE(log.seen.empty());
        EXPECT_EQ(s->m_cap, 4.0f);
        EXPECT_EQ(s->m_minLength, 0.5f);
        EXPECT_EQ(s->m_samplingStep, 10.0f);
        EXPECT_NEAR(s->m_slope, std::tan(30.0f * 0.017453292f), 1e-6f);
    }
}

TEST_F(ChannelBorderSimplifierTest, ProfilesOfBorderChains) {
    // Heights are cut to the range 0 to 4 and then lowered by the tolerance of 0.15, but not below
    // 0. So 5 becomes 3.85, 2 becomes 1.85 and -1 on the left side becomes 0. The right side is
    // the mirror image, with negative heights. A middle point goes when it lies on, or almost on,
    // the line between its neighbours: a dip of 0.001 is dropped, a dip of 1 is kept.
    struct Case {
        const char *name;
        Points chain;
        bool isLeft;
        Points want;
    } cases[] = {
        {"wrong side touches", {{2, -1}, {8, -1}}, true, {{2, 0}, {8, 0}}},
        {"beyond the cap", {{0, 5}, {10, 5}}, true, {{0, 3.85f}, {10, 3.85f}}},
        {"right side negative", {{0, -5}, {10, -5}}, false, {{0, -3.85f}, {10, -3.85f}}},
        {"collinear middle goes", {{0, 2}, {5, 2}, {10, 2}}, true, {{0, 1.85f}, {10, 1.85f}}},
        {"inward spike stays", {{0, 2}, {5, 1}, {10, 2}}, true, {{0, 1.85f}, {5, 0.85f}, {10, 1.85f}}},
        {"nearly flat spike goes", {{0, 2}, {5, 1.999f}, {20, 2}}, true, {{0, 1.85f}, {20, 1.85f}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BorderExtremities e;
        ExpectPoints(Run(c.chain, c.isLeft, e), c.want);
        EXPECT_NEAR(e.m_startY, c.want.front().y, 1e-4f);
        EXPECT_NEAR(e.m_endY, c.want.back().y, 1e-4f);
        EXPECT_NEAR(e.m_end.x, c.want.back().x, 1e-4f); // missing ends are written back in world space
    }
}

TEST_F(ChannelBorderSimplifierTest, FoldsKeepTheNearerBranchWithAVerticalStep) {
    // Both chains turn back from x = 6 to x = 4, so two branches overlap between those values. In
    // the first, the later branch at 1 is nearer and the step falls at 4; in the second, the
    // earlier branch is nearer and the step falls at 6.
    struct Case {
        Points chain, want;
    } cases[] = {
        {{{0, 3}, {6, 3}, {4, 1}, {10, 1}}, {{0, 2.85f}, {4, 2.85f}, {4, 0.85f}, {10, 0.85f}}},
        {{{0, 1}, {6, 1}, {4, 3}, {10, 3}}, {{0, 0.85f}, {6, 0.85f}, {6, 2.85f}, {10, 2.85f}}},
    };
    for (const Case &c : cases) {
        auto segs = PointChain(c.chain);
        // Fill and RemoveFolds are called directly to see the profile before the later stages
        // touch it. m_left is not cleared between cases, so the second also needs Fill to start
        // from an empty list.
        s->Fill(s->m_left, segs.data(), u32(segs.size()), true);
        s->RemoveFolds(s->m_left);
        ExpectPoints(ToPoints(s->m_left), c.want);
    }
}

TEST_F(ChannelBorderSimplifierTest, ExtremitiesCloseTheProfile) {
    // No border: the given ends alone, and nothing wider than the section line counts.
    BorderExtremities e;
    e.m_start = {0, 2};
    e.m_end = {10, 2};
    e.m_startGiven = e.m_endGiven = true;
    ExpectPoints(Run({}, true, e), {{0, 2}, {10, 2}});
    EXPECT_EQ(s->m_minWidth, 0.0f);

    // An adjustable end nearer than tol snaps onto the section end.
    BorderExtremities a;
    // The height 0.1 is below the tolerance of 0.15, so the end moves to (10, 0) although the
    // border itself runs at 1.85.
    a.m_end = {10, 0.1f};
    a.m_endGiven = a.m_endAdjustable = true;
    Points got = Run({{0, 2}, {10, 2}}, true, a);
    EXPECT_EQ(a.m_endX, 10.0f);
    EXPECT_EQ(a.m_endY, 0.0f);
    ExpectPoints({got.back()}, {{10, 0}});

    // An adjustable extremity slides to the border near it: down to a nearer one, and out to a
    // farther one unless it is a gate end the section before was fitted to.
    for (bool fitted : {false, true}) {
        BorderExtremities out;
        out.m_start = {0, 1};
        out.m_startGiven = out.m_startAdjustable = true;
        out.m_startFitted = fitted;
        Run({{0, 3}, {10, 3}}, true, out);
        EXPECT_NEAR(out.m_startY, fitted ? 1.0f : 2.85f, 1e-4f) << fitted;
        BorderExtremities in;
        in.m_start = {0, 2};
        in.m_startGiven = in.m_startAdjustable = true;
        in.m_startFitted = fitted;
        Run({{0, 1}, {10, 1}}, true, in);
        EXPECT_NEAR(in.m_startY, 0.85f, 1e-4f) << fitted;
    }
}

TEST_F(ChannelBorderSimplifierTest, VerticalLineAnswersTheLowerEnd) {
    // A vertical line has no single height at its x, so the lower end is returned and a message is
    // logged. The sloped line is the ordinary case: halfway from (0, 0) to (4, 2) the height is 1.
    EXPECT_EQ(LineAtAbscissa({2, 3}, {2, 1}, 2.0f), 1.0f);
    EXPECT_TRUE(log.Saw("You should not call this function with a vertical line"));
    EXPECT_EQ(LineAtAbscissa({0, 0}, {4, 2}, 2.0f), 1.0f);
}

TEST_F(ChannelBorderSimplifierTest, SweepSlopeBandsAndSmallLists) {
    const float t = s->m_slope;
    ChannelBorderSweep sweep(t, 4.0f, 0.5f);
    // The allowed slope shrinks in steps as the height nears the cap of 4. The bands end at 1.6,
    // 3.2 and 3.8, and each bound belongs to the band below it: 1.6 still gets the full slope,
    // 1.61 gets 0.6 of it, and 3.81 gets none.
    struct Case {
        float y, m;
    } cases[] = {{1.6f, t},         {1.61f, 0.6f * t}, {3.2f, 0.6f * t},
                 {3.21f, 0.3f * t}, {3.8f, 0.3f * t},  {3.81f, 0}};
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(sweep.SlopeAt(c.y), c.m) << c.y;

    // Fewer than two points make no profile, so the sweep returns false for an empty list and for
    // a single point.
    EXPECT_FALSE(sweep.Sweep(s->m_left));
    s->m_left.PushBack({0, 1});
    EXPECT_FALSE(sweep.Sweep(s->m_left));
    s->m_left.PushBack({5, 3});
    EXPECT_TRUE(sweep.Sweep(s->m_left));
    ExpectPoints(ToPoints(s->m_left), {{0, 1}, {5, 3}});
}

TEST_F(ChannelBorderSimplifierTest, RandomChainsGiveMonotoneCappedProfiles) {
    std::mt19937 rng(7u);
    // Negative x steps make chains turn back and create folds, while heights from -6 to 6 reach
    // both the wrong side and beyond the cap. The fixed seed lets a failing round be repeated.
    std::uniform_real_distribution<float> dx(-1.0f, 3.0f), dy(-6.0f, 6.0f);
    const float capLessTol = 4.0f - s->GetTolerance();
    for (int round = 0; round < 200; ++round) {
        const bool isLeft = round % 2 == 0;
        Points chain;
        float x = -1.0f;
        const int count = 2 + int(rng() % 30);
        for (int i = 0; i < count; ++i) {
            x += dx(rng);
            chain.push_back({x, dy(rng)});
        }
        BorderExtremities e;
        Points got = Run(chain, isLeft, e);
        for (size_t i = 0; i < got.size(); ++i) {
            if (i > 0) {
                EXPECT_GE(got[i].x, got[i - 1].x) << round;
            }
            const float y = isLeft ? got[i].y : -got[i].y;
            EXPECT_GE(y, 0.0f) << round;
            // The first and last points are left out of the cap check; points between them must
            // stay within 4 - 0.15 = 3.85.
            if (i > 0 && i + 1 < got.size()) {
                EXPECT_LE(y, capLessTol + 1e-4f) << round;
            }
        }
    }
    // The log is not cleared between rounds, so these two checks cover all 200 chains.
    EXPECT_FALSE(log.Saw("correctly sorted"));
    EXPECT_FALSE(log.Saw("sweep stopped"));
}

TEST_F(ChannelBorderSimplifierTest, SweepPastItsStepBoundStopsWithAMonotoneList) {
    ChannelBorderSweep sweep(s->m_slope, 4.0f, 0.5f);
    // Forces the step bound to be hit. The zigzag climbs 2.5 over a run of 0.25, a slope of 10
    // against an allowed 0.58 at most, so one step cannot finish it. The sweep must still return
    // true, log that it stopped and leave x in order.
    sweep.m_maxSteps = 1;
    for (int i = 0; i < 40; ++i)
        s->m_left.PushBack({0.25f * float(i), i % 2 ? 3.0f : 0.5f});
    EXPECT_TRUE(sweep.Sweep(s->m_left));
    EXPECT_TRUE(log.Saw("sweep stopped"));
    Points got = ToPoints(s->m_left);
    ASSERT_GE(got.size(), 2u);
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_GE(got[i].x, got[i - 1].x) << i;
}

namespace {

// The height of a profile at x, the lower end on a vertical step.
float ProfileAt(const Points &p, float x) {
    // An x outside the profile returns this large start value. At a joint both neighbouring
    // segments count and the smaller height wins: for (0, 3), (4, 3), (4, 1), (10, 1) the height
    // at 4 is 1. The equal-x branch also avoids dividing by zero on a vertical step.
    float best = 1e30f;
    for (size_t i = 1; i < p.size(); ++i) {
        const Vec2f &a = p[i - 1], &b = p[i];
        if (x < a.x || x > b.x) continue;
        best = std::min(best, a.x == b.x ? std::min(a.y, b.y) : a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x));
    }
    return best;
}

} // namespace

// The sweep lowers slopes: its profile may run below the borders' profile, never above any corner of
// it. A corner near the end of a short profile behind a steep drop is the case that showed it (the
// ray from the end met the cap line on the wrong side of its start and cut the corner off).
TEST_F(ChannelBorderSimplifierTest, TheSweptProfileStaysBelowEveryCorner) {
    const float steep = std::tan(60 * 0.017453292f);
    const Points corner = {{0, 3.97656f}, {3.94347f, 3.97656f}, {3.94347f, 0.13117f}, {3.97656f, 0.06538f}};
    std::vector<std::pair<Points, float>> cases = {{corner, 0.397656f}};
    std::mt19937 rng(5u);
    std::uniform_real_distribution<float> dx(0.0f, 2.0f), y(0.0f, 4.0f);
    for (int round = 0; round < 300; ++round) {
        Points p;
        float x = 0.0f;
        const int count = 3 + int(rng() % 12);
        // The step is added after each push, the last one included, so x ends at or beyond the
        // final point. The extra 0.05 below keeps the sweep's last argument above zero even when x
        // has hardly moved.
        for (int i = 0; i < count; ++i, x += dx(rng))
            p.push_back({x, y(rng)});
        cases.push_back({p, 0.1f * x + 0.05f});
    }
    for (size_t c = 0; c < cases.size(); ++c) {
        const Points &in = cases[c].first;
        ChannelBorderSweep sweep(steep, 4.0f, cases[c].second);
        // The list is shared by all cases, so points left from the previous one would spoil the
        // next profile.
        s->m_left.Clear();
        for (const Vec2f &p : in)
            s->m_left.PushBack(p);
        ASSERT_TRUE(sweep.Sweep(s->m_left)) << c;
        const Points out = ToPoints(s->m_left);
        for (const Vec2f &p : in)
            if (p.x > out.front().x && p.x < out.back().x) {
                // The bound is the input profile's height at that x, not the corner's own y,
                // because a vertical step has two corners at one x. In the first case both corners
                // at 3.94347 are held to the lower height, 0.13117.
                EXPECT_LE(ProfileAt(out, p.x), ProfileAt(in, p.x) + 1e-4f) << "case " << c << " at " << p.x;
            }
    }
}
