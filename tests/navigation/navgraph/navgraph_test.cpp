/*
 * Covers NavGraph, the runtime object made from a NavGraphBlob, and the NavGraphLinker that
 * attaches its vertices to the active nav mesh. The first tests check what creation puts into the
 * graph, how it answers once its blob is gone and which damaged blobs are refused. The linker
 * tests insert a two-cell mesh, then create a graph, compute its cell box, size the cell grid to
 * it and link, in that order. Linking is recorded in the graph, in the floors, in the cell grid
 * and in the database's list of linked graphs, and the tests check that these agree before and
 * after unlinking.
 */
#include "navigation/support/activemesh.h"
#include "navigation/support/databasetest.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/database/navgraphlinker.h"
#include "wendralruntime/navgraph/blobs/navgraphblobbuilder.h"
#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/trianglefromposquery.h"

#include <cstring>
#include <string>
#include <vector>

using namespace Ostra;

namespace {

// A pixel is 1.28 world units (0.01 per coordinate, 128 coordinates per pixel); a cell 32 pixels.
Vec3f AtPixel(float px, float py) {
    // Pixel (34, 6) becomes (43.52, 7.68); with 32 pixels to a cell it falls in cell 1, at that
    // cell's pixel 2.
    return Vec3f{px * 1.28f, py * 1.28f, 0.0f};
}

class NavGraphTest : public navtest::DatabaseTest {
protected:
    // The graph keeps a pointer to the blob, so the handler owning that blob is stored in the
    // fixture and outlives the graph. The graph itself belongs to the caller, who must Release it.
    // Returns null when the builder writes no blob.
    NavGraph *Create(NavGraphBlobBuilder &builder, Database *db) {
        handlers.emplace_back();
        handlers.back().Adopt(new TypedBlobHandler<NavGraphBlob>());
        const NavGraphBlob *blob = builder.Build(*handlers.back());
        return blob ? NavGraph::Create(blob, db) : nullptr;
    }
    // Number of graph vertices registered in the cell's grid entry. A cell with no entry or no
    // list counts as 0, so it can also be asked after unlinking.
    u32 VerticesIn(CellPos cell) {
        NavCellGridEntry *entry = database->m_navCellGrid->GetEntry(cell);
        const auto *list = entry ? database->m_navCellGrid->GetNavGraphVertices(*entry) : nullptr;
        return list ? u32(list->GetSize()) : 0;
    }
    // Counts the messages that contain the text, for tests where a message must appear an exact
    // number of times.
    size_t Count(const std::string &part) const {
        size_t n = 0;
        for (const auto &s : log.seen)
            n += s.second.find(part) != std::string::npos;
        return n;
    }
    // The blob handlers are dropped before the base fixture is torn down; graphs must have been
    // released by then.
    void TearDown() override {
        handlers.clear();
        DatabaseTest::TearDown();
    }
    std::vector<Ptr<BlobHandler>> handlers;
};

TEST_F(NavGraphTest, ABlockHoldsTagCopiesEdgeNumbersAndLinksOfLinkableVerticesOnly) {
    DynamicNavTag tag;
    tag.m_words.PushBack(7);
    tag.m_words.PushBack(9);
    NavGraphBlobBuilder builder;
    const u32 tagIdx = builder.AddNavTag(tag);
    builder.AddVertex({0, 0, 0});
    builder.AddVertex({1, 0, 0}, 0, NavGraphVertexType_NotLinked);
    builder.AddVertex({2, 0, 0});
    builder.AddEdge(0, 1);
    builder.AddEdge(0, 2, tagIdx);
    // Adds two edges, one per direction, which brings the total to four: 0 to 1, 0 to 2, 1 to 2
    // and 2 to 1.
    builder.AddBidirectionalEdge(1, 2);
    NavGraph *graph = Create(builder, nullptr);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->m_indexInManager, -1);
    EXPECT_EQ(graph->m_linkedIndex, NavGraph::NotLinked);
    EXPECT_TRUE(graph->m_cellBox.IsEmpty());

    const NavTag *copy = graph->GetNavTag(tagIdx);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->m_words.GetCount(), 2u);
    EXPECT_EQ(copy->m_words.GetValues()[1], 9u);
    // Different addresses show that the tag words were copied into the graph and are not read from
    // the blob.
    EXPECT_NE(
        static_cast<const void *>(copy->m_words.GetValues()),
        static_cast<const void *>(graph->m_navGraphBlob->m_navTags.GetValues()[tagIdx].m_words.GetValues()));
    EXPECT_EQ(graph->GetEdgeNavTagIdx(0, 1), tagIdx);
    EXPECT_EQ(graph->GetNeighborVertexIdx(1, 0), 2u);
    // Vertex 1 has one neighbour, so position 1 is past the end and gives 0xFFFF instead of an
    // index.
    EXPECT_EQ(graph->GetNeighborVertexIdx(1, 1), 0xFFFF);

    // A running sum of the edge counts: vertex 0 has two edges, so vertex 1 starts at 2; vertex 1
    // has one, so vertex 2 starts at 3.
    const u32 firstEdges[] = {0, 2, 3};
    for (u32 v = 0; v < 3; ++v)
        EXPECT_EQ(graph->GetVertexData(v).m_firstEdgeIdx, firstEdges[v]) << v;
    // A vertex marked NotLinked gets no link record, so code that walks the vertices must expect
    // null here.
    EXPECT_EQ(graph->GetVertexData(1).m_link, nullptr);
    for (u32 v : {0u, 2u}) {
        const NavGraphLink *link = graph->GetVertexData(v).m_link;
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->m_navGraph, graph);
        EXPECT_EQ(link->m_vertexIdx, v);
        EXPECT_FALSE(link->IsConnected());
        EXPECT_EQ(link->m_triangleIdx, 0xFFFF);
    }
    EXPECT_TRUE(log.seen.empty());

    // Taking the blob away makes the accessors fall back to 0, an invalid index or null. Each of
    // the four calls logs the error once, hence the count of 4.
    graph->m_navGraphBlob = nullptr; // unloaded
    EXPECT_EQ(graph->GetVertexCount(), 0u);
    EXPECT_EQ(graph->GetNeighborCount(0), 0u);
    EXPECT_EQ(graph->GetEdgeNavTagIdx(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(graph->GetNavTag(0), nullptr);
    EXPECT_EQ(Count("You Cannot call this function if graph has been unloaded"), 4u);
    graph->Release();
}

TEST_F(NavGraphTest, AnEmptyGraphIsTheRecordAndItsEmptyTag) {
    NavGraphBlobBuilder builder;
    NavGraph *graph = Create(builder, nullptr);
    ASSERT_NE(graph, nullptr);
    // The 12 bytes are the record of the empty tag that the builder writes even when no tag was
    // added.
    EXPECT_EQ(NavGraph::ComputeByteSize(*graph->m_navGraphBlob), sizeof(NavGraph) + 12);
    EXPECT_EQ(graph->m_vertexData, nullptr);
    EXPECT_EQ(graph->m_edgeBytes, nullptr);
    // The graph was created with a null database, so there is no mesh to place it on and the call
    // logs an error.
    graph->ComputeCellBox();
    EXPECT_TRUE(log.Saw("You should insert at least a valid NavMesh first"));
    graph->Release();
}

// The sound blob has two vertices, one of them linkable, two edges and just the empty tag. Each
// case breaks one fact: neighbour 2 and tag 1 are one past the last valid index, and the counts 3
// and 2 disagree with the real 2 and 1. The last two cases send an array outside the blob.
TEST_F(NavGraphTest, ADamagedBlobIsRefusedBeforeAnyIndexIsFollowed) {
    NavGraphBlobBuilder builder;
    builder.AddVertex({0, 0, 0});
    builder.AddVertex({1, 0, 0}, 0, NavGraphVertexType_NotLinked);
    builder.AddBidirectionalEdge(0, 1);
    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<NavGraphBlob>());
    ASSERT_NE(builder.Build(*handler), nullptr);
    const u32 size = handler->GetDeepSize();
    // The undamaged blob must pass first, otherwise the refusals below would prove nothing.
    ASSERT_TRUE(NavGraph::IsBlobConsistent(*static_cast<const NavGraphBlob *>(handler->GetBlob()), size));

    const struct {
        const char *what;
        void (*damage)(NavGraphBlob &);
    } cases[] = {
        {"neighbour", [](NavGraphBlob &b) { b.m_vertices.GetValues()[0].m_neighbours.GetValues()[0] = 2; }},
        {"vertex tag", [](NavGraphBlob &b) { b.m_vertices.GetValues()[1].m_navTagIdx = 1; }},
        {"edge tag",
         [](NavGraphBlob &b) { b.m_vertices.GetValues()[1].m_edgeNavTags.GetValues()[0] = 0xFFFFFFFF; }},
        {"edge count", [](NavGraphBlob &b) { b.m_edgeCount = 3; }},
        {"linkable count", [](NavGraphBlob &b) { b.m_linkableCount = 2; }},
        {"vertex array", [](NavGraphBlob &b) { b.m_vertices.m_offset += 4096; }},
        {"edge array", [](NavGraphBlob &b) { b.m_vertices.GetValues()[0].m_neighbours.m_count = 1000; }},
    };
    for (const auto &c : cases) {
        // Stored as u64 to give the copy 8-byte alignment for the cast below; the size is rounded
        // up to whole words. A fresh copy per case keeps the damages apart.
        std::vector<u64> copy((size + 7) / 8);
        std::memcpy(copy.data(), handler->GetBlob(), size);
        NavGraphBlob &blob = *reinterpret_cast<NavGraphBlob *>(copy.data());
        c.damage(blob);
        log.seen.clear();
        EXPECT_FALSE(NavGraph::IsBlobConsistent(blob, size)) << c.what;
        EXPECT_TRUE(log.Saw("NavGraphBlob refused")) << c.what;
    }
    // One byte less than the 36-byte root: the size has to be checked before the root is read.
    EXPECT_FALSE(NavGraph::IsBlobConsistent(*static_cast<const NavGraphBlob *>(handler->GetBlob()), 35));
}

// Adds an active mesh of two neighbouring cells, each with a square over pixels 0 to 8, and a
// linker bound to the same database.
class NavGraphLinkerTest : public NavGraphTest {
protected:
    void SetUp() override {
        NavGraphTest::SetUp();
        navtest::TestMesh mesh;
        mesh.AddFloor(0, 0).AddSquare(0, 0, 8, 8);
        mesh.AddFloor(1, 0).AddSquare(0, 0, 8, 8); // pixels of the cell
        image = mesh.Build();
        ASSERT_NE(navtest::InsertActiveElement(*database, image), nullptr);
        linker.m_database = database.get();
    }
    // Prepares a graph for linking. The box needs the mesh already in the database, and the grid
    // is resized to the box so that the graph's cells have entries to register vertices in.
    NavGraph *CreateBoxed(NavGraphBlobBuilder &builder) {
        NavGraph *graph = Create(builder, database.get());
        graph->ComputeCellBox();
        database->m_navCellGrid->Resize(graph->m_cellBox);
        return graph;
    }
    Array<NavGraph *> &Linked() { return database->m_activeNavFloorGrid->m_linkedNavGraphs; }

    navtest::BlobImage image;
    NavGraphLinker linker;
};

// The squares are split along their diagonal. Pixel (2, 1) has x above y and lies on triangle 0;
// pixel (33, 7) is (1, 7) within cell 1, with x below y, and lies on triangle 1.
TEST_F(NavGraphLinkerTest, LinkableVerticesConnectToTheTriangleUnderThemAndUnlinkingUndoesIt) {
    NavGraphBlobBuilder builder;
    builder.AddVertex(AtPixel(2, 1));                                   // cell 0, triangle 0
    builder.AddVertex(AtPixel(20, 20));                                 // cell 0, over a hole
    builder.AddVertex(AtPixel(34, 6), 0, NavGraphVertexType_NotLinked); // cell 1, never linked
    builder.AddVertex(AtPixel(33, 7));                                  // cell 1, triangle 1
    builder.AddBidirectionalEdge(0, 3);
    NavGraph *graph = CreateBoxed(builder);
    EXPECT_EQ(graph->m_cellBox.m_minX, 0);
    EXPECT_EQ(graph->m_cellBox.m_maxX, 1);
    EXPECT_EQ(graph->GetVertexData(3).m_cellPos, (CellPos{1, 0}));

    EXPECT_EQ(linker.LinkNavGraph(graph), 1u);
    EXPECT_EQ(graph->m_linkedIndex, 0u);
    ASSERT_EQ(Linked().GetSize(), 1u);
    // One failure, for the vertex over the hole. The NotLinked vertex is not tried and so adds no
    // message.
    EXPECT_EQ(Count("Failed to connect a NavGraphVertex at position"), 1u);
    EXPECT_FALSE(graph->GetVertexData(1).m_link->IsConnected());
    const NavGraphLink *first = graph->GetVertexData(0).m_link;
    const NavGraphLink *last = graph->GetVertexData(3).m_link;
    ASSERT_TRUE(first->IsConnected());
    ASSERT_TRUE(last->IsConnected());
    NavFloor *floor0 = navtest::ActiveFloor(*database, {0, 0});
    NavFloor *floor1 = navtest::ActiveFloor(*database, {1, 0});
    EXPECT_EQ(first->m_navFloor, floor0);
    EXPECT_EQ(first->m_triangleIdx, 0u);
    EXPECT_EQ(last->m_navFloor, floor1);
    EXPECT_EQ(last->m_triangleIdx, 1u);
    EXPECT_TRUE(floor0->GetNavGraphLinks()->IsTriangleConnected(0));
    EXPECT_EQ(VerticesIn({0, 0}), 2u); // the vertex over the hole is registered all the same
    EXPECT_EQ(VerticesIn({1, 0}), 2u); // and so is the one never linked

    // A mesh change retries the vertex: still nothing under it.
    TriangleFromPosQuery query;
    // LinkVertex gets its query from the caller, who has to bind it to the database first.
    query.BindToDatabase(database.get());
    EXPECT_FALSE(linker.LinkVertex(graph, 1, query));
    // A connected vertex is refused with an error, so its link has to be undone before it can be
    // linked again.
    EXPECT_FALSE(linker.LinkVertex(graph, 0, query));
    EXPECT_TRUE(log.Saw("We should not try to link a vertex that is already connected"));

    EXPECT_EQ(linker.UnlinkNavGraph(graph), 1u);
    EXPECT_EQ(graph->m_linkedIndex, NavGraph::NotLinked);
    EXPECT_EQ(Linked().GetSize(), 0u);
    EXPECT_FALSE(first->IsConnected());
    EXPECT_FALSE(floor0->GetNavGraphLinks()->IsTriangleConnected(0));
    EXPECT_EQ(floor1->GetNavGraphLinks()->m_connections.GetSize(), 0u);
    // Unlinking also unregisters the two vertices that had no connection.
    EXPECT_EQ(VerticesIn({0, 0}) + VerticesIn({1, 0}), 0u);
    EXPECT_TRUE(graph->m_cellBox.IsEmpty());
    graph->Release();
}

// Both graphs have a vertex on the same triangle, so two lists shrink when the first goes: the
// linked graphs and the floor's connections. In both, the last entry moves from slot 1 to slot 0,
// and its recorded index must follow or the later unlinking of the second graph would address the
// wrong slot.
TEST_F(NavGraphLinkerTest, UnlinkingTheFirstOfTwoGraphsMovesTheSecondIntoItsSlot) {
    NavGraphBlobBuilder builder;
    builder.AddVertex(AtPixel(2, 1));
    NavGraph *a = CreateBoxed(builder);
    NavGraph *b = CreateBoxed(builder);
    linker.LinkNavGraph(a);
    linker.LinkNavGraph(b);
    EXPECT_EQ(b->m_linkedIndex, 1u);
    EXPECT_EQ(navtest::ActiveFloor(*database, {0, 0})->GetNavGraphLinks()->m_connections.GetSize(), 2u);
    linker.UnlinkNavGraph(a);
    ASSERT_EQ(Linked().GetSize(), 1u);
    EXPECT_EQ(Linked()[0], b);
    EXPECT_EQ(b->m_linkedIndex, 0u);
    EXPECT_EQ(b->GetVertexData(0).m_link->m_indexInCollection, 0u);
    linker.UnlinkNavGraph(b);
    a->Release();
    b->Release();
}

} // namespace
