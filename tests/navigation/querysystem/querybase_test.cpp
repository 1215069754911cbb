/*
 * Covers what queries share whatever their type: printable names, per-database call statistics,
 * the messages logged on wrong binding or initialising, and the conditions for sending a query to
 * the visual debugger. Statistics are gathered on the fixture's database and read back both as raw
 * counters and as report text. The debugger test uses a database placed in a test world, whose
 * server records what was sent.
 */
#include "navigation/support/activemesh.h"
#include "navigation/support/databasetest.h"
#include "navigation/support/testworld.h"

#include "wendralruntime/queries/blobs/trianglefromposqueryblob.h"
#include "wendralruntime/queries/trianglefromposquery.h"
#include "wendralruntime/querysystem/querystatistics.h"
#include "wendralruntime/strings/stringbuffer.h"

#include <string>

using namespace Ostra;

namespace {

TEST(QueryTypeNames, TheTableEndsAt27AndCategoriesHaveTheirNames) {
    EXPECT_STREQ(GetQueryTypeName(0), "RayCanGo");
    EXPECT_STREQ(GetQueryTypeName(26), "MultiDestinationPathFinder");
    // 27 is the last type with a name of its own; 28 and the largest u32 both fall back to the
    // custom name.
    EXPECT_STREQ(GetQueryTypeName(27), "CircleArcSplineComputationQuery");
    EXPECT_STREQ(GetQueryTypeName(28), "CustomQueryType");
    EXPECT_STREQ(GetQueryTypeName(0xFFFFFFFF), "CustomQueryType");
    EXPECT_STREQ(GetPerformQueryStatName(3), "PathFinder");
    EXPECT_STREQ(GetPerformQueryStatName(12), "Other");
}

class QueryBaseTest : public navtest::DatabaseTest {};

TEST_F(QueryBaseTest, StatisticsCountPerCategoryAndReportCallsWithoutOneAsUnspecified) {
    ScopedQueryStat(QueryType_TriangleFromPos, database.get(), PerformQueryStat_PathFinder);
    ScopedQueryStat(QueryType_TriangleFromPos, database.get(), PerformQueryStat_PathFinder);
    ScopedQueryStat(QueryType_TriangleFromPos, database.get(), PerformQueryStat_None);
    ScopedQueryStat(QueryType_RayCast, database.get(), PerformQueryStat_Channel);
    ScopedQueryStat(40, database.get(), PerformQueryStat_Channel); // a custom type counts nowhere
    const QueryStatistics &stats = database->m_queryStatistics;
    // The total takes in the call made without a category, while the PathFinder counter does not.
    // The difference, 3 - 2 = 1, is what the report prints as Unspecified.
    EXPECT_EQ(stats.callCount[QueryType_TriangleFromPos], 3u);
    EXPECT_EQ(stats.callCountPerCategory[PerformQueryStat_PathFinder][QueryType_TriangleFromPos], 2u);

    StringBuffer report;
    stats.Report(report, false);
    // RayCast is listed first although it was called last, so lines do not follow call order. Type
    // 40 gets no line.
    EXPECT_STREQ(report.CStr(), "Query statistics (number of call) :\n"
                                "  - RayCast:  \t Channel=1\n"
                                "  - TriangleFromPos:  \t PathFinder=2\t Unspecified=1\n");
    StringBuffer full;
    // With true, categories at zero are printed too, but a type with no calls is still left out.
    stats.Report(full, true);
    const std::string text = full.CStr();
    EXPECT_NE(text.find("  - RayCast:  \t Generation=0\t Spatialization=0"), std::string::npos);
    EXPECT_EQ(text.find("DiskCast"), std::string::npos); // never called
    EXPECT_NE(text.find("\t Other=0\t Category13=0\t Category14=0\n"), std::string::npos);

    database->Clear();
    EXPECT_EQ(database->m_queryStatistics.callCount[QueryType_TriangleFromPos], 0u);
}

TEST_F(QueryBaseTest, BindingAndInitializingInAQueueAreReported) {
    TriangleFromPosQuery query;
    query.SetInQueueStatus(QueryInQueueStatus_InQueue);
    query.BindToDatabase(database.get());
    EXPECT_TRUE(log.Saw("You cannot bind a query to a Database while it is registered in a QueryQueue."));
    query.Initialize({});
    EXPECT_TRUE(log.Saw("You cannot initialized a query while it is registered in a QueryQueue."));
    // The query leaves the queue first, so that the null database is the one thing wrong with the
    // next bind.
    query.SetInQueueStatus(QueryInQueueStatus_NotInQueue);
    query.BindToDatabase(nullptr);
    EXPECT_TRUE(log.Saw("The database you are bounding the query to is not valid."));
}

TEST_F(QueryBaseTest, AQueryIsSentToTheVisualDebuggerOnlyWhenItCanBe) {
    navtest::TestWorld world;
    Database placed(&world.world, 0);
    TriangleFromPosQuery query;
    query.BindToDatabase(&placed);
    query.Initialize({1, 1, 0});
    query.SetProcessStatus(QueryProcessStatus_InProgress);
    EXPECT_FALSE(query.SendVisualDebug());
    // The status is put back before the server is disconnected, so each refusal has a single
    // cause.
    query.SetProcessStatus(QueryProcessStatus_NotStarted);
    world.server.SetConnected(false);
    EXPECT_FALSE(query.SendVisualDebug());
    world.server.SetConnected(true);
    EXPECT_TRUE(query.SendVisualDebug());
    // Three calls were made and one message arrived, so the two refused calls sent nothing.
    ASSERT_EQ(world.server.OfType(1547).size(), 1u);
    EXPECT_EQ(world.server.OfType(1547)[0]->bytes.size(), sizeof(TriangleFromPosQueryBlob));

    TriangleFromPosQuery unbound;
    EXPECT_FALSE(unbound.SendVisualDebug());
}

} // namespace
