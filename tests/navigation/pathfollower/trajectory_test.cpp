/*
 * Drives a Trajectory, its shortcut and spline trajectories and its debug blobs on a small test
 * mesh, with a stub standing in for the visibility test. A test lays out the mesh, makes a bot,
 * then calls Attach, which needs that bot and wires bot, trajectory and stub together. Path
 * positions go in through At and come back as a result code plus a filled TargetOnPath, and the
 * stub's flag decides between the visible and hidden outcomes. The remaining tests cover the blobs
 * sent while the trajectory is the bot's own and removed once it is replaced, the byte swap of a
 * blob, and the bot's velocity rule.
 */
#include "navigation/pathfollower/botonmesh.h"
#include "navigation/support/recordingvisualdebug.h"
#include "navigation/support/testpaths.h"

#include "wendralruntime/blob/blobswapper.h"
#include "wendralruntime/pathfollower/splinetrajectory.h"
#include "wendralruntime/pathfollower/trajectory.h"
#include "wendralruntime/pathfollower/trajectoryblob.h"
#include "wendralruntime/world/worldelementblobs.h"

#include <cstring>

using namespace Ostra;
using navtest::P;

namespace {

// Finds every target visible, or none.
struct TestShortcutTrajectory final : ShortcutTrajectory {
    using ShortcutTrajectory::ShortcutTrajectory;
    // Left empty so that the targets in these tests come only from explicit calls.
    void ComputeTargetOnPath(float) override {}
    // On the hidden answer the status is left as the caller set it, which is why the hidden case
    // below still reads Status_FromPath.
    bool ValidateTargetOnPath(TargetOnPath &target, float, bool) override {
        // Counted for both answers, so an unchanged count proves that the visibility test was not
        // reached.
        ++validations;
        if (visible) target.m_targetStatus = TargetOnPath::Status_Visible;
        return visible;
    }
    bool IsUpdateDue(float, u32, u32) override { return true; }
    bool visible = true;
    int validations = 0;
};

class TrajectoryTest : public navtest::BotOnMeshTest {
protected:
    // The trajectory has to exist before the stub, which is constructed from it, and the bot is
    // given the trajectory last, when the shortcut trajectory is already in place.
    void Attach() {
        trajectory.Adopt(new Trajectory(bot.Get()));
        shortcut.Adopt(new TestShortcutTrajectory(trajectory.Get()));
        trajectory->SetShortcutTrajectory(shortcut.Get());
        bot->m_trajectory = trajectory.Get();
    }
    // The event index is computed last, once the event list and the position on the edge are both
    // set. The point is taken as lying on the given edge; nothing here checks it.
    PositionOnLivePath At(Path *path, const Vec3f &point, u32 edge) {
        PositionOnLivePath target;
        target.SetEventList(&Events());
        target.GetPositionOnPath().InitOnPathEdge(path, point, edge);
        target.ComputeEventIndex();
        return target;
    }
    // The bot's reference goes first, then the stub, then the trajectory the stub was built from.
    // The bot may be null if a test stops before making one.
    void Release() override {
        if (bot) bot->m_trajectory.Reset();
        shortcut.Reset();
        trajectory.Reset();
    }
    Ptr<Trajectory> trajectory;
    Ptr<TestShortcutTrajectory> shortcut;
};

TEST_F(TrajectoryTest, ModeChangesResetAndAMissingShortcutTrajectoryIsReported) {
    Row({1});
    NewBot(P(2, 2));
    Ptr<Trajectory> bare;
    bare.Adopt(new Trajectory(bot.Get()));
    // With no shortcut trajectory set, the call only reports the problem: the requested mode 1 is
    // not taken and the mode stays 0.
    bare->SyncModeAndConfigs(1);
    EXPECT_TRUE(
        log.Saw("m_shortcutTrajectory is NULL, Trajectory::Initialize() must be called right after the "
                "Trajectory constructor"));
    EXPECT_EQ(bare->GetMode(), 0);

    Attach();
    bot->m_velocity = Vec3f{1, 2, 0};
    // The decision and the parameter get values that differ from the expected ones, so the checks
    // below can only pass if the mode change really overwrites them.
    shortcut->m_decision = 2;
    shortcut->m_config.m_shortcutParameterA = 9.0f;
    trajectory->SyncModeAndConfigs(1);
    EXPECT_EQ(trajectory->GetMode(), 1);
    EXPECT_EQ(trajectory->GetPreviousMode(), 0);
    EXPECT_EQ(shortcut->m_decision, 0);
    EXPECT_EQ(trajectory->GetTrajectoryState()[0], 0u);
    // After the mode change the output velocity is the bot's own, y = 2, and not zero.
    EXPECT_EQ(bot->GetOutputVelocity().y, 2.0f);
    // The bot's settings come in after the reset.
    EXPECT_EQ(shortcut->m_config.m_shortcutParameterA, 0.7f);
}

TEST_F(TrajectoryTest, TargetsOnThePathAreCheckedAndInstalled) {
    Row({1});
    NewBot(P(5, 3));
    Attach();
    // Edge 0 runs along y = 2 past the bot, edge 1 climbs at x = 12 from y = 2 to 12, and edge 2
    // leaves the mesh at y = 12. The cases below name these edges by index.
    Ptr<Path> path =
        Follow({P(2, 2), P(12, 2), P(12, 12), P(30, 12)}, 0.0f,
               {PathEdgeType_OnNavMesh, PathEdgeType_OnNavMesh, PathEdgeType_FromNavMeshToOutside});
    // The last edge leaves the mesh: validated all the same (an edge off the mesh is not checked).
    ASSERT_EQ(bot->m_livePath.m_validityInterval.m_validityStatus, PathValidityStatus_ValidUpToPathEnd);

    const struct {
        const char *name;
        Vec3f point;
        u32 edge;
        bool visible;
        i32 code;
        i32 targetStatus;
    } cases[] = {
        {"visible", P(12, 6), 1, true, TargetOnPathCode_Visible, TargetOnPath::Status_Visible},
        {"hidden", P(12, 6), 1, false, TargetOnPathCode_NotVisible, TargetOnPath::Status_FromPath},
        {"on an edge leaving the mesh", P(20, 12), 2, true, TargetOnPathCode_NotOnNavMesh,
         TargetOnPath::Status_Unconfirmed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The first two cases use the same point and edge, so only this flag separates their
        // codes. In the third the edge type decides, although the stub would answer visible.
        shortcut->visible = c.visible;
        TargetOnPath out;
        EXPECT_EQ(trajectory->CheckTargetOnPath(At(path.Get(), c.point, c.edge), out), c.code);
        EXPECT_EQ(out.m_targetStatus, c.targetStatus);
        if (c.code == TargetOnPathCode_Visible) {
            EXPECT_EQ(out.m_marginMode, 4);
        }
    }

    // Installed only on codes 5 to 7, replacing the previous target.
    shortcut->visible = true;
    EXPECT_EQ(trajectory->SetTargetOnPath(At(path.Get(), P(12, 6), 1)), TargetOnPathCode_Visible);
    EXPECT_EQ(shortcut->m_target.m_targetStatus, TargetOnPath::Status_Visible);
    EXPECT_EQ(shortcut->m_targetPosition.y, 6.0f);
    shortcut->visible = false;
    // The refused target lies at y = 8, so a position still at y = 6 shows that the earlier target
    // was kept.
    EXPECT_EQ(trajectory->SetTargetOnPath(At(path.Get(), P(12, 8), 1)), TargetOnPathCode_NotVisible);
    EXPECT_EQ(shortcut->m_targetPosition.y, 6.0f);
    // In channel mode the spline trajectory takes the installed code as its status.
    bot->SetTrajectoryMode(1);
    // The bot's mode setting reaches the trajectory only through this call, after which the spline
    // trajectory must exist.
    trajectory->SyncModeAndConfigs(1);
    ASSERT_NE(trajectory->GetSplineTrajectory(), nullptr);
    trajectory->GetSplineTrajectory()->m_status = 7;
    shortcut->visible = true;
    EXPECT_EQ(trajectory->SetTargetOnPath(At(path.Get(), P(12, 6), 1)), TargetOnPathCode_Visible);
    EXPECT_EQ(trajectory->GetSplineTrajectory()->m_status, i32(TargetOnPathCode_Visible));
    bot->SetTrajectoryMode(0);

    // Refusals before any visibility test.
    const int validations = shortcut->validations;
    TargetOnPath out;
    EXPECT_EQ(trajectory->CheckTargetOnPath(PositionOnLivePath(), out), TargetOnPathCode_Refused);
    MoveBot(P(60, 60)); // off the mesh
    EXPECT_EQ(trajectory->CheckTargetOnPath(At(path.Get(), P(12, 6), 1), out),
              TargetOnPathCode_BotNotOnNavMesh);
    // The bot is still off the mesh here, yet the code is Refused and not BotNotOnNavMesh: the
    // path's validity is judged before the bot's position.
    bot->m_livePath.m_validityInterval.m_validityStatus = PathValidityStatus_PositionFailed;
    EXPECT_EQ(trajectory->CheckTargetOnPath(At(path.Get(), P(12, 6), 1), out), TargetOnPathCode_Refused);
    EXPECT_EQ(shortcut->validations, validations);
    EXPECT_EQ(out.m_reevaluationThreshold, -1.0f);
}

TEST_F(TrajectoryTest, ATargetOutsideTheBotsChannelSectionIsVisibleOnlyOutsideIt) {
    Row({1});
    NewBot(P(5, 20)); // beside the channel
    Attach();
    Ptr<Path> path = Follow({P(2, 2), P(12, 2)});
    navtest::AddStraightChannel(*path, 1.0f);
    TargetOnPath out;
    for (const bool visible : {true, false}) {
        shortcut->visible = visible;
        // The target is on the path and inside the channel while the bot is beside it. A hidden
        // target then gives NotInChannel, not the plain NotVisible of a path without channels.
        EXPECT_EQ(trajectory->CheckTargetOnPath(At(path.Get(), P(8, 2), 0), out),
                  visible ? TargetOnPathCode_VisibleOutsideChannel : TargetOnPathCode_NotInChannel);
    }
}

TEST_F(TrajectoryTest, TheCurrentTrajectorySendsItsBlobAReplacedOneRemovesIt) {
    Row({1});
    NewBot(P(2, 2));
    Attach();
    const u32 id = bot->GetRegistryIndex();
    navtest::RecordingVisualDebugServer server;
    trajectory->SendVisualDebugBlob(&server, 1);
    const auto sent = server.OfType(262);
    ASSERT_EQ(sent.size(), 1u);
    // Four words of four bytes each.
    ASSERT_EQ(sent[0]->bytes.size(), 16u);
    const TrajectoryBlob &blob = sent[0]->As<TrajectoryBlob>();
    EXPECT_EQ(blob.m_trajectoryState[0], 0u);
    EXPECT_EQ(blob.m_splineValue, 0.0f);
    EXPECT_EQ(blob.m_visualDebugId, id);

    Ptr<Trajectory> replacement;
    replacement.Adopt(new Trajectory(bot.Get()));
    // From here on the bot's trajectory is another object, so the old one's next call sends
    // removals and the count of 262 blobs stays at 1.
    bot->m_trajectory = replacement.Get();
    trajectory->SendVisualDebugBlob(&server, 2);
    EXPECT_EQ(server.OfType(262).size(), 1u);
    // The trajectory's removal, then its shortcut trajectory's.
    const auto removals = server.OfType(771);
    ASSERT_EQ(removals.size(), 2u);
    EXPECT_EQ(removals[0]->As<VisualDebugDataRemovalBlob>().m_worldElementId, id);
    EXPECT_EQ(removals[0]->As<VisualDebugDataRemovalBlob>().m_blobTypeId, 262u);
    EXPECT_EQ(removals[1]->As<VisualDebugDataRemovalBlob>().m_blobTypeId, 284u);
    // The bot lets go of the replacement while the local pointer still holds it.
    bot->m_trajectory.Reset();
}

// In channel mode the spline trajectory's blob goes with the trajectory's; a replaced trajectory
// has it removed once.
TEST_F(TrajectoryTest, AChannelTrajectorySendsItsSplineBlobAndARemovalOnce) {
    Row({1});
    NewBot(P(2, 2));
    Attach();
    trajectory->SyncModeAndConfigs(TrajectoryMode_Spline);
    ASSERT_NE(trajectory->GetSplineTrajectory(), nullptr);
    navtest::RecordingVisualDebugServer server;
    trajectory->SendVisualDebugBlob(&server, 1);
    EXPECT_EQ(server.OfType(282).size(), 1u);
    EXPECT_EQ(server.OfType(262).back()->As<TrajectoryBlob>().m_splineValue, 0.0f); // no spline yet

    // The trajectory's blob carries the radius of the section the bot follows.
    SplineTrajectory &channel = *trajectory->GetSplineTrajectory();
    CircleArcSplineSection sections[2];
    sections[0].m_bubble.m_radius = CircleArcStraightRadius;
    // The two radii differ, so the value in the blob tells which section was read.
    sections[1].m_bubble.m_radius = 2.5f;
    for (CircleArcSplineSection &s : sections)
        s.m_length = 1.0f;
    channel.m_record.m_spline.AppendSections(sections, 2);
    for (const u32 followed : {0u, 1u}) {
        // Each pass starts again from the first section, so one step always lands on the second:
        // pass 0 reports the straight radius, pass 1 reports 2.5.
        channel.m_record.m_projected.InitAtSplineStart(&channel.m_record.m_spline);
        if (followed) channel.m_record.m_projected.GoToNextSection();
        trajectory->SendVisualDebugBlob(&server, 1);
        EXPECT_EQ(server.OfType(262).back()->As<TrajectoryBlob>().m_splineValue,
                  followed ? 2.5f : CircleArcStraightRadius);
    }
    channel.ClearSpline();

    Ptr<Trajectory> replacement;
    replacement.Adopt(new Trajectory(bot.Get()));
    bot->m_trajectory = replacement.Get();
    trajectory->SendVisualDebugBlob(&server, 2);
    // Sent a second time to show that the removal is not repeated.
    trajectory->SendVisualDebugBlob(&server, 3);
    u32 splineRemovals = 0;
    // Removals of other blob types arrive under 771 as well, so only those naming type 282 are
    // counted.
    for (const auto *removal : server.OfType(771))
        splineRemovals += removal->As<VisualDebugDataRemovalBlob>().m_blobTypeId == 282u;
    EXPECT_EQ(splineRemovals, 1u);
    bot->m_trajectory.Reset();
}

TEST(TrajectoryBlobTest, TheSwapReversesFourWordsAndRefusesShorterBlobs) {
    TrajectoryBlob blob;
    blob.m_trajectoryState[0] = 0x01020304u;
    blob.m_visualDebugId = 0x0A0B0C0Du;
    BlobSwapper swapper(Endianness_NativeToForeign, &blob, sizeof(blob));
    SwapEndianness(swapper, blob);
    EXPECT_TRUE(swapper.IsIntact());
    EXPECT_EQ(blob.m_trajectoryState[0], 0x04030201u);
    EXPECT_EQ(blob.m_visualDebugId, 0x0D0C0B0Au);

    TrajectoryBlob shortBlob;
    shortBlob.m_visualDebugId = 7;
    // Only 12 of the blob's 16 bytes are offered, so the swap must fail and leave the id at 7
    // instead of reversing part of the blob.
    BlobSwapper truncated(Endianness_ForeignToNative, &shortBlob, 12);
    SwapEndianness(truncated, shortBlob);
    EXPECT_FALSE(truncated.IsIntact());
    EXPECT_EQ(shortBlob.m_visualDebugId, 7u);
}

TEST_F(TrajectoryTest, VelocityTowardATargetByDistance) {
    Row({1});
    BotConfig config;
    config.m_maxDesiredLinearSpeed = 2.0f;
    // The rule stops within the arrival distance, not within the smaller minimal move distance.
    config.m_progressRecomputationDistance = 0.1f;
    config.m_pathFollowerConfig.m_arrivalDistance = 0.3f;
    NewBot(P(0, 0), config);
    const struct {
        float x;
        // 2 means capped at full speed, 1 means the target is reached within dt, 0 means no move.
        u32 result;
        float vx2d;
    } cases[] = {
        {5.0f, 2, 2.0f},  // farther than speed * dt (1 m): capped
        {0.5f, 1, 1.0f},  // reached in dt
        {0.35f, 1, 0.7f}, // just beyond the arrival distance
        {0.2f, 0, 0.0f},  // within the arrival distance, beyond the minimal move distance
        {0.05f, 0, 0.0f},
    };
    for (const auto &c : cases) {
        Vec2f v2;
        // With dt = 0.5 and a top speed of 2, one step covers 1 m. A target at 0.35 gives 0.35 /
        // 0.5 = 0.7, while one at 0.2 is within the arrival distance of 0.3 and gives 0.
        EXPECT_EQ(bot->ComputeVelocityToward2D(0.5f, Vec2f{c.x, 0.0f}, v2), c.result) << c.x;
        EXPECT_FLOAT_EQ(v2.x, c.vx2d);
        Vec3f v3;
        // The same distance is laid along z, so the 3D rule has to count height and give the same
        // results.
        EXPECT_EQ(bot->ComputeVelocityToward3D(0.5f, Vec3f{0.0f, 0.0f, c.x}, v3), c.result) << c.x;
        EXPECT_FLOAT_EQ(v3.z, c.vx2d);
    }
}

} // namespace
