// The circle-arc spline computer on the channels the channel computation builds over test meshes.
#include "navigation/pathfollower/staircasechannel.h"
#include "navigation/queries/raymesh.h"
#include "navigation/support/testpaths.h"

#include "wendralruntime/channel/channelarraycomputer.h"
#include "wendralruntime/pathfollower/circlearcsplinecomputer.h"
#include "wendralruntime/queries/astarqueryimpl.h"
#include "wendralruntime/queries/circlearcsplinecomputationquery.h"
#include "wendralruntime/world/world.h"

#include <algorithm>
#include <cfloat>
#include <optional>
#include <string>
#include <vector>

using namespace Ostra;
using navtest::At;

namespace {

// Holds the stages in the order data passes through them: channels computed around a raw path,
// then a spline computed between two positions in one of those channels, under one config. Each
// stage is built from objects of the stage before it, so the tests let go of them in the opposite
// order, and do so before the database is replaced.
class SplineOnChannelsTest : public navtest::RayMeshTest {
protected:
    void SetUp() override {
        RayMeshTest::SetUp();
        config.emplace();
    }
    void TearDown() override {
        // The spline computer is initialized with the address of config, so it goes first, and all
        // three go before the base fixture tears down its own part. Resetting an empty optional
        // does nothing, so this also serves a test that has already released its objects or that
        // stopped early at an ASSERT.
        spline.reset();
        channels.reset();
        config.reset();
        RayMeshTest::TearDown();
    }
    // Each letter of moves is one step, 'R' for right or 'U' for up. StaircaseMesh fills nodes,
    // the path through the corridor, while it builds the mesh. Tests that replace the database do
    // so before this call, so that the mesh is activated in the new one.
    std::vector<Vec3f> Staircase(const char *moves) {
        std::vector<Vec3f> nodes;
        Activate(navtest::StaircaseMesh(moves, nodes));
        return nodes;
    }
    // Callers pass fromEnd false for the path's start and true for its end, so each point is
    // looked up from its own side of the channel.
    static u32 SectionOf(const Channel &channel, const Vec3f &p, bool fromEnd) {
        return navtest::ChannelSectionOf(channel, p, fromEnd);
    }

    // Optionals, so that emplace can build a fresh computer for each case and no state of the
    // previous case is left in it.
    std::optional<ChannelArrayComputer> channels;
    std::optional<CircleArcSplineComputer> spline;
    std::optional<SplineComputationConfig> config;
};

// Every staircase of three steps right and three up: each spline computed starts and ends where
// asked, turns without a kink and stays inside the channel, with free ends and with tangents.
TEST_F(SplineOnChannelsTest, SplinesOverStaircaseCorridorsStayInsideAndSmooth) {
    std::vector<std::string> staircases;
    // Each value below 64 is one sequence of six moves, bit k choosing move k. For example 56 has
    // bits 3, 4 and 5 set and gives "RRRUUU". Keeping those with exactly three 'U' leaves 6! / (3!
    // * 3!) = 20 of them, which the ASSERT below confirms.
    for (u32 bits = 0; bits < 64; ++bits) {
        std::string moves;
        for (u32 k = 0; k < 6; ++k)
            moves += (bits >> k) & 1 ? 'U' : 'R';
        if (std::count(moves.begin(), moves.end(), 'U') == 3) staircases.push_back(moves);
    }
    ASSERT_EQ(staircases.size(), 20u);
    u32 computed = 0, failures = 0, arcs = 0;
    for (const std::string &moves : staircases) {
        SCOPED_TRACE(moves);
        // A new database for each staircase keeps the meshes apart. The assignment destroys the
        // previous database, so nothing computed in it may still be held here, which is why the
        // loop body ends by releasing everything.
        database = std::make_unique<Database>();
        database->SetupGenMetrics(navtest::TestMesh().parameters);
        const std::vector<Vec3f> nodes = Staircase(moves.c_str());
        Ptr<Path> raw = navtest::MakePath(
            database.get(), nodes, std::vector<PathEdgeType>(nodes.size() - 1, PathEdgeType_OnNavMesh));
        channels.emplace();
        channels->Initialize(raw.Get(), 0xFFFFFFFF);
        // Advance does a part of the work at a time. The cap of 4000 turns a computation that
        // never becomes final into a failed ASSERT on the state instead of an endless loop.
        for (u32 i = 0; i < 4000 && !channels->IsFinal(); ++i)
            channels->Advance<DefaultTraverseLogic>(&database->m_workingMemory);
        ASSERT_EQ(channels->m_state, ChannelArrayComputer::State_Done);
        Ptr<ChannelArray> array = channels->m_aggregatePath->m_channelArray;
        // Must hold before m_channels[0] is read. All edges of the raw path lie on the mesh, and a
        // single channel is expected to cover the path from its first node to its last.
        ASSERT_EQ(array->m_channels.GetSize(), 1u);
        const Channel &channel = *array->m_channels[0];
        const Vec3f start = nodes.front(), end = nodes.back();
        SplineChannelPosition from, to;
        from.m_channelArray = to.m_channelArray = array;
        from.m_sectionIdx = SectionOf(channel, start, false);
        to.m_sectionIdx = SectionOf(channel, end, true);
        // Pairs of start and end tangent. A zero vector leaves that end free. The other two pairs
        // impose directions the corridor may not favour: the last one starts backwards, along -x,
        // although no staircase ever steps left.
        const Vec2f tangents[][2] = {{{}, {}}, {{0, 1}, {1, 0}}, {{-1, 0}, {0, 1}}};
        for (const auto &t : tangents) {
            spline.emplace();
            spline->Initialize(&*config, start, from, end, to);
            // The tangents are set between Initialize and Compute, since Initialize takes only the
            // positions and Compute is what uses them.
            spline->m_startTangent = t[0];
            spline->m_endTangent = t[1];
            const u32 r = spline->Compute();
            // A warning still comes with splines to check. Any other result is only counted, and
            // its outputs are not looked at, so one failure does not hide the remaining cases.
            if (r != CircleArcSplineComputer_Success && r != CircleArcSplineComputer_Warning) {
                ++failures;
                continue;
            }
            for (const CircleArcSplineComputerOutput &o : spline->m_outputs) {
                ++computed;
                // Adds one for each section that is not straight. The sum runs over all splines of
                // the test, and the check at the end is on that sum: a corridor with one corner
                // and free ends may need only one arc, and splines with more arcs make up for it.
                for (u32 k = 0; k < o.m_spline.GetSectionCount(); ++k)
                    arcs += !o.m_spline.GetSection(k).IsStraight();
                ASSERT_FALSE(o.m_spline.IsEmpty());
                EXPECT_TRUE(spline->Validate(o, o.m_result, o.m_warnings, false)) << t[0].x << " " << t[0].y;
                // Compares each section with its successor. Written as k + 1 < count because the
                // count is unsigned: count - 1 would wrap around on an empty spline.
                for (u32 k = 0; k + 1 < o.m_spline.GetSectionCount(); ++k) {
                    const CircleArcSplineSection &a = o.m_spline.GetSection(k),
                                                 &b = o.m_spline.GetSection(k + 1);
                    // The tangent leaving one section must match the tangent entering the next.
                    // For unit tangents the dot product is the cosine of the angle between them,
                    // and 0.99984 allows about 1.02 degrees.
                    const Vec2f u = a.ComputeTangentAt(a.m_endPos), v = b.ComputeTangentAt(b.m_startPos);
                    EXPECT_GE(u.x * v.x + u.y * v.y, 0.99984f) << k;
                }
            }
        }
        // Released from the last stage to the first, before the next round destroys the database.
        // The channel array is shared, so the local reference to it has to go as well as the
        // computer's.
        spline.reset();
        array = nullptr;
        channels.reset();
        raw = nullptr;
    }
    // Free ends always give a spline; tangents may only relax, never fail.
    EXPECT_EQ(failures, 0u);
    // One output per radius profile, for 20 staircases and 3 pairs of tangents: 60 splines with a
    // single profile. An output missing from a successful result would show here, not in failures.
    EXPECT_EQ(computed, 20u * 3u * u32(config->m_radiusProfiles.m_profiles.GetSize()));
    // Every corridor turns at least twice.
    EXPECT_GE(arcs, 2 * computed);
    EXPECT_FALSE(log.Saw("does not respect distance to channel border"));
}

// Splines over staircases of whole-metre steps, where rays meet corners exactly and string
// pulling and enlargement meet their ties, against shapes recorded from the first computer: a
// change of algorithm that moves a turn shows here.
TEST_F(SplineOnChannelsTest, StaircaseSplinesKeepTheirRecordedShapes) {
    // The sums stand in for the full geometry. Equal length and radii could hide a turn that moved
    // along the corridor, which the sum of the section starts is there to show. In the first row 3
    // sections with 1 arc are a straight, one turn of radius 3 and a straight. In the second,
    // imposed tangents add a turn at each end, and 3 arcs bring radii to 9.
    const struct Case {
        const char *moves;
        u32 tangents; // 0 free, 1 up then right, 2 back then up
        u32 result, warnings, sections, arcs;
        float length, radii, ends; // ends: the sum of every section's start x and y
    } cases[] = {
        {"RRRUUU", 0, 1, 0, 3, 1, 52.8900f, 3.0000f, 92.1600f},
        {"RRRUUU", 1, 1, 0, 5, 3, 55.7089f, 9.0000f, 174.0800f},
        {"RRRUUU", 2, 1, 0, 5, 3, 54.3195f, 6.5000f, 174.5022f},
        {"RURURU", 0, 1, 0, 5, 2, 43.4726f, 6.0000f, 174.0799f},
        {"RURURU", 1, 1, 0, 7, 4, 44.2125f, 12.0000f, 255.9997f},
        {"RURURU", 2, 1, 0, 5, 3, 44.6150f, 6.5000f, 134.7433f},
        {"RUUURR", 0, 1, 0, 5, 2, 46.8565f, 6.0000f, 153.7666f},
        {"RUUURR", 1, 1, 0, 7, 4, 47.2840f, 12.0000f, 238.0214f},
        {"RUUURR", 2, 1, 0, 7, 4, 48.9678f, 9.5000f, 231.1310f},
        {"UURRRU", 0, 1, 0, 5, 2, 46.8565f, 6.0000f, 194.4393f},
        {"UURRRU", 1, 1, 0, 7, 4, 47.2851f, 12.0000f, 274.0242f},
        {"UURRRU", 2, 1, 0, 7, 4, 50.3669f, 12.0000f, 275.5308f},
        {"RRUURU", 0, 1, 0, 3, 1, 46.3739f, 3.0000f, 71.6299f},
        {"RRUURU", 1, 1, 0, 5, 3, 48.1312f, 9.0000f, 154.5276f},
        {"RRUURU", 2, 1, 0, 5, 3, 47.7633f, 6.5000f, 152.4430f},
        {"URRUUR", 0, 1, 0, 7, 3, 43.5001f, 9.0000f, 256.0016f},
        {"URRUUR", 1, 1, 0, 5, 3, 43.9941f, 9.0000f, 174.0805f},
        {"URRUUR", 2, 1, 0, 7, 4, 44.7218f, 9.5000f, 294.1651f},
    };
    // Indexed by Case::tangents, so the order must stay the one given in the comment on that
    // field.
    const Vec2f tangents[][2] = {{{}, {}}, {{0, 1}, {1, 0}}, {{-1, 0}, {0, 1}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.moves) + " " + std::to_string(c.tangents));
        database = std::make_unique<Database>();
        database->SetupGenMetrics(navtest::TestMesh().parameters);
        const std::vector<Vec3f> nodes = Staircase(c.moves);
        Ptr<Path> raw;
        channels.emplace();
        // The raw path comes back through the last argument and is kept here until the channels
        // computed from it have been reset.
        ASSERT_TRUE(navtest::ComputeChannels(*channels, database.get(), nodes, raw));
        Ptr<ChannelArray> array = channels->m_aggregatePath->m_channelArray;
        const Channel &channel = *array->m_channels[0];
        SplineChannelPosition from, to;
        from.m_channelArray = to.m_channelArray = array;
        from.m_sectionIdx = SectionOf(channel, nodes.front(), false);
        to.m_sectionIdx = SectionOf(channel, nodes.back(), true);
        spline.emplace();
        spline->Initialize(&*config, nodes.front(), from, nodes.back(), to);
        spline->m_startTangent = tangents[c.tangents][0];
        spline->m_endTangent = tangents[c.tangents][1];
        const u32 result = spline->Compute();
        // Must stop the test if it fails, since the checks below read m_outputs[0].
        ASSERT_EQ(spline->m_outputs.GetSize(), 1u);
        const CircleArcSpline &s = spline->m_outputs[0].m_spline;
        u32 arcs = 0;
        float length = 0.0f, radii = 0.0f, ends = 0.0f;
        for (u32 k = 0; k < s.GetSectionCount(); ++k) {
            const CircleArcSplineSection &section = s.GetSection(k);
            length += section.m_length;
            ends += section.m_startPos.x + section.m_startPos.y;
            // A straight section adds its length and its start but no radius: its bubble carries a
            // marker value in place of a real radius, which would spoil the sum.
            if (section.IsStraight()) continue;
            ++arcs;
            radii += section.m_bubble.m_radius;
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(spline->m_outputs[0].m_warnings, c.warnings);
        EXPECT_EQ(s.GetSectionCount(), c.sections);
        EXPECT_EQ(arcs, c.arcs);
        EXPECT_NEAR(length, c.length, 1e-3f);
        EXPECT_NEAR(radii, c.radii, 1e-3f);
        EXPECT_NEAR(ends, c.ends, 1e-3f);
        spline.reset();
        array = nullptr;
        // Both positions hold a reference to the channel array, so they are cleared along with the
        // local one before the channels go.
        from = to = SplineChannelPosition();
        channels.reset();
        raw = nullptr;
    }
}

} // namespace

namespace {

TEST(SplineComputationQueryResultTest, ComputerResultsMapToQueryResults) {
    // The second argument of MapComputerResult is the answer for a value without a mapping: 3 is
    // none of the computer's single-bit codes, so the 7 passed in comes back. All codes from 8 to
    // 512 fold into the one query result 3.
    const struct {
        u32 computer;
        i32 query;
    } cases[] = {{0, 1},  {1, 5},  {2, 5},   {4, 2},   {8, 3},   {16, 3},
                 {32, 3}, {64, 3}, {128, 3}, {256, 3}, {512, 3}, {3, 7}};
    for (const auto &c : cases)
        EXPECT_EQ(CircleArcSplineComputationQuery::MapComputerResult(c.computer, 7), c.query) << c.computer;
}

// The query over a computed channel: bound with the database's margin, done at once, its inputs
// refused when they designate no stretch.
TEST_F(SplineOnChannelsTest, QueryComputesOnAComputedChannel) {
    const std::vector<Vec3f> nodes = Staircase("RRRUUU");
    Ptr<Path> raw;
    channels.emplace();
    ASSERT_TRUE(navtest::ComputeChannels(*channels, database.get(), nodes, raw));
    SplineChannelPosition from, to;
    from.m_channelArray = to.m_channelArray = channels->m_aggregatePath->m_channelArray;
    const Channel &channel = *from.m_channelArray->m_channels[0];
    from.m_sectionIdx = SectionOf(channel, nodes.front(), false);
    to.m_sectionIdx = SectionOf(channel, nodes.back(), true);

    Ptr<CircleArcSplineComputationQuery> query;
    query.Adopt(new CircleArcSplineComputationQuery());
    // Binding while queued is reported in the log but still takes effect, as the check on
    // GetDatabase shows. The status is put back afterwards so that the rest of the test runs on a
    // query outside any queue.
    query->SetInQueueStatus(QueryInQueueStatus_InQueue);
    query->BindToDatabase(database.get());
    EXPECT_TRUE(log.Saw("You cannot bind a query to a Database while it is registered in a QueryQueue."));
    EXPECT_EQ(query->GetDatabase(), database.get());
    query->SetInQueueStatus(QueryInQueueStatus_NotInQueue);
    EXPECT_EQ(query->m_computer.m_widthMargin, 15.0f * database->m_genMetrics.integerPrecision);
    // Binding alone gives no positions: the start stays at FLT_MAX until Initialize sets it.
    EXPECT_EQ(query->m_startPos.x, FLT_MAX);

    query->Initialize(nodes.front(), from, nodes.back(), to);
    query->m_startTangent = {1, 0};
    query->PerformQuery(&database->m_workingMemory);
    EXPECT_EQ(query->GetProcessStatus(), i32(QueryProcessStatus_Done));
    EXPECT_EQ(query->m_result, i32(CircleArcSplineComputationQuery::Result_Done));
    ASSERT_EQ(query->m_computer.m_outputs.GetSize(), 1u);
    EXPECT_FALSE(query->m_computer.m_outputs[0].m_spline.IsEmpty());

    // The same query object is used again with the two ends swapped, so the start's section comes
    // after the end's. The refusal arrives as a result of PerformQuery, not from Initialize.
    query->Initialize(nodes.back(), to, nodes.front(), from); // end before start
    query->PerformQuery(&database->m_workingMemory);
    EXPECT_EQ(query->m_result, i32(CircleArcSplineComputationQuery::Result_InvalidInputs));
    // The query goes first, then the positions with their references to the channel array, then
    // the channels themselves.
    query = nullptr;
    from = to = SplineChannelPosition();
    channels.reset();
}

} // namespace
