#include "navigation/pathfollower/botonmesh.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/pathfollower/shortcuttrajectory.h"
#include "wendralruntime/pathfollower/splinetrajectory.h"
#include "wendralruntime/pathfollower/splinetrajectoryblob.h"
#include "wendralruntime/pathfollower/trajectory.h"
#include "wendralruntime/querysystem/iqueryqueueprovider.h"
#include "wendralruntime/querysystem/queryqueue.h"

#include <cstring>
#include <vector>

using namespace Ostra;
using navtest::P;

namespace {

struct FixedShortcut final : ShortcutTrajectory {
    using ShortcutTrajectory::ShortcutTrajectory;
    void ComputeTargetOnPath(float) override {}
    bool ValidateTargetOnPath(TargetOnPath &, float, bool) override { return true; }
    bool IsUpdateDue(float, u32, u32) override { return true; }
};

// Finds the given target on the path with the given status.
struct AimedShortcut final : ShortcutTrajectory {
    using ShortcutTrajectory::ShortcutTrajectory;
    void ComputeTargetOnPath(float) override {
        m_target.m_positionOnLivePath.GetPositionOnPath().InitOnPathEdge(path, aim, 0);
        m_target.m_targetStatus = status;
    }
    bool ValidateTargetOnPath(TargetOnPath &, float, bool) override { return true; }
    bool IsUpdateDue(float, u32, u32) override { return true; }
    Path *path = nullptr;
    Vec3f aim;
    i32 status = 0;
};

CircleArcSplineSection TrajectoryStraight(const Vec3f &from, const Vec3f &to) {
    CircleArcSplineSection s;
    s.m_bubble.m_center = from;
    s.m_bubble.m_radius = CircleArcStraightRadius;
    s.m_startPos = from;
    s.m_endPos = to;
    s.m_startChannelSectionIdx = 0xFFFFFFFFu;
    s.m_endChannelSectionIdx = 0xFFFFFFFFu;
    s.ComputeStartTangent();
    s.ComputeEndTangent();
    s.ComputeLength();
    return s;
}

class SplineTrajectoryTest : public navtest::BotOnMeshTest {
protected:
    void Attach(const BotConfig &config = BotConfig()) {
        Row({1});
        NewBot(P(2, 20), config);
        trajectory.Adopt(new Trajectory(bot.Get()));
        spline.Adopt(new SplineTrajectory(trajectory.Get()));
    }
    // One straight section from the bot to the point, the bot projected at its start.
    void StraightTo(const Vec3f &to) {
        const CircleArcSplineSection s = TrajectoryStraight(bot->m_position, to);
        spline->m_record.m_spline.AppendSections(&s, 1);
        spline->m_record.m_projected.InitAtSplineStart(&spline->m_record.m_spline);
        spline->m_record.m_state = SplineState_NeedsTarget;
    }
    void Release() override {
        spline.Reset();
        trajectory.Reset();
    }
    Ptr<Trajectory> trajectory;
    Ptr<SplineTrajectory> spline;
};

TEST_F(SplineTrajectoryTest, ResetGivesItsStartValuesAndClearSplineDropsTheComputation) {
    Attach();
    EXPECT_EQ(spline->m_status, 5);
    EXPECT_EQ(spline->m_reachedGate, 0xFFFFFFFFu);
    EXPECT_STREQ(spline->m_radiusProfile.m_name.CStr(), "defaultRadiusProfile");
    for (const SplineRestartPosition *p : {&spline->m_restart, &spline->m_saved}) {
        EXPECT_EQ(p->m_position.m_section, nullptr);
        EXPECT_EQ(p->m_gate, 0xFFFFFFFFu);
        EXPECT_EQ(p->m_mode, 0u);
    }
    spline->m_status = 6;
    spline->m_countdown = 2.0f;
    spline->m_config.m_startTangentMode = 2;
    spline->m_radiusProfile.m_name = "other";
    StraightTo(P(10, 20));
    spline->m_pendingComputation.Adopt(new CircleArcSplineComputationQuery());
    spline->Reset();
    EXPECT_STREQ(spline->m_radiusProfile.m_name.CStr(), "defaultRadiusProfile");
    EXPECT_EQ(spline->m_status, 5);
    EXPECT_EQ(spline->m_countdown, 0.0f);
    EXPECT_EQ(spline->m_config.m_startTangentMode, 0);
    EXPECT_TRUE(spline->m_record.m_spline.IsEmpty());
    EXPECT_EQ(spline->m_record.m_projected.m_sectionIdx, PositionOnCircleArcSpline::NoSection);
    EXPECT_EQ(spline->m_pendingComputation.Get(), nullptr);
}

// The queue keeps a counted reference: a cancelled query leaves it, whether its push was applied or
// not, and a trajectory destroyed with its query queued leaves the next queue updates clean.
TEST_F(SplineTrajectoryTest, AQueuedComputationIsCancelledInItsQueue) {
    Attach();
    Ptr<QueryQueue> queue;
    queue.Adopt(new QueryQueue());
    for (const bool flushFirst : {false, true}) {
        SCOPED_TRACE(flushFirst);
        Ptr<CircleArcSplineComputationQuery> query;
        query.Adopt(new CircleArcSplineComputationQuery());
        queue->PushQuery(query.Get());
        if (flushFirst) queue->FlushCommands();
        spline->m_pendingComputation = query;
        spline->CancelComputation();
        EXPECT_EQ(spline->m_pendingComputation.Get(), nullptr);
        queue->FlushCommands();
        queue->ProcessQueries();
        queue->FlushQueries();
        EXPECT_EQ(query->GetProcessStatus(), QueryProcessStatus_Canceled);
        EXPECT_EQ(query->GetInQueueStatus(), QueryInQueueStatus_NotInQueue);
    }
    Ptr<CircleArcSplineComputationQuery> query;
    query.Adopt(new CircleArcSplineComputationQuery());
    queue->PushQuery(query.Get());
    queue->FlushCommands();
    spline->m_pendingComputation = query;
    query.Reset();
    spline.Reset();
    queue->FlushCommands();
    queue->ProcessQueries();
    queue->FlushQueries();
    EXPECT_EQ(queue->GetPendingQueryCount(), 0u);
}

TEST_F(SplineTrajectoryTest, SectionPositionKindSnapsNearTheEnds) {
    Attach();
    StraightTo(P(12, 20));
    struct Case {
        float distance;
        u32 kind;
    } cases[] = {{0.005f, 0}, {9.995f, 1}, {5.0f, 2}, {0.02f, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.distance);
        PositionOnCircleArcSpline at;
        at.InitAtSplineStart(&spline->m_record.m_spline);
        at.Move(c.distance);
        EXPECT_EQ(SplineTrajectory::SectionPositionKind(at), c.kind);
    }
}

TEST_F(SplineTrajectoryTest, StartDirectionFollowsTheModeWithoutASection) {
    Attach();
    spline->m_pendingComputation.Adopt(new CircleArcSplineComputationQuery());
    bot->m_frontDirection = Vec2f{0.0f, 1.0f};
    struct Case {
        i32 mode;
        Vec3f velocity;
        Vec2f expected;
    } cases[] = {
        {0, {3, 0, 0}, {1, 0}},   {0, {0.05f, 0, 0}, {0, 0}}, {1, {3, 0, 0}, {0, 1}},
        {2, {0, -2, 0}, {0, -1}}, {2, {0.05f, 0, 0}, {0, 1}}, {7, {3, 0, 0}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        spline->m_pendingComputation->m_startTangent = Vec2f();
        spline->m_config.m_startTangentMode = c.mode;
        bot->m_velocity = c.velocity;
        spline->SetStartDirection();
        EXPECT_FLOAT_EQ(spline->m_pendingComputation->m_startTangent.x, c.expected.x);
        EXPECT_FLOAT_EQ(spline->m_pendingComputation->m_startTangent.y, c.expected.y);
    }
    // On a section the spline's tangent wins.
    StraightTo(P(2, 30));
    spline->m_config.m_startTangentMode = 1;
    spline->SetStartDirection();
    EXPECT_FLOAT_EQ(spline->m_pendingComputation->m_startTangent.y, 1.0f);
    EXPECT_FLOAT_EQ(spline->m_pendingComputation->m_startTangent.x, 0.0f);
}

TEST_F(SplineTrajectoryTest, VelocityArrivesStopsAndHandlesAPausedStep) {
    Attach();
    const float speed = bot->GetMaxDesiredLinearSpeed();
    const Vec3f start = bot->m_position;

    // Far away: full speed along the spline.
    StraightTo(P(12, 20));
    spline->ComputeVelocity(0.1f);
    EXPECT_NEAR(bot->GetOutputVelocity().x, speed, 1e-4f);
    EXPECT_EQ(bot->m_avoidanceResult, 0u);
    EXPECT_FLOAT_EQ(spline->m_lastDirection.x, 1.0f);

    // Within the arrival distance at the same altitude: stopped, countdown zero.
    spline->m_countdown = 0.0f;
    spline->m_record.Clear();
    const float arrival = bot->GetCheckPointRadius();
    StraightTo(Vec3f{start.x + arrival * 0.5f, start.y, start.z});
    spline->ComputeVelocity(0.1f);
    EXPECT_EQ(bot->GetOutputVelocity().x, 0.0f);
    EXPECT_EQ(spline->m_countdown, 0.0f);

    // Much higher than the entity height: approached at full speed whatever its distance.
    spline->m_record.Clear();
    StraightTo(
        Vec3f{start.x + arrival * 0.5f, start.y, start.z + database->m_genMetrics.entityHeight + 1.0f});
    spline->ComputeVelocity(0.1f);
    EXPECT_NEAR(std::sqrt(bot->GetOutputVelocity().x * bot->GetOutputVelocity().x), speed, 1e-3f);

    // A paused caller gets no velocity, never an infinite one.
    spline->m_record.Clear();
    StraightTo(Vec3f{start.x + 0.2f, start.y, start.z});
    for (const float dt : {0.0f, -0.1f}) {
        spline->ComputeVelocity(dt);
        EXPECT_EQ(bot->GetOutputVelocity().x, 0.0f);
        EXPECT_EQ(bot->GetOutputVelocity().z, 0.0f);
    }
}

// The viewer's record: fixed part, the sections behind it, the profile's name at 140; a swap there
// and back gives the same bytes, and a foreign-order swap really moves the words.
TEST_F(SplineTrajectoryTest, TheBlobHoldsTheSplineAndSwapsBackToItself) {
    Attach();
    StraightTo(P(12, 20));
    const CircleArcSplineSection next = TrajectoryStraight(P(12, 20), P(12, 30));
    spline->m_record.m_spline.AppendSections(&next, 1);
    spline->m_record.m_projected.InitAtSplineStart(&spline->m_record.m_spline);
    spline->m_record.m_state = SplineState_EndReached;
    spline->m_radiusProfile.SetDefault();
    TypedBlobHandler<SplineTrajectoryBlob> handler;
    SplineTrajectoryBlobBuilder builder(*spline, 7);
    ASSERT_NE(builder.Build(handler), nullptr);
    const SplineTrajectoryBlob &blob = *handler.GetTypedBlob();
    EXPECT_EQ(handler.GetDeepSize(), 148u + 2 * 72 + 24); // the name padded to a word
    EXPECT_EQ(blob.m_visualDebugId, 7u);
    EXPECT_EQ(blob.m_state, 2u);
    EXPECT_EQ(blob.m_projected.m_visualDebugId, 7u);
    EXPECT_EQ(blob.m_projected.m_sectionIdx, 0u);
    ASSERT_EQ(blob.m_spline.m_sections.m_count, 2u);
    EXPECT_EQ(blob.m_spline.m_sections.GetValues()[1].m_endPos.y, 30.0f);
    EXPECT_STREQ(blob.m_radiusProfileName.GetValues(), "defaultRadiusProfile");

    const std::vector<u8> before(static_cast<const u8 *>(handler.GetBlob()),
                                 static_cast<const u8 *>(handler.GetBlob()) + handler.GetDeepSize());
    ASSERT_TRUE(handler.SwapBlob(Endianness_NativeToForeign));
    EXPECT_NE(std::memcmp(before.data(), handler.GetBlob(), before.size()), 0);
    // The two byte fields stay.
    EXPECT_EQ(static_cast<const u8 *>(handler.GetBlob())[137], 2u);
    ASSERT_TRUE(handler.SwapBlob(Endianness_ForeignToNative));
    EXPECT_EQ(std::memcmp(before.data(), handler.GetBlob(), before.size()), 0);
}

// A straight of 20 up to a counter-clockwise quarter circle of radius 10 (length 5 pi).
TEST_F(SplineTrajectoryTest, TheRestartPositionMovesAheadAndSnapsToItsSection) {
    Attach();
    const CircleArcSplineSection straight = TrajectoryStraight(Vec3f{10, -20, 0}, Vec3f{10, 0, 0});
    CircleArcSplineSection arc;
    arc.m_bubble.m_center = Vec3f{0, 0, 0};
    arc.m_bubble.m_radius = 10.0f;
    arc.m_bubble.m_rotationDirection = CounterClockwise;
    arc.m_startPos = Vec3f{10, 0, 0};
    arc.m_endPos = Vec3f{0, 10, 0};
    arc.ComputeStartTangent();
    arc.ComputeEndTangent();
    arc.ComputeLength();
    ASSERT_NEAR(arc.m_length, 15.70796f, 1e-3f);
    struct Case {
        const char *name;
        bool withArc;
        float projected; // from the spline's start
        float threshold;
        u32 section;
        float distance; // on the restart section
        u32 mode;
    } cases[] = {
        {"last arc, 5 left, threshold 2: half of it", true, 20.0f + arc.m_length - 10.0f, 2.0f, 1,
         arc.m_length - 2.5f, 2},
        {"last arc, 5 left, threshold 3: its end", true, 20.0f + arc.m_length - 10.0f, 3.0f, 1, arc.m_length,
         1},
        {"a straight before an arc: the arc's start, then half of it", true, 0.0f, 0.01f, 1,
         0.5f * arc.m_length, 2},
        {"straight with no arc after: only snapped", false, 0.0f, 0.01f, 0, 5.0f, 2},
        {"straight with no arc after: snapped to its end", false, 14.996f, 0.01f, 0, 20.0f, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        spline->m_record.Clear();
        spline->m_record.m_spline.AppendSections(&straight, 1);
        if (c.withArc) spline->m_record.m_spline.AppendSections(&arc, 1);
        spline->m_record.m_state = SplineState_EndReached;
        spline->m_record.m_projected.InitAtSplineStart(&spline->m_record.m_spline);
        spline->m_record.m_projected.Move(c.projected);
        spline->m_config.m_distanceTolerance = c.threshold;
        spline->ChooseRestartPosition();
        const PositionOnCircleArcSpline &p = spline->m_restart.m_position;
        EXPECT_EQ(p.m_sectionIdx, c.section);
        EXPECT_NEAR(p.m_distanceOnSection, c.distance, 1e-3f);
        EXPECT_EQ(spline->m_restart.m_mode, c.mode);
        // The bot has no channel here: the check fails, asks for a new computation and saves nothing.
        EXPECT_EQ(spline->m_record.m_state, SplineState_NeedsTarget);
        EXPECT_EQ(spline->m_restart.m_section.m_length, 0.0f);
    }
}

TEST_F(SplineTrajectoryTest, WithAvoidanceOffTheBotNeverWaits) {
    Attach();
    StraightTo(P(12, 20));
    bot->m_avoidanceResult = 4;
    for (int frame = 0; frame < 5; ++frame) {
        spline->ComputeVelocity(0.1f);
        EXPECT_EQ(bot->m_avoidanceResult, 0u);
        EXPECT_EQ(spline->m_countdown, 0.0f);
    }
    // A countdown left by an earlier stop keeps the bot standing until it runs out.
    spline->m_countdown = 0.15f;
    spline->ComputeVelocity(0.1f);
    EXPECT_EQ(bot->m_avoidanceResult, 4u);
    EXPECT_EQ(bot->GetOutputVelocity().x, 0.0f);
    spline->ComputeVelocity(0.1f);
    spline->ComputeVelocity(0.1f);
    EXPECT_EQ(bot->m_avoidanceResult, 0u);
    EXPECT_GT(bot->GetOutputVelocity().x, 0.0f);
}

// Without a spline the bot waits for nothing: computed at once. With one, the computation goes to
// the path-follower queue, a second launch waits for it, and a cancel takes it out.
TEST_F(SplineTrajectoryTest, AComputationRunsAtOnceOrOnThePathFollowerQueue) {
    Attach();
    spline->m_restartPoint = bot->m_position;
    spline->m_record.m_targetPoint = P(12, 20);
    spline->LaunchComputation();
    ASSERT_NE(spline->m_pendingComputation.Get(), nullptr);
    EXPECT_EQ(spline->m_pendingComputation->GetProcessStatus(), QueryProcessStatus_Done);
    EXPECT_EQ(spline->m_pendingComputation->GetInQueueStatus(), QueryInQueueStatus_NotInQueue);
    // No channel given: the computer refuses its inputs.
    EXPECT_EQ(spline->m_pendingComputation->m_result,
              i32(CircleArcSplineComputationQuery::Result_InvalidInputs));

    StraightTo(P(12, 20));
    spline->LaunchComputation(); // the done one is not cancelled: nothing new
    spline->m_pendingComputation.Reset();
    spline->LaunchComputation();
    Ptr<CircleArcSplineComputationQuery> queued = spline->m_pendingComputation;
    ASSERT_NE(queued.Get(), nullptr);
    EXPECT_NE(queued->GetInQueueStatus(), QueryInQueueStatus_NotInQueue);
    EXPECT_EQ(queued->GetQueue(), world->GetQueryQueueProvider()->GetQueue(queued.Get(), 3, nullptr));
    spline->LaunchComputation();
    EXPECT_EQ(spline->m_pendingComputation.Get(), queued.Get());
    spline->CancelComputation();
    EXPECT_EQ(queued->GetProcessStatus(), QueryProcessStatus_Canceled);
}

TEST_F(SplineTrajectoryTest, TrimmingKeepsTheSplineFromTheBotToTheRestartPosition) {
    Attach();
    bot->m_position = P(5, 20);
    const CircleArcSplineSection first = TrajectoryStraight(P(2, 20), P(12, 20));
    const CircleArcSplineSection second = TrajectoryStraight(P(12, 20), P(22, 20));
    SplineRecord &r = spline->m_record;
    r.m_spline.AppendSections(&first, 1);
    r.m_spline.AppendSections(&second, 1);
    r.m_projected.InitAtSplineStart(&r.m_spline);
    r.m_projected.Move(3.0f);
    spline->m_restartKind = CircleArcPosition_Inside;
    spline->m_restart.m_position = r.m_projected;
    spline->m_restart.m_position.Move(12.0f); // 5 into the second section
    spline->m_restart.m_mode = CircleArcPosition_Inside;

    spline->TrimToRestart(0.1f); // the restart section was never kept: nothing
    EXPECT_EQ(r.m_spline.GetSectionCount(), 2u);
    EXPECT_EQ(r.m_spline.GetSection(0).m_startPos.x, P(2, 20).x);

    spline->m_restart.m_section = second;
    spline->TrimToRestart(0.1f);
    ASSERT_EQ(r.m_spline.GetSectionCount(), 2u);
    EXPECT_NEAR(r.m_spline.GetSection(0).m_startPos.x, P(2, 20).x + 3.0f, 1e-3f);
    EXPECT_NEAR(r.m_spline.GetSection(1).m_endPos.x, P(12, 20).x + 5.0f, 1e-3f);
    EXPECT_EQ(spline->m_restart.m_position.m_sectionIdx, 1u);
    EXPECT_EQ(r.m_recomputeDistance, 3.4028235e38f);
    EXPECT_EQ(r.m_lookAhead.m_sectionIdx, r.m_projected.m_sectionIdx);

    // A restart position past the spline cannot be cut to: the spline is dropped and ends.
    spline->m_restart.m_position.m_sectionIdx = 9;
    spline->TrimToRestart(0.1f);
    EXPECT_TRUE(r.m_spline.IsEmpty());
    EXPECT_EQ(r.m_state, SplineState_EndReached);
}

// The fallback towards the shortcut trajectory's target: with status 6 only the target is taken;
// otherwise a straight segment, without gates when the target has no channel.
TEST_F(SplineTrajectoryTest, TheStraightFallbackHeadsForTheShortcutTarget) {
    Attach();
    Ptr<Path> path = navtest::MakePath(database, {P(2, 20), P(22, 20)}, {PathEdgeType_OnNavMesh});
    Ptr<FixedShortcut> shortcut;
    shortcut.Adopt(new FixedShortcut(trajectory.Get()));
    shortcut->m_target.m_positionOnLivePath.GetPositionOnPath().InitOnPathEdge(path.Get(), P(12, 20), 0);

    spline->m_status = 6;
    spline->BuildFallbackSpline(0.1f, *shortcut);
    EXPECT_TRUE(spline->m_record.m_spline.IsEmpty());
    EXPECT_EQ(spline->m_record.m_targetOnPath.GetPosition().x, P(12, 20).x);

    spline->m_record.Clear();
    spline->m_status = 2;
    spline->m_record.m_targetChannelPos.m_sectionIdx = 4;
    spline->BuildFallbackSpline(0.1f, *shortcut);
    const CircleArcSpline &built = spline->m_record.m_spline;
    ASSERT_EQ(built.GetSectionCount(), 1u);
    EXPECT_TRUE(built.GetSection(0).IsStraight());
    EXPECT_EQ(built.GetSection(0).m_startChannelSectionIdx, 0xFFFFFFFFu);
    EXPECT_EQ(built.GetSection(0).m_endPos.x, P(12, 20).x);
    EXPECT_NEAR(built.GetSection(0).m_length, P(12, 20).x - P(2, 20).x, 1e-3f);
    EXPECT_EQ(spline->m_record.m_targetChannelPos.m_sectionIdx, 0u);
    EXPECT_EQ(spline->m_record.m_targetOnPath.GetPosition().x, P(12, 20).x);
    EXPECT_NEAR(spline->m_record.m_recomputeDistance, 0.3f * built.GetSection(0).m_length, 1e-3f);
    shortcut.Reset();
    spline->ClearSpline();
}

// The default restart threshold 0.01 is compared with a squared distance: a candidate less than 0.1
// from the saved restart position at the same altitude asks for nothing.
TEST_F(SplineTrajectoryTest, ANewTargetNeedsToMoveOffTheRestartPosition) {
    Attach();
    Ptr<Path> path = navtest::MakePath(database, {P(2, 20), P(22, 20)}, {PathEdgeType_OnNavMesh});
    const float height = database->m_genMetrics.entityHeight;
    const Vec3f restart = P(12, 20);
    struct Case {
        const char *name;
        Vec3f offset;
        bool accepted;
    } cases[] = {
        {"0.09 away", {0.09f, 0, 0}, false},
        {"0.2 away", {0.2f, 0, 0}, true},
        {"above by more than the entity height", {0, 0, height + 0.5f}, true},
        {"above by less than the entity height", {0, 0, height * 0.5f}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The candidate lies on the path; an altitude difference is given by the restart position.
        PositionOnPath candidate;
        candidate.InitOnPathEdge(path.Get(), Vec3f{restart.x + c.offset.x, restart.y, restart.z}, 0);
        spline->m_restartPoint = Vec3f{restart.x, restart.y, restart.z - c.offset.z};
        EXPECT_EQ(spline->AcceptSplineTarget(candidate, 1, Vec2f{1, 0}), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(spline->m_record.m_hasEndDirection);
            EXPECT_EQ(spline->m_record.m_targetOnPath.GetPosition().x, candidate.GetPosition().x);
        }
    }
    spline->ClearSpline();
}

// The candidate target starts at the bot's progress (no shortcut target here) and moves along the
// path by the look-ahead distance, stopping on the next graph vertex event or the last event.
TEST_F(SplineTrajectoryTest, TheCandidateTargetMovesAlongThePathUpToTheNextVertexEvent) {
    Attach();
    Ptr<Path> path = Follow({P(2, 20), P(8, 20), P(14, 20), P(20, 20)});
    // One event per node, the first the lower bound, the last the final upper bound.
    Events().ResizeEvents(0);
    for (u32 k = 0; k < 4; ++k) {
        PathEvent *e = Events().PushBackDefaultEvent();
        ASSERT_NE(e, nullptr);
        e->m_positionOnPath.InitOnPathNode(path.Get(), k);
        e->m_statusInList = k == 0 ? PathEventStatusInList_LowerBound : PathEventStatusInList_InList;
    }
    Events().SetLastEventStatusInList(PathEventStatusInList_FinalUpperBound);
    Events().GetEvent(3).m_eventType = PathEventType_OnNavMesh;
    const i32 lastType = i32(PathEventType_OnNavMesh);
    struct Case {
        const char *name;
        u32 progressNode;
        i32 vertexEvent; // the event made a graph vertex, -1 for none
        float lookAhead;
        float x;
        i32 kind;
        float directionX;
    } cases[] = {
        {"look-ahead used up between events", 0, -1, 3.0f, 5.0f, 0, 0.0f},
        {"stops on the last event", 0, -1, 50.0f, 20.0f, lastType, 0.0f},
        {"stops on a vertex event", 0, 2, 50.0f, 14.0f, 1, 1.0f},
        {"no look-ahead", 0, -1, 0.0f, 2.0f, 0, 0.0f},
        {"already on a vertex event", 2, 2, 50.0f, 14.0f, 1, 1.0f},
        {"on the last event", 3, -1, 50.0f, 20.0f, lastType, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (u32 k = 1; k < 3; ++k)
            Events().GetEvent(k).m_eventType =
                i32(k) == c.vertexEvent ? PathEventType_NavGraphVertex : PathEventType_OnNavMesh;
        PositionOnPath at;
        at.InitOnPathNode(path.Get(), c.progressNode);
        PlaceProgress(at);
        spline->m_config.m_splineDistance = c.lookAhead;
        PositionOnPath candidate;
        u32 kind = 99;
        Vec2f direction{9, 9};
        spline->ComputeCandidateTarget(candidate, kind, direction);
        EXPECT_NEAR(candidate.GetPosition().x, c.x, 1e-4f);
        EXPECT_EQ(i32(kind), c.kind);
        EXPECT_EQ(direction.x, c.directionX);
        EXPECT_EQ(direction.y, 0.0f);
    }
    // At the spline's end the target is the bot's progress itself.
    spline->m_record.m_state = SplineState_EndReached;
    EXPECT_TRUE(spline->ChooseSplineTarget());
    EXPECT_EQ(spline->m_record.m_targetOnPath.GetPosition().x, 20.0f);
    spline->ClearSpline();
}

// A finished computation gives the first profile's spline that succeeded, else the last one with
// warnings, to be recomputed after its first 30 %; a failed computation drops the spline, and an
// empty result is reported and dropped.
TEST_F(SplineTrajectoryTest, AFinishedComputationGivesItsBestProfileSpline) {
    Attach();
    struct Case {
        const char *name;
        u32 computerResult;
        std::vector<u32> profileResults; // profile k's spline ends at x = 10 + k, or is empty at 0
        bool emptySplines;
        float endX; // 0: no spline left
        i32 state;
    } cases[] = {
        {"success after a warning", 2, {2, 1}, false, 11.0f, SplineState_Computed},
        {"warnings only", 2, {2, 2}, false, 11.0f, SplineState_ComputedWithWarnings},
        {"failed", 8, {8}, false, 0.0f, SplineState_NeedsTarget},
        {"empty", 1, {1}, true, 0.0f, SplineState_NeedsTarget},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        spline->ClearSpline();
        StraightTo(P(6, 20)); // launched from no section: the result replaces it
        spline->m_pendingComputation.Adopt(new CircleArcSplineComputationQuery());
        CircleArcSplineComputationQuery &query = *spline->m_pendingComputation;
        query.BindToDatabase(database);
        query.Initialize(bot->m_position, SplineChannelPosition(), P(12, 20), SplineChannelPosition());
        query.PerformQueryBlocking(&database->m_workingMemory); // done, refused inputs
        query.m_computerResult = i32(c.computerResult);
        query.m_computer.m_outputs.Clear();
        for (u32 k = 0; k < c.profileResults.size(); ++k) {
            ASSERT_TRUE(query.m_computer.m_outputs.PushBack(CircleArcSplineComputerOutput()));
            CircleArcSplineComputerOutput &out = query.m_computer.m_outputs.Back();
            out.m_result = c.profileResults[k];
            if (!c.emptySplines) {
                const CircleArcSplineSection s = TrajectoryStraight(bot->m_position, P(10.0f + float(k), 20));
                out.m_spline.AppendSections(&s, 1);
            }
        }
        spline->TakeComputedSpline();
        const CircleArcSpline &followed = spline->m_record.m_spline;
        if (c.endX == 0.0f) {
            EXPECT_TRUE(followed.IsEmpty());
        } else {
            ASSERT_EQ(followed.GetSectionCount(), 1u);
            EXPECT_EQ(followed.GetSection(0).m_endPos.x, c.endX);
            EXPECT_EQ(spline->m_record.m_state, c.state);
            EXPECT_EQ(spline->m_record.m_projected.m_sectionIdx, 0u);
            // Recomputed once the bot has gone the first 30 % of it (it stands at its start).
            EXPECT_GT(followed.GetSection(0).m_length, 1.0f);
            EXPECT_NEAR(spline->m_record.m_recomputeDistance, 0.3f * followed.GetSection(0).m_length, 1e-3f);
        }
        EXPECT_EQ(spline->m_pendingComputation.Get(), nullptr);
    }
    EXPECT_TRUE(log.Saw("CircleArcSplineComputer did output an empty spline"));
}

// A queued computation starts from a point ahead on the spline: once the bot passes that point, or
// once the computation is cancelled, it is of no use any more.
TEST_F(SplineTrajectoryTest, AComputationIsObsoleteOnceTheBotPassesItsStart) {
    Attach();
    StraightTo(P(22, 20));
    SplineRestartPosition &restart = spline->m_restart;
    restart.m_position = spline->m_record.m_projected;
    restart.m_position.Move(5.0f);
    restart.m_section = spline->m_record.m_spline.GetSection(0);
    restart.m_gate = 0;
    restart.m_mode = CircleArcPosition_Inside;
    spline->m_restartPoint = restart.m_position.m_position;
    spline->m_record.m_targetPoint = P(22, 20);
    spline->LaunchComputation();
    ASSERT_NE(spline->m_pendingComputation.Get(), nullptr);
    ASSERT_NE(spline->m_pendingComputation->GetInQueueStatus(), QueryInQueueStatus_NotInQueue);
    EXPECT_FALSE(spline->IsComputationObsolete());
    MoveBot(P(6, 20)); // still before it
    spline->ProjectBotOnSpline();
    EXPECT_FALSE(spline->IsComputationObsolete());
    MoveBot(P(8, 20));
    spline->ProjectBotOnSpline();
    EXPECT_TRUE(spline->IsComputationObsolete());
    MoveBot(P(2, 20));
    spline->m_record.m_projected.InitAtSplineStart(&spline->m_record.m_spline);
    spline->m_pendingComputation->GetQueue()->Cancel(spline->m_pendingComputation.Get());
    EXPECT_TRUE(spline->IsComputationObsolete());
    spline->ClearSpline();
}

// Past the end of the spline's last section the bot is stopped facing where it faces; before it, it
// keeps following.
TEST_F(SplineTrajectoryTest, FollowingStopsOnlyAtTheSplineEnd) {
    Attach();
    EXPECT_FALSE(spline->IsSplineEndAhead()); // no section
    StraightTo(P(12, 20));
    EXPECT_TRUE(spline->IsSplineEndAhead());
    spline->FinalApproach(0.1f);
    EXPECT_GT(bot->GetOutputVelocity().x, 0.0f);

    bot->m_frontDirection = Vec2f{0, 1};
    bot->m_position = P(12, 20);
    spline->ProjectBotOnSpline();
    EXPECT_FALSE(spline->IsSplineEndAhead());
    spline->FinalApproach(0.1f);
    EXPECT_EQ(bot->GetOutputVelocity().x, 0.0f);
    EXPECT_EQ(bot->GetOutputFrontDirection().y, 1.0f);
}

// What the channel mode does when it cannot go on: off the mesh 1, no channel position 2, and with a
// shortcut trajectory the fallback: its reached target stops the bot (3), a visible target is
// followed on a straight spline (7), any other is only headed for (6).
TEST_F(SplineTrajectoryTest, TheStatusSaysWhyTheChannelModeStopped) {
    Attach();
    Ptr<Path> path = navtest::MakePath(database, {P(2, 20), P(22, 20)}, {PathEdgeType_OnNavMesh});
    struct Case {
        Vec3f at;
        int shortcut; // 0 none, 1 without a target, 2 with a target on the path
        i32 targetStatus;
        i32 status;
        i32 state;
    };
    const Case cases[] = {
        {P(2, 200), 0, 0, SplineTrajectory::Status_OffMesh, SplineState_NeedsTarget},
        {P(2, 20), 0, 0, SplineTrajectory::Status_NoChannel, SplineState_NeedsTarget},
        {P(2, 20), 1, 0, SplineTrajectory::Status_TargetReached, SplineState_NeedsTarget},
        {P(2, 20), 2, TargetOnPath::Status_Visible, SplineTrajectory::Status_PathEnd,
         SplineState_PathEndFallback},
        {P(2, 20), 2, TargetOnPath::Status_FromPath, SplineTrajectory::Status_Fallback,
         SplineState_HeadForTarget},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        MoveBot(c.at);
        spline->Reset();
        bot->m_trajectoryStopFlag = false;
        bot->m_progressOnPathStatus = ProgressOnPathStatus_Computed;
        Ptr<AimedShortcut> shortcut;
        if (c.shortcut) shortcut.Adopt(new AimedShortcut(trajectory.Get()));
        if (c.shortcut == 2) {
            bot->m_livePath.SetPath(path.Get());
            shortcut->path = path.Get();
            shortcut->aim = P(12, 20);
            shortcut->status = c.targetStatus;
        }
        spline->Compute(0.1f, 1, shortcut.Get());
        EXPECT_EQ(spline->m_status, c.status);
        EXPECT_EQ(spline->m_record.m_state, c.state);
        EXPECT_EQ(bot->m_trajectoryStopFlag, c.status == SplineTrajectory::Status_TargetReached);
        if (c.status == SplineTrajectory::Status_PathEnd) {
            ASSERT_EQ(spline->m_record.m_spline.GetSectionCount(), 1u);
            EXPECT_EQ(spline->m_record.m_spline.GetSection(0).m_endPos.x, P(12, 20).x);
        }
        if (c.shortcut == 2) EXPECT_GT(bot->GetOutputVelocity().x, 0.0f);
        spline->ClearSpline();
        bot->m_livePath.SetPath(nullptr);
    }
    path.Reset();
}

// A spline is recomputed once the bot travelled the recompute distance along it, or nothing of it
// is left; it is dropped first when the bot left it, its end is not on the validated path or a
// full update was asked for.
TEST_F(SplineTrajectoryTest, ASplineIsRecomputedAfterItsShareOrDroppedWhenUnusable) {
    Attach();
    Ptr<Path> path = Follow({P(2, 20), P(22, 20)});
    struct Case {
        const char *name;
        float along;     // where the bot stands along the spline; -1 at its end
        float aside;     // and off it
        float recompute; // the spline's recompute distance
        bool fullUpdate, endOnPath;
        bool wanted, dropped;
    };
    const float off = SplineTrajectory(nullptr).m_config.m_maxDistanceToSpline;
    const Case cases[] = {
        {"fresh", 1.0f, 0.0f, 3.0f, false, true, false, false},
        {"share travelled", 3.5f, 0.0f, 3.0f, false, true, true, false},
        {"end reached", -1.0f, 0.0f, 3.4028235e38f, false, true, true, false},
        {"left the spline", 1.0f, off + 0.05f, 3.0f, false, true, true, true},
        {"within reach of it", 1.0f, off - 0.05f, 3.0f, false, true, false, false},
        {"full update", 1.0f, 0.0f, 3.0f, true, true, true, true},
        {"no end on the path", 1.0f, 0.0f, 3.0f, false, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        spline->ClearSpline();
        MoveBot(P(2, 20));
        StraightTo(P(12, 20));
        const Vec3f start = spline->m_record.m_spline.GetSection(0).m_startPos;
        const float along = c.along < 0.0f ? spline->m_record.m_spline.GetSection(0).m_length : c.along;
        bot->m_position = Vec3f{start.x + along, start.y + c.aside, start.z};
        spline->m_record.m_projected.Move(along);
        spline->m_record.m_recomputeDistance = c.recompute;
        if (c.endOnPath) spline->m_record.m_targetOnPath.InitOnPathNode(path.Get(), 1);
        bot->ClearRequests();
        if (c.fullUpdate) bot->SetTrajectoryMode(bot->GetTrajectoryMode() ^ 1u);
        EXPECT_EQ(spline->NeedsRecompute(), c.wanted);
        EXPECT_EQ(spline->m_record.m_spline.IsEmpty(), c.dropped);
    }
    spline->ClearSpline();
    path.Reset();
}

// The point the bot steers toward: a fixed distance ahead of its projection (the spline's end when
// less is left), or without it dt ahead, dt times the speed above 1 m/s.
TEST_F(SplineTrajectoryTest, TheCarrotLiesAFixedDistanceOrOneStepAhead) {
    Attach();
    const float dt = 0.1f;
    struct Case {
        bool fixed;
        float speed, from, ahead; // the bot's speed, its distance along the spline, the carrot's lead
    };
    const float fixedDistance = spline->m_config.m_fixedFollowDistance;
    const Case cases[] = {
        {true, 1.0f, 0.0f, fixedDistance},
        {false, 0.5f, 0.0f, dt},
        {false, 1.0f, 0.0f, dt},
        {false, 3.0f, 0.0f, 3.0f * dt},
    };
    StraightTo(P(12, 20));
    const float length = spline->m_record.m_spline.GetSection(0).m_length;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.speed);
        spline->m_config.m_useFixedFollowDistance = c.fixed;
        bot->m_velocity = Vec3f{c.speed, 0.0f, 0.0f};
        spline->m_record.m_projected.InitAtSplineStart(&spline->m_record.m_spline);
        spline->ComputeFollowDirection(dt);
        EXPECT_NEAR(spline->m_record.m_lookAhead.GetDistanceFromSplineStart(), c.ahead, 1e-4f);
    }
    // Near the end the fixed carrot stops on it.
    spline->m_config.m_useFixedFollowDistance = 1;
    spline->m_record.m_projected.Move(length - 0.5f * fixedDistance);
    spline->ComputeFollowDirection(dt);
    EXPECT_NEAR(spline->m_record.m_lookAhead.GetRemainingDistance(), 0.0f, 1e-4f);
}

} // namespace
