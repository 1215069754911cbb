/*
 * Tests a Database's generation metrics, its spatialization range and how it empties itself.
 * Metrics are accepted once, from parameters that pass validation, and stay fixed until Clear; the
 * default range is derived from them, while a range set by the user survives both Clear and new
 * metrics. The removal tests push nav data straight into the lists and set the matching status by
 * hand, so no update has to run beforehand.
 */
#include "navigation/support/databasetest.h"
#include "navigation/support/fakegeometry.h"
#include "navigation/support/testmesh.h"
#include "navigation/support/testworld.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/database/navmeshelementmanager.h"
#include "wendralruntime/world/initconfigs.h"

#include <cmath>
#include <memory>

using namespace Ostra;
using navtest::TestMesh;

using navtest::DatabaseTest;

TEST_F(DatabaseTest, MetricsAreSetOnceAndOnlyFromUsableParameters) {
    NavMeshGenParameters p = TestMesh().parameters;
    struct Row {
        const char *text;
        void (*spoil)(NavMeshGenParameters &);
    };
    // FLT_MAX * 2 overflows to infinity, so the rows cover infinite, negative, NaN and zero
    // values. For the cell size the limit is INT_MAX >> 7 = 16777215; one more, 16777216, times
    // 128 would no longer fit in an int.
    const Row rows[] = {
        {"Invalid EntityRadius", [](NavMeshGenParameters &q) { q.m_entityRadius = FLT_MAX * 2; }},
        {"Invalid EntityHeight", [](NavMeshGenParameters &q) { q.m_entityHeight = -1.0f; }},
        {"Invalid AltitudeTolerance", [](NavMeshGenParameters &q) { q.m_altitudeTolerance = NAN; }},
        {"Invalid IntegerPrecision", [](NavMeshGenParameters &q) { q.m_integerPrecision = 0.0f; }},
        {"Invalid IntegerPrecision", [](NavMeshGenParameters &q) { q.m_integerPrecision = FLT_MAX * 2; }},
        {"Invalid CellSizeInPixel", [](NavMeshGenParameters &q) { q.m_cellSizeInPixel = 0; }},
        {"Invalid CellSizeInPixel", [](NavMeshGenParameters &q) { q.m_cellSizeInPixel = INT_MAX; }},
        {"Invalid CellSizeInPixel",
         [](NavMeshGenParameters &q) { q.m_cellSizeInPixel = (INT_MAX >> 7) + 1; }},
    };
    for (const Row &row : rows) {
        // Each row spoils a fresh copy, so one field at a time is wrong and the message must name
        // that field.
        NavMeshGenParameters bad = p;
        row.spoil(bad);
        log.seen.clear();
        EXPECT_FALSE(database->SetupGenMetrics(bad)) << row.text;
        EXPECT_TRUE(log.Saw(row.text)) << row.text;
        EXPECT_FALSE(database->HasMetrics()) << row.text;
    }
    NavMeshGenParameters edge = p;
    // Both limits are themselves valid: a radius of zero, and the largest accepted cell size,
    // 16777215.
    edge.m_entityRadius = 0.0f;
    edge.m_cellSizeInPixel = INT_MAX >> 7;
    EXPECT_TRUE(database->SetupGenMetrics(edge));
    database->Clear();

    EXPECT_TRUE(database->SetupGenMetrics(p));
    EXPECT_EQ(database->m_genMetrics.cellSizeInPixel, 32);
    NavMeshGenParameters other = p;
    other.m_cellSizeInPixel = 64;
    log.seen.clear();
    // Different parameters are refused and the stored 32 must survive the attempt; 64 is taken
    // after Clear.
    EXPECT_FALSE(database->SetupGenMetrics(other));
    EXPECT_TRUE(log.Saw("DatabaseGenMetrics cannot be changed, Database must be cleared first"));
    EXPECT_EQ(database->m_genMetrics.cellSizeInPixel, 32);
    database->Clear();
    EXPECT_TRUE(database->SetupGenMetrics(other));
    EXPECT_EQ(database->m_genMetrics.cellSizeInPixel, 64);
}

TEST_F(DatabaseTest, SpatializationRangeFollowsTheToleranceUnlessTheUserSetIt) {
    PositionSpatializationRange &range = database->m_positionSpatializationRange;
    NavMeshGenParameters p = TestMesh().parameters; // tolerance 0.5, height 1.8
    database->SetupGenMetrics(p);
    // Above is the tolerance, 0.5; below adds the entity height, 0.5 + 1.8 = 2.3.
    EXPECT_FLOAT_EQ(range.m_rangeAbove, 0.5f);
    EXPECT_FLOAT_EQ(range.m_rangeBelow, 2.3f);

    EXPECT_FALSE(range.SetRange(-1.0f, 2.0f));
    EXPECT_TRUE(log.Saw("The provided value for abovePosition argument (-1.000000) is not valid"));
    // The message names the bad argument alone, and the refused call changes neither value.
    EXPECT_FALSE(log.Saw("belowPosition"));
    EXPECT_FLOAT_EQ(range.m_rangeAbove, 0.5f);
    EXPECT_FLOAT_EQ(range.m_rangeBelow, 2.3f);
    EXPECT_FALSE(range.SetRange(NAN, 0.0f)); // a NaN is no value either

    EXPECT_TRUE(range.SetRange(0.0f, 0.0f));
    // A user range of zero still leaves the tolerance of 0.5 on both sides.
    EXPECT_FLOAT_EQ(range.m_rangeAbove, 0.5f);
    EXPECT_FLOAT_EQ(range.m_rangeBelow, 0.5f);

    // Clear keeps the user's range; new metrics leave it alone.
    database->Clear();
    p.m_altitudeTolerance = 2.0f;
    database->SetupGenMetrics(p);
    EXPECT_TRUE(range.m_userSet);
    // Still 0.5 although the tolerance is now 2.0, which would have given a default of 2.0 + 1.8 =
    // 3.8.
    EXPECT_FLOAT_EQ(range.m_rangeBelow, 0.5f);
    // Without the user's setting they replace it.
    range.SetToDefault();
    database->Clear();
    p.m_altitudeTolerance = 1.0f;
    database->SetupGenMetrics(p);
    EXPECT_FLOAT_EQ(range.m_rangeAbove, 1.0f);
    EXPECT_FLOAT_EQ(range.m_rangeBelow, 2.8f);
}

TEST_F(DatabaseTest, ClearLeavesNoBotNoNavDataAndNoMesh) {
    navtest::TestWorld world;
    // world is declared before the database that points to it, and so is destroyed after it.
    auto owned = std::make_unique<Database>(&world.world, 0);
    Database &db = *owned;
    Ptr<Bot> bots[2];
    BotInitConfig init;
    init.m_database = &db;
    for (Ptr<Bot> &bot : bots) {
        bot.Adopt(new Bot(init));
        bot->AddToDatabase();
    }
    // These references keep both objects alive through Clear, so their statuses can be read
    // afterwards.
    Ptr<NavData> waiting, in;
    waiting.Adopt(new NavData());
    in.Adopt(new NavData());
    Database::PushNavData(db.m_addRequests, waiting.Get());
    waiting->SetStatus(NavDataStatus_AddRequested);
    Database::PushNavData(db.m_inDatabase, in.Get());
    in->SetStatus(NavDataStatus_InDatabase);

    TestMesh mesh;
    mesh.AddFloor(2, 3).AddSquare(0, 0, 32, 32);
    const navtest::BlobImage image = mesh.Build();
    NavMeshElement *element = db.m_navMeshElementManager->InsertNavMeshElement(image.Element(), image.size);
    ASSERT_NE(element, nullptr);
    // The metrics arrived: the bots took the database's radius.
    EXPECT_EQ(bots[1]->GetConfig()->m_radius, db.m_genMetrics.entityRadius);
    // The grid has to cover the element's cells before they are inserted.
    db.m_navCellGrid->Resize(image.Element().m_cellBox);
    db.m_navCellGrid->InsertNavMeshElementCells(*element);

    db.Clear();
    EXPECT_TRUE(db.m_bots.IsEmpty());
    // An index of -1 means the bot is in no collection; the Ptr here keeps the bot itself alive.
    EXPECT_EQ(bots[0]->GetCollectionIndex(), -1);
    for (i32 status = 1; status <= 5; ++status)
        EXPECT_TRUE(db.GetNavDataList(status)->IsEmpty()) << status;
    EXPECT_EQ(waiting->GetStatus(), NavDataStatus_NotInDatabase);
    EXPECT_EQ(in->GetStatus(), NavDataStatus_NotInDatabase);
    EXPECT_FALSE(db.HasMetrics());
    EXPECT_TRUE(db.m_activeNavFloorGrid->GetCellBox().IsEmpty());
    EXPECT_TRUE(db.m_navMeshElementManager->GetElements().IsEmpty());
    EXPECT_FALSE(log.Saw("We should have removed all the navData"));
    EXPECT_FALSE(log.Saw("the update must be finished"));
}

TEST_F(DatabaseTest, RemoveAllNavDataOutsideAWorldRunsItsOwnUpdate) {
    Ptr<NavData> in;
    in.Adopt(new NavData());
    Database::PushNavData(database->m_inDatabase, in.Get());
    in->SetStatus(NavDataStatus_InDatabase);
    database->RemoveAllNavData(); // no update manager: the database applies the request itself
    // The removal is complete when RemoveAllNavData returns: the status has changed and no request
    // is left waiting.
    EXPECT_EQ(in->GetStatus(), NavDataStatus_NotInDatabase);
    EXPECT_TRUE(database->m_removeRequests.IsEmpty());
    EXPECT_FALSE(log.Saw("Error, the update must be finished here"));
    EXPECT_FALSE(log.Saw("We should have removed all the navData"));
}
