// Width samples of two-sided sections built from hand-made side profiles (no mesh).
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/channel/channelsectionwidener.h"
#include "wendralruntime/world/botconfig.h"

#include <cmath>
#include <random>
#include <vector>

using namespace Ostra;

namespace {

using Points = std::vector<Vec2f>;

// Section (0, 0) -> (L, 0) along +x, precision 0.01 (tol 0.15), cap 4, Lmin 0.5, step 10.
class WidthProfileTest : public navtest::BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        w = new ChannelSectionWidener;
        w->SetParameters(ChannelComputerConfig{});
    }
    void TearDown() override {
        w->m_samples.ClearAndRelease();
        delete w;
        BaseSystemTest::TearDown();
    }
    // Right profile values are given positive and stored negative, as the simplifier leaves them.
    bool Build(float length, const Points &left, const Points &right) {
        w->Setup(0.01f, {0, 0, 0}, {1, 0}, length);
        w->m_tolerance = w->GetTolerance();
        w->Reset();
        for (const Vec2f &p : left)
            w->m_left.PushBack(p);
        for (const Vec2f &p : right)
            w->m_right.PushBack({p.x, -p.y});
        w->m_leftStart = left.front();
        w->m_leftEnd = left.back();
        w->m_rightStart = {right.front().x, -right.front().y};
        w->m_rightEnd = {right.back().x, -right.back().y};
        return w->BuildWidthProfile();
    }
    static float Height(const Points &p, float x) {
        if (x <= p.front().x) return p.front().y;
        for (size_t i = 1; i < p.size(); ++i)
            if (x <= p[i].x)
                return p[i].x == p[i - 1].x
                           ? std::min(p[i].y, p[i - 1].y)
                           : p[i - 1].y + (p[i].y - p[i - 1].y) * (x - p[i - 1].x) / (p[i].x - p[i - 1].x);
        return p.back().y;
    }
    // Samples run from 0 to L in order and no interior sample reaches past either profile.
    void ExpectWithinProfiles(float length, const Points &left, const Points &right, int round) {
        const Array<WidthSample> &s = w->m_samples;
        ASSERT_GE(s.GetSize(), 2u) << round;
        EXPECT_EQ(s[0].m_x, 0.0f) << round;
        EXPECT_EQ(s[s.GetSize() - 1].m_x, length) << round;
        const float capLessTol = 4.0f - w->GetTolerance();
        for (uptr i = 1; i < s.GetSize(); ++i) {
            EXPECT_GT(s[i].m_x, s[i - 1].m_x) << round << " " << i;
            if (i + 1 == s.GetSize()) break;
            EXPECT_GE(s[i].m_left, 0.0f) << round << " " << i;
            EXPECT_LE(s[i].m_right, 0.0f) << round << " " << i;
            EXPECT_LE(s[i].m_left, std::min(capLessTol, Height(left, s[i].m_x)) + 1e-4f) << round << " " << i;
            EXPECT_LE(-s[i].m_right, std::min(capLessTol, Height(right, s[i].m_x)) + 1e-4f)
                << round << " " << i;
        }
        ExpectStringBelow(left, w->m_leftStart, w->m_leftEnd, 1.0f, round);
        ExpectStringBelow(right, w->m_rightStart, w->m_rightEnd, -1.0f, round);
    }
    // The gates' string on one side (start extremity, interior samples, end extremity) passes
    // below every corner of that side's profile: the validity check of a path finds a border
    // corner above it inside the corridor.
    void ExpectStringBelow(const Points &profile, Vec2f start, Vec2f end, float sign, int round) {
        const Array<WidthSample> &s = w->m_samples;
        Points string = {{start.x, sign * start.y}};
        for (uptr i = 1; i + 1 < s.GetSize(); ++i)
            string.push_back({s[i].m_x, sign * (sign > 0 ? s[i].m_left : s[i].m_right)});
        string.push_back({end.x, sign * end.y});
        for (size_t i = 1; i < string.size(); ++i) {
            const Vec2f &a = string[i - 1], &b = string[i];
            for (const Vec2f &p : profile) {
                if (!(p.x > a.x && p.x < b.x)) continue;
                const float line = a.y + (b.y - a.y) * (p.x - a.x) / (b.x - a.x);
                EXPECT_LE(line, p.y + 1e-4f)
                    << "round " << round << " between " << a.x << " and " << b.x << ": the corner at " << p.x;
            }
        }
    }
    ChannelSectionWidener *w = nullptr;
};

} // namespace

TEST_F(WidthProfileTest, CasesOfSideProfiles) {
    struct Case {
        const char *name;
        float length;
        Points left, right;
        bool ok;
    } cases[] = {
        {"open both sides", 30, {{0, 3.85f}, {30, 3.85f}}, {{0, 3.85f}, {30, 3.85f}}, true},
        {"narrowing on the left", 20, {{0, 3}, {8, 3}, {9, 1}, {20, 1}}, {{0, 2}, {20, 2}}, true},
        {"pocket on the right",
         20,
         {{0, 2}, {20, 2}},
         {{0, 1}, {6, 1}, {7, 3}, {13, 3}, {14, 1}, {20, 1}},
         true},
        {"touching in the middle", 12, {{0, 2}, {5, 0}, {7, 0}, {12, 2}}, {{0, 2}, {12, 2}}, true},
        {"one point on the left", 12, {{0, 2}, {0, 2}}, {{0, 2}, {12, 2}}, false},
        // A pillar's corner nearer the start than the minimum length: the first sample, one
        // minimum length on, and the wide start would string across the corner.
        {"corner right after the start",
         3.2f,
         {{0, 1.81f}, {0.31f, 0.93f}, {3.2f, 1.71f}},
         {{0, 3.85f}, {3.2f, 3.85f}},
         true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Build(c.length, c.left, c.right), c.ok) << c.name;
        if (c.ok) ExpectWithinProfiles(c.length, c.left, c.right, 0);
    }
    // A steep rise right after a corner: the sample one minimum length on rises along the slope.
    ASSERT_TRUE(Build(20, {{0, 0.2f}, {3, 0.2f}, {3.2f, 3}, {20, 3}}, {{0, 2}, {20, 2}}));
    bool sawSlope = false;
    for (const WidthSample &s : w->m_samples)
        if (std::fabs(s.m_x - 3.5f) < 1e-5f) {
            sawSlope = true;
            EXPECT_NEAR(s.m_left, 0.2f + 0.5f * std::tan(30 * 0.017453292f), 1e-4f);
        }
    EXPECT_TRUE(sawSlope);

    // Long gaps get evenly spaced samples no farther apart than the sampling step.
    ASSERT_TRUE(Build(30, cases[0].left, cases[0].right));
    for (uptr i = 1; i < w->m_samples.GetSize(); ++i)
        EXPECT_LE(w->m_samples[i].m_x - w->m_samples[i - 1].m_x, 10.0f + 1e-4f);
}

TEST_F(WidthProfileTest, RandomProfilesStayInside) {
    std::mt19937 rng(11u);
    std::uniform_real_distribution<float> dx(0.2f, 3.0f), y(0.0f, 3.85f);
    for (int round = 0; round < 300; ++round) {
        Points sides[2];
        float length = 0;
        for (Points &p : sides) {
            p.clear();
            float x = 0;
            p.push_back({0, y(rng)});
            while (x < 25.0f) {
                x += dx(rng);
                p.push_back({x, y(rng)});
            }
            length = std::max(length, x);
        }
        for (Points &p : sides)
            p.back().x = length;
        if (Build(length, sides[0], sides[1])) ExpectWithinProfiles(length, sides[0], sides[1], round);
    }
}
