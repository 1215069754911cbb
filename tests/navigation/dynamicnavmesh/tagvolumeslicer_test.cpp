/*
 * Runs the tag volume slicer on small hand-built floors and checks the loops it returns, the
 * memory it leaves behind and the text it dumps. A test builds a floor, then a volume, then
 * slices; the helpers keep all three results in the fixture, so floor and volume must be set
 * before slicing. Expected shapes are compared as sets of directed segments, which makes the
 * loop's starting point irrelevant but not its direction. A randomised test then compares the
 * loops with an independent point-by-point inside test, and a last test covers the rounding of
 * world positions to cell pixels.
 */
#include "navigation/dynamicnavmesh/rebuildworld.h"
#include "navigation/support/basesystemtest.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/dynamicnavmesh/dynamicnavmeshqueryutils.h"
#include "wendralruntime/dynamicnavmesh/tagvolumeslicer.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/querysystem/workingmemory.h"
#include "wendralruntime/visualsystem/displaylistscope.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/tagvolume.h"
#include "wendralruntime/world/world.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

using namespace Ostra;

namespace {

using Segment = std::pair<std::pair<int, int>, std::pair<int, int>>;

// One cell (0, 0) of 32 pixels, 1.28 world units a pixel; tag volumes given in pixels.
class TagVolumeSlicerTest : public navtest::BaseSystemTest, protected navtest::RebuildWorld {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        Start();
    }
    // Undoes SetUp in reverse: what the test created goes before Stop() and the base teardown. The
    // null check matters because some tests never build a floor.
    void TearDown() override {
        loops.ClearAndRelease();
        volume.Reset();
        if (floor) floor->Release();
        Stop();
        BaseSystemTest::TearDown();
    }
    // Can be called repeatedly in one test, since the previous floor is released before the image
    // is overwritten. The ASSERT leaves this helper but not the calling test.
    void UseFloor(const navtest::TestFloor &testFloor) {
        if (floor) floor->Release();
        image = navtest::TestMesh::BuildFloor(testFloor, 32);
        floor = navtest::CreateRuntimeFloor(image, *database);
        ASSERT_NE(floor, nullptr);
    }
    void UseVolume(const std::vector<CoordPos> &pixels, float altMin, float altMax) {
        volume = MakeVolume(pixels, altMin, altMax);
    }
    // The buffer check runs while the slicer is still alive, so Slice() itself has to give its
    // buffers back; leaving that to the destructor would be too late. The log text is matched
    // letter for letter, so its spelling must stay equal to the message it looks for.
    u8 Slice(WorkingMemory &workingMemory) {
        TagVolumeSlicer slicer(database, floor, &workingMemory);
        const u8 result = slicer.Slice(*volume, &loops, nullptr);
        workingMemory.CheckAllBuffersReleased();
        EXPECT_FALSE(log.Saw("must has realeased"));
        return result;
    }
    u8 Slice() {
        WorkingMemory workingMemory;
        return Slice(workingMemory);
    }
    // A loop is stored as point pairs, start then end of each segment, so a four-sided loop holds
    // eight points and each corner appears twice. Hence the step of two.
    std::set<Segment> LoopSegments(uptr loop) const {
        std::set<Segment> out;
        const Array<CoordPos> &l = loops[loop];
        for (uptr i = 0; i + 1 < l.GetSize(); i += 2)
            out.insert({{l[i].x, l[i].y}, {l[i + 1].x, l[i + 1].y}});
        return out;
    }
    // Builds the expected value in the same form as LoopSegments from plain corners; the modulo
    // adds the closing segment from the last point to the first.
    static std::set<Segment> Ring(const std::vector<CoordPos> &points) {
        std::set<Segment> out;
        for (size_t i = 0; i < points.size(); ++i) {
            const CoordPos &a = points[i], &b = points[(i + 1) % points.size()];
            out.insert({{a.x, a.y}, {b.x, b.y}});
        }
        return out;
    }

    navtest::BlobImage image;
    // Held by hand, not by a smart pointer: released when replaced and in TearDown.
    NavFloor *floor = nullptr;
    Ptr<TagVolume> volume;
    // Kept between Slice() calls of one test, so a test that slices repeatedly has to clear it or
    // expect it to be untouched.
    TagVolumeSlicer::Polylines loops;
};

TEST_F(TagVolumeSlicerTest, VolumesThatMissTheFloorGiveNothing) {
    navtest::TestFloor flat;
    flat.AddSquare(0, 0, 32, 32);
    UseFloor(flat);
    struct Case {
        std::vector<CoordPos> contour;
        float altMin, altMax;
    };
    const Case cases[] = {
        {{{5, 5}, {5, 12}, {15, 12}, {15, 5}}, 0.5f, 2.0f},      // above the floor's altitudes
        {{{5, 5}, {5, 12}, {15, 12}, {15, 5}}, -3.0f, -0.01f},   // below them
        {{{40, 40}, {40, 50}, {50, 50}, {50, 40}}, -1.0f, 1.0f}, // beside the floor's box
    };
    for (const Case &c : cases) {
        UseVolume(c.contour, c.altMin, c.altMax);
        WorkingMemory workingMemory;
        EXPECT_EQ(Slice(workingMemory), TagVolumeSlicer::Result_NotConcerned);
        // A zero total shows that the slicer rejected the volume before taking any working buffer.
        EXPECT_EQ(workingMemory.GetTotalBufferSize(), 0u);
        EXPECT_TRUE(loops.IsEmpty());
    }
    // This volume overlaps the floor in plan and altitude, so the contour cut down to two points
    // is what causes the rejection.
    UseVolume({{5, 5}, {5, 12}, {15, 12}, {15, 5}}, -1.0f, 1.0f);
    volume->m_contour.Resize(2);
    EXPECT_EQ(Slice(), TagVolumeSlicer::Result_NotConcerned); // under three points
}

TEST_F(TagVolumeSlicerTest, AContourOnAFlatFloorComesBackAsItsOwnLoop) {
    navtest::TestFloor flat;
    flat.AddSquare(0, 0, 32, 32);
    UseFloor(flat);
    UseVolume({{5, 5}, {5, 12}, {15, 12}, {15, 5}}, -1.0f, 1.0f);
    WorkingMemory workingMemory;
    DisplayListScope closed(nullptr, false); // drawing into a closed scope changes nothing
    // Calls the slicer directly because the fixture's Slice() passes no display list.
    ASSERT_EQ(TagVolumeSlicer(database, floor, &workingMemory).Slice(*volume, &loops, &closed),
              TagVolumeSlicer::Result_Sliced);
    ASSERT_EQ(loops.GetSize(), 1u);
    // Counter-clockwise: the volume's clockwise contour is taken from its last point.
    EXPECT_EQ(LoopSegments(0), Ring({{5, 5}, {15, 5}, {15, 12}, {5, 12}}));
}

// The contour spans x = 5 to 15 but the floor ends at 10, so the right side of the loop comes from
// the floor border while the other three sides come from the contour.
TEST_F(TagVolumeSlicerTest, AContourPartlyOffTheFloorFollowsTheFloorBorder) {
    navtest::TestFloor floorPart;
    floorPart.AddSquare(0, 0, 10, 32); // obstacle border along x = 10
    UseFloor(floorPart);
    UseVolume({{5, 5}, {5, 12}, {15, 12}, {15, 5}}, -1.0f, 1.0f);
    ASSERT_EQ(Slice(), TagVolumeSlicer::Result_Sliced);
    ASSERT_EQ(loops.GetSize(), 1u);
    EXPECT_EQ(LoopSegments(0), Ring({{5, 5}, {10, 5}, {10, 12}, {5, 12}}));
}

// The contour passes entirely outside the platform, so no contour edge lies on the floor and the
// loop is made of floor border alone.
TEST_F(TagVolumeSlicerTest, ARaisedPlatformInsideTheContourIsItsOwnLoop) {
    navtest::TestFloor platform;
    platform.altitude = 5.0f;
    platform.AddSquare(10, 10, 14, 14);
    UseFloor(platform);
    UseVolume({{5, 5}, {5, 20}, {20, 20}, {20, 5}}, 4.0f, 6.0f);
    ASSERT_EQ(Slice(), TagVolumeSlicer::Result_Sliced);
    ASSERT_EQ(loops.GetSize(), 1u);
    EXPECT_EQ(LoopSegments(0), Ring({{10, 10}, {14, 10}, {14, 14}, {10, 14}}));
}

TEST_F(TagVolumeSlicerTest, OppositeCoincidentContourPiecesCancel) {
    navtest::TestFloor flat;
    flat.AddSquare(0, 0, 32, 32);
    UseFloor(flat);
    // A slit down from the top edge, travelled both ways.
    UseVolume({{5, 5}, {5, 12}, {10, 12}, {10, 8}, {10, 12}, {15, 12}, {15, 5}}, -1.0f, 1.0f);
    ASSERT_EQ(Slice(), TagVolumeSlicer::Result_Sliced);
    ASSERT_EQ(loops.GetSize(), 1u);
    // The slit down to (10, 8) vanishes, yet its foot (10, 12) stays as a point, leaving the top
    // edge as two segments.
    EXPECT_EQ(LoopSegments(0), Ring({{5, 5}, {15, 5}, {15, 12}, {10, 12}, {5, 12}}));
}

// Drives two inner steps by hand, with no floor or working memory. The contour repeats its first
// point at the end, so five points make four steps, one of them of zero length.
TEST_F(TagVolumeSlicerTest, AContourStepWithoutAnEdgeAddsNoPoint) {
    TagVolumeSlicer slicer(database, nullptr, nullptr);
    for (const CoordPos &p : {CoordPos{0, 0}, CoordPos{4, 0}, CoordPos{4, 0}, CoordPos{4, 4}, CoordPos{0, 0}})
        slicer.m_contour.PushBack(p);
    slicer.AddContourEdges();
    ASSERT_EQ(slicer.m_sliceEdges.GetSize(), 3u); // the repeated point gives no edge
    std::vector<CoordPos> vertices;
    // Stands in for the step that assigns vertices to edges: each edge gets its own two indices,
    // 0-1, 2-3 and 4-5, with the end point first when the edge is reversed. The six entries must
    // come back as four points, shared corners merged.
    slicer.m_edgeVertices.Resize(3);
    for (u32 e = 0; e < 3; ++e) {
        const SliceEdge &edge = slicer.m_sliceEdges[e];
        for (const CoordPos &p :
             {edge.m_isReversed ? edge.m_end : edge.m_start, edge.m_isReversed ? edge.m_start : edge.m_end}) {
            slicer.m_edgeVertices[e].PushBack(u32(vertices.size()));
            vertices.push_back(p);
        }
    }
    // Taken once the vector has stopped growing, as a push_back could move its storage.
    slicer.m_vertices = vertices.data();
    slicer.BuildContourPoints();
    EXPECT_EQ(std::vector<CoordPos>(slicer.m_refinedContour.begin(), slicer.m_refinedContour.end()),
              (std::vector<CoordPos>{{0, 0}, {4, 0}, {4, 4}, {0, 0}}));
    // The vector is declared after the slicer and so destroyed first; clearing the pointer keeps
    // the slicer's destructor from seeing freed storage.
    slicer.m_vertices = nullptr;
}

// For the range -1 to 1 half the range is 1, giving a limit of 1.1. The limit itself still counts
// as on the floor, on both sides, and the very next float above it does not.
TEST_F(TagVolumeSlicerTest, TheVertexStatusToleranceIsHalfTheRangePlusATenth) {
    const float edge = 1.0f + 0.1f;
    EXPECT_EQ(TagVolumeSlicer::ComputeAltitudeStatus(-1.0f, 1.0f, edge),
              TagVolumeSlicer::VertexStatus_OnFloor);
    EXPECT_EQ(TagVolumeSlicer::ComputeAltitudeStatus(-1.0f, 1.0f, -edge),
              TagVolumeSlicer::VertexStatus_OnFloor);
    EXPECT_EQ(TagVolumeSlicer::ComputeAltitudeStatus(-1.0f, 1.0f, std::nextafter(edge, 2.0f)),
              TagVolumeSlicer::VertexStatus_OffFloor);
}

TEST_F(TagVolumeSlicerTest, DumpWritesTheVolumeAsAReproducibleText) {
    navtest::TestFloor flat;
    flat.AddSquare(0, 0, 32, 32);
    UseFloor(flat);
    UseVolume({{5, 5}, {5, 12}, {15, 12}, {15, 5}}, -1.0f, 1.0f);
    TagVolumeSlicer slicer(database, floor, nullptr);
    slicer.DumpTagVolume(*volume);
    EXPECT_TRUE(log.Saw("CellPos = 0, 0, navFloor "));
    EXPECT_TRUE(log.Saw("GameSpawnTagVolume material=1 posCount=4 posMaxCount=4 \n"));
    // Positions are dumped in world units: pixel 5 is 5 * 1.28 = 6.4, and pixel 15 is 19.2, which
    // prints as 19.199999 in float.
    EXPECT_TRUE(log.Saw("pos1=6.400000,6.400000,-1.000000\n"));
    EXPECT_TRUE(log.Saw("pos4=19.199999,6.400000,1.000000\n"));
    EXPECT_TRUE(log.Saw("posAltMin=-1.000000 posAltMax=1.000000\n\n"));
}

// Even-odd over closed integer segments.
bool InsideSegments(double x, double y, const std::vector<Segment> &segments) {
    // Counts crossings of a ray towards positive x, so segment direction does not matter and no
    // segments means outside. The half-open test on y counts a shared corner once and skips
    // horizontal segments, which also avoids dividing by zero.
    bool inside = false;
    for (const Segment &s : segments) {
        const double ax = s.first.first, ay = s.first.second, bx = s.second.first, by = s.second.second;
        if ((ay > y) != (by > y) && x < ax + (y - ay) * (bx - ax) / (by - ay)) inside = !inside;
    }
    return inside;
}
// Clamping t keeps the nearest point on the segment. For (0, 0)-(2, 0) and the point (5, 4), t =
// 10 / 4 is clamped to 1 and the distance is hypot(3, 4) = 5. A zero-length segment is treated as
// a point.
double DistanceToSegment(double x, double y, const Segment &s) {
    const double ax = s.first.first, ay = s.first.second, dx = s.second.first - ax, dy = s.second.second - ay;
    const double l = dx * dx + dy * dy;
    const double t = l == 0 ? 0 : std::clamp(((x - ax) * dx + (y - ay) * dy) / l, 0.0, 1.0);
    return std::hypot(x - ax - t * dx, y - ay - t * dy);
}

// Random prisms over three floors: flat, flat with a hole, and a slope along x. Every loop closes
// inside the enlarged cell box, and away from the inputs' edges and levels a point lies inside the
// loops exactly when it is inside the contour and on the floor within the altitude range.
TEST_F(TagVolumeSlicerTest, LoopsBoundTheFloorInsideTheVolume) {
    // The fixed seed repeats the same sequence on each run, so the floor kind and round in a
    // failure message are enough to find the case again.
    std::mt19937 rng(2024);
    for (int floorKind = 0; floorKind < 3; ++floorKind) {
        navtest::TestFloor testFloor;
        auto altitudeAt = [&](double x, double) { return floorKind == 2 ? x * 0.25 : 0.0; };
        for (int x = 0; x < 32; x += 8)
            for (int y = 0; y < 32; y += 8) {
                if (floorKind == 1 && x == 8 && y == 8) continue; // the hole
                const u32 a = testFloor.Vertex(x, y), b = testFloor.Vertex(x + 8, y),
                          c = testFloor.Vertex(x + 8, y + 8), d = testFloor.Vertex(x, y + 8);
                testFloor.AddTriangle(a, b, c);
                testFloor.AddTriangle(a, c, d);
            }
        for (auto &v : testFloor.vertices)
            v.altitude = float(altitudeAt(v.x, v.y));
        UseFloor(testFloor);
        const NavFloorBlob &blob = *floor->m_navFloorBlob;
        std::vector<Segment> floorBorder;
        // A half-edge without a pair has floor on one side only, so this collects the outer border
        // and, on the second floor, the ring around the hole.
        for (u32 h = 0; h < blob.GetHalfEdgeCount(); ++h) {
            if (NavHalfEdgeWord::HasPair(blob.GetHalfEdgeWord(h))) continue;
            const NavVertex &a = blob.GetStartVertex(h), &b = blob.GetStartVertex(NavHalfEdgeNext(h));
            floorBorder.push_back({{a.x, a.y}, {b.x, b.y}});
        }
        for (int round = 0; round < 60; ++round) {
            // Centres reach two pixels past the cell on each side, so contours also straddle the
            // border.
            std::uniform_int_distribution<int> centre(-2, 34);
            const int cx = centre(rng), cy = centre(rng);
            const std::vector<CoordPos> contour = navtest::RandomConvexContour(rng, cx, cy, 12);
            if (contour.size() < 3) continue;
            float altMin = -1.0f, altMax = 1.0f;
            if (floorKind == 2) {
                // Whole tenths: a draw of 20 and then 15 gives the range 2.0 to 3.5, which on the
                // slope of 0.25 per pixel covers x = 8 to 14.
                altMin = float(std::uniform_int_distribution<int>(0, 60)(rng)) / 10.0f;
                altMax = altMin + float(std::uniform_int_distribution<int>(10, 40)(rng)) / 10.0f;
            }
            UseVolume(contour, altMin, altMax);
            loops.Clear(); // the output is written only when sliced
            const u8 result = Slice();
            // Result_NotConcerned is accepted here; the loops are then empty and the sampling
            // below must find no point that should be inside.
            ASSERT_NE(result, TagVolumeSlicer::Result_Failed) << floorKind << " " << round;
            std::vector<Segment> segments, contourEdges;
            for (const Array<CoordPos> &loop : loops) {
                // Six entries are three segments, the least that can enclose an area.
                ASSERT_GE(loop.GetSize(), 6u);
                for (uptr i = 0; i < loop.GetSize(); i += 2) {
                    const CoordPos &a = loop[i], &b = loop[i + 1], &next = loop[(i + 2) % loop.GetSize()];
                    EXPECT_EQ(b, next) << "open loop " << floorKind << " " << round;
                    EXPECT_TRUE(a.x >= -1 && a.y >= -1 && a.x <= 33 && a.y <= 33);
                    segments.push_back({{a.x, a.y}, {b.x, b.y}});
                }
            }
            for (size_t i = 0; i < contour.size(); ++i) {
                const CoordPos &a = contour[i], &b = contour[(i + 1) % contour.size()];
                contourEdges.push_back({{a.x, a.y}, {b.x, b.y}});
            }
            int mismatches = 0;
            for (int x = -2; x < 34; ++x)
                for (int y = -2; y < 34; ++y) {
                    // Sampling at half pixels keeps the points off the integer coordinates of the
                    // segments' ends, where the even-odd test would be ambiguous.
                    const double px = x + 0.5, py = y + 0.5;
                    bool nearEdge = false;
                    for (const auto *set : {&contourEdges, &floorBorder})
                        for (const Segment &s : *set)
                            nearEdge = nearEdge || DistanceToSegment(px, py, s) <= 1.0;
                    const double z = altitudeAt(px, py);
                    // Loop points have integer coordinates, so a cut can sit slightly off the
                    // exact line; samples that close prove nothing. On the slope, 0.4 of altitude
                    // equals 1.6 pixels along x.
                    if (nearEdge ||
                        (floorKind == 2 && (std::fabs(z - altMin) < 0.4 || std::fabs(z - altMax) < 0.4)))
                        continue;
                    // Points in the hole cross both the outer border and the hole's ring, so the
                    // even-odd test puts them off the floor.
                    const bool onFloor = InsideSegments(px, py, floorBorder) && z >= altMin && z <= altMax;
                    const bool expected = onFloor && InsideSegments(px, py, contourEdges);
                    mismatches += InsideSegments(px, py, segments) != expected;
                }
            EXPECT_EQ(mismatches, 0) << "floor " << floorKind << " round " << round;
        }
    }
}

// At this precision a pixel is 128 coordinates. 64 is exactly half and goes to 0 for either sign,
// while 65 is just past half and goes to 1 or -1.
TEST(DynamicNavMeshQueryUtilsTest, CellPixelsRoundHalvesTowardsZero) {
    // Precision 0.01: 0.64 is coordinate 64, half a pixel.
    EXPECT_EQ(DynamicNavMeshQueryUtils::ComputeCellPixelPos({0, 0}, 0.01f, {0.64f, -0.64f}),
              (CoordPos{0, 0}));
    EXPECT_EQ(DynamicNavMeshQueryUtils::ComputeCellPixelPos({0, 0}, 0.01f, {0.65f, -0.65f}),
              (CoordPos{1, -1}));
    // The result is relative to the cell's position, given in pixels: 40 - 32 = 8 and 0 - (-32) =
    // 32.
    EXPECT_EQ(DynamicNavMeshQueryUtils::ComputeCellPixelPos({32, -32}, 0.01f, {1.28f * 40, 0}),
              (CoordPos{8, 32}));
}

} // namespace
