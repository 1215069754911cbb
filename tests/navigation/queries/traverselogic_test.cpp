#include "navigation/queries/raymesh.h"
#include "navigation/support/costmaps.h"
#include "navigation/support/fakenavtagtest.h"

#include "wendralruntime/navgraph/blobs/navgraphblobbuilder.h"
#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/navmesh/traverselogicobsoletechecker.h"
#include "wendralruntime/plugin/navcostmaptraverselogic.h"
#include "wendralruntime/queries/utils/defaulttraverselogic.h"
#include "wendralruntime/world/world.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Ostra;
using wendral_plugin::NavCostMapTraverseLogicData;

namespace {

using FakeLogic = wendral_plugin::NavCostMapTraverseLogicOf<navtest::FakeNavTagTest>;
using FakeLogicThroughPointer =
    wendral_plugin::NavCostMapTraverseLogicThroughPointerOf<navtest::FakeNavTagTest>;

// Two cells side by side, each one square; cell 0's triangles carry NavTag multiplier 2.
class CostMapTraverseLogicTest : public navtest::RayMeshTest {
protected:
    void SetUp() override {
        RayMeshTest::SetUp();
        navtest::TestMesh mesh;
        SquareCell(mesh).navTags = {{2}};
        SquareCell(mesh, 1, 0);
        Activate(mesh);
        world = std::make_unique<World>();
        world->AddDatabase(database.get());
        data.m_world = world.get();
        data.m_tagCostTable = &table;
        table.m_costs[0] = 0.0f;
        table.m_costs[1] = 3.0f;
        table.m_costs[2] = 5.0f;
        inCell0 = NavTriangleRawPtr{navtest::ActiveFloor(*database, {0, 0}), 0};
        inCell1 = NavTriangleRawPtr{navtest::ActiveFloor(*database, {1, 0}), 0};
    }
    void TearDown() override {
        navtest::DetachCostMaps(maps);
        world.reset();
        RayMeshTest::TearDown();
    }
    navtest::TestCostMap &AddMap(CellPos cell, float value) {
        maps.push_back(navtest::MakeCostMap(*database, cell));
        navtest::SetCostMapValue(*maps.back(), cell == CellPos{0, 0} ? inCell0 : inCell1, value);
        return *maps.back();
    }
    // The answer and the multiplier for a triangle weighed from 1.
    std::pair<bool, float> Weigh(const NavTriangleRawPtr &triangle, void *userData) {
        float multiplier = 1.0f;
        const bool can = FakeLogic::CanTraverseTriangle(userData, triangle, &multiplier);
        return {can, multiplier};
    }

    std::unique_ptr<World> world;
    wendral_plugin::NavCostMapTagTraversalCostTable table;
    NavCostMapTraverseLogicData data;
    NavTriangleRawPtr inCell0, inCell1;
    std::vector<navtest::CostMapHolder> maps;
};

TEST_F(CostMapTraverseLogicTest, MapsRaiseTheNavTagMultiplierOrForbidTheTriangle) {
    // Layer costs 0, 3 and 5 for values 2, 3 and 4; other values below 2 are multipliers.
    const struct {
        std::vector<float> values; // one map each over cell 0, in list order
        bool can;
        float multiplier;
        bool error;
    } cases[] = {
        {{3.0f, 4.0f}, true, 5.0f, false},  // the dearer layer wins, in either order
        {{4.0f, 3.0f}, true, 5.0f, false},  //
        {{4.0f, 2.0f}, false, 0.0f, false}, // a free layer forbids, even after a dearer one
        {{0.5f}, true, 2.0f, false},        // below the NavTag's multiplier: no change
        {{2.5f}, false, 0.0f, false},       // layer 0 once truncated, which is free: forbidden
        {{1.5f}, true, 2.0f, false},        // a multiplier between 1 and 2 is not a layer
        {{3.5f}, true, 3.0f, false},        // layer 1
        {{1e-8f}, false, 0.0f, false},      // at or below 1e-7: forbidden
        {{19.0f}, true, 2.0f, true},        // layer 17 does not exist: ignored
        {{17.9f}, true, 2.0f, false},       // layer 15, cost 1
        {{}, true, 2.0f, false},            // no map: the NavTag's multiplier
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.values.size() << " maps, first " << (c.values.empty() ? 0 : c.values[0]));
        navtest::DetachCostMaps(maps);
        log.seen.clear();
        for (float v : c.values)
            AddMap({0, 0}, v);
        const auto [can, multiplier] = Weigh(inCell0, &data);
        EXPECT_EQ(can, c.can);
        EXPECT_FLOAT_EQ(multiplier, c.multiplier);
        EXPECT_EQ(log.Saw("tags go up to 15"), c.error);
    }
}

TEST_F(CostMapTraverseLogicTest, OnlyMapsHoldingTheCellAndAttachedCount) {
    AddMap({1, 0}, 4.0f); // layer 2 over cell 1 only
    EXPECT_EQ(Weigh(inCell0, &data), std::make_pair(true, 2.0f));
    EXPECT_EQ(Weigh(inCell1, &data), std::make_pair(true, 5.0f));
    // Null data: everything at 1; no multiplier asked: the maps are not read.
    AddMap({0, 0}, 2.0f);
    EXPECT_EQ(Weigh(inCell0, nullptr), std::make_pair(true, 1.0f));
    EXPECT_TRUE(FakeLogic::CanTraverseTriangle(&data, inCell0, nullptr));
    EXPECT_EQ(Weigh(inCell0, &data), std::make_pair(false, 0.0f));
    // The other flavour reads the data through the record's first word.
    NavCostMapTraverseLogicData *record[2] = {&data, nullptr};
    float multiplier = 1.0f;
    EXPECT_FALSE(FakeLogicThroughPointer::CanTraverseTriangle(record, inCell0, &multiplier));
    EXPECT_TRUE(FakeLogicThroughPointer::CanTraverseTriangle(nullptr, inCell0, &multiplier));
    // A detached map is no longer seen.
    navtest::DetachCostMap(*maps.back());
    EXPECT_EQ(Weigh(inCell0, &data), std::make_pair(true, 2.0f));
}

// A triangle weighed again after its maps changed reads them as they are now, also when a walk had
// just read the same floor.
TEST_F(CostMapTraverseLogicTest, WeighingFollowsTheMapsAsTheyChange) {
    const struct {
        const char *change;
        std::function<void()> apply;
        std::pair<bool, float> expected;
    } cases[] = {
        {"value set", [this] { navtest::SetCostMapValue(*maps[0], inCell0, 3.0f); }, {true, 3.0f}},
        {"detached", [this] { navtest::DetachCostMap(*maps[0]); }, {true, 2.0f}},
        {"resized to the next cell",
         [this] {
             maps[0]->Resize(navtest::CellVolume(*database, {1, 0}));
         },
         {true, 2.0f}},
        {"cleared", [this] { maps[0]->Clear(); }, {true, 2.0f}},
        {"replaced", // the new map may take the old one's address
         [this] {
             navtest::DetachCostMaps(maps);
             AddMap({0, 0}, 2.0f);
         },
         {false, 0.0f}},
        {"another bound",
         [this] {
             AddMap({0, 0}, 2.0f);
         },
         {false, 0.0f}},
        {"the floor's active index changed", [this] { inCell0.m_navFloor->m_activeIdx = 1; }, {true, 2.0f}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        navtest::DetachCostMaps(maps);
        AddMap({0, 0}, 4.0f); // layer 2, cost 5
        EXPECT_EQ(Weigh(inCell1, &data), std::make_pair(true, 1.0f));
        EXPECT_EQ(Weigh(inCell0, &data), std::make_pair(true, 5.0f));
        c.apply();
        EXPECT_EQ(Weigh(inCell0, &data), c.expected);
        inCell0.m_navFloor->m_activeIdx = 0;
    }
}

// More maps over a cell than a walk keeps per floor: each is still read, in list order.
TEST_F(CostMapTraverseLogicTest, ManyMapsOverOneCell) {
    for (int i = 0; i < 12; ++i)
        AddMap({0, 0}, i == 10 ? 4.0f : 3.0f); // layer 1 (3) but for one map at layer 2 (5)
    EXPECT_EQ(Weigh(inCell0, &data), std::make_pair(true, 5.0f));
    navtest::SetCostMapValue(*maps[11], inCell0, 2.0f); // the last one forbids
    EXPECT_EQ(Weigh(inCell0, &data), std::make_pair(false, 0.0f));
    EXPECT_EQ(Weigh(NavTriangleRawPtr{inCell0.m_navFloor, 1}, &data), std::make_pair(true, 2.0f));
}

// The game-kit logic asks only the game's NavTag test: the cost maps do not apply.
TEST_F(CostMapTraverseLogicTest, GameKitLogicAsksOnlyTheNavTag) {
    AddMap({0, 0}, 0.0f); // would forbid cell 0 under the cost-map logic
    Ptr<NavTagLayerCostTable> layers;
    layers.Adopt(new NavTagLayerCostTable());
    Ptr<GameTraverseLogicUserData> game;
    game.Adopt(new GameTraverseLogicUserData());
    game->SetLayerCostTable(layers.Get());
    GameTraverseLogicUserData *record[2] = {game.Get(), nullptr};
    auto weigh = [](auto logic, void *userData, const NavTriangleRawPtr &triangle) {
        float multiplier = 1.0f;
        const bool can = decltype(logic)::CanTraverseTriangle(userData, triangle, &multiplier);
        return std::make_pair(can, can ? multiplier : 0.0f); // a refusal's multiplier is not kept
    };
    const struct {
        bool forbid;
        bool cell0;
        std::pair<bool, float> expected;
    } cases[] = {
        {false, true, {true, 3.0f}},  // cell 0's layer 2 at its table cost
        {false, false, {true, 1.0f}}, // no NavTag
        {true, true, {false, 0.0f}},  // a forbidden layer
        {true, false, {true, 1.0f}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.forbid << c.cell0);
        if (c.forbid) {
            layers->ForbidLayer(2);
        } else {
            layers->AllowLayer(2);
            layers->SetLayerCostMultiplier(2, 3.0f);
        }
        const NavTriangleRawPtr &triangle = c.cell0 ? inCell0 : inCell1;
        EXPECT_EQ(weigh(GameTraverseLogic{}, game.Get(), triangle), c.expected);
        EXPECT_EQ(weigh(GameTraverseLogicThroughPointer{}, record, triangle), c.expected);
        EXPECT_EQ(weigh(GameTraverseLogic{}, nullptr, triangle), std::make_pair(true, 1.0f));
        EXPECT_EQ(weigh(GameTraverseLogicThroughPointer{}, nullptr, triangle), std::make_pair(true, 1.0f));
    }
    EXPECT_TRUE(TraverseLogicObsoleteChecker::Check<GameTraverseLogic>());
}

TEST_F(CostMapTraverseLogicTest, GraphEdgesTakeTheNavTagOfTheStartVertexEntry) {
    NavGraphBlobBuilder builder;
    DynamicNavTag vertexTag, three, refused;
    vertexTag.m_words.PushBack(7);
    three.m_words.PushBack(3);
    refused.m_words.PushBack(navtest::FakeNavTagTest::Refused);
    builder.AddVertex({1.0f, 1.0f, 0.0f}, vertexTag);
    builder.AddVertex({9.0f, 1.0f, 0.0f}, vertexTag);
    builder.AddEdge(0, 1, three);
    builder.AddEdge(1, 0, refused);
    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<NavGraphBlob>());
    NavGraph *graph = NavGraph::Create(builder.Build(*handler), nullptr);
    ASSERT_NE(graph, nullptr);
    graph->m_linkedIndex = 0;
    AddMap({0, 0}, 2.0f); // cost maps apply to triangles only

    float multiplier = 1.0f;
    EXPECT_TRUE(FakeLogic::CanTraverseNavGraphEdge(&data, NavGraphEdgeRawPtr{graph, 0, 0}, &multiplier));
    EXPECT_FLOAT_EQ(multiplier, 3.0f);
    EXPECT_FALSE(FakeLogic::CanTraverseNavGraphEdge(&data, NavGraphEdgeRawPtr{graph, 1, 0}, &multiplier));
    EXPECT_TRUE(FakeLogic::CanTraverseNavGraphEdge(nullptr, NavGraphEdgeRawPtr{graph, 1, 0}, &multiplier));
    EXPECT_FALSE(log.Saw("unloaded"));

    graph->m_navGraphBlob = nullptr;
    EXPECT_FALSE(FakeLogic::CanTraverseNavGraphEdge(&data, NavGraphEdgeRawPtr{graph, 0, 0}, &multiplier));
    EXPECT_TRUE(log.Saw("You Cannot call this function if graph has been unloaded ["));
    graph->Release();
}

// Logics that still define the functions their base keeps as stubs.
struct CostOnlyLogic : SimpleTraverseLogic {
    static float GetCostMultiplier(void *, const NavTriangleRawPtr &) { return 2.0f; }
};
struct AllThreeLogic : SimpleTraverseLogic {
    static bool CanTraverse(void *, const NavTriangleRawPtr &) { return true; }
    static float GetCostMultiplier(void *, const NavTriangleRawPtr &) { return 2.0f; }
    static bool CanTraverseGraphEdgeAndGetCost(void *, const NavGraphEdgeRawPtr &, float *) { return true; }
};
struct NoObsoleteLogic : SimpleTraverseLogic {};

using ObsoleteCheckerTest = navtest::BaseSystemTest;

TEST_F(ObsoleteCheckerTest, LogicsWithoutObsoleteFunctionsPassSilently) {
    EXPECT_TRUE(TraverseLogicObsoleteChecker::Check<DefaultTraverseLogic>());
    EXPECT_TRUE(TraverseLogicObsoleteChecker::Check<NoObsoleteLogic>());
    EXPECT_TRUE(TraverseLogicObsoleteChecker::Check<wendral_plugin::NavCostMapTraverseLogic>());
    EXPECT_TRUE(log.seen.empty());
}

TEST_F(ObsoleteCheckerTest, EachObsoleteFunctionIsListedInRecordOrderInsideTheBanner) {
    const std::string banner(91, 'X');
    const struct {
        bool pass;
        std::vector<std::string> listed;
    } cases[] = {
        {TraverseLogicObsoleteChecker::Check<CostOnlyLogic>(), {"GetCostMultiplier, \n"}},
        {TraverseLogicObsoleteChecker::Check<AllThreeLogic>(),
         {"CanTraverse, \n", "GetCostMultiplier, \n", "CanTraverseGraphEdgeAndGetCost, \n"}},
    };
    // Both reports, one after the other.
    std::vector<std::string> expected;
    std::vector<u32> ids;
    for (const auto &c : cases) {
        EXPECT_FALSE(c.pass);
        const std::vector<std::string> before = {
            banner,
            "Your custom TraverseLogic inheriting from SimpleTraverseLogic "
            "implements obsolete function(s):",
            ">>> "};
        const std::vector<std::string> after = {
            "<<<",
            "Obsolete functions are functions removed from the interface of SimpleTraverseLogic base class.",
            "This cannot be checked at compile time but your custom TraverseLogic is no going to work "
            "anymore!",
            "Your custom TraverseLogic __MUST__ be rewritten properly __without__ obsolete functions "
            "implemented in it.",
            banner};
        for (const auto &t : before) {
            expected.push_back(t);
            ids.push_back(LogMessageId_Error);
        }
        for (const auto &t : c.listed) {
            expected.push_back(t);
            ids.push_back(LogMessageId_Info);
        }
        for (const auto &t : after) {
            expected.push_back(t);
            ids.push_back(LogMessageId_Error);
        }
    }
    ASSERT_EQ(log.seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log.seen[i].first, ids[i]);
        if (ids[i] == LogMessageId_Info) {
            EXPECT_EQ(log.seen[i].second, expected[i]); // no source location
        } else {
            EXPECT_NE(log.seen[i].second.find(expected[i] + " ["), std::string::npos) << log.seen[i].second;
        }
    }
}

TEST_F(ObsoleteCheckerTest, TheStubsReportAndRefuse) {
    EXPECT_FALSE(SimpleTraverseLogic::CanTraverse(nullptr, NavTriangleRawPtr{}));
    EXPECT_EQ(SimpleTraverseLogic::GetCostMultiplier(nullptr, NavTriangleRawPtr{}), 0.0f);
    float cost = 1.0f;
    EXPECT_FALSE(SimpleTraverseLogic::CanTraverseGraphEdgeAndGetCost(nullptr, NavGraphEdgeRawPtr{}, &cost));
    ASSERT_EQ(log.seen.size(), 3u);
    for (const auto &[id, text] : log.seen)
        EXPECT_NE(text.find("Obsolete Function should never be called ["), std::string::npos) << text;
}

} // namespace
