/*
 * Checks how input vertices turn from metres into 32-bit integer units, which coordinates are
 * refused, and how oversized triangles are split. The Vertex helper supplies the quantised
 * vertices. The first range test looks at float positions, the second at the integers made from
 * them, with a stricter limit that depends on the system's cell and overlap sizes. The splitting
 * test runs at one unit per metre, so its numbers read the same in both forms.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/generatorcelldescriptor.h"
#include "wendralgeneration/input/inputquantization.h"
#include "wendralgeneration/input/spatializedsectorinput.h"

#include <vector>

using namespace Ostra;
using navtest::BaseSystemTest;

namespace {
using InputQuantizationTest = BaseSystemTest;

// The position must be set first: quantising reads it and fills m_coords at 128 / pixelSize units
// per metre.
InputVertex Vertex(float x, float y, float z, float pixelSize) {
    InputVertex v;
    v.m_position = {x, y, z};
    QuantizeInputVertex(v, pixelSize);
    return v;
}
} // namespace

TEST_F(InputQuantizationTest, QuantisationRoundsHalfAwayFromZero) {
    // A pixel of 128 m makes one integer unit a metre.
    const struct {
        float in;
        i32 out;
    } cases[] = {{-0.5f, -1}, {0.5f, 1}, {0.49f, 0}, {-0.49f, 0}, {1.5f, 2}, {-2.5f, -3}};
    // The ties tell the rounding modes apart: for -2.5, both floor(x + 0.5) and half-to-even would
    // give -2, not -3.
    for (const auto &c : cases)
        EXPECT_EQ(Vertex(c.in, c.in, c.in, 128.0f).m_coords[0], c.out) << c.in;
    // The scale 128 / 0.2f is 639.99999..., not the 640 of single precision.
    EXPECT_EQ(Vertex(3355443.0f, 0, 0, 0.2f).m_coords[0], 2147483488);
    // Values past the 32-bit range saturate at the end on their own side instead of wrapping.
    EXPECT_EQ(Vertex(1e30f, -1e30f, 0, 0.2f).m_coords[0], 0x7FFFFFFF);
    EXPECT_EQ(Vertex(1e30f, -1e30f, 0, 0.2f).m_coords[1], i32(0x80000000u));
}

TEST_F(InputQuantizationTest, CoordinateRangeExcludesItsBounds) {
    // The bound is 2^31 units, or pixelSize * 2^24 metres: 0.05 * 16777216 = 838860.8. The
    // accepted values are the next floats below it, 838860.75 and 3355443.0.
    const struct {
        float pixelSize, x;
        bool inRange;
    } cases[] = {{0.05f, 838860.8f, false},
                 {0.05f, -838860.8f, false},
                 {0.05f, 838860.75f, true},
                 {0.2f, 3355443.2f, false},
                 {0.2f, 3355443.0f, true}};
    for (const auto &c : cases) {
        EXPECT_EQ(IsPointInCoordinateRange(c.pixelSize, {0, c.x, 0}), c.inRange) << c.x;
        // One vertex out of range is enough to refuse the triangle.
        EXPECT_EQ(IsTriangleInCoordinateRange(c.pixelSize, {0, 0, 0}, {1, 1, 1}, {c.x, 0, 0}), c.inRange)
            << c.x;
    }
}

// Below 2^31 - 1 - 2 (cell + overlap) units every cell the vertex pulls in, and its enlarged box,
// fit in 32 bits: the descriptors are computed under the sanitizers, which trap on an overflow.
TEST_F(InputQuantizationTest, QuantisedRangeKeepsTheCellArithmeticInside32Bits) {
    GeneratorSystem system;
    EXPECT_EQ(GetMaxInputCoordinate(system), 2147483647 - 2 * (12800 + 640));
    const GeneratorPixelMetrics &m = system.GetPixelMetrics();
    // The limit is 2147456767. 3355401.0 quantises to 2147456608 and passes; 3355401.25, the next
    // float, gives 2147456768, one unit too many. 3355443.0 passes the float range test above but
    // fails here.
    const struct {
        float x;
        bool accepted;
    } cases[] = {{3355401.0f, true},
                 {3355401.25f, false},
                 {-3355401.0f, true},
                 {-3355401.25f, false},
                 {3355443.0f, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        const InputVertex v[3] = {Vertex(c.x, 0, 0, 0.2f), Vertex(c.x, 1, 0, 0.2f), Vertex(c.x, 0, 1, 0.2f)};
        EXPECT_EQ(IsQuantizedTriangleInRange(system, v), c.accepted);
        if (!c.accepted) continue;
        SpatializedSectorInput input(system);
        InputTriangle t;
        for (u32 k = 0; k < 3; ++k)
            for (u32 a = 0; a < 3; ++a)
                t.m_vertices[k][a] = v[k].m_coords[a];
        ASSERT_TRUE(input.PushTriangle(t));
        ASSERT_FALSE(input.GetCells().IsEmpty());
        for (const SpatializedCell *cell : input.GetCells()) {
            GeneratorCellDescriptor d;
            d.Compute(cell->m_x, cell->m_y, m.m_coordsPerPixel, m.m_cellSizeInPixel, m.m_overlapInPixel,
                      0.2f);
            // A bound that wrapped round would put the minimum above the maximum.
            EXPECT_LT(d.enlargedCoordBox.minX, d.enlargedCoordBox.maxX);
            EXPECT_LE(d.enlargedCoordBox.minX, v[0].m_coords[0]);
            EXPECT_GE(d.enlargedCoordBox.maxX, v[0].m_coords[0] - 2 * i32(m.m_overlapInCoord));
        }
    }
}

TEST_F(InputQuantizationTest, LargeTrianglesSplitDepthFirst) {
    GeneratorSystem system;
    system.GetParameters().m_pixelSize = 128.0f; // a unit per metre
    auto triangle = [](float extent) {
        return std::vector<InputVertex>{Vertex(0, 0, 0, 128.0f), Vertex(extent, 0, 0, 128.0f),
                                        Vertex(0, 10, 0, 128.0f)};
    };
    Array<InputVertex> out;

    // An inclusive extent of 46339 units is not split; 46340 is, into four pieces.
    std::vector<InputVertex> t = triangle(46338.0f);
    EXPECT_FALSE(IsTriangleTooLarge(t[0], t[1], t[2]));
    // True with an empty output means that no split was needed, not that it failed.
    EXPECT_TRUE(SplitInputTriangle(t[0], t[1], t[2], system, out));
    EXPECT_EQ(out.GetSize(), 0u);
    t = triangle(46339.0f);
    EXPECT_TRUE(IsTriangleTooLarge(t[0], t[1], t[2]));
    ASSERT_TRUE(SplitInputTriangle(t[0], t[1], t[2], system, out));
    ASSERT_EQ(out.GetSize(), 12u);
    // (m1, m2, m3), (R, m3, m2), (Q, m2, m1), (P, m1, m3), midpoints quantised.
    const float expected[12][2] = {{23169.5f, 0}, {23169.5f, 5}, {0, 5},        {0, 10},
                                   {0, 5},        {23169.5f, 5}, {46339, 0},    {23169.5f, 5},
                                   {23169.5f, 0}, {0, 0},        {23169.5f, 0}, {0, 5}};
    for (u32 i = 0; i < 12; ++i) {
        // Positions keep the exact midpoint while m_coords holds it rounded: 23169.5 becomes
        // 23170.
        EXPECT_EQ(out[i].m_position.x, expected[i][0]) << i;
        EXPECT_EQ(out[i].m_position.y, expected[i][1]) << i;
        EXPECT_EQ(out[i].m_coords[0], i32(expected[i][0] + 0.5f)) << i;
    }

    // Two levels: the last piece of the first split, (P, m1, m3), is refined first.
    out.Clear();
    // The first split leaves legs of 50000, still too large, and the second leaves 25000: 4 * 4
    // pieces of 3 vertices make 48.
    const InputVertex p = Vertex(0, 0, 0, 128.0f), q = Vertex(100000, 0, 0, 128.0f),
                      r = Vertex(0, 100000, 0, 128.0f);
    ASSERT_TRUE(SplitInputTriangle(p, q, r, system, out));
    ASSERT_EQ(out.GetSize(), 48u);
    EXPECT_EQ(out[0].m_position.x, 25000.0f);
    EXPECT_EQ(out[0].m_position.y, 0.0f);
    // Only the corner piece at P lies wholly within x + y <= 50000, so this shows that its four
    // children come first.
    for (u32 i = 0; i < 12; ++i)
        EXPECT_LE(out[i].m_position.x + out[i].m_position.y, 50000.0f) << i;
    for (uptr i = 0; i < out.GetSize(); i += 3)
        EXPECT_FALSE(IsTriangleTooLarge(out[i], out[i + 1], out[i + 2])) << i;

    // A degenerate triangle is never too large.
    const InputVertex d = Vertex(7, 7, 7, 128.0f);
    EXPECT_FALSE(IsTriangleTooLarge(d, d, d));
}
