/*
 * Checks triangle rasterisation against an independent and slower reference, then the whole stage
 * that turns input cells into a RasterCell. The reference decides with 128-bit integers which
 * pixels a triangle touches, and finds the altitude range by clipping the triangle to the pixel in
 * extended precision. The later tests build input cell blobs by hand and run them through
 * CellInputRasterSource and RasterSource::Run, checking tags, input indices and failure. The last
 * one runs eight cells in a parallel loop and expects the serial result.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/inputcellblob.h"
#include "wendralgeneration/generator/tbbparallelforinterface.h"
#include "wendralgeneration/raster/cellinputrastersource.h"
#include "wendralgeneration/raster/rastercell.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <random>
#include <vector>

using namespace Ostra;
using navtest::BaseSystemTest;

namespace {
using i128 = __int128;
using Tri = i32[3][3];
// Coordinate units along one pixel side: pixel px covers px * 128 to (px + 1) * 128, both ends
// included, so neighbours share their border line.
constexpr i32 K = 128;
constexpr long double Q = 0.2L / 128.0L; // metres per altitude unit

// Whether the closed triangle meets the closed pixel square, decided exactly: the boxes overlap and
// no edge of the triangle has the whole square strictly outside it.
bool Touches(const Tri &t, i64 px, i64 py) {
    const i64 x0 = px * K, y0 = py * K, x1 = x0 + K, y1 = y0 + K;
    i64 lo[2] = {INT64_MAX, INT64_MAX}, hi[2] = {INT64_MIN, INT64_MIN};
    for (const auto &v : t)
        for (int a = 0; a < 2; ++a) {
            lo[a] = std::min<i64>(lo[a], v[a]);
            hi[a] = std::max<i64>(hi[a], v[a]);
        }
    // The comparisons are strict, so shapes that merely share a border or a corner still count as
    // touching.
    if (hi[0] < x0 || lo[0] > x1 || hi[1] < y0 || lo[1] > y1) return false;
    // Twice the signed area. A difference of two 32-bit coordinates can need 33 bits, so the
    // product of two of them may not fit 64 bits; the casts widen before subtracting and the
    // multiplication is done in 128.
    const i128 area = i128(t[1][0] - i64(t[0][0])) * (t[2][1] - i64(t[0][1])) -
                      i128(t[1][1] - i64(t[0][1])) * (t[2][0] - i64(t[0][0]));
    // Multiplying by the orientation lets one test serve both windings. Callers pass triangles
    // with area, since zero would give no meaningful orientation.
    const int sign = area > 0 ? 1 : -1;
    for (int e = 0; e < 3; ++e) {
        const auto &a = t[e], &b = t[(e + 1) % 3];
        bool allOutside = true;
        for (i64 cx : {x0, x1})
            for (i64 cy : {y0, y1}) {
                // The cross product of the vectors from the square's corner to a and to b: it has
                // the sign of the area when the corner lies on the inner side of the edge, and is
                // zero on the edge's line.
                const i128 E = i128(a[0] - cx) * (b[1] - cy) - i128(b[0] - cx) * (a[1] - cy);
                // Zero counts as not outside, in keeping with closed shapes. One such corner is
                // enough to stop this edge from separating the two.
                if (E * sign >= 0) allOutside = false;
            }
        if (allOutside) return false;
    }
    // Both shapes are convex, so if neither the box axes nor an edge of the triangle separates
    // them, they meet.
    return true;
}

bool InsideTriangle(const Tri &t, i64 x, i64 y) {
    int positive = 0, negative = 0;
    for (int e = 0; e < 3; ++e) {
        const auto &a = t[e], &b = t[(e + 1) % 3];
        const i128 E = i128(a[0] - x) * (b[1] - y) - i128(b[0] - x) * (a[1] - y);
        positive += E > 0;
        negative += E < 0;
    }
    // Inside or on the border the three cross products do not mix signs; this holds for either
    // winding, so no orientation is needed.
    return positive == 0 || negative == 0;
}

struct Pt {
    long double x, y;
};

// The triangle clipped to the square, in extended precision.
std::vector<Pt> Clip(const Tri &t, i64 px, i64 py) {
    std::vector<Pt> poly = {{(long double)t[0][0], (long double)t[0][1]},
                            {(long double)t[1][0], (long double)t[1][1]},
                            {(long double)t[2][0], (long double)t[2][1]}};
    // The order is min x, min y, max x, max y, so the low bit of side picks the axis and side < 2
    // tells a minimum from a maximum. Side 2, for instance, is the upper bound in x.
    const long double bounds[4] = {(long double)(px * K), (long double)(py * K), (long double)((px + 1) * K),
                                   (long double)((py + 1) * K)};
    for (int side = 0; side < 4; ++side) {
        const int axis = side & 1;
        const bool isMin = side < 2;
        const long double bound = bounds[side];
        const auto in = [&](const Pt &p) {
            const long double v = axis ? p.y : p.x;
            return isMin ? v >= bound : v <= bound;
        };
        // One pass per border line: points on the inner side are kept, and a new point is added
        // where an edge crosses the line. What is left after four passes is the part of the
        // triangle within the square.
        std::vector<Pt> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const Pt &a = poly[i], &b = poly[(i + 1) % poly.size()];
            if (in(a)) out.push_back(a);
            if (in(a) != in(b)) {
                const long double av = axis ? a.y : a.x, bv = axis ? b.y : b.x;
                // The ends lie on different sides of the line, so bv - av cannot be zero. From x =
                // 100 to x = 164 with the bound at 128, f is 28 / 64 = 0.4375.
                const long double f = (bound - av) / (bv - av);
                // The clipped coordinate is then set to the bound itself, because rounding in the
                // interpolation could leave it slightly off the line.
                Pt p{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
                (axis ? p.y : p.x) = bound;
                out.push_back(p);
            }
        }
        poly = out;
        if (poly.empty()) break;
    }
    return poly;
}

// Solves for the plane through the three vertices and evaluates it at (x, y), in metres. The
// divisor d is twice the triangle's area, so a triangle without area must not get here.
long double PlaneAltitude(const Tri &t, long double x, long double y) {
    const long double x0 = t[0][0], y0 = t[0][1], z0 = t[0][2];
    const long double dx1 = t[1][0] - x0, dy1 = t[1][1] - y0, dz1 = t[1][2] - z0;
    const long double dx2 = t[2][0] - x0, dy2 = t[2][1] - y0, dz2 = t[2][2] - z0;
    const long double d = dx1 * dy2 - dy1 * dx2;
    // Working relative to the first vertex keeps the terms small even when the coordinates are
    // large; Q turns units into metres, so 640 becomes 1.0.
    return (z0 + ((dz1 * dy2 - dy1 * dz2) * (x - x0) + (dx1 * dz2 - dz1 * dx2) * (y - y0)) / d) * Q;
}

struct Range {
    float low, high;
};

// Calls share one raster, and the tests compare each map with its own triangle alone, so no pixel
// of an earlier triangle may show up in a later walk.
std::map<std::pair<i32, i32>, Range> Rasterize(SingleStageRaster &raster, const Tri &t) {
    TriangleRasterizer rasterizer(0.2f, 0.2f, K, raster);
    rasterizer.Rasterize(t, 9);
    std::map<std::pair<i32, i32>, Range> touched;
    raster.ForEachTouched([&](i32 x, i32 y, const SingleStageRaster::Range &r) {
        touched[{x, y}] = {r.m_low, r.m_high};
    });
    return touched;
}

// Every pixel of the box that the triangle touches holds the plane's extremes over the triangle
// clipped to it, and no other pixel is touched.
void CheckTriangle(SingleStageRaster &raster, const Tri &t) {
    const auto touched = Rasterize(raster, t);
    const GeneratorIntBox &box = raster.GetBox();
    for (i64 py = box.minY; py <= box.maxY; ++py)
        for (i64 px = box.minX; px <= box.maxX; ++px) {
            // Presence is decided by the exact integer test and not by the clipped polygon, which
            // rounding can make empty for a mere point of contact.
            const bool expected = Touches(t, px, py);
            const auto it = touched.find({i32(px), i32(py)});
            ASSERT_EQ(it != touched.end(), expected) << "pixel " << px << "," << py;
            if (!expected) continue;
            std::vector<Pt> points = Clip(t, px, py);
            if (points.empty()) { // a single point of contact, lost to rounding: a vertex or a corner
                for (const auto &v : t)
                    if (v[0] >= px * K && v[0] <= (px + 1) * K && v[1] >= py * K && v[1] <= (py + 1) * K)
                        points.push_back({(long double)v[0], (long double)v[1]});
                // The other kind of point contact is a corner of the square lying on the triangle,
                // which none of the vertices above would supply.
                for (i64 cx : {px * K, (px + 1) * K})
                    for (i64 cy : {py * K, (py + 1) * K})
                        if (InsideTriangle(t, cx, cy)) points.push_back({(long double)cx, (long double)cy});
            }
            ASSERT_FALSE(points.empty());
            long double lo = 1e30L, hi = -1e30L;
            // The altitude is linear over the plane, so its extremes over a convex polygon lie at
            // the polygon's corners and no inner point has to be sampled.
            for (const Pt &p : points) {
                const long double z = PlaneAltitude(t, p.x, p.y);
                lo = std::min(lo, z);
                hi = std::max(hi, z);
            }
            // The tolerance of 0.0001 m is well under one altitude unit, which is 0.2 / 128 =
            // 0.0015625 m.
            EXPECT_NEAR(it->second.low, double(lo), 1e-4) << "pixel " << px << "," << py;
            EXPECT_NEAR(it->second.high, double(hi), 1e-4) << "pixel " << px << "," << py;
        }
}

i32 RandomCoordinate(std::mt19937 &random, i64 base, i32 spanPixels) {
    // Pixels from two before the box to one past it make triangles stick out on all sides, so that
    // clipping to the box is exercised as well.
    std::uniform_int_distribution<int> kind(0, 3), pixel(-2, spanPixels + 1), offset(0, K - 1);
    const i64 snapped = base + i64(pixel(random)) * K; // often exactly on a pixel line
    // About one draw in four lies exactly on a pixel line, where touching and overlapping are
    // hardest to tell apart.
    return i32(kind(random) == 0 ? snapped : snapped + offset(random));
}
} // namespace

TEST(SingleStageRaster, BoxesUpTo1024PixelsAreAccepted) {
    navtest::CapturingLog log;
    Log::SetGlobalLog(&log);
    SingleStageRaster raster;
    // The box's ends are inclusive, so 0 to 1023 is exactly the limit of 1024; width and height
    // are then each pushed one past it on their own.
    EXPECT_TRUE(raster.Init({0, 0, 1023, 1023}, 1024, 1024));
    EXPECT_FALSE(raster.Init({0, 0, 1024, 0}, 1025, 1));
    EXPECT_FALSE(raster.Init({0, 0, 0, 1024}, 1, 1025));
    EXPECT_TRUE(log.Saw("Clipping box is too big, please use a more modest cellSize"));
    // The log is a local object, so the global pointer must be cleared before it goes out of
    // scope.
    Log::SetGlobalLog(nullptr);
}

TEST(SingleStageRaster, RandomTrianglesGetTheirExactRangeOverEveryTouchedPixel) {
    std::mt19937 random(20261218u);
    std::uniform_int_distribution<int> altitude(-40000, 40000);
    // Near the origin, and at the far end of the 32-bit range where 64-bit products would overflow.
    const i64 bases[] = {0, i64(INT_MAX / K - 12) * K, i64(INT_MIN / K + 1) * K};
    for (i64 base : bases) {
        // The bases are multiples of K, so the division is exact and the box starts precisely at
        // the base.
        const i32 p0 = i32(base / K);
        SingleStageRaster raster;
        ASSERT_TRUE(raster.Init({p0, p0, p0 + 9, p0 + 9}, 10, 10));
        for (int n = 0; n < 300; ++n) {
            Tri t;
            for (auto &v : t) {
                v[0] = RandomCoordinate(random, base, 10);
                v[1] = RandomCoordinate(random, base, 10);
                v[2] = altitude(random);
            }
            const i128 area = i128(t[1][0] - i64(t[0][0])) * (t[2][1] - i64(t[0][1])) -
                              i128(t[1][1] - i64(t[0][1])) * (t[2][0] - i64(t[0][0]));
            // Triangles without area are skipped, because the reference divides by the area and
            // takes the orientation from it; the next test covers such a case with fixed numbers.
            if (area == 0) continue;
            SCOPED_TRACE(testing::Message() << "base " << base << " triangle " << n);
            CheckTriangle(raster, t);
            // A failed ASSERT inside CheckTriangle leaves only that function, so the loop has to
            // stop itself.
            if (HasFatalFailure()) return;
        }
    }
}

TEST(SingleStageRaster, PointContactsAndDegenerateTriangles) {
    SingleStageRaster raster;
    ASSERT_TRUE(raster.Init({-2, -2, 5, 5}, 8, 8));
    // A vertex exactly on the corner (k, k): the three pixels it only touches there get a flat span.
    const Tri corner = {{K, K, 640}, {3 * K, K + 10, 0}, {K + 10, 3 * K, 0}};
    // The reference is run as well, so the fixed values below and the clipping have to agree on
    // this contact.
    CheckTriangle(raster, corner);
    auto touched = Rasterize(raster, corner);
    // 640 units are 640 * 0.2 / 128 = 1.0 m. The pixel meets the triangle in one point, so low and
    // high are equal.
    EXPECT_FLOAT_EQ(touched.at({0, 0}).low, 1.0f);
    EXPECT_FLOAT_EQ(touched.at({0, 0}).high, 1.0f);
    EXPECT_FLOAT_EQ(touched.at({1, 0}).high, 1.0f);

    // A horizontal triangle over whole pixels: flat spans at its altitude.
    const Tri flat = {{0, 0, 128}, {4 * K, 0, 128}, {0, 4 * K, 128}};
    touched = Rasterize(raster, flat);
    for (const auto &[pixel, range] : touched) {
        EXPECT_FLOAT_EQ(range.low, 0.2f);
        EXPECT_FLOAT_EQ(range.high, 0.2f);
    }
    // Pixel (1, 1) is fully covered: its far corner (256, 256) lies on the slanted edge, where x +
    // y = 512.
    EXPECT_EQ(touched.count({1, 1}), 1u);

    // No area: the segment's own pixels only, from its vertices and crossings.
    const Tri segment = {{10, 10, 0}, {3 * K + 10, 10, 1280}, {K + 10, 10, 0}};
    touched = Rasterize(raster, segment);
    // The segment runs from x = 10 to x = 394 at y = 10, which crosses pixels 0 to 3 of row 0.
    EXPECT_EQ(touched.size(), 4u);
    // The third vertex, at x = 138 with altitude 0, lies in this pixel and sets the low.
    EXPECT_NEAR(touched.at({1, 0}).low, 0.0, 1e-6);
    // The long edge leaves the pixel at x = 256, where its altitude is (256 - 10) / 384 * 1280 =
    // 820 units. The edge back to the third vertex reaches only 590 there.
    EXPECT_NEAR(touched.at({1, 0}).high, 820.0 * 0.2 / 128.0, 1e-5);

    // Outside the box: nothing.
    const Tri away = {{20 * K, 20 * K, 0}, {21 * K, 20 * K, 0}, {20 * K, 21 * K, 0}};
    EXPECT_TRUE(Rasterize(raster, away).empty());
}

namespace {
// Wraps the array in a struct, because a plain array can be neither returned from a function nor
// copied into a vector element.
struct Verts {
    Tri v;
};
struct CellInputTriangle {
    Verts vertices;
    std::vector<u32> tagWords;
    bool exclusive;
    i32 navTagIndex;
};

// An input cell blob written by hand: the record, the triangles, then the tags' words.
struct InputCell {
    std::vector<u32> words;

    explicit InputCell(const std::vector<CellInputTriangle> &triangles) {
        // Counted in 32-bit words: 11 for the record, 13 per triangle, then the tag words. Two
        // triangles with one tag word each need 11 + 26 + 2 = 39.
        size_t total = 11 + 13 * triangles.size();
        for (const CellInputTriangle &t : triangles)
            total += t.tagWords.size();
        words.assign(total, 0);
        InputCellBlob *blob = Get();
        // Count and offset must be set before GetValues is used below, since it finds the
        // triangles through them.
        blob->m_triangles.m_count = u32(triangles.size());
        blob->m_triangles.m_offset = 4; // right behind the record
        // Runs on across all triangles, so that their tag words follow one another behind the last
        // triangle.
        size_t tagAt = 11 + 13 * triangles.size();
        for (size_t i = 0; i < triangles.size(); ++i) {
            GeneratorInputTriangle &r = blob->m_triangles.GetValues()[i];
            std::memcpy(r.m_vertices, triangles[i].vertices.v, sizeof(r.m_vertices));
            r.m_navTag.m_words.m_count = u32(triangles[i].tagWords.size());
            // Offsets count bytes from the offset field itself, so they stay valid when the buffer
            // is copied. With one triangle the tag words begin at word 24, byte 96, and the offset
            // is 96 less the field's own byte position.
            r.m_navTag.m_words.m_offset =
                i32(tagAt * 4 -
                    (reinterpret_cast<u8 *>(&r.m_navTag.m_words.m_offset) - reinterpret_cast<u8 *>(blob)));
            for (u32 w : triangles[i].tagWords)
                words[tagAt++] = w;
            r.m_navTag.m_flags[0] = triangles[i].exclusive ? 1 : 0;
            r.m_navTagIndex = triangles[i].navTagIndex;
        }
    }
    // The pointer leads into words, so it is good only while this object lives and its buffer
    // stays unchanged.
    InputCellBlob *Get() { return reinterpret_cast<InputCellBlob *>(words.data()); }
};

class CellInputRasterTest : public BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        system = new GeneratorSystem();
        system->GetParameters().ComputePixelValues(); // 0.2 m pixels
        descriptor.Compute(0, 0, 128, 4, 1, 0.2f);    // pixels -1 to 4
    }
    void TearDown() override {
        delete system;
        BaseSystemTest::TearDown();
    }
    // Rasterises the cells into a raster cell; false when the stage fails.
    bool Run(RasterCell &cell, std::vector<InputCell> &inputs) {
        // Holds pointers into the inputs in their order; a blob's position here is the input index
        // its spans carry.
        Array<const InputCellBlob *> blobs;
        for (InputCell &input : inputs)
            blobs.PushBack(input.Get());
        CellInputRasterSource source(cell, *system, blobs);
        // Neither Begin nor End is called here, yet the cell's lists can be read afterwards: the
        // stage takes care of both.
        return RasterSource::Run(cell, source);
    }
    // A level triangle between units 10 and 100 of the 128 in a pixel of row 0, so it touches no
    // neighbouring pixel.
    static Verts Square(i32 pixel, i32 altitude) {
        return {{{pixel * K + 10, 10, altitude},
                 {pixel * K + 100, 10, altitude},
                 {pixel * K + 10, 100, altitude}}};
    }

    GeneratorSystem *system = nullptr;
    GeneratorCellDescriptor descriptor;
};
} // namespace

TEST_F(CellInputRasterTest, SeveralNavTagsOnlyForDifferingNonExclusiveTags) {
    // The two triangles lie in different pixels, so the flag speaks for the whole cell and not for
    // one span. An exclusive tag does not count as a second one, while having no tag words differs
    // from having {7, 8}.
    struct Case {
        std::vector<u32> first, second;
        bool secondExclusive;
        bool several;
    } cases[] = {
        {{1}, {2}, false, true},
        {{1}, {1}, false, false},
        {{1}, {2}, true, false},
        {{}, {7, 8}, false, true},
    };
    for (const Case &c : cases) {
        std::vector<InputCell> inputs = {
            InputCell({{Square(0, 0), c.first, false, 0}, {Square(1, 0), c.second, c.secondExclusive, 1}})};
        RasterCell cell(system->GetParameters(), descriptor);
        ASSERT_TRUE(Run(cell, inputs));
        EXPECT_EQ(cell.HasSeveralNavTags(), c.several)
            << c.first.size() << " " << c.second.size() << " " << c.secondExclusive;
    }
}

TEST_F(CellInputRasterTest, SpansCarryTheTriangleTagAndTheInputIndex) {
    std::vector<InputCell> inputs = {
        InputCell({{Square(0, 640), {}, false, 2}}),
        InputCell({{Square(0, 3200), {}, false, 3}, {Square(9, 0), {}, false, 4}})};
    Array<const InputCellBlob *> sets;
    // Sized to match the two inputs, so that a span would have to meet both for the match to hold.
    sets.Resize(2);
    RasterCell cell(system->GetParameters(), descriptor, &sets);
    ASSERT_TRUE(Run(cell, inputs));
    const u32 pixel = 1 * 6 + 1; // pixel (0, 0) in columns from -1
    const auto &altitudes = cell.GetAltitudes(pixel);
    ASSERT_EQ(altitudes.m_count, 4u); // 1 m and 5 m: apart by more than the entity height
    EXPECT_FLOAT_EQ(altitudes.m_values[0], 1.0f);
    EXPECT_FLOAT_EQ(altitudes.m_values[3], 5.0f);
    // The second span comes from the triangle at 5 m, so it must carry that triangle's tag index,
    // 3.
    EXPECT_EQ(cell.GetNavTagIndices(pixel).m_values[1], 3);
    EXPECT_FALSE(cell.DoesInputMatch()); // no span meets both inputs
    // The triangle past the enlarged box wrote nothing.
    for (u32 p = 0; p < 36; ++p)
        if (p != pixel) {
            EXPECT_EQ(cell.GetAltitudes(p).m_count, 0u) << p;
        }
}

TEST_F(CellInputRasterTest, ACellTooLargeFailsTheStage) {
    GeneratorCellDescriptor huge;
    // 1100 pixels plus a border of one on each side make 1102, more than the 1024 the raster
    // accepts.
    huge.Compute(0, 0, 128, 1100, 1, 0.2f);
    std::vector<InputCell> inputs = {InputCell({{Square(0, 0), {}, false, 0}})};
    RasterCell cell(system->GetParameters(), huge);
    EXPECT_FALSE(Run(cell, inputs));
    EXPECT_TRUE(log.Saw("Clipping box is too big"));
}

namespace {
// One cell's raster stage as an element of a parallel loop.
struct CellJob {
    // All three are borrowed pointers. Each job in the parallel loop has a cell of its own, while
    // the system and the inputs are shared and therefore const.
    RasterCell *cell;
    const GeneratorSystem *system;
    const Array<const InputCellBlob *> *inputs;
};
// Keeps no members and builds the source locally in each call, so concurrent calls share nothing
// of the functor's own.
struct CellJobFunctor : IParallelElementFunctor {
    bool DoOneElement(void *element) override {
        CellJob &job = *static_cast<CellJob *>(element);
        CellInputRasterSource source(*job.cell, *job.system, *job.inputs);
        return RasterSource::Run(*job.cell, source);
    }
};
} // namespace

TEST_F(CellInputRasterTest, CellsRunInParallelGiveTheSerialResult) {
    std::mt19937 random(7u);
    // Horizontally the draws go from -128 to 4096, which covers the eight cells of four pixels in
    // a row.
    std::uniform_int_distribution<int> coordinate(-K, 8 * 4 * K), altitude(-3000, 3000);
    std::vector<CellInputTriangle> triangles;
    for (int n = 0; n < 400; ++n) {
        CellInputTriangle t{{}, {u32(n % 3)}, false, n % 5};
        for (auto &v : t.vertices.v) {
            v[0] = coordinate(random);
            // Divided by 8, the range shrinks to -16 to 512, the height of a single cell, so the
            // triangles crowd into the row under test.
            v[1] = coordinate(random) / 8;
            v[2] = altitude(random);
        }
        triangles.push_back(t);
    }
    std::vector<InputCell> inputs = {InputCell(triangles)};
    Array<const InputCellBlob *> blobs;
    blobs.PushBack(inputs[0].Get());

    constexpr int Cells = 8;
    std::vector<GeneratorCellDescriptor> descriptors(Cells);
    std::vector<RasterCell *> serial, parallel;
    std::vector<CellJob> jobs;
    for (int c = 0; c < Cells; ++c) {
        descriptors[c].Compute(c, 0, K, 4, 1, 0.2f);
        serial.push_back(new RasterCell(system->GetParameters(), descriptors[c]));
        parallel.push_back(new RasterCell(system->GetParameters(), descriptors[c]));
        jobs.push_back({parallel.back(), system, &blobs});
    }
    CellJobFunctor functor;
    for (int c = 0; c < Cells; ++c) {
        CellJob job{serial[c], system, &blobs};
        // The serial run goes through the same functor, so the way of calling it is the only
        // difference between the two results.
        ASSERT_TRUE(functor.DoOneElement(&job));
    }
    TbbParallelForInterface *executor = new TbbParallelForInterface();
    executor->Init();
    // Addresses are taken only now that jobs is complete; taken while it was still growing, they
    // could be left dangling by a reallocation.
    std::vector<void *> elements;
    for (CellJob &job : jobs)
        elements.push_back(&job);
    EXPECT_EQ(executor->ParallelFor(elements.data(), elements.size(), functor), 1);
    // The loop returns 1 even when elements fail, so the count is what shows that every job
    // succeeded.
    EXPECT_EQ(executor->GetFailedElementCount(), 0u);
    executor->Terminate();
    executor->Release();

    for (int c = 0; c < Cells; ++c) {
        // Guards against a hollow pass in which two empty cells compare equal.
        EXPECT_FALSE(serial[c]->IsEmpty());
        EXPECT_EQ(serial[c]->HasSeveralNavTags(), parallel[c]->HasSeveralNavTags());
        for (u32 p = 0; p < 36; ++p) {
            const auto &a = serial[c]->GetAltitudes(p), &b = parallel[c]->GetAltitudes(p);
            const auto &ta = serial[c]->GetNavTagIndices(p), &tb = parallel[c]->GetNavTagIndices(p);
            // The counts are asserted first because std::equal below takes its length from the
            // serial list alone and would read past a shorter parallel one.
            ASSERT_EQ(a.m_count, b.m_count) << c << " " << p;
            ASSERT_EQ(ta.m_count, tb.m_count);
            EXPECT_TRUE(std::equal(a.m_values, a.m_values + a.m_count, b.m_values)) << c << " " << p;
            EXPECT_TRUE(std::equal(ta.m_values, ta.m_values + ta.m_count, tb.m_values)) << c << " " << p;
        }
        delete serial[c];
        delete parallel[c];
    }
}
