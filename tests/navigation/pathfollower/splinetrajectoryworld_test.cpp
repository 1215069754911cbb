// A bot whose spline trajectory is driven by hand along a spline computed over a channel round a
// corner of a test mesh.
#include "navigation/pathfollower/botonmesh.h"
#include "navigation/pathfollower/staircasechannel.h"

#include "wendralruntime/channel/channelarraycomputer.h"
#include "wendralruntime/path/pathgeometry.h"
#include "wendralruntime/pathfollower/splinetrajectory.h"
#include "wendralruntime/pathfollower/trajectory.h"
#include "wendralruntime/queries/astarqueryimpl.h"

#include <optional>
#include <vector>

using namespace Ostra;
using navtest::At;

namespace {

class SplineTrajectoryWorldTest : public navtest::BotOnMeshTest {
protected:
    void Release() override {
        spline.Reset();
        trajectory.Reset();
        channels.reset();
    }
    Ptr<Trajectory> trajectory;
    Ptr<SplineTrajectory> spline;
    std::optional<ChannelArrayComputer> channels;
};

TEST_F(SplineTrajectoryWorldTest, ABotFollowsAComputedSplineRoundACornerInsideItsChannel) {
    // Blocks of 8 pixels: three to the right, then three up.
    std::vector<Vec3f> nodes;
    const navtest::TestMesh mesh = navtest::StaircaseMesh("RRRUUU", nodes);
    images.push_back(mesh.Build());
    ASSERT_NE(navtest::InsertActiveElement(*database, images.back()), nullptr);
    navtest::LinkActiveFloors(*database);

    Ptr<Path> raw;
    channels.emplace();
    ASSERT_TRUE(navtest::ComputeChannels(*channels, database, nodes, raw));
    Ptr<ChannelArray> array = channels->m_aggregatePath->m_channelArray;
    const Channel &channel = *array->m_channels[0];

    NewBot(nodes.front());
    trajectory.Adopt(new Trajectory(bot.Get()));
    spline.Adopt(new SplineTrajectory(trajectory.Get()));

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
    spline->m_record.m_spline.AppendSections(&computed.GetSection(0), computed.GetSectionCount());
    spline->m_record.m_projected.InitAtSplineStart(&spline->m_record.m_spline);
    spline->CancelComputation();

    const float dt = 0.1f;
    const Vec3f end = nodes.back();
    u32 frame = 0, outside = 0;
    float maxY = bot->m_position.y;
    for (; frame < 600; ++frame) {
        spline->ProjectBotOnSpline();
        spline->ComputeVelocity(dt);
        const Vec3f v = bot->GetOutputVelocity();
        if (v.x == 0.0f && v.y == 0.0f) break;
        bot->m_position =
            Vec3f{bot->m_position.x + v.x * dt, bot->m_position.y + v.y * dt, bot->m_position.z};
        maxY = std::max(maxY, bot->m_position.y);
        bool inside = false;
        navtest::ChannelSectionOf(channel, bot->m_position, false, &inside);
        if (!inside) ++outside;
    }
    EXPECT_LT(frame, 600u);
    EXPECT_EQ(outside, 0u);
    EXPECT_LE(SquareDistance2d(bot->m_position, end),
              bot->GetCheckPointRadius() * bot->GetCheckPointRadius() + 1e-4f);
    EXPECT_GT(maxY, nodes[3].y); // it went round the corner
    spline.Reset();
    raw.Reset();
    array.Reset();
}

} // namespace
