#include "wendralruntime/channel/raycastinchannel.h"
#include "wendralruntime/pathfollower/avoidancemath.h"
#include "wendralruntime/pathfollower/avoidancesolver.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

using namespace Ostra;
using namespace Ostra::Avoid2d;

namespace {

constexpr float Degree = 0.017453292f;

float AngleOf(const Vec2f &v) {
    return std::atan2(v.y, v.x) / Degree;
}

Vec2f Heading(float degrees) {
    return Vec2f{std::cos(degrees * Degree), std::sin(degrees * Degree)};
}

// A bot of radius 0.5 at the origin; the solver without navigation-mesh tests unless given.
struct Solve {
    Solve() {
        workspace.Setup(AvoidanceCollider{{0, 0}, {1, 0}, 0.5f}, 0.0f);
        inputs.m_workspace = &workspace;
        inputs.m_timeStep = 0.1f;
        inputs.m_config.m_limitTurnRate = false;
    }
    AvoidanceResult Run(const Vec2f &previous, const Vec2f &desired) {
        Ptr<AvoidanceSolver> s;
        s.Adopt(new AvoidanceSolver(tests));
        const AvoidanceResult r = s->Solve(inputs, previous, desired, velocity, direction, inContact);
        samples.assign(s->GetSamples().begin(), s->GetSamples().end());
        return r;
    }
    void Add(const AvoidanceCollider &c) { workspace.m_colliders.PushBack(c); }

    AvoidanceWorkspace workspace;
    AvoidanceSolverInputs inputs;
    AvoidanceNavMeshTests tests;
    Vec2f velocity, direction;
    bool inContact = true;
    std::vector<AvoidanceSample> samples;
};

} // namespace

TEST(AvoidanceSolver, FourStepsAtFullHorizonGiveFiveSamplesLeaningNegative) {
    Solve s;
    s.inputs.m_config.m_sampleCount = 4;
    s.Add(AvoidanceCollider{{3, 0}, {0, 0}, 0.5f});
    s.Run(Vec2f{1, 0}, Vec2f{1, 0});
    ASSERT_EQ(s.samples.size(), 5u);
    const float step = 90.0f / 4.0f;
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_NEAR(AngleOf(s.samples[i].m_direction), (float(i) - 2.5f) * step, 1e-3f) << i;
        EXPECT_EQ(s.samples[i].m_kind, u32(AvoidanceResult_Turn));
    }
}

// Each sample is the previous one turned by the step and renormalised, exactly: the fast
// renormalisation near length 1 gives Unit()'s bits, over long fans and many headings.
TEST(AvoidanceSolver, FanDirectionsAreTheTurnedAndRenormalisedChain) {
    const auto bits = [](float f) { return std::bit_cast<u32>(f); };
    for (const u32 count : {1u, 7u, 40u, 1000u}) {
        for (const float heading : {0.0f, 33.3f, -120.7f, 179.9f}) {
            Solve s;
            s.inputs.m_config.m_sampleCount = count;
            s.inputs.m_config.m_samplingAngle = 300.0f;
            s.Add(AvoidanceCollider{{3, 0}, {0, 0}, 0.5f});
            const Vec2f desired = Scale(Heading(heading), 1.7f);
            s.Run(desired, desired);
            ASSERT_EQ(s.samples.size(), count + 1u);
            const float step = 300.0f * Degree / float(count);
            const float c = std::cos(step), sn = std::sin(step);
            for (u32 i = 1; i <= count; ++i) {
                const Vec2f expected = Unit(Rotate(s.samples[i - 1].m_direction, c, sn));
                ASSERT_EQ(bits(s.samples[i].m_direction.x), bits(expected.x))
                    << count << " " << heading << " " << i;
                ASSERT_EQ(bits(s.samples[i].m_direction.y), bits(expected.y))
                    << count << " " << heading << " " << i;
            }
        }
    }
}

TEST(AvoidanceSolver, WithoutThreatTheDesiredVelocityStays) {
    struct Case {
        const char *name;
        Vec2f desired;
        bool collider; // a collider well aside
    };
    const Case cases[] = {
        {"no collider", {2, 0}, false}, {"zero desired", {0, 0}, true}, {"aside", {2, 0}, true}};
    for (const Case &c : cases) {
        Solve s;
        s.inputs.m_config.m_limitTurnRate = true;
        s.inputs.m_frontDirection = Vec2f{0, 1};
        if (c.collider) s.Add(AvoidanceCollider{{0, 8}, {0, 0}, 0.5f});
        EXPECT_EQ(s.Run(Vec2f{1, 0}, c.desired), AvoidanceResult_NoAvoidance) << c.name;
        EXPECT_EQ(s.velocity.x, c.desired.x) << c.name;
        EXPECT_EQ(s.velocity.y, c.desired.y) << c.name;
        EXPECT_FALSE(s.inContact) << c.name;
        if (c.desired.x == 0.0f) {
            EXPECT_EQ(s.direction.x, 0.0f); // no facing to turn toward
        }
    }
}

// A script's sample count in the millions is not sampled: the desired velocity stays.
TEST(AvoidanceSolver, OversizedFanIsRefused) {
    Solve s;
    s.inputs.m_config.m_sampleCount = 1u << 20;
    s.Add(AvoidanceCollider{{3, 0}, {0, 0}, 0.5f});
    EXPECT_EQ(s.Run(Vec2f{1, 0}, Vec2f{1, 0}), AvoidanceResult_NoAvoidance);
    EXPECT_EQ(s.velocity.x, 1.0f);
    EXPECT_TRUE(s.samples.empty());
}

TEST(AvoidanceSolver, HeadOnColliderTurnsTheBotAside) {
    Solve s;
    s.Add(AvoidanceCollider{{3, 0}, {0, 0}, 0.5f});
    EXPECT_EQ(s.Run(Vec2f{1, 0}, Vec2f{1, 0}), AvoidanceResult_Turn);
    EXPECT_GT(std::fabs(AngleOf(s.direction)), 10.0f);
    EXPECT_NEAR(std::hypot(s.velocity.x, s.velocity.y), 1.0f, 1e-5f);
}

// The collider threatens the samples near straight ahead only; on equal utility the sample nearer to the
// previous direction wins, and the desired sample beats any sample that merely equals it.
TEST(AvoidanceSolver, TiesGoToTheDesiredSampleThenToThePreviousDirection) {
    Solve s;
    s.inputs.m_config.m_sampleCount = 4;
    s.inputs.m_config.m_safetyMargin = 0.0f;
    s.inputs.m_config.m_desiredVelocityInfluence = 0.0f;
    s.inputs.m_config.m_previousVelocityInfluence = 0.0f;
    s.workspace.m_bot.m_radius = 0.4f;
    s.Add(AvoidanceCollider{{3, 0}, {0, 0}, 0.4f});
    EXPECT_EQ(s.Run(Heading(-40.0f), Vec2f{1, 0}), AvoidanceResult_Turn);
    EXPECT_NEAR(AngleOf(s.direction), -33.75f, 1e-3f);
    EXPECT_EQ(s.Run(Heading(40.0f), Vec2f{1, 0}), AvoidanceResult_Turn);
    EXPECT_NEAR(AngleOf(s.direction), 33.75f, 1e-3f);

    Solve aside;
    aside.Add(AvoidanceCollider{{3, 2}, {0, 0}, 0.5f});
    EXPECT_EQ(aside.Run(Vec2f{1, 0}, Vec2f{1, 0}), AvoidanceResult_NoAvoidance);
    EXPECT_GT(aside.samples.size(), 0u);
}

// A border right at the bot: nothing is free, and the stop skips contact handling and limits.
TEST(AvoidanceSolver, StopWhenNothingIsFree) {
    Solve s;
    s.tests.m_rayCast = [](const AvoidanceSolverInputs &in, const Vec2f &, Vec3f &hit) {
        hit = in.m_position;
        return u32(AvoidanceBorder_RayHitBorder);
    };
    s.inputs.m_config.m_enableContactHandling = true;
    s.inputs.m_config.m_limitTurnRate = true;
    AvoidanceCollider touching{{0.9f, 0}, {0, 0}, 0.5f};
    touching.m_useForContact = true;
    s.Add(touching);
    EXPECT_EQ(s.Run(Vec2f{0, 1}, Vec2f{1, 0}), AvoidanceResult_Stop);
    EXPECT_EQ(s.velocity.x, 0.0f);
    EXPECT_EQ(s.velocity.y, 0.0f);
    EXPECT_FALSE(s.inContact);
}

TEST(AvoidanceSolver, TurnRateLimitsDirectionAndFacing) {
    Solve s;
    s.inputs.m_config.m_limitTurnRate = true;
    s.inputs.m_config.m_maxTurnRate = 90.0f;
    s.inputs.m_frontDirection = Vec2f{1, 0};
    EXPECT_EQ(s.Run(Vec2f{1, 0}, Vec2f{0, 3}), AvoidanceResult_NoAvoidance);
    EXPECT_NEAR(AngleOf(s.velocity), 9.0f, 1e-3f);
    EXPECT_NEAR(std::hypot(s.velocity.x, s.velocity.y), 3.0f, 1e-5f);
    EXPECT_NEAR(AngleOf(s.direction), 9.0f, 1e-3f);
}

// A collider riding along, touching the bot's front: the push back is halved for a bot that
// avoids in turn; a step of no duration handles no contact.
TEST(AvoidanceSolver, ContactCorrections) {
    struct Case {
        const char *name;
        bool avoiding;
        float dt;
        float speed;
        AvoidanceResult result;
    };
    const Case cases[] = {{"obstacle", false, 0.1f, 0.0f, AvoidanceResult_Turn},
                          {"avoiding bot", true, 0.1f, 0.25f, AvoidanceResult_Turn},
                          {"no step", false, 0.0f, 1.0f, AvoidanceResult_NoAvoidance}};
    for (const Case &c : cases) {
        Solve s;
        s.inputs.m_config.m_enableContactHandling = true;
        s.inputs.m_timeStep = c.dt;
        AvoidanceCollider along{{0.9f, 0}, {1, 0}, 0.5f};
        along.m_useForContact = true;
        along.m_isAvoidingBot = c.avoiding;
        s.Add(along);
        EXPECT_EQ(s.Run(Vec2f{1, 0}, Vec2f{1, 0}), c.result) << c.name;
        EXPECT_NEAR(s.velocity.x, c.speed, 1e-5f) << c.name;
        EXPECT_NEAR(s.velocity.y, 0.0f, 1e-5f) << c.name;
        EXPECT_EQ(s.inContact, c.result == AvoidanceResult_Turn) << c.name;
    }
}

// In a channel the fan opens along the channel, each sample cast in it over a quarter of the reach:
// in a channel 2 wide, only the sample turned furthest towards a side meets its border within 1.5.
TEST(AvoidanceSolver, ChannelSamplesAreCastInTheChannel) {
    Ptr<ChannelArray> array;
    array.Adopt(new ChannelArray());
    Ptr<Channel> channel;
    channel.Adopt(new Channel());
    for (float x : {-10.0f, 10.0f})
        channel->m_gates.PushBack(Gate{GateType_Undef, {x, 1, 0}, {x, 0, 0}, {x, -1, 0}});
    array->m_channels.PushBack(channel);
    const auto scores = [&](bool inChannel) {
        Solve s;
        s.inputs.m_config.m_sampleCount = 4;
        if (inChannel) {
            EXPECT_EQ(s.inputs.m_channelSection.Set(array.Get(), 0, 1), 1u);
        }
        s.Run(Vec2f{1, 0}, Vec2f{2, 0});
        std::vector<float> out;
        for (const AvoidanceSample &sample : s.samples)
            out.push_back(sample.m_avoidanceScore);
        if (inChannel) {
            EXPECT_NEAR(AngleOf(s.samples[2].m_direction), -11.25f, 1e-3f); // around the channel's +x
        }
        return std::make_pair(out, s.samples.empty() ? Vec2f() : s.samples[0].m_direction);
    };
    const auto [free, unused] = scores(false);
    const auto [cast, first] = scores(true);
    ASSERT_EQ(cast.size(), 5u);
    ASSERT_EQ(free.size(), 5u);
    // The reach is speed 2 x horizon 3 / 4 = 1.5; the first sample meets y = -1 before it.
    const float hit = 1.0f / std::fabs(first.y);
    ASSERT_LT(hit, 1.5f);
    EXPECT_NEAR(cast[0], hit / 1.5f, 1e-4f);
    for (u32 i = 1; i < 5; ++i)
        EXPECT_EQ(cast[i], free[i]) << i;
}
