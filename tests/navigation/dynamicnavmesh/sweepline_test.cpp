/*
 * Runs the first half of a floor rebuild on small hand-made floors and checks which region owns
 * which piece of ground. A test floor becomes a runtime floor, volumes are sliced into loops on
 * it, loops and floor borders become raw edges, these are cut into sub-edges, and the sorted
 * sub-edges are swept into classified edges. The fixture keeps each stage's result, so a test can
 * look at raw edges as well as at the final output. The main check is geometric: a region's edges
 * must close, and the area they enclose must match a pixel count. A test that rebuilds twice has
 * to call ResetRebuild in between.
 */
#include "navigation/dynamicnavmesh/rebuildworld.h"
#include "navigation/support/basesystemtest.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/dynamicnavmesh/edgeintersector.h"
#include "wendralruntime/dynamicnavmesh/rawedgeextractor.h"
#include "wendralruntime/dynamicnavmesh/sweepline.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/querysystem/workingmemory.h"
#include "wendralruntime/visualsystem/displaylistmanager.h"
#include "wendralruntime/visualsystem/displaylistscope.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/tagvolume.h"
#include "wendralruntime/world/world.h"

#include <functional>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

using namespace Ostra;

namespace {

// The index is handed straight to the edge extractor as the volume's NavTag, so it need not exist
// in the floor's table. The greater index wins where volumes and floor overlap.
struct Volume {
    std::vector<CoordPos> contour; // pixels, clockwise
    i32 navTagIdx;
    float altMin = -1.0f, altMax = 1.0f;
};

// A floor of 8-pixel squares over the 32-pixel cell (0, 0); each square's NavTag from a map.
navtest::TestFloor GridFloor(std::function<int(int, int)> tagOf = nullptr, bool hole = false) {
    navtest::TestFloor floor;
    for (int x = 0; x < 32; x += 8)
        for (int y = 0; y < 32; y += 8) {
            // Leaves out the square from (8, 8) to (16, 16), so the floor loses 64 of its 1024
            // square pixels.
            if (hole && x == 8 && y == 8) continue;
            const u32 a = floor.Vertex(x, y), b = floor.Vertex(x + 8, y), c = floor.Vertex(x + 8, y + 8),
                      d = floor.Vertex(x, y + 8);
            floor.AddTriangle(a, b, c);
            floor.AddTriangle(a, c, d);
            // The square's lower left corner decides for the whole square. The tag is pushed twice
            // because the list runs parallel to the triangles, two to a square.
            const u16 tag = tagOf ? u16(tagOf(x, y)) : 0;
            floor.triangleNavTags.push_back(tag);
            floor.triangleNavTags.push_back(tag);
        }
    // Two entries, an empty NavTag at 0 and one with the word 7 at 1, so tagOf may return 0 or 1.
    floor.navTags = {{}, {7}};
    return floor;
}

// Holds the state of one rebuild, from the floor image to the sweep's output, and the working
// memory its stages borrow from. Rebuild fills the members in stage order, and both ResetRebuild
// and TearDown empty them.
class FloorRebuildTest : public navtest::BaseSystemTest, protected navtest::RebuildWorld {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        Start();
        workingMemory = new WorkingMemory();
    }
    void TearDown() override {
        // Everything that may hold a buffer lets go before CheckAllBuffersReleased, and volumes
        // and floor go before Stop deletes the database and world they were made with.
        rawEdges.ReleaseWorkingMemoryBuffer();
        output.Clear();
        output.m_edges.ClearAndRelease();
        output.m_regions.ClearAndRelease();
        subEdges.ClearAndRelease();
        volumes.clear();
        // Null when the test made no floor, or when ResetRebuild has released it already.
        if (floor) floor->Release();
        workingMemory->CheckAllBuffersReleased();
        delete workingMemory;
        Stop();
        BaseSystemTest::TearDown();
    }
    // Hides the base function of the same name and drops navTagIdx, which Rebuild passes to the
    // extractor itself.
    Ptr<TagVolume> MakeVolume(const Volume &v) {
        return RebuildWorld::MakeVolume(v.contour, v.altMin, v.altMax);
    }
    // Raw edges of the floor and the volumes, cut into sub-edges, swept.
    void Rebuild(const navtest::TestFloor &testFloor, const std::vector<Volume> &vs) {
        // A failed ASSERT in here leaves Rebuild only. The calling test goes on with whatever the
        // members hold by then, so the first failure reported is the one to look at.
        image = navtest::TestMesh::BuildFloor(testFloor, 32);
        floor = navtest::CreateRuntimeFloor(image, *database);
        ASSERT_NE(floor, nullptr);
        ASSERT_TRUE(rawEdges.Init(workingMemory));
        // The member starts as an empty placeholder and can be given its real value only now,
        // since it needs the blob and cell position of a floor that exists.
        extractor = RawEdgeExtractor(database, floor->m_navFloorBlob, floor->m_cellPos);
        for (const Volume &v : vs) {
            volumes.push_back(MakeVolume(v));
            TagVolumeSlicer::Polylines loops;
            ASSERT_EQ(TagVolumeSlicer(database, floor, workingMemory).Slice(*volumes.back(), &loops, nullptr),
                      TagVolumeSlicer::Result_Sliced);
            ASSERT_TRUE(extractor.ExtractTagVolumeEdges(loops, v.navTagIdx, rawEdges));
        }
        ASSERT_TRUE(extractor.ExtractFloorEdges(workingMemory, rawEdges));
        EdgeIntersector intersector;
        ASSERT_TRUE(intersector.ComputeIntersections(workingMemory, rawEdges.GetBuffer(), rawEdges.GetCount(),
                                                     subEdges));
        intersector.m_vertexLists.ClearAndRelease();
        // Sorting comes first and numbering second, so that m_number equals a piece's place in the
        // sweep order. Numbered before the sort, the pieces would carry their old places along.
        SortSubEdgesForSweep(subEdges.GetData(), u32(subEdges.GetSize()));
        for (u32 i = 0; i < subEdges.GetSize(); ++i)
            subEdges[i].m_number = i;
        SweepLine sweep(subEdges.GetData(), u32(subEdges.GetSize()), &output);
        EXPECT_EQ(sweep.Run(), 1);
    }
    // Ready for the next Rebuild.
    void ResetRebuild() {
        // Rebuild calls Init on rawEdges again, so the buffer of the last round is given back
        // first.
        rawEdges.ReleaseWorkingMemoryBuffer();
        output.Clear();
        subEdges.Clear();
        volumes.clear();
        if (floor) floor->Release();
        // Cleared so that TearDown does not release the same floor a second time.
        floor = nullptr;
    }
    // Tests a bit rather than the whole owner, because an owner may carry a number beside its
    // kind, as in RawEdgeOwner_RegionContour | 3. The pointers lead into rawEdges and are good
    // until its buffer is released.
    std::vector<const RawEdge *> RawWithOwnerBit(u32 bit) const {
        std::vector<const RawEdge *> out;
        for (u32 i = 0; i < rawEdges.GetCount(); ++i)
            if (rawEdges[i].m_owner & bit) out.push_back(&rawEdges[i]);
        return out;
    }
    // Twice the signed area enclosed by a region's edges walked by their directions, and whether
    // every vertex is entered as often as it is left.
    double RegionArea(i32 region, bool *closed = nullptr) const {
        // Sums the cross products of the edges' ends and halves the sum on return, so the result
        // is in square pixels. It is positive for a contour walked counter-clockwise, and a hole
        // walked clockwise subtracts itself: with the 8-pixel hole the sum gives 1024 - 64 = 960.
        // The edges may come in any order.
        double twice = 0;
        std::map<std::pair<int, int>, int> balance;
        for (const ClassifiedEdge &e : output.m_edges) {
            // With start left of end, +1 keeps the stored order. With equal x the sign is turned
            // round: a piece from (4, 4) to (4, 11) with direction +1 is walked from (4, 11) down
            // to (4, 4), which has the east on its left.
            if (e.m_region != region) continue;
            // +1 walks from start to end, except along a vertical edge, walked downwards.
            const bool forward = (e.m_start.x < e.m_end.x ? e.m_direction : -e.m_direction) > 0;
            const CoordPos &a = forward ? e.m_start : e.m_end, &b = forward ? e.m_end : e.m_start;
            twice += double(a.x) * b.y - double(b.x) * a.y;
            // Leaving a vertex adds one and entering it takes one away, so zero at every vertex
            // means that the edges form whole cycles. A missing or doubled edge leaves two
            // vertices out of balance.
            ++balance[{a.x, a.y}];
            --balance[{b.x, b.y}];
        }
        bool ok = true;
        for (const auto &v : balance)
            ok = ok && v.second == 0;
        if (closed) *closed = ok;
        return twice / 2;
    }
    u32 EdgesOf(i32 region) const {
        u32 n = 0;
        for (const ClassifiedEdge &e : output.m_edges)
            n += e.m_region == region;
        return n;
    }

    WorkingMemory *workingMemory = nullptr;
    // A placeholder without database or blob, not to be used before Rebuild has assigned the real
    // one.
    RawEdgeExtractor extractor{nullptr, nullptr, {}};
    navtest::BlobImage image;
    // Holds one reference, released in ResetRebuild or TearDown.
    NavFloor *floor = nullptr;
    std::vector<Ptr<TagVolume>> volumes;
    WorkingMemArray<RawEdge> rawEdges;
    Array<SubEdge> subEdges;
    SweepLineOutput output;
};

TEST_F(FloorRebuildTest, FloorEdgesByKindOfContour) {
    // Bordered by the cell only: one region contour, links from the floor's link array.
    Rebuild(GridFloor(), {});
    EXPECT_TRUE(RawWithOwnerBit(RawEdgeOwner_ObstacleLoop).empty());
    const auto region = RawWithOwnerBit(RawEdgeOwner_RegionContour);
    // Four sides of 32 pixels, each cut into four by the 8-pixel squares. The borders between
    // squares give no raw edge, since both sides have the same NavTag.
    EXPECT_EQ(region.size(), 16u);
    for (const RawEdge *e : region) {
        EXPECT_EQ(e->m_owner, RawEdgeOwner_RegionContour);
        EXPECT_LE(e->m_type, u32(NavHalfEdgeType_CellBoundarySouth));
        EXPECT_EQ(e->m_navTagIdx, 0);
        ASSERT_GE(e->m_link, 0);
        EXPECT_LT(u32(e->m_link), floor->m_navFloorBlob->m_linkEdgeIndices.GetCount() + 4);
    }
    // Takes the link values from the blob itself and looks for one of them among the raw edges.
    // One match is enough to show that the extractor reads the link array rather than handing on
    // its index.
    bool linked = false;
    const NavFloorBlob &blob = *floor->m_navFloorBlob;
    for (u32 h = 0; h < blob.GetHalfEdgeCount(); ++h)
        if (NavHalfEdgeWord::IsLink(blob.GetHalfEdgeWord(h))) {
            const i32 expected =
                blob.m_linkEdgeIndices.GetValues()[NavHalfEdgeWord::GetIndex(blob.GetHalfEdgeWord(h))];
            for (const RawEdge *e : region)
                linked = linked || e->m_link == expected;
        }
    EXPECT_TRUE(linked);
    EXPECT_DOUBLE_EQ(RegionArea(0), 1024.0);
}

TEST_F(FloorRebuildTest, AHoleIsOneObstacleLoopTravelledAroundIt) {
    Rebuild(GridFloor(nullptr, true), {});
    const auto hole = RawWithOwnerBit(RawEdgeOwner_ObstacleLoop);
    // One edge for each side of the missing square.
    ASSERT_EQ(hole.size(), 4u);
    for (const RawEdge *e : hole) {
        EXPECT_EQ(e->m_owner, RawEdgeOwner_ObstacleLoop);
        EXPECT_EQ(e->m_navTagIdx, -1);
        EXPECT_EQ(e->m_type, u32(NavHalfEdgeType_Obstacle));
    }
    // Stored against the half-edges: counter-clockwise around the hole, its inside on the left.
    for (const RawEdge *e : hole)
        if (e->m_start.y == 8 && e->m_end.y == 8) {
            EXPECT_EQ(e->GetLeavingEnd(), (CoordPos{8, 8}));
            EXPECT_EQ(e->GetArrivingEnd(), (CoordPos{16, 8}));
        }
    // The obstacle's edges are emitted for the region around it only.
    bool closed = false;
    EXPECT_DOUBLE_EQ(RegionArea(0, &closed), 1024.0 - 64.0);
    EXPECT_TRUE(closed);
    // The hole makes no region of its own, so its four edges add to the sixteen outer ones of
    // region 0.
    EXPECT_EQ(output.m_regions.GetSize(), 1u);
    EXPECT_EQ(EdgesOf(0), 16u + 4u);
}

TEST_F(FloorRebuildTest, NavTagBordersComeOncePerSideAndAreEmittedTwice) {
    Rebuild(GridFloor([](int x, int) { return x < 16 ? 0 : 1; }), {});
    // The border at x = 16 is four squares long. Each square beside it brings its own raw edge,
    // four with NavTag 0 and four with NavTag 1.
    u32 borders[2] = {0, 0};
    for (u32 i = 0; i < rawEdges.GetCount(); ++i)
        if (rawEdges[i].m_type == NavHalfEdgeType_NavTagBoundary) {
            EXPECT_EQ(rawEdges[i].m_link, -1);
            ++borders[rawEdges[i].m_navTagIdx];
        }
    EXPECT_EQ(borders[0], 4u);
    EXPECT_EQ(borders[1], 4u);
    bool closed0 = false, closed1 = false;
    // Each half is 16 by 32 pixels, which is 512.
    EXPECT_DOUBLE_EQ(RegionArea(0, &closed0), 512.0);
    EXPECT_DOUBLE_EQ(RegionArea(1, &closed1), 512.0);
    EXPECT_TRUE(closed0 && closed1);
    // A half has four outer pieces on its long side and two on each short one. The eight raw
    // border edges have become four pieces by now, and each is emitted once for either region.
    EXPECT_EQ(EdgesOf(0), 8u + 4u); // its outer sides and the shared border
    EXPECT_EQ(EdgesOf(1), 8u + 4u);
}

TEST_F(FloorRebuildTest, TagVolumesChangeTheWinnerNeverTheExtent) {
    // 10 by 7 pixels, so it covers 70.
    const std::vector<CoordPos> inner = {{4, 4}, {4, 11}, {14, 11}, {14, 4}};
    struct Case {
        const char *name;
        std::function<int(int, int)> floorTags;
        std::vector<Volume> volumes;
        // The expected area of each region by NavTag index. A region missing here fails the test
        // when the sweep reports it.
        std::map<i32, double> areas;
    };
    const Case cases[] = {
        {"higher inside", nullptr, {{inner, 1}}, {{0, 1024.0 - 70.0}, {1, 70.0}}},
        {"lower inside", [](int, int) { return 1; }, {{inner, 0}}, {{1, 1024.0}}},
        {"overlapping",
         nullptr,
         {{inner, 2}, {{{10, 2}, {10, 9}, {20, 9}, {20, 2}}, 1}},
         {{0, 1024.0 - 70.0 - 50.0}, {2, 70.0}, {1, 70.0 - 4 * 5}}}, // they share 4 x 5 pixels
        {"on the floor's edge",
         nullptr,
         {{{{0, 4}, {0, 11}, {14, 11}, {14, 4}}, 1}},
         {{0, 1024.0 - 98.0}, {1, 98.0}}},
        {"inside the hole", [](int, int) { return 0; }, {{{{10, 10}, {10, 14}, {14, 14}, {14, 10}}, 1}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool hole = std::string(c.name) == "inside the hole";
        if (hole) {
            // A volume wholly inside the hole is not on the floor: it slices to nothing.
            navtest::TestFloor f = GridFloor(nullptr, true);
            image = navtest::TestMesh::BuildFloor(f, 32);
            NavFloor *holed = navtest::CreateRuntimeFloor(image, *database);
            Ptr<TagVolume> v = MakeVolume(c.volumes[0]);
            TagVolumeSlicer::Polylines loops;
            EXPECT_EQ(TagVolumeSlicer(database, holed, workingMemory).Slice(*v, &loops, nullptr),
                      TagVolumeSlicer::Result_Sliced);
            EXPECT_TRUE(loops.IsEmpty());
            loops.ClearAndRelease();
            v.Reset();
            holed->Release();
            continue;
        }
        Rebuild(GridFloor(c.floorTags), c.volumes);
        double total = 0;
        for (uptr r = 0; r < output.m_regions.GetSize(); ++r) {
            bool closed = false;
            const double area = RegionArea(output.m_regions[r], &closed);
            EXPECT_TRUE(closed) << output.m_regions[r];
            total += area;
            // An ASSERT, because at() below would throw for a region that is not in the map.
            ASSERT_TRUE(c.areas.count(output.m_regions[r])) << output.m_regions[r];
            EXPECT_DOUBLE_EQ(area, c.areas.at(output.m_regions[r])) << output.m_regions[r];
        }
        // Volumes only move ground from one region to another, so the sum stays at 32 x 32
        // whatever the case. Together with the count below it also shows that no expected region
        // is missing.
        EXPECT_DOUBLE_EQ(total, 1024.0);
        EXPECT_EQ(output.m_regions.GetSize(), c.areas.size());
        // The next case starts again.
        ResetRebuild();
    }
}

// All the loops of one region's NavTag, and all those of one volume, wind as one owner: inside a
// hole of either the outer loop's winding is cancelled, so an island or a pit keeps its own NavTag.
TEST_F(FloorRebuildTest, IslandsAndPitsKeepTheirOwnNavTag) {
    // The square at (8, 8) keeps the lower NavTag 0 although NavTag 1 surrounds it. If the outer
    // loop still counted inside the island, the greater index would win there.
    Rebuild(GridFloor([](int x, int y) { return x == 8 && y == 8 ? 0 : 1; }), {});
    EXPECT_DOUBLE_EQ(RegionArea(0), 64.0);
    EXPECT_DOUBLE_EQ(RegionArea(1), 960.0);
    ResetRebuild();

    // A pit round (16, 16) reaches below the range: the volume's footprint is a ring of two loops.
    navtest::TestFloor pitted = GridFloor();
    // Lowers a vertex the triangles already use. The ground falls from 0 at its six neighbours to
    // -8 here, so it passes -1 at 1/8 of the way in.
    pitted.vertices[pitted.Vertex(16, 16)].altitude = -8.0f;
    Rebuild(pitted, {{{{4, 4}, {4, 28}, {28, 28}, {28, 4}}, 1, -1.0f, 1.0f}});
    // The outer loop and the pit's border are two loops of one volume and count as one contour.
    EXPECT_EQ(extractor.m_tagVolumeContourCount, 1u);
    // The pit's border at -1 passes 7/8 of the way out along its six edges: a hexagon of 147.
    EXPECT_DOUBLE_EQ(RegionArea(1), 576.0 - 147.0);
    EXPECT_DOUBLE_EQ(RegionArea(0), 1024.0 - 576.0 + 147.0);
}

TEST_F(FloorRebuildTest, VerticalPiecesLeaveTheirRegionOnTheLeft) {
    Rebuild(GridFloor(), {{{{4, 4}, {4, 11}, {14, 11}, {14, 4}}, 1}});
    // Without this flag the test would pass when no edge at x = 4 came out at all.
    bool westSeen = false;
    for (const ClassifiedEdge &e : output.m_edges) {
        if (e.m_start.x != 4 || e.m_end.x != 4) continue;
        westSeen = true;
        // The volume lies east of its west side, the outer region west of it.
        EXPECT_EQ(e.m_direction, e.m_region == 1 ? 1 : -1) << e.m_region;
    }
    EXPECT_TRUE(westSeen);
}

TEST_F(FloorRebuildTest, UnsortedSubEdgesAreReportedAndTheSweepGoesOn) {
    RawEdge region;
    region.m_owner = RawEdgeOwner_RegionContour;
    region.m_navTagIdx = 0;
    // Handed to the sweep directly, without extraction or sorting, since the earlier stages would
    // not give such pieces. They all point to the one raw edge above, which has to outlive the
    // sweep.
    std::vector<SubEdge> pieces(3);
    pieces[0].m_start = {0, 0}, pieces[0].m_end = {8, 0}, pieces[0].m_side = 1;
    pieces[1].m_start = {8, 8}, pieces[1].m_end = {0, 8}, pieces[1].m_side = 1; // ends the wrong way round
    pieces[2].m_start = {4, 4}, pieces[2].m_end = {4, 4}, pieces[2].m_side = 1; // a point
    for (SubEdge &p : pieces)
        p.m_rawEdge = &region;
    SweepLine sweep(pieces.data(), u32(pieces.size()), &output);
    // The same result as for sorted input: the message in the log is the only sign of the bad
    // piece.
    EXPECT_EQ(sweep.Run(), 1);
    EXPECT_TRUE(log.Saw("start and end of the edge should be sorted"));
}

// Each stage draws what it worked on: the slicer its pieces and loops, the sweep its input and
// each examined piece with the owners on both sides.
TEST_F(FloorRebuildTest, StagesDrawIntoAnOpenDisplayList) {
    navtest::TestFloor flat;
    flat.AddSquare(0, 0, 32, 32);
    image = navtest::TestMesh::BuildFloor(flat, 32);
    floor = navtest::CreateRuntimeFloor(image, *database);
    Ptr<TagVolume> volume = MakeVolume({{{5, 5}, {5, 12}, {15, 12}, {15, 5}}, 1});
    DisplayListManager manager;
    {
        // Slice takes the scope as an optional last argument, and the other tests pass null. This
        // block ends the slicer's list before the sweep's own list is opened.
        DisplayListScope scope(&manager, true);
        TagVolumeSlicer::Polylines loops;
        ASSERT_EQ(TagVolumeSlicer(database, floor, workingMemory).Slice(*volume, &loops, &scope),
                  TagVolumeSlicer::Result_Sliced);
        const DisplayList &list = *scope.GetDisplayList();
        EXPECT_EQ(list.m_shapes.GetSize(), 8u); // four contour pieces, then the loop's four segments
        for (const DisplayListShape &shape : list.m_shapes)
            EXPECT_EQ(shape.m_type, u32(DisplayShape_Arrow));
        loops.ClearAndRelease();
    }
    RawEdge region;
    // The kind of owner with the number 3 beside it, which shows up as F-3 in the text drawn for
    // the input.
    region.m_owner = RawEdgeOwner_RegionContour | 3;
    SubEdge piece;
    piece.m_start = {0, 0}, piece.m_end = {8, 0}, piece.m_side = 1, piece.m_rawEdge = &region;
    DisplayListScope scope(&manager, true);
    SweepLine sweep(&piece, 1, &output);
    // Unset in the other tests, where the sweep draws nothing.
    sweep.m_displayList = &scope;
    sweep.Run();
    const DisplayList &list = *scope.GetDisplayList();
    std::vector<std::string> texts;
    for (const DisplayListText &t : list.m_texts)
        texts.push_back(t.m_text.GetData());
    // First the label of the input edge, then the examined piece: its owner is listed on the left
    // and nothing on the right, because a single edge has covered ground on one side only.
    EXPECT_EQ(texts, (std::vector<std::string>{"F-3", "<-L[F(3 )] R[]"}));
}

TEST(SweepLineCoveringTest, OwnersStayInOrderAndLeaveAtZero) {
    Covering c;
    // The arguments are the owner, its NavTag and the change of its winding. Owners go in as 5,
    // the region contour and 2, and are kept in ascending order, so 2 comes first and the contour
    // last.
    SweepLine::AddToCovering(c, 5, 1, 1);
    SweepLine::AddToCovering(c, RawEdgeOwner_RegionContour, 0, 1);
    SweepLine::AddToCovering(c, 2, 3, 1);
    ASSERT_EQ(c.GetSize(), 3u);
    EXPECT_EQ(c[0].m_owner, 2u);
    EXPECT_EQ(c[2].m_owner, RawEdgeOwner_RegionContour);
    EXPECT_EQ(SweepLine::GetRegionNavTag(c), 3);
    // Takes the winding of owner 2 from 1 to 0, which removes the entry. The greatest NavTag left
    // is then the 1 of owner 5.
    SweepLine::AddToCovering(c, 2, 3, -1);
    EXPECT_EQ(c.GetSize(), 2u);
    EXPECT_EQ(SweepLine::GetRegionNavTag(c), 1);
    Covering hole;
    // An obstacle loop wins over any NavTag: once merged into c it gives -1, although owner 5 with
    // NavTag 1 is still there. It counts as the same obstacle on both sides only after the merge,
    // when both coverings hold it.
    SweepLine::AddToCovering(hole, RawEdgeOwner_ObstacleLoop | 4, -1, 1);
    EXPECT_FALSE(SweepLine::SameObstacleOnBothSides(c, hole));
    SweepLine::MergeCoverings(c, hole);
    EXPECT_TRUE(SweepLine::SameObstacleOnBothSides(c, hole));
    EXPECT_EQ(SweepLine::GetRegionNavTag(c), -1);
    EXPECT_NE(SweepLine::HasCoveringOwner(c, RawEdgeOwner_ObstacleLoop), nullptr);
}

} // namespace

namespace {

// Random rectangles of random NavTags over four floors: each region's edges close into cycles
// around it, no edge is emitted twice for a region, and each region's area is the number of pixels
// whose winner (the greatest NavTag covering them, on the floor) it is.
TEST_F(FloorRebuildTest, RegionsAreBoundedByTheirWinnersPixels) {
    // The fixed seed gives the same rounds on every run with the same standard library, so a
    // failing round can be repeated from its trace.
    std::mt19937 rng(31);
    for (int floorKind = 0; floorKind < 4; ++floorKind)
        for (int round = 0; round < 25; ++round) {
            SCOPED_TRACE(testing::Message() << "floor " << floorKind << " round " << round);
            // Flat, with a hole, two halves, and an island of NavTag 0 in a floor of NavTag 1.
            auto floorTag = [floorKind](int x, int y) {
                // Asked both for the corners of 8-pixel squares and for single pixels. The answers
                // agree because each limit used here is a multiple of 8.
                if (floorKind == 3) return x >= 8 && x < 16 && y >= 8 && y < 16 ? 0 : 1;
                return floorKind == 2 && x >= 16 ? 1 : 0;
            };
            const bool hole = floorKind == 1;
            std::vector<Volume> vs;
            // Corners reach three pixels past the cell on every side, so some volumes cross the
            // border or miss the floor altogether.
            std::uniform_int_distribution<int> corner(-3, 35), count(1, 3), tag(0, 4);
            for (int v = count(rng); v-- > 0;) {
                int x0 = corner(rng), x1 = corner(rng), y0 = corner(rng), y1 = corner(rng);
                if (x0 > x1) std::swap(x0, x1);
                if (y0 > y1) std::swap(y0, y1);
                // Drops rectangles thinner than two pixels, so a round may end up with no volume
                // at all.
                if (x1 - x0 < 2 || y1 - y0 < 2) continue;
                // The lowest corner comes first and the highest third. The filter and the pixel
                // count below read the limits from contour[0] and contour[2].
                vs.push_back({{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}, tag(rng)});
            }
            // Keep only volumes that reach the floor (a slice must give loops).
            std::vector<Volume> kept;
            for (const Volume &v : vs) {
                const int x0 = v.contour[0].x, y0 = v.contour[0].y, x1 = v.contour[2].x, y1 = v.contour[2].y;
                const bool inHoleOnly = hole && x0 >= 8 && x1 <= 16 && y0 >= 8 && y1 <= 16;
                // The comparisons are strict: a volume that only touches the cell's border covers
                // none of the floor.
                if (x1 > 0 && y1 > 0 && x0 < 32 && y0 < 32 && !inHoleOnly) kept.push_back(v);
            }
            Rebuild(GridFloor(floorTag, hole), kept);
            std::map<i32, double> expected;
            for (int x = 0; x < 32; ++x)
                for (int y = 0; y < 32; ++y) {
                    if (hole && x >= 8 && x < 16 && y >= 8 && y < 16) continue;
                    // The floor's own NavTag takes part in the contest, so a volume with a lower
                    // one changes nothing. Pixels count from the low limit up to but not including
                    // the high one: a side from 4 to 14 covers ten columns.
                    i32 winner = floorTag(x, y);
                    for (const Volume &v : kept)
                        if (x >= v.contour[0].x && x < v.contour[2].x && y >= v.contour[0].y &&
                            y < v.contour[2].y)
                            winner = std::max(winner, v.navTagIdx);
                    expected[winner] += 1.0;
                }
            std::map<i32, double> got;
            // The region is part of the key, since an edge between two regions is rightly emitted
            // once for each.
            std::set<std::tuple<i32, int, int, int, int>> seen;
            for (const ClassifiedEdge &e : output.m_edges)
                EXPECT_TRUE(seen.insert({e.m_region, e.m_start.x, e.m_start.y, e.m_end.x, e.m_end.y}).second)
                    << "emitted twice for region " << e.m_region;
            for (uptr r = 0; r < output.m_regions.GetSize(); ++r) {
                bool closed = false;
                got[output.m_regions[r]] = RegionArea(output.m_regions[r], &closed);
                EXPECT_TRUE(closed) << "region " << output.m_regions[r];
            }
            // Compares whole maps, so a region the pixels do not know fails as surely as a missing
            // one. Exact comparison works because the corners are whole pixels.
            EXPECT_EQ(got, expected);
            ResetRebuild();
        }
}

TEST_F(FloorRebuildTest, VolumesAndNavTagsOfAFloor) {
    navtest::TestFloor square;
    square.AddSquare(4, 4, 12, 12);
    // The floor brings two NavTags of its own, so indices for new ones start at 2.
    square.navTags = {{}, {7}};
    image = navtest::TestMesh::BuildFloor(square, 32);
    floor = navtest::CreateRuntimeFloor(image, *database);
    ASSERT_NE(floor, nullptr);
    RawEdgeExtractor extractor(database, floor->m_navFloorBlob, floor->m_cellPos);
    // Boxes touching the floor's box (x from 4 pixels) count; altitudes touching the floor's too.
    struct Case {
        float maxX, altMin;
        bool taken;
    };
    // The floor begins at 4 x 1.28 = 5.12 and lies at altitude 0. The first and third boxes just
    // touch it and the other two miss it by 0.01. The contour, 0 to 3 pixels, is off the floor in
    // each case, so it is the box that decides.
    const Case cases[] = {
        {5.12f, -1.0f, true}, {5.11f, -1.0f, false}, {20.0f, 0.0f, true}, {20.0f, 0.01f, false}};
    for (const Case &c : cases) {
        Ptr<TagVolume> v = MakeVolume({{{0, 0}, {0, 3}, {3, 3}, {3, 0}}, 1});
        TagVolumeDatabaseExtent *extent = v->m_dbData.GetExtentOfDatabase(0);
        extent->m_box.m_min = {0, 0, c.altMin};
        extent->m_box.m_max = {c.maxX, 10, 1};
        const TagVolume *candidate = v.Get();
        Array<const TagVolume *> taken;
        extractor.CollectTagVolumes(&candidate, 1, taken);
        EXPECT_EQ(taken.GetSize(), c.taken ? 1u : 0u) << c.maxX << " " << c.altMin;
    }
    // Equal NavTags share one new index; one equal to a floor NavTag still gets a new one.
    std::vector<Ptr<TagVolume>> tagged;
    for (const std::vector<u32> &words : {std::vector<u32>{7}, std::vector<u32>{3}, std::vector<u32>{3}}) {
        tagged.push_back(MakeVolume({{{0, 0}, {0, 3}, {3, 3}, {3, 0}}, 0}));
        tagged.back()->m_navTag.m_words.Clear();
        for (u32 w : words)
            tagged.back()->m_navTag.m_words.PushBack(w);
    }
    // Plain pointers; tagged keeps the volumes alive while the extractor reads them.
    const TagVolume *list[3] = {tagged[0].Get(), tagged[1].Get(), tagged[2].Get()};
    Array<DynamicNavTag> table;
    Array<i32> perVolume;
    ASSERT_TRUE(extractor.ExtractNavTags(list, 3, table, perVolume));
    ASSERT_EQ(table.GetSize(), 4u);
    // The table holds the floor's {} and {7}, then the new {3} and {7}. The first volume gets
    // index 3 and the two with the word 3 share index 2, so the new entries do not follow the
    // order of the volumes.
    EXPECT_EQ(std::vector<i32>(perVolume.begin(), perVolume.end()), (std::vector<i32>{3, 2, 2}));
    EXPECT_EQ(table[1].m_words[0], 7u);
    EXPECT_EQ(table[2].m_words[0], 3u);
    EXPECT_EQ(table[3].m_words[0], 7u);
}

TEST_F(FloorRebuildTest, ALinkOrNavTagOutsideTheFloorsArraysIsNotRead) {
    image = navtest::TestMesh::BuildFloor(GridFloor(), 32);
    NavFloorBlob &blob = *reinterpret_cast<NavFloorBlob *>(image.data());
    u32 damaged = ~0u;
    for (u32 h = 0; h < blob.GetHalfEdgeCount() && damaged == ~0u; ++h)
        if (NavHalfEdgeWord::IsLink(blob.m_halfEdges.GetValues()[h])) {
            u32 &word = blob.m_halfEdges.GetValues()[h];
            // Replaces the low 14 bits, which hold the index, and keeps the rest, so the word
            // still reads as a link but points far past the end of the link array.
            word = (word & ~0x3FFFu) | 0x3FF0u;
            damaged = h;
        }
    // The floor has two NavTags, so an index of 40 is out of range too.
    blob.m_triangleNavTagIndices.GetValues()[0] = 40;
    ASSERT_NE(damaged, ~0u);
    ASSERT_TRUE(rawEdges.Init(workingMemory));
    // Reads the damaged image directly, with no runtime floor made from it.
    RawEdgeExtractor extractor(database, &blob, {0, 0});
    ASSERT_TRUE(extractor.ExtractFloorEdges(workingMemory, rawEdges));
    EXPECT_EQ(rawEdges.GetCount(), 16u); // the floor is extracted, without that link
    u32 unlinked = 0;
    for (u32 i = 0; i < rawEdges.GetCount(); ++i)
        unlinked += rawEdges[i].m_link == -1;
    EXPECT_EQ(unlinked, 1u);
    EXPECT_TRUE(log.Saw("links: extracted without it"));
    EXPECT_TRUE(log.Saw("NavTags: it takes the first"));
    // The bad index must not travel on into the raw edges, where later stages would take it for a
    // real NavTag.
    for (u32 i = 0; i < rawEdges.GetCount(); ++i)
        EXPECT_LT(rawEdges[i].m_navTagIdx, 2);
}

} // namespace

namespace {

// Random convex prisms, their sides at any slope: the sweep meets crossings snapped to the pixel
// grid. However they overlap, the regions still close and share out exactly the floor.
TEST_F(FloorRebuildTest, SlopedVolumesShareOutTheFloor) {
    std::mt19937 rng(5);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const bool hole = round % 2 == 1;
        std::vector<Volume> vs;
        // With a spread of 10 round the centre, contours reach from -10 to 42 and often hang over
        // the cell's border.
        std::uniform_int_distribution<int> centre(0, 32), tag(0, 3);
        for (int v = 0; v < 3; ++v) {
            const int cx = centre(rng), cy = centre(rng);
            const std::vector<CoordPos> hull = navtest::RandomConvexContour(rng, cx, cy, 10);
            // A hull of fewer than three points encloses nothing and is dropped here.
            if (hull.size() >= 3) vs.push_back({hull, tag(rng)});
        }
        // Each volume is sliced first: one that gives no loop on this floor is left out.
        image = navtest::TestMesh::BuildFloor(GridFloor(nullptr, hole), 32);
        NavFloor *probe = navtest::CreateRuntimeFloor(image, *database);
        std::vector<Volume> kept;
        for (const Volume &v : vs) {
            Ptr<TagVolume> volume = MakeVolume(v);
            TagVolumeSlicer::Polylines loops;
            const u8 result = TagVolumeSlicer(database, probe, workingMemory).Slice(*volume, &loops, nullptr);
            EXPECT_NE(result, TagVolumeSlicer::Result_Failed);
            // A volume off the floor still reports Result_Sliced, but with no loops, so both
            // conditions are needed to keep it.
            if (result == TagVolumeSlicer::Result_Sliced && !loops.IsEmpty()) kept.push_back(v);
        }
        // The probe goes before Rebuild, which builds its own floor and writes over image.
        probe->Release();
        Rebuild(GridFloor(nullptr, hole), kept);
        double total = 0;
        for (uptr r = 0; r < output.m_regions.GetSize(); ++r) {
            bool closed = false;
            total += RegionArea(output.m_regions[r], &closed);
            EXPECT_TRUE(closed) << "region " << output.m_regions[r];
        }
        // Snapping moves the crossings, so the area of a single region is not predicted here. The
        // sum is, because a crossing that moves gives one region what it takes from its neighbour.
        EXPECT_DOUBLE_EQ(total, hole ? 960.0 : 1024.0);
        ResetRebuild();
    }
}

} // namespace
