/*
 * Checks the integer segment, box, triangle and quad predicates of Intersections on grid
 * coordinates. Hand-worked tables pin the rounding and touching rules, and a randomized test
 * compares the floored crossing with a GMP reference that cannot overflow. That reference repeats
 * the integer rule, including which touching or parallel pairs count as no crossing, so a change
 * to the rule has to be made in both places.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/navmesh/intersections/intersections.h"

#include <gmpxx.h>

#include <random>

using namespace Ostra;

namespace {

// mpz_class is built from a long, hence the cast. Later products and differences are then exact at
// any size.
mpz_class Big(i64 v) {
    return mpz_class(static_cast<long>(v));
}
// Rounds towards minus infinity, so -3 / 2 gives -2, where the plain mpz_class division would give
// -1. The divisor must not be zero.
mpz_class FloorDiv(const mpz_class &n, const mpz_class &d) {
    mpz_class q;
    mpz_fdiv_q(q.get_mpz_t(), n.get_mpz_t(), d.get_mpz_t());
    return q;
}

// The floored crossing from the definition, or false where the integer rule answers false.
bool ReferenceCrossing(const CoordPos &a0, const CoordPos &a1, const CoordPos &b0, const CoordPos &b1,
                       CoordPos &out) {
    if (a0 == b0 || a0 == b1 || a1 == b0 || a1 == b1) return false;
    const i64 lowX = std::max(std::min(a0.x, a1.x), std::min(b0.x, b1.x));
    const i64 highX = std::min(std::max(a0.x, a1.x), std::max(b0.x, b1.x));
    const i64 lowY = std::max(std::min(a0.y, a1.y), std::min(b0.y, b1.y));
    const i64 highY = std::min(std::max(a0.y, a1.y), std::max(b0.y, b1.y));
    // The extents are closed: segments whose boxes share just one row or column still go on to the
    // crossing test.
    if (lowX > highX || lowY > highY) return false;
    const bool av = a0.x == a1.x, bv = b0.x == b1.x;
    // Two verticals answer false even when they overlap, as other parallel pairs do further down.
    if (av && bv) return false;
    if (av || bv) {
        // Names the vertical segment v and the other one s, whichever way round they came, so one
        // formula serves both cases. s is not vertical, so its x difference is a valid divisor.
        const CoordPos &v0 = bv ? b0 : a0, &v1 = bv ? b1 : a1, &s0 = bv ? a0 : b0, &s1 = bv ? a1 : b1;
        mpz_class y = s0.y == s1.y || v0.x == s0.x
                          ? Big(s0.y)
                          : Big(s0.y) + FloorDiv((Big(s1.y) - s0.y) * (Big(v0.x) - s0.x), Big(s1.x) - s0.x);
        // The range check uses the floored y. A vertical from (1, -5) to (1, 0) against (0, 0)-(3,
        // 1) is crossed by the line at y = 1/3, which floors to 0 and still counts.
        if (y < std::min(v0.y, v1.y) || y > std::max(v0.y, v1.y)) return false;
        out = {v0.x, i32(y.get_si())};
        return true;
    }
    const mpz_class dax = Big(a1.x) - a0.x, day = Big(a1.y) - a0.y, dbx = Big(b1.x) - b0.x,
                    dby = Big(b1.y) - b0.y;
    // num / den is the position of the crossing along A. For (-3, 0)-(0, 3) against (-3, 3)-(0,
    // 0), den is -18 and num is -9, so the crossing is halfway, and x = -3 + floor(27 / 18) = -2.
    const mpz_class den = dax * dby - day * dbx;
    if (den == 0) return false;
    const mpz_class num = (Big(b0.x) - a0.x) * dby - (Big(b0.y) - a0.y) * dbx;
    const mpz_class x = Big(a0.x) + FloorDiv(num * dax, den);
    // A horizontal segment supplies its own y, which equals what the division would yield.
    const mpz_class y = day == 0 ? Big(a0.y) : dby == 0 ? Big(b0.y) : Big(a0.y) + FloorDiv(num * day, den);
    // Checks the floored point against the overlap of both extents, which also rejects lines that
    // cross outside the segments.
    if (x < lowX || x > highX || y < lowY || y > highY) return false;
    out = {i32(x.get_si()), i32(y.get_si())};
    return true;
}

TEST(GridIntersectionsTest, CrossingsFloorTowardsMinusInfinity) {
    struct Case {
        CoordPos a0, a1, b0, b1;
        bool meets;
        CoordPos at;
    };
    const Case cases[] = {
        {{-3, 0}, {0, 3}, {-3, 3}, {0, 0}, true, {-2, 1}},   // (-1.5, 1.5): floor gives (-2, 1)
        {{0, 0}, {4, 4}, {4, 4}, {8, 0}, false, {}},         // touching at a shared end
        {{0, 0}, {4, 4}, {0, 1}, {4, 5}, false, {}},         // parallel
        {{0, 0}, {4, 4}, {1, 1}, {3, 3}, false, {}},         // collinear
        {{0, 0}, {3, 1}, {1, -5}, {1, 5}, true, {1, 0}},     // vertical: y = floor(1/3)
        {{0, 0}, {-3, 1}, {-1, -5}, {-1, 5}, true, {-1, 0}}, // y = floor(1/3) on the other side
        {{0, 0}, {3, -1}, {1, -5}, {1, 5}, true, {1, -1}},   // y = floor(-1/3) = -1
        {{0, 0}, {3, 1}, {1, 5}, {1, 9}, false, {}},         // the vertical misses
        {{0, 0}, {0, 4}, {0, 2}, {0, 6}, false, {}},         // both vertical
        {{0, 2}, {6, 2}, {1, 0}, {3, 5}, true, {1, 2}},      // horizontal A: y is A's
    };
    for (const Case &c : cases) {
        CoordPos out{99, 99};
        EXPECT_EQ(Intersections::SegmentVsSegmentIntersectionCoordPos(c.a0, c.a1, c.b0, c.b1, out), c.meets)
            << c.a0.x << "," << c.a0.y << " " << c.b0.x << "," << c.b0.y;
        if (c.meets) EXPECT_EQ(out, c.at) << out.x << "," << out.y;
    }
    // A vertical segment has no single y; the expected answer is INT32_MAX - 1, whatever x is
    // asked for.
    EXPECT_EQ(Intersections::SegmentYAtXCoordPos(5, {2, 0}, {2, 9}), 2147483646);
    EXPECT_EQ(Intersections::SegmentYAtXCoordPos(7, {0, 4}, {9, 4}), 4);
    // x = 1 lies outside the segment's range of -3 to 0, so the line is extended beyond its ends.
    EXPECT_EQ(Intersections::SegmentYAtXCoordPos(1, {0, 0}, {-3, 1}), -1); // floor(-1/3)
}

// Over the whole 32-bit range, where the numerators need more than 64 bits.
// The slicing steps floor the crossing; the edge arrangement takes the nearest point.
TEST(GridIntersectionsTest, FlooredAndNearestCrossingsSideBySide) {
    const CoordPos a0{0, 0}, a1{4, 4}, b0{0, 7}, b1{1, 0}; // they cross at (0.875, 0.875)
    CoordPos floored{}, nearest{};
    ASSERT_TRUE(Intersections::SegmentVsSegmentIntersectionCoordPos(a0, a1, b0, b1, floored));
    // The floored point is an end of A and is still reported as a crossing. The nearest point (1,
    // 1) is no end, so it passes the stricter rule of the proper crossing.
    EXPECT_EQ(floored, (CoordPos{0, 0}));
    ASSERT_TRUE(Intersections::ComputeProperCrossingCoordPos(a0, a1, b0, b1, nearest));
    EXPECT_EQ(nearest, (CoordPos{1, 1}));
}

TEST(GridIntersectionsTest, CrossingsMatchExactArithmeticOverTheWholeRange) {
    // The fixed seed gives the same points on each run, so the index printed on failure identifies
    // the case.
    std::mt19937_64 rng(77);
    std::uniform_int_distribution<i32> wide(INT32_MIN, INT32_MAX), small(-4, 4);
    int met = 0;
    for (int i = 0; i < 20000; ++i) {
        auto point = [&] {
            // Odd rounds span all 32 bits to stress overflow; even rounds use a 9 x 9 grid, where
            // shared ends, parallels and touches are frequent.
            return i % 2 ? CoordPos{wide(rng), wide(rng)} : CoordPos{small(rng), small(rng)};
        };
        const CoordPos a0 = point(), a1 = point(), b0 = point(), b1 = point();
        CoordPos got{}, want{};
        const bool expected = ReferenceCrossing(a0, a1, b0, b1, want);
        ASSERT_EQ(Intersections::SegmentVsSegmentIntersectionCoordPos(a0, a1, b0, b1, got), expected) << i;
        if (expected) {
            ++met;
            ASSERT_EQ(got, want) << i;
        }
        const i32 x = wide(rng);
        if (a0.x != a1.x && a0.y != a1.y && x != a0.x) {
            const mpz_class y = Big(a0.y) + FloorDiv((Big(a1.y) - a0.y) * (Big(x) - a0.x), Big(a1.x) - a0.x);
            // Far from the segment the line leaves the 32-bit range: with slope 4 from the origin,
            // x = 2^30 gives 2^32, which must clamp to INT32_MAX.
            const mpz_class clamped = y > INT32_MAX   ? mpz_class(INT32_MAX)
                                      : y < INT32_MIN ? mpz_class(INT32_MIN)
                                                      : y;
            ASSERT_EQ(Intersections::SegmentYAtXCoordPos(x, a0, a1), clamped.get_si()) << i;
        }
    }
    // Makes sure the comparison of points really ran and the test did not pass on misses alone.
    EXPECT_GT(met, 1000);
}

TEST(GridIntersectionsTest, BoxAndTriangleTests) {
    const Box2i box(0, 0, 3, 3);
    EXPECT_TRUE(Intersections::SegmentVsBox2i({-2, 5}, {5, -2}, box)); // through the middle
    EXPECT_TRUE(Intersections::SegmentVsBox2i({-3, 0}, {0, 3}, box));  // touching the corner (0, 3)
    // The line is y = x + 4, which reaches x = 0 at y = 4, one above the box.
    EXPECT_FALSE(Intersections::SegmentVsBox2i({-3, 1}, {0, 4}, box)); // passes the corner by
    EXPECT_FALSE(Intersections::SegmentVsBox2i({4, 0}, {9, 9}, box));
    // The x difference is 2^32 - 1, more than a signed 32-bit value can hold.
    EXPECT_TRUE(Intersections::SegmentVsBox2i({INT32_MIN, 1}, {INT32_MAX, 2}, box));
    // Both orientations; corner (0, 0) and size (4, 4) is the box above.
    EXPECT_TRUE(Intersections::TriangleVsBox2i({-5, -5}, {10, -5}, {-5, 10}, {0, 0}, {4, 4}));
    EXPECT_TRUE(Intersections::TriangleVsBox2i({-5, -5}, {-5, 10}, {10, -5}, {0, 0}, {4, 4}));
    EXPECT_TRUE(Intersections::TriangleVsBox2i({3, 3}, {9, 3}, {3, 9}, {0, 0}, {4, 4})); // shares a corner
    EXPECT_FALSE(Intersections::TriangleVsBox2i({5, 5}, {9, 4}, {4, 9}, {0, 0}, {4, 4}));
    // The extents overlap here, so only the edge x + y = 7 separates them: the box's nearest
    // corner (3, 3) sums to 6.
    EXPECT_FALSE(
        Intersections::TriangleVsBox2i({7, 0}, {8, 8}, {0, 7}, {0, 0}, {4, 4})); // its hypotenuse passes
    // Half-open: of two triangles sharing an edge exactly one holds a point on it.
    const CoordPos a{0, 0}, b{4, 0}, c{4, 4}, d{0, 4};
    // All three points lie on the diagonal a-c. The two answers must differ, so a point is neither
    // lost nor claimed twice.
    for (const CoordPos &p : {CoordPos{2, 2}, CoordPos{1, 1}, CoordPos{3, 3}})
        EXPECT_NE(Intersections::IsInsideTriangleCoordPos(p, a, b, c),
                  Intersections::IsInsideTriangleCoordPos(p, a, c, d))
            << p.x << "," << p.y;
}

TEST(GridIntersectionsTest, QuadExitSide) {
    // Side i runs from corner i to corner i + 1, so counter-clockwise from the bottom the sides
    // are 0 bottom, 1 right, 2 top and 3 left.
    const Vec2f quad[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_EQ(Intersections::QuadExitSide(quad, {0.5f, 0.5f}, {0.5f, -3}), 0u);
    EXPECT_EQ(Intersections::QuadExitSide(quad, {0.5f, 0.5f}, {3, 0.5f}), 1u);
    EXPECT_EQ(Intersections::QuadExitSide(quad, {0.5f, 0.5f}, {0.5f, 3}), 2u);
    EXPECT_EQ(Intersections::QuadExitSide(quad, {0.5f, 0.5f}, {-3, 0.5f}), 3u);
}

} // namespace
