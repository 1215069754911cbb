#include "navigation/support/basesystemtest.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/dynamicnavmesh/contourlineextractor.h"
#include "wendralruntime/querysystem/workingmemory.h"

#include <vector>

using namespace Ostra;

namespace {

class ContourLineExtractorTest : public navtest::BaseSystemTest {
protected:
    // The pieces of the floor in [altMin, altMax] touching the box (the whole cell by default).
    std::vector<SliceEdge> Extract(const navtest::TestFloor &floor, float altMin, float altMax,
                                   Box2i box = Box2i(-1, -1, 33, 33), bool maskAll = true) {
        image = navtest::TestMesh::BuildFloor(floor, 32);
        const NavFloorBlob &blob = *reinterpret_cast<const NavFloorBlob *>(image.data());
        std::vector<Vec3f> positions;
        for (u32 v = 0; v < blob.GetVertexCount(); ++v)
            positions.push_back({float(blob.m_vertices.GetValues()[v].x),
                                 float(blob.m_vertices.GetValues()[v].y), blob.m_altitudes.GetValues()[v]});
        std::vector<u32> mask((blob.GetTriangleCount() + 31) / 32, maskAll ? ~0u : 0u);
        ContourLineExtractor extractor(nullptr, &blob, positions.data(), mask.data(), box, altMin, altMax);
        WorkingMemory workingMemory;
        Array<SliceEdge> out;
        EXPECT_TRUE(extractor.Extract(&workingMemory, &out));
        workingMemory.CheckAllBuffersReleased();
        EXPECT_FALSE(log.Saw("must has realeased"));
        return std::vector<SliceEdge>(out.begin(), out.end());
    }
    static u32 CountType(const std::vector<SliceEdge> &edges, u32 type) {
        u32 n = 0;
        for (const SliceEdge &e : edges)
            n += e.m_type == type;
        return n;
    }
    // The piece's first and second point in its own direction.
    static CoordPos From(const SliceEdge &e) { return e.m_isReversed ? e.m_end : e.m_start; }
    static CoordPos To(const SliceEdge &e) { return e.m_isReversed ? e.m_start : e.m_end; }

    navtest::BlobImage image;
};

TEST_F(ContourLineExtractorTest, AFloorInsideTheRangeGivesItsWholeBorder) {
    struct Case {
        int x0, y0, x1, y1;
        float altMin, altMax;
        Box2i box;
        u32 obstacles, borders;
    };
    const Case cases[] = {
        {4, 4, 12, 12, -1, 1, Box2i(-1, -1, 33, 33), 4, 0},  // inside the cell: obstacle border
        {0, 0, 32, 32, -1, 1, Box2i(-1, -1, 33, 33), 0, 4},  // on the cell's sides
        {4, 4, 12, 12, -1, 1, Box2i(-1, -1, 5, 20), 3, 0},   // the east side misses the box
        {4, 4, 12, 12, 2, 3, Box2i(-1, -1, 33, 33), 0, 0},   // the floor is below the range
        {4, 4, 12, 12, -3, -2, Box2i(-1, -1, 33, 33), 0, 0}, // above it
    };
    for (const Case &c : cases) {
        navtest::TestFloor floor;
        floor.AddSquare(c.x0, c.y0, c.x1, c.y1);
        const auto edges = Extract(floor, c.altMin, c.altMax, c.box);
        EXPECT_EQ(CountType(edges, SliceEdgeType_Obstacle), c.obstacles) << c.x1 << " " << c.altMin;
        EXPECT_EQ(CountType(edges, SliceEdgeType_Border), c.borders) << c.x1 << " " << c.altMin;
        EXPECT_EQ(CountType(edges, SliceEdgeType_Iso), 0u);
        for (const SliceEdge &e : edges) {
            EXPECT_TRUE(IsLessXY(e.m_start, e.m_end));
            EXPECT_EQ(e.m_altitudeA, 0.0f);
        }
    }
    navtest::TestFloor floor;
    floor.AddSquare(4, 4, 12, 12);
    EXPECT_TRUE(Extract(floor, -1, 1, Box2i(-1, -1, 33, 33), false).empty()); // no triangle masked
}

TEST_F(ContourLineExtractorTest, ATriangleAcrossBothLevelsGivesOneIsoPieceAtEach) {
    navtest::TestFloor floor;
    const u32 a = floor.AddVertex(0, 0, 0.0f), b = floor.AddVertex(20, 0, 10.0f),
              c = floor.AddVertex(0, 20, 10.0f);
    floor.AddTriangle(a, b, c);
    const auto edges = Extract(floor, 2.0f, 6.0f);
    std::vector<float> isoLevels;
    for (const SliceEdge &e : edges)
        if (e.m_type == SliceEdgeType_Iso) isoLevels.push_back(e.m_altitudeA);
    EXPECT_EQ(isoLevels.size(), 2u);
    EXPECT_NE(std::find(isoLevels.begin(), isoLevels.end(), 2.0f), isoLevels.end());
    EXPECT_NE(std::find(isoLevels.begin(), isoLevels.end(), 6.0f), isoLevels.end());
    // The two sides from the low vertex cross both levels: only the piece between the crossings,
    // its altitudes in the half-edge's direction. The far side lies above the range.
    u32 borders = 0;
    for (const SliceEdge &e : edges) {
        if (e.m_type != SliceEdgeType_Border) continue; // the two short sides lie on the cell sides
        ++borders;
        const bool along = e.m_index == 0; // a -> b climbs
        EXPECT_EQ(From(e), along ? (CoordPos{4, 0}) : (CoordPos{0, 12}));
        EXPECT_EQ(To(e), along ? (CoordPos{12, 0}) : (CoordPos{0, 4}));
        EXPECT_EQ(e.m_altitudeA, along ? 2.0f : 6.0f);
    }
    EXPECT_EQ(borders, 2u);
    // The crossings give a closed boundary: every point is an end of exactly two pieces.
    std::vector<std::pair<CoordPos, int>> ends;
    for (const SliceEdge &e : edges)
        for (const CoordPos &p : {e.m_start, e.m_end}) {
            auto it = std::find_if(ends.begin(), ends.end(), [&](const auto &x) { return x.first == p; });
            if (it == ends.end())
                ends.push_back({p, 1});
            else
                ++it->second;
        }
    for (const auto &e : ends)
        EXPECT_EQ(e.second, 2) << e.first.x << "," << e.first.y;
}

TEST_F(ContourLineExtractorTest, NeighbourTrianglesShareTheirCrossings) {
    // A slope along x over two triangles and their shared diagonal: the iso pieces of both meet.
    navtest::TestFloor floor;
    const u32 a = floor.AddVertex(0, 0, 0.0f), b = floor.AddVertex(9, 0, 9.0f),
              c = floor.AddVertex(9, 7, 9.0f), d = floor.AddVertex(0, 7, 0.0f);
    floor.AddTriangle(a, b, c);
    floor.AddTriangle(a, c, d);
    const auto edges = Extract(floor, 3.3f, 20.0f);
    std::vector<SliceEdge> iso;
    for (const SliceEdge &e : edges)
        if (e.m_type == SliceEdgeType_Iso) iso.push_back(e);
    ASSERT_EQ(iso.size(), 2u);
    const bool meet = iso[0].m_start == iso[1].m_start || iso[0].m_start == iso[1].m_end ||
                      iso[0].m_end == iso[1].m_start || iso[0].m_end == iso[1].m_end;
    EXPECT_TRUE(meet);
    EXPECT_EQ(ContourLineExtractor::ComputeLevelPoint({0, 0, 0}, {9, 7, 9}, 3.3f),
              ContourLineExtractor::ComputeLevelPoint({9, 7, 9}, {0, 0, 0}, 3.3f));
    EXPECT_EQ(ContourLineExtractor::ComputeLevelPoint({0, 0, 0}, {-5, 3, 2}, 1.0f),
              (CoordPos{-3, 2})); // -2.5 away from 0
}

TEST_F(ContourLineExtractorTest, MissingWorkingMemoryFails) {
    navtest::TestFloor floor;
    floor.AddSquare(4, 4, 12, 12);
    image = navtest::TestMesh::BuildFloor(floor, 32);
    const NavFloorBlob &blob = *reinterpret_cast<const NavFloorBlob *>(image.data());
    std::vector<Vec3f> positions(blob.GetVertexCount());
    u32 mask = ~0u;
    ContourLineExtractor extractor(nullptr, &blob, positions.data(), &mask, Box2i(0, 0, 32, 32), -1, 1);
    WorkingMemory tiny(16, 16);
    Array<SliceEdge> out;
    EXPECT_FALSE(extractor.Extract(&tiny, &out));
}

} // namespace
