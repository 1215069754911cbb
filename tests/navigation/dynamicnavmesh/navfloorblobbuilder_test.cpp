/*
 * Builds floor blobs from small dynamic floors and checks the packed half-edge words, the link
 * tables, the boundary record and what a NavFloor reads back. Several tests start from the same
 * two-triangle square. BuildBoth runs the boundary builder first, because it numbers the boundary
 * edges in the floor's own half-edges and the floor builder relies on those numbers. The handlers
 * hold the blobs, so a blob pointer must not be used once its handler is cleared or dropped.
 */
#include "navigation/support/basesystemtest.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/navmesh/blobs/navfloorblobbuilder.h"
#include "wendralruntime/navmesh/blobs/navfloorboundaryblobbuilder.h"
#include "wendralruntime/navmesh/dynamicnavfloor.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"
#include "wendralruntime/navmesh/navfloor.h"

#include <optional>
#include <vector>

using namespace Ostra;

namespace {

class NavFloorBlobBuilderTest : public navtest::BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        handler.Adopt(new TypedBlobHandler<NavFloorBlob>());
        boundaryHandler.Adopt(new TypedBlobHandler<NavFloorBlob>()); // any handler holds the record
        grass.m_words.PushBack(7);
        grass.m_flags = 1 | 2;
        rock.m_words.PushBack(9);
        rock.m_words.PushBack(10);
    }
    void TearDown() override {
        // The handlers, the arrays inside the tags and the floor are members that outlive
        // TearDown, so they are emptied before the base class's part runs.
        handler = nullptr;
        boundaryHandler = nullptr;
        grass.m_words.ClearAndRelease();
        rock.m_words.ClearAndRelease();
        held.reset();
        BaseSystemTest::TearDown();
    }

    // Square (0, 0)-(10, 10): half-edges 0 South, 1 East, 2 and 3 the diagonal, 4 North, 5 West.
    void Square(u32 navTagOfSecond) {
        for (const CoordPos &p : {CoordPos{0, 0}, CoordPos{10, 0}, CoordPos{10, 10}, CoordPos{0, 10}})
            floor.AddVertex(p, 2.0f);
        floor.AddTriangle(0, 1, 2);
        floor.AddTriangle(0, 2, 3);
        floor.PairHalfEdges(2, 3);
        // Side numbers are 0 East, 1 North, 2 West and 3 South; the 9s fill the places of the
        // diagonal and are not read.
        const u32 sides[6] = {3, 0, 9, 9, 1, 2};
        for (u32 h : {0u, 1u, 4u, 5u}) {
            floor.m_halfEdges[h].m_type = DynamicNavHalfEdgeType_CellBoundary;
            floor.m_halfEdges[h].m_cardinalDir = sides[h];
        }
        // Tags are numbered in the order they are added, grass 0 and rock 1, and navTagOfSecond is
        // such a number.
        floor.GetOrAddNavTag(&grass);
        floor.GetOrAddNavTag(&rock);
        floor.m_triangleNavTags[1] = navTagOfSecond;
    }
    // The boundary record first (it sets the link indices), then the floor.
    const NavFloorBlob *BuildBoth() {
        boundary = NavFloorBoundaryBlobBuilder(floor).Build(*boundaryHandler);
        return NavFloorBlobBuilder(floor).Build(*handler);
    }
    static u32 Word(const NavFloorBlob &blob, u32 h) { return blob.GetHalfEdgeWord(h); }
    static std::vector<u16> Values(const BlobArray<u16> &a) {
        return std::vector<u16>(a.GetValues(), a.GetValues() + a.GetCount());
    }

    DynamicNavTag grass, rock;
    std::optional<DynamicNavFloor> held{std::in_place};
    // Tests start afresh by assigning a new DynamicNavFloor to floor, which replaces the content
    // of held and keeps this reference valid.
    DynamicNavFloor &floor = *held;
    Ptr<BlobHandler> handler, boundaryHandler;
    const NavFloorBoundaryBlob *boundary = nullptr;
};

TEST_F(NavFloorBlobBuilderTest, PairedWordsByNavTag) {
    struct Case {
        u32 navTagOfSecond;
        NavHalfEdgeType type;
    };
    // With tag 0 on both triangles the diagonal is an ordinary paired edge; with tag 1 on the
    // second it becomes a tag boundary but still names its opposite.
    for (const Case &c : {Case{0, NavHalfEdgeType_Paired}, Case{1, NavHalfEdgeType_NavTagBoundary}}) {
        floor = DynamicNavFloor();
        Square(c.navTagOfSecond);
        const NavFloorBlob *blob = BuildBoth();
        ASSERT_NE(blob, nullptr);
        EXPECT_TRUE(blob->IsValid());
        // The first number is the start vertex and the second the opposite half-edge: half-edge 2
        // leaves vertex 2 and is paired with 3, half-edge 3 leaves vertex 0 and is paired with 2.
        EXPECT_EQ(Word(*blob, 2), NavHalfEdgeWord::Make(c.type, 2, 3));
        EXPECT_EQ(Word(*blob, 3), NavHalfEdgeWord::Make(c.type, 0, 2));
        EXPECT_EQ(Values(blob->m_triangleNavTagIndices), (std::vector<u16>{0, u16(c.navTagOfSecond)}));
    }
}

TEST_F(NavFloorBlobBuilderTest, BoundaryIndicesRunCellSidesThenFloorBoundaries) {
    struct Case {
        const char *name;
        bool northIsFloorBoundary;
        u32 index[6]; // per half-edge; 0 and 1 unused for the diagonal
    };
    const Case cases[] = {
        {"four cell sides", false, {3, 0, 0, 0, 1, 2}},
        {"north is another floor", true, {2, 0, 0, 0, 3, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        floor = DynamicNavFloor();
        Square(0);
        // The cardinal side stays North; the type alone takes the edge out of the cell sides.
        // East, West and South then get 0, 1 and 2, and this edge comes last with 3.
        if (c.northIsFloorBoundary) floor.m_halfEdges[4].m_type = DynamicNavHalfEdgeType_FloorBoundary;
        const NavFloorBlob *blob = BuildBoth();
        ASSERT_NE(blob, nullptr);
        ASSERT_TRUE(blob->IsValid());
        for (u32 h : {0u, 1u, 4u, 5u})
            EXPECT_EQ(NavHalfEdgeWord::GetIndex(Word(*blob, h)), c.index[h]) << h;
        EXPECT_EQ(NavHalfEdgeWord::GetType(Word(*blob, 4)),
                  c.northIsFloorBoundary ? NavHalfEdgeType_FloorBoundary : NavHalfEdgeType_CellBoundaryNorth);
        // One link per boundary edge; each half-edge's link is its word's position in the record.
        const std::vector<u16> byIndex =
            c.northIsFloorBoundary ? std::vector<u16>{1, 5, 0, 4} : std::vector<u16>{1, 4, 5, 0};
        EXPECT_EQ(Values(blob->m_linkHalfEdges), byIndex);
        // With one link per edge the tables are plain: edge i leads to link i, whose group starts
        // at i and has one entry.
        EXPECT_EQ(Values(blob->m_linkEdgeIndices), (std::vector<u16>{0, 1, 2, 3}));
        EXPECT_EQ(Values(blob->m_edgeGroupFirst), (std::vector<u16>{0, 1, 2, 3}));
        EXPECT_EQ(Values(blob->m_edgeGroupCount), (std::vector<u16>{1, 1, 1, 1}));
        EXPECT_EQ(blob->m_rebuilt, 0);
        EXPECT_FALSE(log.Saw("Error in navFloorBlob builder"));
    }
}

TEST_F(NavFloorBlobBuilderTest, BoundaryRecordSortsEachSideAlongIt) {
    // A West side in two edges, the upper one first in half-edge order.
    for (const CoordPos &p :
         {CoordPos{0, 0}, CoordPos{10, 0}, CoordPos{10, 10}, CoordPos{0, 10}, CoordPos{0, 5}})
        floor.AddVertex(p, 1.0f);
    floor.AddTriangle(4, 2, 3); // 0: 4->2, 1: 2->3 North, 2: 3->4 West (upper)
    floor.AddTriangle(4, 1, 2); // 3: 4->1, 4: 1->2 East, 5: 2->4
    floor.AddTriangle(0, 1, 4); // 6: 0->1 South, 7: 1->4, 8: 4->0 West (lower)
    floor.PairHalfEdges(0, 5);
    floor.PairHalfEdges(3, 7);
    const std::pair<u32, u32> sides[] = {{1, 1}, {2, 2}, {4, 0}, {6, 3}, {8, 2}};
    for (auto [h, side] : sides) {
        floor.m_halfEdges[h].m_type = DynamicNavHalfEdgeType_CellBoundary;
        floor.m_halfEdges[h].m_cardinalDir = side;
    }
    floor.GetOrAddNavTag(&grass);
    const NavFloorBlob *blob = BuildBoth();
    ASSERT_NE(blob, nullptr);
    ASSERT_TRUE(blob->IsValid());
    // Groups run East, North, West, South, then floor boundaries. The two West edges take
    // positions 2 and 3, so South starts at 4, and the empty last group starts at 5, the total.
    EXPECT_EQ(std::vector<u16>(boundary->m_firstEdge, boundary->m_firstEdge + 5),
              (std::vector<u16>{0, 1, 2, 4, 5}));
    EXPECT_EQ(std::vector<u16>(boundary->m_edgeCount, boundary->m_edgeCount + 5),
              (std::vector<u16>{1, 1, 2, 1, 0}));
    ASSERT_EQ(boundary->m_edges.GetCount(), 5u);
    ASSERT_EQ(boundary->m_vertices.GetCount(), 5u);
    // West: the lower edge (4 -> 0) comes first.
    EXPECT_EQ(floor.m_halfEdges[8].m_linkIndex, 2u);
    EXPECT_EQ(floor.m_halfEdges[2].m_linkIndex, 3u);
    // An edge word packs its start and end as indices into the record's own vertex array, together
    // with its group.
    auto at = [&](u32 edge, bool end) {
        const u32 word = boundary->m_edges.GetValues()[edge];
        const NavVertex v = boundary->m_vertices.GetValues()[end ? NavFloorBoundaryBlob::EdgeEnd(word)
                                                                 : NavFloorBoundaryBlob::EdgeStart(word)];
        return std::pair<int, int>(v.x, v.y);
    };
    // The side is sorted upwards, yet an edge keeps its own direction: position 2 runs down from
    // (0, 5) to (0, 0).
    EXPECT_EQ(at(2, false), (std::pair<int, int>(0, 5)));
    EXPECT_EQ(at(2, true), (std::pair<int, int>(0, 0)));
    EXPECT_EQ(at(3, false), (std::pair<int, int>(0, 10)));
    EXPECT_EQ(NavFloorBoundaryBlob::EdgeGroup(boundary->m_edges.GetValues()[3]), 2u);
    EXPECT_EQ(boundary->m_altitudes.GetValues()[0], 1.0f);
}

TEST_F(NavFloorBlobBuilderTest, ReadBackThroughANavFloor) {
    Square(1);
    const NavFloorBlob *blob = BuildBoth();
    ASSERT_NE(blob, nullptr);
    ASSERT_TRUE(blob->IsValid());
    NavFloorConfig config;
    config.m_navFloorBlob = blob;
    NavFloor *navFloor = NavFloor::Create(config);
    ASSERT_NE(navFloor, nullptr);
    EXPECT_EQ(navFloor->GetTriangleCount(), 2u);
    EXPECT_EQ(navFloor->m_altMin, 2.0f);
    EXPECT_EQ(navFloor->m_altMax, 2.0f);
    EXPECT_EQ(navFloor->m_linkCount, 4u);
    ASSERT_EQ(blob->m_navTags.GetCount(), 2u);
    EXPECT_EQ(navFloor->m_navTags[1].m_words.GetCount(), 2u);
    EXPECT_EQ(navFloor->m_navTags[1].m_words.GetValues()[1], 10u);
    EXPECT_EQ(navFloor->m_navTags[0].m_flags[0], 1); // bit 1 is cleared in the blob
    ASSERT_EQ(blob->GetVertexCount(), 4u);
    EXPECT_EQ(blob->m_vertices.GetValues()[2].x, 10);
    EXPECT_EQ(blob->m_vertices.GetValues()[2].y, 10);
    EXPECT_EQ(blob->m_altitudes.GetValues()[3], 2.0f);
    const u8 box[4] = {0, 0, 10, 10};
    EXPECT_EQ(std::vector<u8>(blob->m_box, blob->m_box + 4), std::vector<u8>(box, box + 4));
    // The floor was created from the blob, so it is released before TearDown drops the handler
    // that holds it.
    navFloor->Release();
}

TEST_F(NavFloorBlobBuilderTest, EdgesOfTheGridAndEmptyFloors) {
    // A lone obstacle triangle reaching x = 255 and no NavTag.
    floor.AddVertex({0, 0}, 0.0f);
    floor.AddVertex({255, 0}, 0.0f);
    floor.AddVertex({0, 10}, 0.0f);
    floor.AddTriangle(0, 1, 2);
    for (DynamicNavFloorHalfEdge &h : floor.m_halfEdges)
        h.m_type = DynamicNavHalfEdgeType_Obstacle;
    // This type gets the same Obstacle word type as the others and is told apart by the last
    // argument of Make, which is 1 for it.
    floor.m_halfEdges[2].m_type = DynamicNavHalfEdgeType_SecondObstacle;
    const NavFloorBlob *blob = NavFloorBlobBuilder(floor).Build(*handler);
    ASSERT_NE(blob, nullptr);
    // 255 still fits in a byte and is stored unchanged; the messages are logged all the same and
    // the blob is built.
    EXPECT_TRUE(log.Saw("Vertex Position out of bounds, cannot be stored on  8 bits"));
    EXPECT_TRUE(log.Saw("FloorAABB out of bounds, cannot be stored on  8 bits"));
    EXPECT_EQ(blob->m_vertices.GetValues()[1].x, 255);
    EXPECT_EQ(blob->m_box[2], 255);
    EXPECT_EQ(blob->m_navTags.GetCount(), 0u);
    EXPECT_EQ(blob->m_navTags.m_offset, 0);
    EXPECT_EQ(Word(*blob, 0), NavHalfEdgeWord::Make(NavHalfEdgeType_Obstacle, 0, 1));
    EXPECT_EQ(Word(*blob, 2), NavHalfEdgeWord::Make(NavHalfEdgeType_Obstacle, 2, 0, 1));

    // No vertex: the box is 255, 255, 1, 1, without a message.
    floor = DynamicNavFloor();
    // The first part logged a FloorAABB message, which would make the check below fail if it
    // stayed in the log.
    log.seen.clear();
    blob = NavFloorBlobBuilder(floor).Build(*handler);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(std::vector<u8>(blob->m_box, blob->m_box + 4), (std::vector<u8>{255, 255, 1, 1}));
    EXPECT_FALSE(log.Saw("FloorAABB"));
    EXPECT_EQ(blob->m_altMin, FLT_MAX);

    // A coordinate that a byte cannot hold: no blob at all.
    floor.AddVertex({256, 0}, 0.0f);
    // The handler still holds the previous blob; without this call the last check could not tell a
    // failed build from what was there before.
    handler->ClearBlob();
    EXPECT_EQ(NavFloorBlobBuilder(floor).Build(*handler), nullptr);
    EXPECT_EQ(handler->GetBlob(), nullptr);
}

TEST_F(NavFloorBlobBuilderTest, ALinkTableGroupsHalfEdgesByLink) {
    Square(0);
    // Two links: the East and North edges lead through link 1, the others through link 0.
    const u32 links[6] = {0, 1, 9, 9, 1, 0};
    // The link indices are set by hand and the boundary builder is not run, since it would
    // overwrite them.
    for (u32 h : {0u, 1u, 4u, 5u})
        floor.m_halfEdges[h].m_linkIndex = links[h];
    // The second argument is the number of links. With it given, m_rebuilt is 1, where a build
    // without it leaves 0.
    const NavFloorBlob *blob = NavFloorBlobBuilder(floor, 2).Build(*handler);
    ASSERT_NE(blob, nullptr);
    // Half-edges are grouped by link: South 0 and West 5 for link 0, then East 1 and North 4 for
    // link 1, which is why the second group starts at 2.
    EXPECT_EQ(Values(blob->m_linkHalfEdges), (std::vector<u16>{0, 5, 1, 4}));
    EXPECT_EQ(Values(blob->m_edgeGroupFirst), (std::vector<u16>{0, 2}));
    EXPECT_EQ(Values(blob->m_edgeGroupCount), (std::vector<u16>{2, 2}));
    // This table goes the other way, from an edge's place in side order to its link.
    EXPECT_EQ(Values(blob->m_linkEdgeIndices), (std::vector<u16>{1, 1, 0, 0})); // East, North, West, South
    EXPECT_EQ(blob->m_rebuilt, 1);
    EXPECT_FALSE(log.Saw("Error in navFloorBlob builder"));
}

} // namespace
