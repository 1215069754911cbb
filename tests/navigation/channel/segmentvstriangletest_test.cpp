// The walk's heap key against the general segment test it stands for: the walk's visiting order
// depends on the two agreeing to the bit, touching and degenerate triangles included.
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/channel/segmentvstriangletest.h"
#include "wendralruntime/navmesh/intersections/intersections.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <random>

using namespace Ostra;

namespace {

using SegmentVsTriangleKeyTest = navtest::BaseSystemTest;

// Stricter than ==, which takes 0.0 and -0.0 as equal.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

TEST_F(SegmentVsTriangleKeyTest, AgreesWithTheGeneralSegmentTest) {
    struct Case {
        const char *what;
        Vec3f start, end;
    };
    const Case cases[] = {
        {"oblique", {0.5f, 1.0f, 0}, {7.5f, 4.0f, 0}},         {"along x", {-1.0f, 2.0f, 0}, {9.0f, 2.0f, 0}},
        {"vertical", {3.0f, -2.0f, 0}, {3.0f, 8.0f, 0}},       {"point", {2.5f, 2.5f, 0}, {2.5f, 2.5f, 0}},
        {"far and long", {-40.0f, 3.5f, 0}, {60.0f, 1.0f, 0}},
    };
    const float precision = 0.5f; // integer vertices land on the segments' ends and lines exactly
    std::mt19937 random(11u);
    // Scaled by the precision, vertices span -3 to 10, around the segments, so both overlapping
    // and separate triangles turn up.
    std::uniform_int_distribution<int> coord(-6, 20);
    for (const Case &c : cases) {
        const SegmentVsTriangleTest test(c.start, c.end, precision);
        const Vec2f a{c.start.x, c.start.y}, b{c.end.x, c.end.y};
        u32 overlapping = 0;
        for (int i = 0; i < 4000; ++i) {
            CoordPos64 v[3];
            for (CoordPos64 &p : v)
                p = CoordPos64{coord(random), coord(random)};
            // Takes v[0] for even i and v[1] for odd i, so the triangle shrinks to a segment or a
            // point.
            if (i % 9 == 0) v[2] = v[i % 2]; // a repeated vertex
            Vec2f f[3];
            for (int k = 0; k < 3; ++k)
                f[k] = {float(v[k].x) * precision, float(v[k].y) * precision};
            const bool overlaps = Intersections::SegmentVsTriangle2d(a, b, f[0], f[1], f[2]);
            // An overlap has key 0, otherwise the key is the smallest squared cross product of the
            // three vertices: squared distance to the line times squared segment length. For the
            // segment along x, 10 long at y = 2, a vertex at y = 3 gives 10 * 10 = 100. For the
            // point segment each product is 0, so only the return value tells a miss from an
            // overlap.
            float expected = overlaps ? 0.0f : FLT_MAX;
            for (int k = 0; !overlaps && k < 3; ++k) {
                const float cross = (b.x - a.x) * (f[k].y - a.y) - (b.y - a.y) * (f[k].x - a.x);
                expected = std::min(expected, cross * cross);
            }
            // No expected key is negative, so a key that Test leaves unwritten fails the
            // comparison.
            float key = -1.0f;
            ASSERT_EQ(test.Test(v[0], v[1], v[2], key), overlaps ? 1u : 0u) << c.what << " #" << i;
            ASSERT_TRUE(SameBits(key, expected)) << c.what << " #" << i << ": " << key << " vs " << expected;
            overlapping += overlaps;
        }
        // Without an overlap, the zero-key branch would go untested for this segment.
        EXPECT_GT(overlapping, 0u) << c.what;
    }
}

} // namespace
