// A bot whose spline trajectory is driven by hand along a spline computed over a channel round a
// corner of a test mesh.
#include "navigation/pathfollower/botonmesh.h"
#include "navigation/pathfollower/staircasechannel.h"

#include "wendralruntime/channel/channelarraycomputer.h"
#include "wendralruntime/path/pathgeometry.h"
#include "wendralruntime/pathfollower/shortcuttrajectory.h"
#include "wendralruntime/pathfollower/splinetrajectory.h"
#include "wendralruntime/pathfollower/trajectory.h"
#include "wendralruntime/queries/astarqueryimpl.h"
#include "wendralruntime/querysystem/queryqueue.h"

#include <optional>
#include <vector>

using namespace Ostra;
using navtest::At;

namespace {

struct PlacedShortcut final : ShortcutTrajectory {
    using ShortcutTrajectory::ShortcutTrajectory;
    void ComputeTargetOnPath(float) override {}
    bool ValidateTargetOnPath(TargetOnPath &, float, bool) override { return true; }
    bool IsUpdateDue(float, u32, u32) override { return true; }
};

class SplineTrajectoryWorldTest : public navtest::BotOnMeshTest {
protected:
    void Release() override {
        spline.Reset();
        trajectory.Reset();
        progress.Clear();
        raw.Reset();
        channels.reset();
    }
    // Blocks of 8 pixels, three to the right, then three up, and the channels of the path over them.
    void Staircase(std::vector<Vec3f> &nodes) {
        const navtest::TestMesh mesh = navtest::StaircaseMesh("RRRUUU", nodes);
        images.push_back(mesh.Build());
        ASSERT_NE(navtest::InsertActiveElement(*database, images.back()), nullptr);
        navtest::LinkActiveFloors(*database);
        channels.emplace();
        ASSERT_TRUE(navtest::ComputeChannels(*channels, database, nodes, raw));
    }
    // Moves the bot by the velocity, counting the positions outside the channel.
    void StepBot(const Channel &channel, const Vec3f &v, float dt, float &maxY, u32 &outside) {
        bot->m_position =
            Vec3f{bot->m_position.x + v.x * dt, bot->m_position.y + v.y * dt, bot->m_position.z};
        maxY = std::max(maxY, bot->m_position.y);
        bool inside = false;
        navtest::ChannelSectionOf(channel, bot->m_position, false, &inside);
        if (!inside) ++outside;
    }
    // The spline the query computes from the first node to the last, followed from its start.
    void SplineAlong(const std::vector<Vec3f> &nodes) {
        const Ptr<ChannelArray> &array = channels->m_aggregatePath->m_channelArray;
        const Channel &channel = *array->m_channels[0];
        SplineChannelPosition from, to;
        from.m_channelArray = to.m_channelArray = array;
        from.m_sectionIdx = navtest::ChannelSectionOf(channel, nodes.front(), false);
        to.m_sectionIdx = navtest::ChannelSectionOf(channel, nodes.back(), true);
        spline->m_pendingComputation.Adopt(new CircleArcSplineComputationQuery());
        CircleArcSplineComputationQuery &query = *spline->m_pendingComputation;
        query.BindToDatabase(database);
        query.Initialize(nodes.front(), from, nodes.back(), to);
        spline->SetStartDirection(); // the bot's facing direction: along x
        query.PerformQueryBlocking(&database->m_workingMemory);
        ASSERT_EQ(query.m_result, i32(CircleArcSplineComputationQuery::Result_Done));
        const CircleArcSpline &computed = query.m_computer.m_outputs[0].m_spline;
        ASSERT_FALSE(computed.IsEmpty());
        spline->m_record.m_spline.Clear();
        spline->m_record.m_spline.AppendSections(&computed.GetSection(0), computed.GetSectionCount());
        spline->m_record.m_projected = PositionOnCircleArcSpline();
        spline->m_record.m_projected.InitAtSplineStart(&spline->m_record.m_spline);
        spline->CancelComputation();
    }
    // A bot at the path's start, its whole path validated.
    void BotOnPath(Path *path, const BotConfig &config = BotConfig()) {
        NewBot(path->GetNodePosition(0), config);
        bot->m_livePath.SetPath(path);
        PositionOnPath start;
        start.InitOnPathNode(path, 0);
        bot->m_livePath.m_validityInterval.ComputeAroundPosition<DefaultTraverseLogic>(path, nullptr, start,
                                                                                       0.0f, 0.0f);
        progress = start;
        trajectory.Adopt(new Trajectory(bot.Get()));
        spline.Adopt(new SplineTrajectory(trajectory.Get()));
    }
    // One frame of the path follower round Compute: the bot's progress and channel section placed
    // by hand, then the queued computation processed as the world would. The queue's count goes up
    // by one for each frame that had a computation queued.
    void FrameOnPath(Path *path, float dt, u32 frame, u32 &queued) {
        const Vec3f end = path->GetNodePosition(path->GetNodeCount() - 1);
        progress.MoveToNearestPositionForward(bot->m_position);
        bot->m_progressOnPath.GetPositionOnPath() = progress;
        bot->m_progressOnPath.ComputeEventIndex();
        bot->m_progressOnPathChannelSection.SetFromPositionOnPathAndPosition(progress, bot->m_position);
        // The path follower's arrival: at the path's last node, within the check-point radius.
        const float r = bot->GetCheckPointRadius();
        bot->m_progressOnPathStatus = SquareDistance2d(bot->m_position, end) <= r * r
                                          ? ProgressOnPathStatus_AtEndOfLivePath
                                          : ProgressOnPathStatus_Computed;
        spline->Compute(dt, frame, nullptr);
        bot->ClearRequests(); // as the bot's update does after its trajectory's
        if (QueryQueue *queue =
                spline->m_pendingComputation ? spline->m_pendingComputation->GetQueue() : nullptr) {
            ++queued;
            queue->FlushCommands();
            queue->ProcessQueries();
            queue->FlushQueries();
            // An extension starts in the channel section that holds its start point: from any
            // other the computer fails and the spline is dropped.
            const u32 result = u32(spline->m_pendingComputation->m_computerResult);
            EXPECT_TRUE(result == CircleArcSplineComputer_Success ||
                        result == CircleArcSplineComputer_Warning)
                << result << " at frame " << frame;
        }
    }
    PositionOnPath progress;
    Ptr<Path> raw;
    Ptr<Trajectory> trajectory;
    Ptr<SplineTrajectory> spline;
    std::optional<ChannelArrayComputer> channels;
};

TEST_F(SplineTrajectoryWorldTest, ABotFollowsAComputedSplineRoundACornerInsideItsChannel) {
    std::vector<Vec3f> nodes;
    ASSERT_NO_FATAL_FAILURE(Staircase(nodes));
    Ptr<ChannelArray> array = channels->m_aggregatePath->m_channelArray;
    const Channel &channel = *array->m_channels[0];

    NewBot(nodes.front());
    trajectory.Adopt(new Trajectory(bot.Get()));
    spline.Adopt(new SplineTrajectory(trajectory.Get()));

    ASSERT_NO_FATAL_FAILURE(SplineAlong(nodes));

    const float dt = 0.1f;
    const Vec3f end = nodes.back();
    u32 frame = 0, outside = 0;
    float maxY = bot->m_position.y;
    for (; frame < 600; ++frame) {
        spline->ProjectBotOnSpline();
        spline->ComputeVelocity(dt);
        const Vec3f v = bot->GetOutputVelocity();
        if (v.x == 0.0f && v.y == 0.0f) break;
        StepBot(channel, v, dt, maxY, outside);
    }
    EXPECT_LT(frame, 600u);
    EXPECT_EQ(outside, 0u);
    EXPECT_LE(SquareDistance2d(bot->m_position, end),
              bot->GetCheckPointRadius() * bot->GetCheckPointRadius() + 1e-4f);
    EXPECT_GT(maxY, nodes[3].y); // it went round the corner
    spline.Reset();
    array.Reset();
}

// At the spline's end (state 2) a validated end in the bot's channel and behind the reached gate
// ends the update: the spline is cleared unless the bot keeps following it at the path's end; an
// end past the spline's end gate, or in another channel, asks for a new spline.
TEST_F(SplineTrajectoryWorldTest, AtTheSplineEndTheTargetGateDecides) {
    std::vector<Vec3f> nodes;
    ASSERT_NO_FATAL_FAILURE(Staircase(nodes));
    Ptr<ChannelArray> array = channels->m_aggregatePath->m_channelArray;
    struct Case {
        const char *name;
        u32 channelIdx;
        u32 gateAfterEnd; // the target's gate past the spline's end gate
        u32 gate;
        u32 endSwitch;
        i32 state;
        bool kept;
    } cases[] = {
        {"behind the reached gate", 0, 0, 2, 0, SplineState_EndReached, false},
        {"behind the reached gate, following on", 0, 0, 2, 1, SplineState_EndReached, true},
        {"past the spline's end", 0, 1, 0, 0, SplineState_NeedsTarget, true},
        {"another channel", 1, 0, 2, 0, SplineState_NeedsTarget, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BotConfig config;
        config.m_endSwitch = c.endSwitch;
        NewBot(nodes.front(), config);
        bot->m_progressOnPathChannelSection.Set(array.Get(), 0, 0);
        trajectory.Adopt(new Trajectory(bot.Get()));
        spline.Adopt(new SplineTrajectory(trajectory.Get()));
        ASSERT_NO_FATAL_FAILURE(SplineAlong(nodes));
        CircleArcSpline &s = spline->m_record.m_spline;
        const u32 endGate = s.GetSection(s.GetSectionCount() - 1).m_endChannelSectionIdx;
        spline->m_record.m_projected = PositionOnCircleArcSpline(); // no cast: the reached gate is given
        spline->m_reachedGate = 3;
        spline->m_record.m_state = SplineState_EndReached;
        SplineChannelPosition target;
        target.m_channelArray = array;
        target.m_channelIdx = c.channelIdx;
        target.m_sectionIdx = c.gateAfterEnd ? endGate + c.gateAfterEnd : c.gate;
        spline->UpdateInChannel(0.1f, target);
        if (c.state == SplineState_EndReached)
            EXPECT_EQ(spline->m_record.m_state, c.state);
        else
            EXPECT_NE(spline->m_record.m_state, SplineState_EndReached);
        EXPECT_EQ(!s.IsEmpty(), c.kept);
        spline.Reset();
        trajectory.Reset();
    }
}

// The per-frame chain from the path to the spline: the bot follows the channel's aggregate path,
// its progress and channel section placed by hand each frame, and only Compute steers it.
TEST_F(SplineTrajectoryWorldTest, ComputeTakesABotAlongItsChannelPathToTheEnd) {
    std::vector<Vec3f> nodes;
    ASSERT_NO_FATAL_FAILURE(Staircase(nodes));
    Ptr<Path> path = channels->m_aggregatePath;
    const Channel &channel = *path->m_channelArray->m_channels[0];

    BotOnPath(path.Get());

    const float dt = 0.1f;
    const Vec3f end = path->GetNodePosition(path->GetNodeCount() - 1);
    u32 frame = 0, outside = 0, queued = 0;
    float maxY = bot->m_position.y;
    for (; frame < 600 && !bot->m_trajectoryStopFlag; ++frame) {
        FrameOnPath(path.Get(), dt, frame, queued);
        if (frame == 0) {
            // No spline yet: the first one is computed within the frame and followed at once.
            ASSERT_FALSE(spline->m_record.m_spline.IsEmpty());
            EXPECT_GT(bot->GetOutputVelocity().x, 0.0f);
        }
        const Vec3f v = bot->GetOutputVelocity();
        StepBot(channel, v, dt, maxY, outside);
    }
    EXPECT_TRUE(bot->m_trajectoryStopFlag);
    EXPECT_LT(frame, 600u);
    EXPECT_GT(queued, 0u); // the spline was extended on the way
    EXPECT_EQ(outside, 0u);
    EXPECT_EQ(spline->m_record.m_state, SplineState_EndReached);
    EXPECT_LE(SquareDistance2d(bot->m_position, end),
              bot->GetCheckPointRadius() * bot->GetCheckPointRadius() + 1e-4f);
    EXPECT_GT(maxY, nodes[3].y);
    spline.Reset();
    path.Reset();
}

// The fallback toward a shortcut target round the corner: the line from the target back to the bot
// leaves the channel, so the bot heads for where it left first, then for the target; both straights
// are centred on the bot and carry the channel sections the ray found.
TEST_F(SplineTrajectoryWorldTest, AFallbackBlockedByTheChannelBreaksWhereTheLineLeavesIt) {
    std::vector<Vec3f> nodes;
    ASSERT_NO_FATAL_FAILURE(Staircase(nodes));
    Ptr<Path> path = channels->m_aggregatePath;
    NewBot(nodes.front());
    trajectory.Adopt(new Trajectory(bot.Get()));
    spline.Adopt(new SplineTrajectory(trajectory.Get()));
    Ptr<PlacedShortcut> shortcut;
    shortcut.Adopt(new PlacedShortcut(trajectory.Get()));
    shortcut->m_target.m_positionOnLivePath.GetPositionOnPath().InitOnPathNode(path.Get(),
                                                                               path->GetNodeCount() - 1);
    spline->m_status = SplineTrajectory::Status_PathEnd;
    spline->BuildFallbackSpline(0.1f, *shortcut);
    const CircleArcSpline &built = spline->m_record.m_spline;
    ASSERT_EQ(built.GetSectionCount(), 2u);
    const CircleArcSplineSection &first = built.GetSection(0), &second = built.GetSection(1);
    EXPECT_EQ(first.m_startPos.x, bot->m_position.x);
    EXPECT_EQ(first.m_endPos.x, second.m_startPos.x);
    EXPECT_EQ(first.m_endPos.z, bot->m_position.z);
    EXPECT_EQ(second.m_endPos.x, nodes.back().x);
    EXPECT_EQ(first.m_startChannelSectionIdx, 0xFFFFFFFFu);
    EXPECT_EQ(first.m_endChannelSectionIdx, second.m_startChannelSectionIdx);
    EXPECT_NE(second.m_startChannelSectionIdx, 0xFFFFFFFFu);
    for (const CircleArcSplineSection *s : {&first, &second}) {
        EXPECT_TRUE(s->IsStraight());
        EXPECT_EQ(s->m_bubble.m_center.x, bot->m_position.x);
        EXPECT_EQ(s->m_bubble.m_center.y, bot->m_position.y);
    }
    EXPECT_TRUE(spline->m_record.m_targetChannelPos.m_channelArray);
    shortcut.Reset();
    spline.Reset();
    path.Reset();
}

// Where the validated stretch of the path ends in the channel: a bound on a path node lies on that
// node's gate and counts past it (at the path's end, past the channel's last gate); a bound inside
// an edge counts in the section holding it.
TEST_F(SplineTrajectoryWorldTest, TheValidatedEndOfABoundOnANodeLiesPastItsGate) {
    std::vector<Vec3f> nodes;
    ASSERT_NO_FATAL_FAILURE(Staircase(nodes));
    Ptr<Path> path = channels->m_aggregatePath;
    const Channel &channel = *path->m_channelArray->m_channels[0];
    ASSERT_EQ(channel.GetGateCount(), path->GetNodeCount() - channel.m_firstAggregatePathEdgeIdx);
    BotOnPath(path.Get());
    const u32 last = path->GetNodeCount() - 1;
    struct Case {
        const char *name;
        u32 node;
        float along; // metres along the edge leaving the node; 0 on the node
        u32 section;
    } cases[] = {
        {"the path's end", last, 0.0f, channel.GetGateCount()},
        {"an inner node", 2, 0.0f, 3},
        {"inside an edge", 2, 0.5f, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PositionOnPath &upper = bot->m_livePath.m_validityInterval.m_upperBound;
        upper.InitOnPathNode(path.Get(), c.node);
        if (c.along > 0.0f) upper.MoveForwardToNextPathNodeOrByDistance(c.along);
        SplineChannelPosition end;
        ASSERT_TRUE(spline->GetValidatedEnd(end));
        EXPECT_EQ(end.m_channelIdx, 0u);
        EXPECT_EQ(end.m_sectionIdx, c.section);
    }
    spline.Reset();
    path.Reset();
}

// A bound held at an inner node: the bot turns to its final approach once it crossed that node's
// gate and stops just past it (end switch 0); with end switch 1 its spline is kept whole and it goes
// on past.
TEST_F(SplineTrajectoryWorldTest, ABotStopsWhereTheValidatedPathEndsUnlessItFollowsOn) {
    std::vector<Vec3f> nodes;
    ASSERT_NO_FATAL_FAILURE(Staircase(nodes));
    Ptr<Path> path = channels->m_aggregatePath;
    const Channel &channel = *path->m_channelArray->m_channels[0];
    const u32 held = 2;
    const Gate &gate = channel.GetGate(held - channel.m_firstAggregatePathEdgeIdx);
    for (u32 endSwitch : {0u, 1u}) {
        SCOPED_TRACE(endSwitch);
        BotConfig config;
        config.m_endSwitch = endSwitch;
        BotOnPath(path.Get(), config);
        bot->m_livePath.m_validityInterval.m_upperBound.InitOnPathNode(path.Get(), held);
        // Signed distance past the gate's line.
        const Vec2f along{gate.m_rightPos.x - gate.m_leftPos.x, gate.m_rightPos.y - gate.m_leftPos.y};
        auto past = [&](const Vec3f &p) {
            return ((p.x - gate.m_leftPos.x) * along.y - (p.y - gate.m_leftPos.y) * along.x) /
                   std::sqrt(along.x * along.x + along.y * along.y);
        };
        const float dt = 0.1f;
        u32 frame = 0, queued = 0, outside = 0;
        float maxY = bot->m_position.y;
        bool cutAtGate = false; // in the final approach the spline ended on the gate
        for (; frame < 300; ++frame) {
            FrameOnPath(path.Get(), dt, frame, queued);
            const CircleArcSpline &followed = spline->m_record.m_spline;
            if (spline->m_record.m_state == SplineState_EndReached && !followed.IsEmpty())
                cutAtGate |=
                    std::fabs(past(followed.GetSection(followed.GetSectionCount() - 1).m_endPos)) < 0.02f;
            const Vec3f v = bot->GetOutputVelocity();
            if (v.x == 0.0f && v.y == 0.0f && frame > 0) break;
            StepBot(channel, v, dt, maxY, outside);
        }
        EXPECT_LT(frame, 300u);
        EXPECT_EQ(outside, 0u);
        EXPECT_EQ(spline->m_record.m_state, SplineState_EndReached);
        EXPECT_TRUE(bot->m_trajectoryStopFlag);
        EXPECT_EQ(cutAtGate, endSwitch == 0);
        const float step = bot->GetMaxDesiredLinearSpeed() * dt;
        EXPECT_TRUE(channel.IsOnOuterSideOfGate(Vec2f{bot->m_position.x, bot->m_position.y},
                                                held - channel.m_firstAggregatePathEdgeIdx));
        if (endSwitch == 0)
            EXPECT_LE(std::fabs(past(bot->m_position)), step + 0.01f);
        else
            EXPECT_GT(std::fabs(past(bot->m_position)), step + 0.01f);
    }
    spline.Reset();
    path.Reset();
}

} // namespace
