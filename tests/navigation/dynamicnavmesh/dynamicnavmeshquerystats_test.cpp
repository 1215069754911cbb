/*
 * Checks how the navmesh query timings are written out, once as log lines and once as statistics
 * sent to a visual debug server. One fixed sample feeds both paths, with a total of 10 ms so that
 * shares can be read off the times. The log begins with a header line, so an entry at log position
 * n has position n - 1 on the server.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/dynamicnavmesh/dynamicnavmeshquery.h"

using namespace Ostra;

namespace {

using DynamicNavMeshQueryStatsTest = navtest::BaseSystemTest;

// Times not set here are expected to print as 0.00 ms, as the delaunay-isation line does. The
// share is time over total: 0.5 / 10 gives 5.0 %.
DynamicNavMeshQueryStats Sample() {
    DynamicNavMeshQueryStats stats;
    stats.m_inputDataExtraction = 2.0f;
    stats.m_staticVertexBrowse = 0.5f;
    stats.m_blobBuilding = 1.25f;
    stats.m_totalQueryTime = 10.0f;
    stats.m_inputEdgeCount = 37;
    return stats;
}

} // namespace

TEST_F(DynamicNavMeshQueryStatsTest, PrintWritesOnePaddedLinePerTimeWithItsShare) {
    Sample().Print();
    ASSERT_EQ(log.seen.size(), 19u);
    EXPECT_EQ(log.seen[0].second, " --- DynamicNavMeshQuery Stats ---\n");
    EXPECT_EQ(log.seen[1].second, " inputDataExtraction                     : 2.00 ms (20.0 %)\n");
    EXPECT_EQ(log.seen[7].second, " delaunay-isation                        : 0.00 ms (0.0 %)\n");
    EXPECT_EQ(log.seen[13].second, " \t - StaticVertexBrowse                   : 0.50 ms (5.0 %)\n");
    EXPECT_EQ(log.seen[16].second, " blobBuilding                            : 1.25 ms (12.5 %)\n");
    EXPECT_EQ(log.seen[17].second, " number of input edges: 37\n");
    EXPECT_EQ(log.seen[18].second, " totalQueryTime : 10.00 ms\n");
    // Positions in log.seen count from the last clear, so it is emptied before the next print.
    log.seen.clear();
    Sample().PrintTotal();
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].second, " totalQueryTime : 10.00 ms\n");
    // A query that has not run yet shows no share rather than a division by zero.
    log.seen.clear();
    DynamicNavMeshQueryStats().Print();
    EXPECT_EQ(log.seen[1].second, " inputDataExtraction                     : 0.00 ms (0.0 %)\n");
}

TEST_F(DynamicNavMeshQueryStatsTest, SendToVisualDebugSetsEachStatisticOnceUnderPaddedNames) {
    navtest::RecordingVisualDebugServer server;
    Sample().SendToVisualDebug(server, "Rebuild");
    ASSERT_EQ(server.stats.size(), 18u);
    EXPECT_EQ(server.stats[0].name, "inputDataExtraction             ");
    EXPECT_EQ(server.stats[0].value, 2.0f);
    EXPECT_EQ(server.stats[12].name, " - StaticVertexBrowse           ");
    EXPECT_EQ(server.stats[12].value, 0.5f);
    EXPECT_EQ(server.stats[16].name, "number of input edges            ");
    EXPECT_EQ(server.stats[16].value, 37.0f);
    EXPECT_EQ(server.stats[17].name, " totalQueryTime");
    for (const auto &stat : server.stats) {
        EXPECT_EQ(stat.group, "Rebuild");
        // Positions 0 to 15 are the times; the edge count and the total at 16 and 17 are left out
        // of this width check.
        if (&stat - server.stats.data() < 16) EXPECT_EQ(stat.name.size(), 32u);
    }
}
