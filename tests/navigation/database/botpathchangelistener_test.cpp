/*
 * Checks which bots are asked to re-verify their path when a database publishes a change.
 * BotOnPath gives a bot a hand-made path and progress through BotLivePathView, Publish records a
 * changed nav mesh box and notifies, and the bot's validityChecks shows whether
 * RequestPathValidityCheck was called. The counters are not reset, so a later expectation includes
 * earlier notifications.
 */
#include "navigation/support/databasetest.h"

#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/database/botpathchangelistener.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/path/positiononpath.h"
#include "wendralruntime/world/bot.h"
#include "wendralruntime/world/initconfigs.h"

#include <cstring>
#include <vector>

using namespace Ostra;

namespace {

// A bot given a live path by hand, as its path following would have it.
struct BotOnGivenPath final : Bot {
    explicit BotOnGivenPath(const BotInitConfig &init) : Bot(init) {}
    bool GetLivePathView(BotLivePathView &view) override {
        view = livePath;
        return true;
    }
    void RequestPathValidityCheck() override { ++validityChecks; }

    BotLivePathView livePath;
    int validityChecks = 0;
};

// A cell is 40.96 world units with the test mesh's metrics.
constexpr float Cell = 40.96f;

class BotPathChangeTest : public navtest::DatabaseTest {
protected:
    BotPathChangeTest() : DatabaseTest(true) {}
    void TearDown() override {
        // The bots leave the database while it still exists, and before the positions that their
        // views point to are destroyed.
        for (auto &bot : bots)
            bot->RemoveFromDatabase();
        bots.clear();
        progress.clear();
        paths.clear();
        DatabaseTest::TearDown();
    }
    // A bot following a path through the centres of the given cells of row 0, standing on a node.
    BotOnGivenPath &BotOnPath(std::vector<int> cells, u32 node) {
        Ptr<Path> path = Path::CreatePath(u32(cells.size()));
        for (u32 i = 0; i < cells.size(); ++i) {
            // Cell 3 gives x = 3.5 * 40.96 = 143.36, the middle of the cell, so rounding cannot
            // move a node into a neighbour.
            path->NodePosition(i) = Vec3f{(cells[i] + 0.5f) * Cell, 0.5f * Cell, 0.0f};
            if (i + 1 < cells.size()) path->SetEdgeType(i, PathEdgeType_OnNavMesh);
        }
        // Comes after the loop because the cell box is computed from the node positions.
        path->ComputeNodeIntegerPositionsAndCellBox(database->m_genMetrics);
        path->m_database = database.get();
        auto position = std::make_unique<PositionOnPath>();
        position->InitOnPathNode(path.Get(), node);
        Ptr<BotOnGivenPath> bot;
        BotInitConfig init;
        init.m_database = database.get();
        bot.Adopt(new BotOnGivenPath(init));
        bot->livePath.currentPath = path.Get();
        bot->livePath.progressOnPath = position.get();
        bot->AddToDatabase();
        paths.push_back(path);
        // Moving the unique_ptr leaves the PositionOnPath at its address, so the view's
        // progressOnPath stays valid.
        progress.push_back(std::move(position));
        bots.push_back(bot);
        return *bot;
    }
    void Publish(const CellBox &navMeshBox) {
        database->m_changeSet.OnNavMeshChange(navMeshBox);
        database->NotifyChange();
    }

    std::vector<Ptr<Path>> paths;
    std::vector<std::unique_ptr<PositionOnPath>> progress;
    std::vector<Ptr<BotOnGivenPath>> bots;
};

TEST_F(BotPathChangeTest, PathsCrossingTheChangeFromTheBotsProgressOnAreFlagged) {
    BotOnGivenPath &fromStart = BotOnPath({0, 3, 5}, 0); // its first edge leaves cell 0
    BotOnGivenPath &pastIt = BotOnPath({0, 3, 5}, 2);    // on the last node: only the edge 3 -> 5
    BotOnGivenPath &beside = BotOnPath({1, 2}, 0);       // next to the change, never in it
    // Starts in the changed cell just as fromStart does, so the computingPath flag set below is
    // what keeps it unflagged.
    BotOnGivenPath &computing = BotOnPath({0, 3}, 0);
    computing.livePath.computingPath = true;
    Publish(CellBox(0, 0, 0, 0));
    EXPECT_EQ(fromStart.validityChecks, 1);
    EXPECT_EQ(pastIt.validityChecks, 0);
    EXPECT_EQ(beside.validityChecks, 0);
    EXPECT_EQ(computing.validityChecks, 0);
    // Looking back far enough reaches the changed edge again.
    pastIt.livePath.backwardCheckDistance = 3 * Cell;
    Publish(CellBox(0, 0, 0, 0));
    EXPECT_EQ(pastIt.validityChecks, 1);
}

struct GraphBuilder {
    u32 edgeCount;
    // Makes a zeroed 36-byte blob in which the edge count at byte 28 is the one value that differs
    // between the passes.
    bool Build(BlobHandler &handler) {
        u8 *blob = static_cast<u8 *>(handler.AllocateBlob(36, 36));
        if (!blob) return false;
        std::memset(blob, 0, 36);
        std::memcpy(blob + 28, &edgeCount, 4);
        return true;
    }
};

TEST_F(BotPathChangeTest, AChangeOfEdgelessNavGraphsAloneFlagsNoPath) {
    BotOnGivenPath &bot = BotOnPath({0, 3}, 0);
    // The edgeless graph goes first: the counter must still be 0 after it, so the 1 after the
    // second pass comes from the graph with 2 edges.
    for (u32 edges : {0u, 2u}) {
        Ptr<NavData> graphs;
        graphs.Adopt(new NavData());
        GraphBuilder builder{edges};
        ASSERT_TRUE(graphs->AddNavGraph(builder));
        database->m_changeSet.OnNavGraphChange(CellBox(0, 0, 0, 0));
        database->m_changeSet.m_addedNavData.PushBack(graphs);
        EXPECT_EQ(HasNavGraphWithEdges(database->m_changeSet), edges != 0);
        database->NotifyChange();
        EXPECT_EQ(bot.validityChecks, edges != 0 ? 1 : 0) << edges;
    }
    EXPECT_EQ(database->m_publishedCounters[1], 3u);
}

} // namespace
