#include "wendralruntime/pathfollower/avoidanceworkspace.h"
#include "wendralruntime/world/botconfig.h"

#include <gtest/gtest.h>

using namespace Ostra;

namespace {

AvoidanceCollider Disk(float x, float y, float vx, float vy, float radius, bool avoiding = false) {
    AvoidanceCollider c{{x, y}, {vx, vy}, radius};
    c.m_isAvoidingBot = avoiding;
    return c;
}

} // namespace

// The bot stands at the origin heading +x at 1 m/s, radius 0.5; horizon 3 s.
TEST(AvoidanceWorkspace, AddColliderSortsCollidersByPositionAndTime) {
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
    EXPECT_EQ(w.m_bot.m_radius, 0.5f);
    EXPECT_TRUE(w.m_displayWorkspace);
    AvoidanceConfig config;
    w.Setup(Disk(0, 0, 1, 0, 0.5f), 2.0f);
    for (int i = 0; i < 17; ++i)
        EXPECT_FALSE(w.AddCollider(config, Disk(1.0f + 0.01f * float(i), 0, 0, 0, 0.1f)));
    EXPECT_EQ(w.m_colliders.GetCapacity() % 16, 0u);
    EXPECT_GE(w.m_colliders.GetCapacity(), 17u);
    const uptr capacity = w.m_colliders.GetCapacity();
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
    EXPECT_FLOAT_EQ(s.m_score, 1.0f - 1.0f / (1.0f * 4.0f)); // g = 1, r = 1 x 4
    // A static collider 4 m ahead passing exactly at R = 1: no collision.
    s = AvoidanceWorkspace::ComputeCollisionScore(bot, Disk(4, 1, 0, 0, 0.5f), Vec2f{1, 0}, 3, 0);
    EXPECT_EQ(s.m_score, 1.0f);
    // Head-on 4 m away at 2 m/s: time 2 s of 3, straight in.
    s = AvoidanceWorkspace::ComputeCollisionScore(bot, Disk(4, 0, 0, 0, 0.5f), Vec2f{2, 0}, 3, 0);
    EXPECT_FLOAT_EQ(s.m_time, 2.0f);
    EXPECT_FLOAT_EQ(s.m_score, (2.0f / 3.0f + 0.0f) * 0.5f);
    // The margin widens only moving colliders: this one now hits at 1 + 0.6 - a near miss.
    s = AvoidanceWorkspace::ComputeCollisionScore(bot, Disk(4, 1.2f, -1, 0, 0.5f), Vec2f{0, 0}, 3, 0.5f);
    EXPECT_LT(s.m_score, 1.0f);
    s = AvoidanceWorkspace::ComputeCollisionScore(bot, Disk(4, 1.2f, 0, 0, 0.5f), Vec2f{1, 0}, 3, 0.5f);
    EXPECT_EQ(s.m_score, 1.0f);
    // A bot record with both flags never threatens.
    AvoidanceCollider flagged = bot;
    flagged.m_useForContact = flagged.m_isAvoidingBot = true;
    EXPECT_EQ(
        AvoidanceWorkspace::ComputeCollisionScore(flagged, Disk(0.5f, 0, -1, 0, 0.5f), Vec2f{1, 0}, 3, 0)
            .m_score,
        1.0f);
}

TEST(AvoidanceWorkspace, SeparationRatioAndMinimalScore) {
    EXPECT_EQ(AvoidanceWorkspace::ComputeSeparationRatio(Disk(0, 0, 0, 0, 1), Disk(3, 0, 0, 0, 1)), 0.0f);
    EXPECT_FLOAT_EQ(AvoidanceWorkspace::ComputeSeparationRatio(Disk(0, 0, 1, 0, 1), Disk(3, 0, 0, 1, 1)),
                    3.5f);

    AvoidanceWorkspace w;
    w.Setup(Disk(0, 0, 0, 0, 0.5f), 0.0f);
    float time = 0.0f;
    i32 index = 7;
    EXPECT_EQ(w.ComputeMinimalScore(Vec2f{1, 0}, 0.1f, 3.0f, time, index), 1.0f);
    EXPECT_EQ(time, 3.0f);
    EXPECT_EQ(index, -1);
    // Two identical threats: the first wins.
    w.m_colliders.PushBack(Disk(4, 2, 0, 0, 0.5f));
    w.m_colliders.PushBack(Disk(2, 0, 0, 0, 0.5f));
    w.m_colliders.PushBack(Disk(2, 0, 0, 0, 0.5f));
    EXPECT_LT(w.ComputeMinimalScore(Vec2f{1, 0}, 0.1f, 3.0f, time, index), 1.0f);
    EXPECT_EQ(index, 1);
    EXPECT_FLOAT_EQ(time, 2.0f);
}
