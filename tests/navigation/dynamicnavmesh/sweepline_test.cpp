#include "navigation/dynamicnavmesh/rebuildworld.h"
#include "navigation/support/basesystemtest.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/dynamicnavmesh/edgeintersector.h"
#include "wendralruntime/dynamicnavmesh/rawedgeextractor.h"
#include "wendralruntime/dynamicnavmesh/sweepline.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/querysystem/workingmemory.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/tagvolume.h"
#include "wendralruntime/world/world.h"

#include <map>
#include <random>
#include <vector>

using namespace Ostra;

namespace {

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
            if (hole && x == 8 && y == 8) continue;
            const u32 a = floor.Vertex(x, y), b = floor.Vertex(x + 8, y), c = floor.Vertex(x + 8, y + 8),
                      d = floor.Vertex(x, y + 8);
            floor.AddTriangle(a, b, c);
            floor.AddTriangle(a, c, d);
            const u16 tag = tagOf ? u16(tagOf(x, y)) : 0;
            floor.triangleNavTags.push_back(tag);
            floor.triangleNavTags.push_back(tag);
        }
    floor.navTags = {{}, {7}};
    return floor;
}

class FloorRebuildTest : public navtest::BaseSystemTest, protected navtest::RebuildWorld {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        Start();
        workingMemory = new WorkingMemory();
    }
    void TearDown() override {
        rawEdges.ReleaseWorkingMemoryBuffer();
        output.Clear();
        output.m_edges.ClearAndRelease();
        output.m_regions.ClearAndRelease();
        subEdges.ClearAndRelease();
        volumes.clear();
        if (floor) floor->Release();
        workingMemory->CheckAllBuffersReleased();
        delete workingMemory;
        Stop();
        BaseSystemTest::TearDown();
    }
    Ptr<TagVolume> MakeVolume(const Volume &v) {
        return RebuildWorld::MakeVolume(v.contour, v.altMin, v.altMax);
    }
    // Raw edges of the floor and the volumes, cut into sub-edges, swept.
    void Rebuild(const navtest::TestFloor &testFloor, const std::vector<Volume> &vs) {
        image = navtest::TestMesh::BuildFloor(testFloor, 32);
        floor = navtest::CreateRuntimeFloor(image, *database);
        ASSERT_NE(floor, nullptr);
        ASSERT_TRUE(rawEdges.Init(workingMemory));
        RawEdgeExtractor extractor(database, floor->m_navFloorBlob, floor->m_cellPos);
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
        SortSubEdgesForSweep(subEdges.GetData(), u32(subEdges.GetSize()));
        for (u32 i = 0; i < subEdges.GetSize(); ++i)
            subEdges[i].m_number = i;
        SweepLine sweep(subEdges.GetData(), u32(subEdges.GetSize()), &output);
        EXPECT_EQ(sweep.Run(), 1);
    }
    std::vector<const RawEdge *> RawWithOwnerBit(u32 bit) const {
        std::vector<const RawEdge *> out;
        for (u32 i = 0; i < rawEdges.GetCount(); ++i)
            if (rawEdges[i].m_owner & bit) out.push_back(&rawEdges[i]);
        return out;
    }
    // Twice the signed area enclosed by a region's edges walked by their directions, and whether
    // every vertex is entered as often as it is left.
    double RegionArea(i32 region, bool *closed = nullptr) const {
        double twice = 0;
        std::map<std::pair<int, int>, int> balance;
        for (const ClassifiedEdge &e : output.m_edges) {
            if (e.m_region != region) continue;
            // +1 walks from start to end, except along a vertical edge, walked downwards.
            const bool forward = (e.m_start.x < e.m_end.x ? e.m_direction : -e.m_direction) > 0;
            const CoordPos &a = forward ? e.m_start : e.m_end, &b = forward ? e.m_end : e.m_start;
            twice += double(a.x) * b.y - double(b.x) * a.y;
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
    navtest::BlobImage image;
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
    EXPECT_EQ(region.size(), 16u);
    for (const RawEdge *e : region) {
        EXPECT_EQ(e->m_owner, RawEdgeOwner_RegionContour);
        EXPECT_LE(e->m_type, u32(NavHalfEdgeType_CellBoundarySouth));
        EXPECT_EQ(e->m_navTagIdx, 0);
        ASSERT_GE(e->m_link, 0);
        EXPECT_LT(u32(e->m_link), floor->m_navFloorBlob->m_linkEdgeIndices.GetCount() + 4);
    }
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
    EXPECT_EQ(output.m_regions.GetSize(), 1u);
    EXPECT_EQ(EdgesOf(0), 16u + 4u);
}

TEST_F(FloorRebuildTest, NavTagBordersComeOncePerSideAndAreEmittedTwice) {
    Rebuild(GridFloor([](int x, int) { return x < 16 ? 0 : 1; }), {});
    u32 borders[2] = {0, 0};
    for (u32 i = 0; i < rawEdges.GetCount(); ++i)
        if (rawEdges[i].m_type == NavHalfEdgeType_NavTagBoundary) {
            EXPECT_EQ(rawEdges[i].m_link, -1);
            ++borders[rawEdges[i].m_navTagIdx];
        }
    EXPECT_EQ(borders[0], 4u);
    EXPECT_EQ(borders[1], 4u);
    bool closed0 = false, closed1 = false;
    EXPECT_DOUBLE_EQ(RegionArea(0, &closed0), 512.0);
    EXPECT_DOUBLE_EQ(RegionArea(1, &closed1), 512.0);
    EXPECT_TRUE(closed0 && closed1);
    EXPECT_EQ(EdgesOf(0), 8u + 4u); // its outer sides and the shared border
    EXPECT_EQ(EdgesOf(1), 8u + 4u);
}

TEST_F(FloorRebuildTest, TagVolumesChangeTheWinnerNeverTheExtent) {
    const std::vector<CoordPos> inner = {{4, 4}, {4, 11}, {14, 11}, {14, 4}};
    struct Case {
        const char *name;
        std::function<int(int, int)> floorTags;
        std::vector<Volume> volumes;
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
            ASSERT_TRUE(c.areas.count(output.m_regions[r])) << output.m_regions[r];
            EXPECT_DOUBLE_EQ(area, c.areas.at(output.m_regions[r])) << output.m_regions[r];
        }
        EXPECT_DOUBLE_EQ(total, 1024.0);
        EXPECT_EQ(output.m_regions.GetSize(), c.areas.size());
        // The next case starts again.
        rawEdges.ReleaseWorkingMemoryBuffer();
        output.Clear();
        subEdges.Clear();
        volumes.clear();
        floor->Release();
        floor = nullptr;
    }
}

TEST_F(FloorRebuildTest, VerticalPiecesLeaveTheirRegionOnTheLeft) {
    Rebuild(GridFloor(), {{{{4, 4}, {4, 11}, {14, 11}, {14, 4}}, 1}});
    bool westSeen = false;
    for (const ClassifiedEdge &e : output.m_edges) {
        if (e.m_start.x != 4 || e.m_end.x != 4) continue;
        westSeen = true;
        // The volume lies east of its west side, the outer region west of it.
        EXPECT_EQ(e.m_direction, e.m_region == 1 ? 1 : -1) << e.m_region;
    }
    EXPECT_TRUE(westSeen);
}

TEST(SweepLineCoveringTest, OwnersStayInOrderAndLeaveAtZero) {
    Covering c;
    SweepLine::AddToCovering(c, 5, 1, 1);
    SweepLine::AddToCovering(c, RawEdgeOwner_RegionContour, 0, 1);
    SweepLine::AddToCovering(c, 2, 3, 1);
    ASSERT_EQ(c.GetSize(), 3u);
    EXPECT_EQ(c[0].m_owner, 2u);
    EXPECT_EQ(c[2].m_owner, RawEdgeOwner_RegionContour);
    EXPECT_EQ(SweepLine::GetRegionNavTag(c), 3);
    SweepLine::AddToCovering(c, 2, 3, -1);
    EXPECT_EQ(c.GetSize(), 2u);
    EXPECT_EQ(SweepLine::GetRegionNavTag(c), 1);
    Covering hole;
    SweepLine::AddToCovering(hole, RawEdgeOwner_ObstacleLoop | 4, -1, 1);
    EXPECT_FALSE(SweepLine::SameObstacleOnBothSides(c, hole));
    SweepLine::MergeCoverings(c, hole);
    EXPECT_TRUE(SweepLine::SameObstacleOnBothSides(c, hole));
    EXPECT_EQ(SweepLine::GetRegionNavTag(c), -1);
    EXPECT_NE(SweepLine::HasCoveringOwner(c, RawEdgeOwner_ObstacleLoop), nullptr);
}

} // namespace
