/*
 * Checks which colliders the workspace keeps and how it scores a candidate velocity against them.
 * Setup stores the bot and empties the list, AddCollider filters by position and time, and the
 * scoring calls then read m_bot and m_colliders. A score of 1 means no threat and lower means
 * worse, so the minimum over the colliders is the verdict on a velocity. The last test rebuilds
 * that minimum from ComputeCollisionScore and demands the same bits from the single and the batch
 * call.
 */
#include "wendralruntime/pathfollower/avoidanceworkspace.h"
#include "wendralruntime/world/botconfig.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>

using namespace Ostra;

namespace {

// Arguments follow the aggregate's order: position, velocity, radius. Only the avoiding flag is
// set afterwards, so a test that needs m_useForContact sets it itself.
AvoidanceCollider Disk(float x, float y, float vx, float vy, float radius, bool avoiding = false) {
    AvoidanceCollider c{{x, y}, {vx, vy}, radius};
    c.m_isAvoidingBot = avoiding;
    return c;
}

} // namespace

// The bot stands at the origin heading +x at 1 m/s, radius 0.5; horizon 3 s.
TEST(AvoidanceWorkspace, AddColliderSortsCollidersByPositionAndTime) {
    // Worked values of k: "near" gives (2.25 - 0.5) / 1 = 1.75, below 2.25, so the radius stays
    // whole; "far in time" gives (25 - 0.5) / 1 = 24.5, above 9. The avoiding bot behind has k =
    // (4 - 0.5) / 2 = 1.75, so time alone would keep it and its place behind the bot is what drops
    // it.
    struct Case {
        const char *name;
        AvoidanceCollider collider;
        bool dropped;
        bool distant;
        float radius; // as stored when active
    };
    // k = (d^2 - r^2 - 0.25) / (1 + |v|^2) against T^2 = 9 and (T/2)^2 = 2.25.
    const Case cases[] = {
        {"avoiding bot behind", Disk(-2, 0, 1, 0, 0.5f, true), true, false, 0},
        {"avoiding bot beside is kept", Disk(0, 1.2f, 0, 0, 0.5f, true), false, false, 0.5f},
        {"at the bot", Disk(0, 0, 0, 0, 0.5f), true, false, 0},
        {"near", Disk(1.5f, 0, 0, 0, 0.5f), false, false, 0.5f},
        {"far in time", Disk(5, 0, 0, 0, 0.5f), true, true, 0},
        // k = (16 - 0.5) / 2 = 7.75: the radius shrinks by 0.5 k / T^2.
        {"between half and full horizon", Disk(4, 0, 1, 0, 0.5f), false, false,
         0.5f * (1.0f - 0.5f * 7.75f / 9.0f)},
    };
    AvoidanceConfig config;
    for (const Case &c : cases) {
        AvoidanceWorkspace w;
        w.Setup(Disk(0, 0, 1, 0, 0.5f), 0.0f);
        // True means the collider did not become active. One that is too far in time also returns
        // true, but is remembered in m_distantColliders.
        EXPECT_EQ(w.AddCollider(config, c.collider), c.dropped) << c.name;
        EXPECT_EQ(w.m_distantColliders.GetSize(), c.distant ? 1u : 0u) << c.name;
        EXPECT_EQ(w.m_colliders.GetSize(), c.dropped ? 0u : 1u) << c.name;
        if (!c.dropped) {
            EXPECT_FLOAT_EQ(w.m_colliders[0].m_radius, c.radius) << c.name;
        }
    }
}

TEST(AvoidanceWorkspace, SetupKeepsMemoryAndArraysGrowBySixteen) {
    AvoidanceWorkspace w;
    // Read before Setup, so these are the values of a freshly constructed workspace.
    EXPECT_EQ(w.m_bot.m_radius, 0.5f);
    EXPECT_TRUE(w.m_displayWorkspace);
    AvoidanceConfig config;
    w.Setup(Disk(0, 0, 1, 0, 0.5f), 2.0f);
    // Seventeen is one more than a block of sixteen, so the array has to grow past its first
    // block. The farthest disk, at 1.16 m, has k = 1.3456 - 0.01 - 0.25, about 1.09, so all of
    // them stay active.
    for (int i = 0; i < 17; ++i)
        EXPECT_FALSE(w.AddCollider(config, Disk(1.0f + 0.01f * float(i), 0, 0, 0, 0.1f)));
    EXPECT_EQ(w.m_colliders.GetCapacity() % 16, 0u);
    EXPECT_GE(w.m_colliders.GetCapacity(), 17u);
    const uptr capacity = w.m_colliders.GetCapacity();
    // A second Setup must empty the list without giving up its storage, since the capacity is
    // compared with the one before.
    w.Setup(Disk(0, 0, 1, 0, 0.5f), 3.0f);
    EXPECT_TRUE(w.m_colliders.IsEmpty());
    EXPECT_EQ(w.m_colliders.GetCapacity(), capacity);
    EXPECT_EQ(w.m_botAltitude, 3.0f);
}

TEST(AvoidanceWorkspace, CollisionScore) {
    const AvoidanceCollider bot = Disk(0, 0, 0, 0, 0.5f);
    // Overlapping and moving apart: no threat, the contact is now.
    AvoidanceScore s =
        AvoidanceWorkspace::ComputeCollisionScore(bot, Disk(0.5f, 0, 1, 0, 0.5f), Vec2f{-1, 0}, 3, 0);
    EXPECT_EQ(s.m_score, 1.0f);
    EXPECT_EQ(s.m_time, 0.0f);
    // Overlapping and closing in head-on: the worst score.
    s = AvoidanceWorkspace::ComputeCollisionScore(bot, Disk(0.5f, 0, -1, 0, 0.5f), Vec2f{1, 0}, 3, 0);
    // The closing speed is 1 + 1 = 2, whose square is the 4, so the score is 0.75.
    EXPECT_FLOAT_EQ(s.m_score, 1.0f - 1.0f / (1.0f * 4.0f)); // g = 1, r = 1 x 4
    // A static collider 4 m ahead passing exactly at R = 1: no collision.
    s = AvoidanceWorkspace::ComputeCollisionScore(bot, Disk(4, 1, 0, 0, 0.5f), Vec2f{1, 0}, 3, 0);
    EXPECT_EQ(s.m_score, 1.0f);
    // Head-on 4 m away at 2 m/s: time 2 s of 3, straight in.
    s = AvoidanceWorkspace::ComputeCollisionScore(bot, Disk(4, 0, 0, 0, 0.5f), Vec2f{2, 0}, 3, 0);
    // The time is that of closest approach, 4 m / 2 m/s = 2 s. First contact would come earlier,
    // at (4 - 1) / 2 = 1.5 s.
    EXPECT_FLOAT_EQ(s.m_time, 2.0f);
    // The score averages time over horizon with a term that is 0 for a hit straight in: (2/3 + 0)
    // / 2 = 1/3.
    EXPECT_FLOAT_EQ(s.m_score, (2.0f / 3.0f + 0.0f) * 0.5f);
    // The margin widens only moving colliders: this one now hits at 1 + 0.6 - a near miss.
    s = AvoidanceWorkspace::ComputeCollisionScore(bot, Disk(4, 1.2f, -1, 0, 0.5f), Vec2f{0, 0}, 3, 0.5f);
    // Both calls close at 1 m/s with a sideways offset of 1.2, outside the plain radius sum of 1.
    // They differ only in who moves, so the score below 1 comes from the margin.
    EXPECT_LT(s.m_score, 1.0f);
    s = AvoidanceWorkspace::ComputeCollisionScore(bot, Disk(4, 1.2f, 0, 0, 0.5f), Vec2f{1, 0}, 3, 0.5f);
    EXPECT_EQ(s.m_score, 1.0f);
    // A bot record with both flags never threatens.
    AvoidanceCollider flagged = bot;
    flagged.m_useForContact = flagged.m_isAvoidingBot = true;
    // This is the geometry that scored 0.75 above, so the flags alone account for the 1.
    EXPECT_EQ(
        AvoidanceWorkspace::ComputeCollisionScore(flagged, Disk(0.5f, 0, -1, 0, 0.5f), Vec2f{1, 0}, 3, 0)
            .m_score,
        1.0f);
}

TEST(AvoidanceWorkspace, SeparationRatioAndMinimalScore) {
    // With both disks at rest the squared speeds sum to 0; the ratio is then 0 instead of a
    // division by zero.
    EXPECT_EQ(AvoidanceWorkspace::ComputeSeparationRatio(Disk(0, 0, 0, 0, 1), Disk(3, 0, 0, 0, 1)), 0.0f);
    // (9 - 1 - 1) / (1 + 1) = 3.5: squared distance less both squared radii, over the sum of the
    // squared speeds.
    EXPECT_FLOAT_EQ(AvoidanceWorkspace::ComputeSeparationRatio(Disk(0, 0, 1, 0, 1), Disk(3, 0, 0, 1, 1)),
                    3.5f);

    AvoidanceWorkspace w;
    w.Setup(Disk(0, 0, 0, 0, 0.5f), 0.0f);
    float time = 0.0f;
    i32 index = 7;
    // With no collider the outputs are still written: the time becomes the horizon and the index
    // -1, replacing the 7.
    EXPECT_EQ(w.ComputeMinimalScore(Vec2f{1, 0}, 0.1f, 3.0f, time, index), 1.0f);
    EXPECT_EQ(time, 3.0f);
    EXPECT_EQ(index, -1);
    // Two identical threats: the first wins.
    w.m_colliders.PushBack(Disk(4, 2, 0, 0, 0.5f));
    w.m_colliders.PushBack(Disk(2, 0, 0, 0, 0.5f));
    w.m_colliders.PushBack(Disk(2, 0, 0, 0, 0.5f));
    EXPECT_LT(w.ComputeMinimalScore(Vec2f{1, 0}, 0.1f, 3.0f, time, index), 1.0f);
    // Collider 0 passes 2 m aside and does not threaten; 1 and 2 tie, and the lower index is
    // reported.
    EXPECT_EQ(index, 1);
    EXPECT_FLOAT_EQ(time, 2.0f);
}

// The minimum over colliders, alone and for a batch of candidates (four at a time and a rest), agrees
// to the bit with the single-collider score, first index on ties, across block ends, overlaps,
// standing colliders, and after the bot, count or margin change.
TEST(AvoidanceWorkspace, MinimalScoreMatchesEveryCollisionScore) {
    // A fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
    std::mt19937 random(11u);
    std::uniform_real_distribution<float> coord(-4.0f, 4.0f), speed(-2.0f, 2.0f), size(0.1f, 1.0f);
    AvoidanceWorkspace w;
    // Comparing bit patterns is stricter than comparing floats: it also tells -0 from 0.
    const auto bits = [](float f) { return std::bit_cast<u32>(f); };
    const auto check = [&](std::vector<Vec2f> velocities, float margin, float horizon) {
        std::vector<AvoidanceCandidate> batch;
        // The outputs start at values no correct result has, so a field the batch leaves unwritten
        // fails the comparison.
        for (const Vec2f &velocity : velocities)
            batch.push_back(AvoidanceCandidate{velocity, -1.0f, -1.0f, -2});
        w.ComputeMinimalScores(batch.data(), batch.size(), margin, horizon);
        for (uptr k = 0; k < velocities.size(); ++k) {
            const Vec2f &velocity = velocities[k];
            float best = 1.0f, bestTime = horizon;
            i32 bestIndex = -1;
            for (uptr i = 0; i < w.m_colliders.GetSize(); ++i) {
                const AvoidanceScore s = AvoidanceWorkspace::ComputeCollisionScore(w.m_bot, w.m_colliders[i],
                                                                                   velocity, horizon, margin);
                // The strict comparison keeps the first index on a tie, and a score of exactly 1
                // leaves index -1 and the horizon as time.
                if (s.m_score < best) {
                    best = s.m_score;
                    bestTime = s.m_time;
                    bestIndex = i32(i);
                }
            }
            float time = -1.0f;
            i32 index = -2;
            const float score = w.ComputeMinimalScore(velocity, margin, horizon, time, index);
            EXPECT_EQ(bits(score), bits(best));
            EXPECT_EQ(bits(time), bits(bestTime));
            EXPECT_EQ(index, bestIndex);
            EXPECT_EQ(bits(batch[k].m_score), bits(best)) << k;
            EXPECT_EQ(bits(batch[k].m_time), bits(bestTime)) << k;
            EXPECT_EQ(batch[k].m_index, bestIndex) << k;
        }
    };
    for (int round = 0; round < 30; ++round) {
        // Every third round has 70 or more colliders; the others have 0 to 6, which covers the
        // empty list and counts below four.
        const int count = round % 3 == 0 ? 70 + round : round % 7;
        AvoidanceCollider bot = Disk(coord(random) * 0.25f, coord(random) * 0.25f, speed(random), 0, 0.5f);
        bot.m_useForContact = bot.m_isAvoidingBot = round % 10 == 9;
        w.Setup(bot, 0.0f);
        for (int i = 0; i < count; ++i) {
            const bool stands = i % 4 == 0;
            w.m_colliders.PushBack(Disk(coord(random), coord(random), stands ? 0.0f : speed(random),
                                        stands ? 0.0f : speed(random), size(random)));
        }
        if (count > 1) w.m_colliders[1] = w.m_colliders[0]; // an exact tie
        std::vector<Vec2f> velocities;
        // With the zero velocity added below, a batch holds 5 to 11 candidates, so every remainder
        // after groups of four occurs.
        for (int k = 0; k < 4 + round % 7; ++k)
            velocities.push_back(Vec2f{speed(random), speed(random)});
        velocities.push_back(Vec2f{});
        check(velocities, 0.1f, 3.0f);
        check({Vec2f{1, 0}}, 0.3f, 2.0f);
        // The bot and the list are changed directly from here on, without Setup. Scoring must
        // follow the new values, so nothing derived from the old ones may be reused.
        w.m_bot.m_radius = 0.7f;
        check({Vec2f{1, 0}, Vec2f{0, 1}}, 0.3f, 2.0f);
        w.m_bot.m_position.x += 0.5f;
        check({Vec2f{1, 0}, Vec2f{0, 1}, Vec2f{-1, 0}}, 0.3f, 2.0f);
        // Only 0.2 m from the bot against a radius sum of 1, this adds a sure overlap after
        // earlier scoring calls.
        w.m_colliders.PushBack(Disk(w.m_bot.m_position.x + 0.2f, w.m_bot.m_position.y, -1, 0, 0.3f));
        check({Vec2f{1, 0}}, 0.3f, 2.0f);
    }
}
