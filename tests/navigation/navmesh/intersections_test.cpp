/*
 * Checks the 64-bit integer and the float forms of the Intersections functions. Integer results
 * are compared with GMP references built from two products, Orient and Dot, over a tiny grid that
 * provokes ties and a wide range that provokes overflow. Float functions are compared with the
 * integer forms on small whole numbers, with long double where the answer is clear, or with worked
 * examples. Log messages are part of the contract: several tests require silence, and others
 * require a certain warning. A test that expects silence after provoking a warning has to clear
 * log.seen first.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/navmesh/intersections/intersections.h"

#include <gmpxx.h>

#include <cfloat>
#include <random>

using namespace Ostra;

namespace {

using IntersectionsTest = navtest::BaseSystemTest;

// Matched as a part of the logged message, so it serves both to require the warning and to require
// its absence.
const char *const PrecisionWarning = "input value require too many bits of precision";

// Entry point to exact arithmetic. Coordinates must be converted before they are subtracted or
// multiplied, because products of the wide points need about 125 bits.
mpz_class Z(i64 v) {
    return mpz_class(static_cast<long>(v));
}
// Cross product of b - a and p - a: positive when p is left of the direction a to b, zero when it
// is on the line. If a equals b it is zero for every p.
mpz_class Orient(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &p) {
    return (Z(b.x) - Z(a.x)) * (Z(p.y) - Z(a.y)) - (Z(b.y) - Z(a.y)) * (Z(p.x) - Z(a.x));
}
// Dot product of b - a and p - a. With b passed twice it is the squared length of ab, which the
// distance test uses both for lengths and for point distances.
mpz_class Dot(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &p) {
    return (Z(b.x) - Z(a.x)) * (Z(p.x) - Z(a.x)) + (Z(b.y) - Z(a.y)) * (Z(p.y) - Z(a.y));
}
// Caps the upper side only, so v must not be negative. Its callers pass squared lengths and
// distances.
u64 SaturatedU64(const mpz_class &v) {
    static const mpz_class max = mpz_class("18446744073709551615");
    return v > max ? ~u64(0) : u64(std::stoull(v.get_str()));
}
// Also serves as a range test: v equals its saturated value exactly when it fits in 64 bits.
i64 SaturatedI64(const mpz_class &v) {
    static const mpz_class max = mpz_class("9223372036854775807"), min = -max - 1;
    if (v > max) return INT64_MAX;
    if (v < min) return INT64_MIN;
    return i64(std::stoll(v.get_str()));
}
// Closed segment-against-segment, from the definition: the segments share a point.
bool ReferenceSegmentsMeet(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &c,
                           const CoordPos64 &d) {
    // Opposite signs on both segments mean a proper crossing. Any zero drops through to the
    // end-point tests below, which handle touching, collinear and zero-length segments.
    const int o1 = sgn(Orient(a, b, c)), o2 = sgn(Orient(a, b, d)), o3 = sgn(Orient(c, d, a)),
              o4 = sgn(Orient(c, d, b));
    if (o1 * o2 < 0 && o3 * o4 < 0) return true;
    // On the line and within the extents. For a zero-length segment the orientation is always 0,
    // so the extents alone decide whether p is that point.
    auto onSegment = [](const CoordPos64 &s0, const CoordPos64 &s1, const CoordPos64 &p) {
        return sgn(Orient(s0, s1, p)) == 0 && std::min(s0.x, s1.x) <= p.x && p.x <= std::max(s0.x, s1.x) &&
               std::min(s0.y, s1.y) <= p.y && p.y <= std::max(s0.y, s1.y);
    };
    return onSegment(a, b, c) || onSegment(a, b, d) || onSegment(c, d, a) || onSegment(c, d, b);
}
bool ReferenceInClosedTriangle(const CoordPos64 &p, const CoordPos64 &a, const CoordPos64 &b,
                               const CoordPos64 &c) {
    // Needs counter-clockwise corners. The three values add up to twice the signed area, so in a
    // clockwise triangle at least one is negative and no point is inside.
    return sgn(Orient(a, b, p)) >= 0 && sgn(Orient(b, c, p)) >= 0 && sgn(Orient(c, a, p)) >= 0;
}

// Random points: a small grid forces ties and collinearity; the wide range spans +-2^61.
struct PointSource {
    // Seeded with a constant, so a failing index can be reproduced.
    std::mt19937_64 rng{12345};
    bool wide = false;
    CoordPos64 operator()() {
        if (!wide) {
            // Only 49 different points, so equal points and points in line turn up often.
            std::uniform_int_distribution<i64> small(-3, 3);
            return {small(rng), small(rng)};
        }
        // The bound of 2^61 keeps the difference of two coordinates within 2^62, so plain i64
        // subtraction in the tests cannot overflow.
        std::uniform_int_distribution<i64> big(-(i64(1) << 61), i64(1) << 61);
        return {big(rng), big(rng)};
    }
};

} // namespace

// Each round draws five points: a, b and c form a triangle, while c-d and d-p serve as the
// segments tried against it and its edge.
TEST_F(IntersectionsTest, IntegerPredicatesAgreeWithBigIntegerReference) {
    PointSource next;
    for (bool wide : {false, true}) {
        next.wide = wide;
        for (int i = 0; i < 4000; ++i) {
            CoordPos64 a = next(), b = next(), c = next(), d = next(), p = next();
            if (Orient(a, b, c) < 0) std::swap(b, c); // counter-clockwise, as the mesh gives them
            SCOPED_TRACE(testing::Message() << (wide ? "wide " : "grid ") << i);

            // The side tests take a start point and an edge vector, not two points.
            const CoordPos64 e{b.x - a.x, b.y - a.y};
            // The wide round leaves these two out; they log a precision warning when differences
            // exceed 32 bits.
            if (!wide) {
                EXPECT_EQ(Intersections::IsStrictlyOnLeftSideCoordPos64(p, a, e), Orient(a, b, p) > 0);
                // A point on the line counts as left only for an edge that runs right or straight
                // up. Edge (1, 0) takes it and (-1, 0) does not, so two triangles that share an
                // edge in opposite directions never both claim it.
                const bool positive = e.x > 0 || (e.x == 0 && e.y > 0);
                EXPECT_EQ(Intersections::IsOnLeftSideTieBreakCoordPos64(p, a, e),
                          Orient(a, b, p) > 0 || (Orient(a, b, p) == 0 && positive));
            }
            // The projection rule decides collinear segments by AB's extent, so a zero-length AB anywhere
            // on CD's line counts as meeting.
            EXPECT_EQ(Intersections::SegmentVsSegmentCoordPos64(a, b, c, d),
                      ReferenceSegmentsMeet(a, b, c, d) || (a == b && sgn(Orient(c, d, a)) == 0));

            // A segment meets the triangle when one of its ends is inside or when it meets an
            // edge.
            const bool segmentMeetsTriangle =
                ReferenceInClosedTriangle(d, a, b, c) || ReferenceInClosedTriangle(p, a, b, c) ||
                ReferenceSegmentsMeet(d, p, a, b) || ReferenceSegmentsMeet(d, p, b, c) ||
                ReferenceSegmentsMeet(d, p, c, a);
            if (Orient(a, b, c) != 0) { // a flat triangle has fewer separating axes than edges
                EXPECT_EQ(Intersections::SegmentVsTriangleCoordPos64(d, p, a, b, c), segmentMeetsTriangle);
            }

            // Lines: the crossing point, truncated towards zero.
            CoordPos64 out;
            // Preset to a value neither branch expects, so the function has to write it: 0 for
            // crossing lines, 1 for parallel ones.
            u32 kind = 9;
            // g / f is the position of the crossing along AB. f is zero when the lines are
            // parallel or AB has no length; g is then zero only if c - a lies along CD's direction
            // as well.
            const mpz_class f = (Z(c.x) - Z(d.x)) * (Z(b.y) - Z(a.y)) - (Z(c.y) - Z(d.y)) * (Z(b.x) - Z(a.x));
            const mpz_class g = (Z(c.x) - Z(d.x)) * (Z(c.y) - Z(a.y)) - (Z(c.y) - Z(d.y)) * (Z(c.x) - Z(a.x));
            const bool lineMeet = Intersections::LineVsLineCoordPos64(a, b, c, d, out, kind);
            if (f != 0) {
                ASSERT_TRUE(lineMeet);
                EXPECT_EQ(kind, 0u);
                mpz_class qx, qy;
                // The offset from A is truncated, not the coordinate. With a.x = -3 and an offset
                // of 1.5 the result is -3 + 1 = -2, whereas truncating -1.5 would give -1.
                mpz_tdiv_q(qx.get_mpz_t(), mpz_class((Z(b.x) - Z(a.x)) * g).get_mpz_t(), f.get_mpz_t());
                mpz_tdiv_q(qy.get_mpz_t(), mpz_class((Z(b.y) - Z(a.y)) * g).get_mpz_t(), f.get_mpz_t());
                const mpz_class x = Z(a.x) + qx, y = Z(a.y) + qy;
                // Nearly parallel lines can cross outside the 64-bit range. The point is not
                // compared there, though the answer and the kind still are.
                if (x == SaturatedI64(x) && y == SaturatedI64(y)) {
                    EXPECT_EQ(out, (CoordPos64{SaturatedI64(x), SaturatedI64(y)}));
                }
            } else {
                EXPECT_EQ(kind, 1u);
                // Parallel lines meet only when they coincide.
                EXPECT_EQ(lineMeet, g == 0);
            }
        }
    }
}

TEST_F(IntersectionsTest, SegmentCrossingPointsAreExactTruncatedOrNearest) {
    PointSource next;
    for (bool wide : {false, true}) {
        next.wide = wide;
        for (int i = 0; i < 3000; ++i) {
            const CoordPos64 a = next(), b = next(), c = next(), d = next();
            // The crossing functions are tried only on segments known to meet.
            if (!Intersections::SegmentVsSegmentCoordPos64(a, b, c, d)) continue;
            // n / m is the position of the crossing along AB, shared by both axes; each axis then
            // scales it by its own delta.
            const mpz_class n = (Z(c.x) - Z(a.x)) * (Z(d.y) - Z(c.y)) - (Z(c.y) - Z(a.y)) * (Z(d.x) - Z(c.x));
            const mpz_class m = (Z(b.x) - Z(a.x)) * (Z(d.y) - Z(c.y)) - (Z(b.y) - Z(a.y)) * (Z(d.x) - Z(c.x));
            if (m == 0) continue; // collinear: end points, covered by the table below
            SCOPED_TRACE(testing::Message() << (wide ? "wide " : "grid ") << i);
            CoordPos64 truncated, nearest;
            Intersections::ComputeSegmentIntersectionCoordPos64(a, b, c, d, truncated);
            Intersections::ComputeRoundedSegmentIntersectionCoordPos64(a, b, c, d, nearest);
            for (int axis = 0; axis < 2; ++axis) {
                const mpz_class delta = axis == 0 ? Z(b.x) - Z(a.x) : Z(b.y) - Z(a.y);
                const mpz_class origin = axis == 0 ? Z(a.x) : Z(a.y);
                mpz_class t;
                // Towards zero, so an offset of -2.5 becomes -2. The origin is added afterwards.
                mpz_tdiv_q(t.get_mpz_t(), mpz_class(delta * n).get_mpz_t(), m.get_mpz_t());
                EXPECT_EQ(axis == 0 ? truncated.x : truncated.y, SaturatedI64(origin + t));
                // Nearest, halves down: ceil(x - 1/2) = ceil((2 delta n - m) / 2m) for m > 0.
                mpq_class exact(delta * n, m);
                // A fraction built from two integers is neither reduced nor given a positive
                // denominator, and m can be negative. GMP needs the canonical form before it can
                // calculate with it.
                exact.canonicalize();
                // An offset of 2.5 gives ceil(2) = 2 and -2.5 gives ceil(-3) = -3, so halves go
                // down on both sides of zero.
                const mpq_class shifted = exact - mpq_class(1, 2);
                mpz_class r;
                mpz_cdiv_q(r.get_mpz_t(), shifted.get_num_mpz_t(), shifted.get_den_mpz_t());
                if (r == SaturatedI64(r) && r >= INT32_MIN &&
                    r <= INT32_MAX) { // the offset is held in 32 bits
                    EXPECT_EQ(axis == 0 ? nearest.x : nearest.y, SaturatedI64(origin + r));
                }
            }
        }
    }
}

TEST_F(IntersectionsTest, RoundingAndCollinearCrossingTable) {
    // A ray from (0, 0) to (5, 10) crossed by a horizontal at y = 5: x = 2.5.
    CoordPos64 out;
    Intersections::ComputeRoundedSegmentIntersectionCoordPos64({0, 0}, {5, 10}, {-9, 5}, {9, 5}, out);
    // At +2.5 rounding halves down and truncating agree. The mirrored segment with -2.5 tells them
    // apart: -3 for nearest, -2 for truncated.
    EXPECT_EQ(out, (CoordPos64{2, 5}));
    Intersections::ComputeSegmentIntersectionCoordPos64({0, 0}, {5, 10}, {-9, 5}, {9, 5}, out);
    EXPECT_EQ(out, (CoordPos64{2, 5}));
    Intersections::ComputeRoundedSegmentIntersectionCoordPos64({0, 0}, {-5, 10}, {-9, 5}, {9, 5}, out);
    EXPECT_EQ(out, (CoordPos64{-3, 5}));
    Intersections::ComputeSegmentIntersectionCoordPos64({0, 0}, {-5, 10}, {-9, 5}, {9, 5}, out);
    EXPECT_EQ(out, (CoordPos64{-2, 5}));

    // Collinear: A when C or D lies before it, B when one lies beyond, else C.
    Intersections::ComputeSegmentIntersectionCoordPos64({0, 0}, {10, 0}, {-2, 0}, {3, 0}, out);
    // C at x = -2 lies before A, so A is where the overlap begins.
    EXPECT_EQ(out, (CoordPos64{0, 0}));
    Intersections::ComputeSegmentIntersectionCoordPos64({0, 0}, {10, 0}, {4, 0}, {12, 0}, out);
    EXPECT_EQ(out, (CoordPos64{10, 0}));
    Intersections::ComputeSegmentIntersectionCoordPos64({0, 0}, {10, 0}, {4, 0}, {6, 0}, out);
    EXPECT_EQ(out, (CoordPos64{4, 0}));

    // Collinear segments touching at an end meet; with a gap they do not.
    EXPECT_TRUE(Intersections::SegmentVsSegmentCoordPos64({0, 0}, {4, 4}, {4, 4}, {6, 6}));
    EXPECT_FALSE(Intersections::SegmentVsSegmentCoordPos64({0, 0}, {4, 4}, {5, 5}, {6, 6}));
    EXPECT_TRUE(Intersections::SegmentVsSegment2d({0, 0}, {4, 4}, {4, 4}, {6, 6}));
    EXPECT_FALSE(Intersections::SegmentVsSegment2d({0, 0}, {4, 4}, {5, 5}, {6, 6}));

    // A proper crossing shares no end and does not round onto one.
    CoordPos p;
    EXPECT_TRUE(Intersections::ComputeProperCrossingCoordPos({0, 0}, {10, 10}, {0, 10}, {10, 0}, p));
    EXPECT_EQ(p, (CoordPos{5, 5}));
    // Both segments own the point (10, 10), so this is a touch and not a proper crossing.
    EXPECT_FALSE(Intersections::ComputeProperCrossingCoordPos({0, 0}, {10, 10}, {10, 10}, {20, 0}, p));
    // (0,0)-(10,1) against (0,1)-(1,0) crosses at x = 10/11: the nearest point is (1, 0), an end.
    EXPECT_FALSE(Intersections::ComputeProperCrossingCoordPos({0, 0}, {10, 1}, {0, 1}, {1, 0}, p));
    // The rounded point is written even though the answer is false.
    EXPECT_EQ(p, (CoordPos{1, 0}));
    EXPECT_TRUE(log.seen.empty());
}

TEST_F(IntersectionsTest, SharedEdgePointBelongsToExactlyOneTriangle) {
    // A 4 x 4 grid of squares, each cut into two counter-clockwise triangles along alternating
    // diagonals; every point strictly inside the grid lies in exactly one triangle under the half-open
    // rule, and in each triangle touching it under the closed rule.
    std::vector<std::array<CoordPos, 3>> triangles;
    for (i32 y = 0; y < 4; ++y)
        for (i32 x = 0; x < 4; ++x) {
            // Squares are 4 units wide, so whole-number points fall on corners, on edges, on
            // diagonals and inside.
            const CoordPos p0{x * 4, y * 4}, p1{x * 4 + 4, y * 4}, p2{x * 4 + 4, y * 4 + 4},
                p3{x * 4, y * 4 + 4};
            // Alternating the diagonal makes the number of triangles around a grid corner vary,
            // which tries the tie rule with different fans of edges.
            if ((x + y) % 2 == 0) {
                triangles.push_back({p0, p1, p2});
                triangles.push_back({p0, p2, p3});
            } else {
                triangles.push_back({p0, p1, p3});
                triangles.push_back({p1, p2, p3});
            }
        }
    // Points on the outer border are left out, because the triangle that would own them may lie
    // outside the grid.
    for (i32 y = 1; y < 16; ++y)
        for (i32 x = 1; x < 16; ++x) {
            const CoordPos p{x, y};
            const CoordPos64 p64{x, y};
            int halfOpen = 0, halfOpen64 = 0, halfOpenFloat = 0, closed = 0;
            for (const auto &t : triangles) {
                // Each answer adds 0 or 1, so the sums count the triangles that claim the point.
                halfOpen += Intersections::IsPointInTriangleTieBreakCoordPos(p, t[0], t[1], t[2]);
                halfOpen64 += Intersections::IsPointInTriangleTieBreakCoordPos64(
                    p64, {t[0].x, t[0].y}, {t[1].x, t[1].y}, {t[2].x, t[2].y});
                // Coordinates up to 16 are exact in float, so the float rule has no rounding to
                // excuse a different count.
                halfOpenFloat += Intersections::IsPointInTriangleTieBreak2d(
                    {float(x), float(y)}, {float(t[0].x), float(t[0].y)}, {float(t[1].x), float(t[1].y)},
                    {float(t[2].x), float(t[2].y)});
                closed += Intersections::IsPointInTriangleCoordPos(p, t[0], t[1], t[2]);
            }
            ASSERT_EQ(halfOpen, 1) << x << "," << y;
            ASSERT_EQ(halfOpen64, 1) << x << "," << y;
            ASSERT_EQ(halfOpenFloat, 1) << x << "," << y;
            // Looks at the squares' edges only: a point such as (4, 1) touches a triangle on each
            // side. Points that are only on a diagonal get no closed-rule check.
            const bool onLine = x % 4 == 0 || y % 4 == 0;
            if (onLine) {
                EXPECT_GE(closed, 2) << x << "," << y;
            }
        }
}

TEST_F(IntersectionsTest, InCircleIsExactSaturatedAndWarnsFromComponent256) {
    std::mt19937_64 rng(7);
    // The small range keeps the determinant within 64 bits. The large one gives differences up to
    // 2^31 and a result of fourth degree, so saturation is reached.
    for (i32 range : {255, 1 << 30}) {
        std::uniform_int_distribution<i32> coordinate(-range, range);
        for (int i = 0; i < 2000; ++i) {
            CoordPos v[4];
            for (CoordPos &p : v)
                p = {coordinate(rng), coordinate(rng)};
            // The fourth point becomes the origin, which leaves a 3 x 3 determinant of the other
            // points and their squared lengths.
            mpz_class ax = Z(v[0].x) - Z(v[3].x), ay = Z(v[0].y) - Z(v[3].y), bx = Z(v[1].x) - Z(v[3].x),
                      by = Z(v[1].y) - Z(v[3].y), cx = Z(v[2].x) - Z(v[3].x), cy = Z(v[2].y) - Z(v[3].y);
            // Positive when the fourth point is inside the circle through the first three, taken
            // counter-clockwise. Swapping two of those three flips the sign.
            const mpz_class det = (ax * ax + ay * ay) * (bx * cy - by * cx) +
                                  (bx * bx + by * by) * (cx * ay - cy * ax) +
                                  (cx * cx + cy * cy) * (ax * by - ay * bx);
            ASSERT_EQ(Intersections::ComputeInCircleDeterminantCoordPos(v[0], v[1], v[2], v[3]),
                      SaturatedI64(det));
        }
    }
    // The rounds above may have logged the warning, which would spoil the check for its absence.
    log.seen.clear();
    // The unit-ish square's corner (255, 255) against the circle through three others: no warning.
    EXPECT_GT(Intersections::ComputeInCircleDeterminantCoordPos({0, 0}, {255, 0}, {255, 255}, {1, 1}), 0);
    // Must be checked before the 256 case, which logs the warning. (1, 1) lies on the diameter
    // from (0, 0) to the far corner, so both determinants are positive.
    EXPECT_FALSE(log.Saw(PrecisionWarning));
    EXPECT_GT(Intersections::ComputeInCircleDeterminantCoordPos({0, 0}, {256, 0}, {256, 256}, {1, 1}), 0);
    EXPECT_TRUE(log.Saw(PrecisionWarning));
}

TEST_F(IntersectionsTest, SquaredDistancesMatchReferenceAndSaturate) {
    PointSource next;
    for (bool wide : {false, true}) {
        next.wide = wide;
        for (int i = 0; i < 3000; ++i) {
            const CoordPos64 a = next(), b = next(), c = next(), d = next();
            SCOPED_TRACE(testing::Message() << (wide ? "wide " : "grid ") << i);
            auto reference = [](const CoordPos64 &p, const CoordPos64 &s0, const CoordPos64 &s1,
                                bool scaled) {
                // A zero-length segment divides as length 1; scaled, it scales everything to 0.
                mpz_class length = Dot(s0, s1, s1);
                if (!scaled && length == 0) length = 1;
                // Tells where the nearest point is: at the start for 0 or less, at the end from
                // the squared length upwards, otherwise between them.
                const mpz_class dot = Dot(s0, s1, p);
                const mpz_class toStart = Dot(s0, p, p), toEnd = Dot(s1, p, p);
                mpz_class v;
                if (dot <= 0)
                    v = scaled ? toStart * length : toStart;
                else if (dot >= length)
                    v = scaled ? toEnd * length : toEnd;
                else {
                    // Between the ends the squared distance is cross * cross / length, so the
                    // scaled form is simply the squared cross product and needs no division. For
                    // (0, 10) against (0, 0)-(10, 10) it is 100 * 100 / 200 = 50.
                    const mpz_class cross = Orient(s0, s1, p);
                    v = cross * cross;
                    if (!scaled) mpz_tdiv_q(v.get_mpz_t(), v.get_mpz_t(), length.get_mpz_t());
                }
                return v;
            };
            const u64 abLength = SaturatedU64(Dot(a, b, b));
            // The functions take the squared length as u64, so a saturated one would be a wrong
            // input. Wide points reach 2^125 and are nearly all skipped here; the segment distance
            // below still covers them.
            if (Dot(a, b, b) == abLength) {
                EXPECT_EQ(Intersections::ScaledSquareDistancePointSegment(c, a, b, abLength),
                          SaturatedU64(reference(c, a, b, true)));
                // A zero length is compared in the scaled form only.
                if (abLength != 0) {
                    EXPECT_EQ(Intersections::SquareDistancePointSegmentCoordPos64(c, a, b, abLength),
                              SaturatedU64(reference(c, a, b, false)));
                }
            }
            // The smallest of the four distances from an end of one segment to the other segment.
            // It does not test for a crossing.
            mpz_class best = reference(a, c, d, false);
            for (const mpz_class &v :
                 {reference(b, c, d, false), reference(c, a, b, false), reference(d, a, b, false)})
                best = v < best ? v : best;
            EXPECT_EQ(Intersections::SquareDistanceSegmentSegment(a, b, c, d), SaturatedU64(best));
        }
    }
    // Crossing segments: the smallest end-point distance, not 0.
    EXPECT_EQ(Intersections::SquareDistanceSegmentSegment({0, 0}, {10, 10}, {0, 10}, {10, 0}), 50u);
    EXPECT_EQ(Intersections::ScaledSquareDistanceSegmentSegment({0, 0}, {10, 10}, {0, 10}, {10, 0}), 50u);
    EXPECT_NEAR(Intersections::SquareDistanceSegmentSegment2d({0, 0}, {10, 10}, {0, 10}, {10, 0}), 50.0f,
                1e-3f);
}

TEST_F(IntersectionsTest, OnLeftSideWarnsForDifferencesBeyond32Bits) {
    const CoordPos64 a{0, 0};
    // INT32_MAX is the largest edge component tried here that must stay silent.
    EXPECT_TRUE(Intersections::IsStrictlyOnLeftSideCoordPos64({0, 1}, a, {2147483647, 0}));
    EXPECT_TRUE(log.seen.empty());
    // The decision stays exact beyond 32 bits; only the warning tells.
    EXPECT_FALSE(Intersections::IsStrictlyOnLeftSideCoordPos64({i64(1) << 40, 1}, a, {i64(1) << 41, 2}));
    EXPECT_TRUE(Intersections::IsOnLeftSideTieBreakCoordPos64({i64(1) << 40, 1}, a, {i64(1) << 41, 2}));
    EXPECT_TRUE(log.Saw(PrecisionWarning));
}

TEST_F(IntersectionsTest, LinesParallelCoincidentAndDegenerate) {
    Vec3f out;
    EXPECT_FALSE(Intersections::LineVsLine2d({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, out));
    EXPECT_TRUE(Intersections::LineVsLine2d({0, 0, 7}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, out));
    // Coincident lines have no single crossing, so the first point is returned with its own
    // altitude of 7.
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.z, 7.0f);
    EXPECT_TRUE(Intersections::LineVsLine2d({0, 0, 0}, {4, 0, 4}, {1, -1, 0}, {1, 1, 0}, out));
    // The crossing is a quarter of the way along the first line, whose altitude rises from 0 to 4.
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.z, 1.0f); // altitude along PQ
    EXPECT_TRUE(log.seen.empty());
    // The points differ in altitude only, so seen from above they are one point and define no
    // line.
    Intersections::LineVsLine2d({1, 1, 0}, {1, 1, 5}, {0, 0, 0}, {1, 0, 0}, out);
    EXPECT_TRUE(log.Saw("You should provide two different points to define a line"));
    log.seen.clear();
    CoordPos64 p;
    u32 kind = 9;
    EXPECT_FALSE(Intersections::LineVsLineCoordPos64({0, 0}, {1, 0}, {0, 1}, {1, 1}, p, kind));
    EXPECT_EQ(kind, 1u);
    EXPECT_TRUE(Intersections::LineVsLineCoordPos64({0, 0}, {1, 0}, {5, 0}, {6, 0}, p, kind));
    // Coincident integer lines also answer with the first point given.
    EXPECT_EQ(p, (CoordPos64{0, 0}));
    EXPECT_TRUE(Intersections::DoLinesMeetCoordPos64({0, 0}, {1, 0}, {5, 0}, {6, 0}));
    EXPECT_FALSE(Intersections::DoLinesMeet2d({0, 0}, {1, 0}, {0, 1}, {1, 1}));
    EXPECT_TRUE(log.seen.empty());
}

TEST_F(IntersectionsTest, FloatSegmentPredicatesAgreeWithLongDoubleWhereClear) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    // The subtraction and the products are done in long double, so the reference has far less
    // rounding than the float code it judges.
    auto orient = [](const Vec2f &a, const Vec2f &b, const Vec2f &p) {
        return ((long double)b.x - a.x) * ((long double)p.y - a.y) -
               ((long double)b.y - a.y) * ((long double)p.x - a.x);
    };
    int checked = 0;
    for (int i = 0; i < 20000; ++i) {
        const Vec2f a{coordinate(rng), coordinate(rng)}, b{coordinate(rng), coordinate(rng)},
            c{coordinate(rng), coordinate(rng)}, d{coordinate(rng), coordinate(rng)};
        const long double o[4] = {orient(a, b, c), orient(a, b, d), orient(c, d, a), orient(c, d, b)};
        bool clear = true;
        // Skips cases where an end lies almost on the other line: float rounding could flip the
        // sign there, and neither answer would be wrong.
        for (long double v : o)
            clear = clear && (v > 1e-2L || v < -1e-2L);
        if (!clear) continue;
        ++checked;
        // Each segment's ends must lie on opposite sides of the other one. Zeros have been
        // filtered out above, so comparing signs is enough.
        const bool meet = (o[0] > 0) != (o[1] > 0) && (o[2] > 0) != (o[3] > 0);
        ASSERT_EQ(Intersections::SegmentVsSegment2d(a, b, c, d), meet) << i;
        Vec3f x;
        ASSERT_EQ(Intersections::ComputeSegmentVsSegmentIntersection2d({a.x, a.y, 0}, {b.x, b.y, 0},
                                                                       {c.x, c.y, 0}, {d.x, d.y, 0}, x),
                  meet);
        if (meet) { // the point lies on both lines, and the same whatever the directions
            Vec3f reversed;
            Intersections::ComputeSegmentVsSegmentIntersection2d({b.x, b.y, 0}, {a.x, a.y, 0}, {d.x, d.y, 0},
                                                                 {c.x, c.y, 0}, reversed);
            // Exact equality is intended: turning both segments around must not change even the
            // last bit.
            EXPECT_EQ(x.x, reversed.x);
            EXPECT_EQ(x.y, reversed.y);
            // Dividing the cross product by the length of AB turns it into a distance from that
            // line, so the tolerance is in coordinate units.
            const long double along =
                orient(a, b, {x.x, x.y}) / std::hypot((long double)b.x - a.x, (long double)b.y - a.y);
            EXPECT_NEAR(double(along), 0.0, 1e-3);
        }
    }
    // Guards against the filter discarding so much that the test proves little.
    EXPECT_GT(checked, 15000);
}

TEST_F(IntersectionsTest, DiskCastAgainstEdgeCases) {
    // Unusual start values, so that a result left untouched can be told from one that was written.
    Vec3f out{9, 9, 9};
    float square = -1.0f;
    // An edge that touches the disk at its start: 0, the point untouched.
    Intersections::ComputeDiskCastCollision({1, -5, 0}, {1, 5, 0}, {0, 0, 3}, 1.0f, {1, 0}, 10.0f, out,
                                            square);
    EXPECT_EQ(square, 0.0f);
    EXPECT_EQ(out.x, 9.0f);
    // Outside the swept rectangle: FLT_MAX and the zero point.
    Intersections::ComputeDiskCastCollision({20, -5, 0}, {20, 5, 0}, {0, 0, 3}, 1.0f, {1, 0}, 10.0f, out,
                                            square);
    // The disk's front gets to 10 + 1 = 11 at most, well short of the edge at x = 20. Here the
    // point is overwritten with zero, unlike in the touching case.
    EXPECT_EQ(square, FLT_MAX);
    EXPECT_EQ(out.x, 0.0f);
    // A wall across the path at x = 5: the disk's front reaches it after 4.
    Intersections::ComputeDiskCastCollision({5, -5, 0}, {5, 5, 0}, {0, 0, 3}, 1.0f, {1, 0}, 10.0f, out,
                                            square);
    // The squared travel of the disk, not of the contact: the front starts at x = 1 and needs 4 to
    // reach the wall, so 4 * 4 = 16.
    EXPECT_FLOAT_EQ(square, 16.0f);
    EXPECT_FLOAT_EQ(out.x, 5.0f);
    EXPECT_FLOAT_EQ(out.y, 0.0f);
    // The contact takes its altitude from the disk's centre, not from the edge at 0.
    EXPECT_EQ(out.z, 3.0f);
    // A corner ahead, slightly to the left: the disk touches the vertex (5, 0.6).
    Intersections::ComputeDiskCastCollision({5, 0.6f, 0}, {9, 5, 0}, {0, 0, 0}, 1.0f, {1, 0}, 10.0f, out,
                                            square);
    // The vertex is 0.6 off the path, so at contact the centre is sqrt(1 - 0.36) = 0.8 short of x
    // = 5 and has travelled 4.2.
    EXPECT_NEAR(square, (5.0f - 0.8f) * (5.0f - 0.8f), 1e-4f);
    EXPECT_FLOAT_EQ(out.x, 5.0f);
    // Inside a triangle whose far side is the wall: the same contact through the triangle.
    const float key = Intersections::ComputeDiskCastTriangleKey({5, -5, 0}, {5, 5, 0}, {-5, 0, 0}, {0, 0, 0},
                                                                1.0f, {1, 0}, 10.0f);
    // The two sloping sides stay out of the disk's reach along the whole path, so the wall alone
    // sets the key.
    EXPECT_FLOAT_EQ(key, 16.0f);
}

TEST_F(IntersectionsTest, SegmentAgainstDiskKinds) {
    struct Case {
        Vec3f a, b;
        float radius;
        // 0 means no contact, 1 a tangent touch and 2 a real overlap with the disk.
        u32 kind;
    };
    const Case cases[] = {
        {{-5, 0, 0}, {5, 0, 0}, 1.0f, 2}, // through
        {{-5, 1, 0}, {5, 1, 0}, 1.0f, 1}, // tangent
        {{-5, 2, 0}, {5, 2, 0}, 1.0f, 0}, // apart
        {{2, 0, 0}, {5, 0, 0}, 1.0f, 0},  // the line meets it, the segment starts beyond
        {{0, 0, 0}, {0, 0, 0}, 1.0f, 2},  // a point inside
        {{1, 0, 0}, {1, 0, 0}, 1.0f, 1},  // a point on the circle
    };
    for (const Case &c : cases) {
        const SegmentVsDiskData data(c.a, c.b, {0, 0, 0}, c.radius);
        EXPECT_EQ(data.m_kind, c.kind) << c.a.x << "," << c.a.y;
    }
    Vec3f entry;
    ASSERT_TRUE(Intersections::ComputeSegmentEntryInDisk2d({-5, 0, 0}, {5, 0, 10}, {0, 0, 0}, 1.0f, entry));
    // The segment enters at x = -1, 4 of its 10 units along, so the altitude is 0.4 * 10 = 4.
    EXPECT_FLOAT_EQ(entry.x, -1.0f);
    EXPECT_FLOAT_EQ(entry.z, 4.0f);
    Vec3f crossing;
    ASSERT_TRUE(
        Intersections::ComputeSegmentVsCircleCrossing2d({0, 0, 0}, {5, 0, 0}, {0, 0, 0}, 1.0f, crossing));
    EXPECT_FLOAT_EQ(crossing.x, 1.0f); // leaving from inside: the exit point
}

TEST_F(IntersectionsTest, FloatShapeTestsMatchTheExactFormsOnIntegerPoints) {
    // Small integer coordinates are exact in single precision, so the float separating-axis tests
    // must agree with the exact references.
    PointSource next;
    auto f = [](const CoordPos64 &p) { return Vec2f{float(p.x), float(p.y)}; };
    for (int i = 0; i < 5000; ++i) {
        CoordPos64 a = next(), b = next(), t0 = next(), t1 = next(), t2 = next(), u0 = next(), u1 = next(),
                   u2 = next();
        // Skipping clockwise and flat triangles is a precondition of the references, whose inside
        // test assumes counter-clockwise corners.
        if (Orient(t0, t1, t2) <= 0 || Orient(u0, u1, u2) <= 0)
            continue; // proper counter-clockwise triangles
        SCOPED_TRACE(i);
        // The integer form can act as the reference, since the test against big integers checks it
        // for such triangles.
        EXPECT_EQ(Intersections::SegmentVsTriangle2d(f(a), f(b), f(t0), f(t1), f(t2)),
                  Intersections::SegmentVsTriangleCoordPos64(a, b, t0, t1, t2));
        // Two triangles meet when a corner of one is inside the other or when two edges meet.
        // Corners alone would miss a star-shaped overlap.
        bool triangles = false;
        for (const CoordPos64 &v : {u0, u1, u2})
            triangles = triangles || ReferenceInClosedTriangle(v, t0, t1, t2);
        for (const CoordPos64 &v : {t0, t1, t2})
            triangles = triangles || ReferenceInClosedTriangle(v, u0, u1, u2);
        const CoordPos64 t[3] = {t0, t1, t2}, u[3] = {u0, u1, u2};
        for (int m = 0; m < 3; ++m)
            for (int n = 0; n < 3; ++n)
                triangles = triangles || ReferenceSegmentsMeet(t[m], t[(m + 1) % 3], u[n], u[(n + 1) % 3]);
        EXPECT_EQ(Intersections::TriangleVsTriangle2d(f(t0), f(t1), f(t2), f(u0), f(u1), f(u2)), triangles);

        // Spanned by two corners of the second triangle. They differ, but may share an x or y, so
        // boxes of zero width or height occur as well.
        const IntegerBox box{std::min(u0.x, u1.x), std::min(u0.y, u1.y), std::max(u0.x, u1.x),
                             std::max(u0.y, u1.y)};
        const Box2f boxF{float(box.m_minX), float(box.m_minY), float(box.m_maxX), float(box.m_maxY)};
        const CoordPos64 corners[4] = {{box.m_minX, box.m_minY},
                                       {box.m_maxX, box.m_minY},
                                       {box.m_maxX, box.m_maxY},
                                       {box.m_minX, box.m_maxY}};
        // Testing only a is enough: if b alone is inside, the segment has to meet the border,
        // which the four sides below detect.
        bool segmentBox = (a.x >= box.m_minX && a.x <= box.m_maxX && a.y >= box.m_minY && a.y <= box.m_maxY);
        for (int n = 0; n < 4; ++n)
            segmentBox = segmentBox || ReferenceSegmentsMeet(a, b, corners[n], corners[(n + 1) % 4]);
        EXPECT_EQ(Intersections::SegmentVsBoxCoordPos64(a, b, box), segmentBox);
        EXPECT_EQ(Intersections::SegmentVsBox2d(f(a), f(b), boxF), segmentBox);
        const Box2i boxI(i32(box.m_minX), i32(box.m_minY), i32(box.m_maxX), i32(box.m_maxY));
        EXPECT_EQ(Intersections::SegmentVsBoxCoordPos({i32(a.x), i32(a.y)}, {i32(b.x), i32(b.y)}, boxI),
                  segmentBox);
        // The parallelogram has its origin at t1 and the sides v and w. Its fourth corner is t2 +
        // w, and the diagonal t0-t2 splits it into the two counter-clockwise triangles compared
        // here.
        const CoordPos64 v{t2.x - t1.x, t2.y - t1.y}, w{t0.x - t1.x, t0.y - t1.y};
        EXPECT_EQ(Intersections::SegmentVsParallelogramCoordPos64(a, b, t1, v, w),
                  Intersections::SegmentVsTriangleCoordPos64(a, b, t0, t1, t2) ||
                      Intersections::SegmentVsTriangleCoordPos64(a, b, t0, t2, {t2.x + w.x, t2.y + w.y}));
    }
    EXPECT_TRUE((Box2f{0, 0, 1, 1}).Intersects(Box2f{1, 1, 2, 2})); // touching
    EXPECT_FALSE((Box2f{0, 0, 1, 1}).Intersects(Box2f{1.5f, 0, 2, 2}));
    Box3f box3;
    // The box touches at (1, 1) seen from above; its altitude range must play no part.
    box3.m_min = {1, 1, -100};
    box3.m_max = {2, 2, 100};
    EXPECT_TRUE((Box2f{0, 0, 1, 1}).IntersectsXY(box3));
}

TEST_F(IntersectionsTest, CircleArcCrossingComesFirstAlongTheArc) {
    const Vec3f centre{0, 0, 0}, quarterStart{1, 0, 0}, quarterEnd{0, 1, 0};
    struct Case {
        Vec3f a, b;
        bool clockwise;
        u32 found;
        float x, y;
    };
    // Cosine of 30 degrees: the line y = 0.5 meets the unit circle at x = +c30 and x = -c30.
    const float c30 = std::sqrt(3.0f) / 2.0f;
    const Case cases[] = {
        {{2, 0.5f, 0}, {-2, 0.5f, 0}, false, 1, c30, 0.5f}, // enters at 30 degrees: inside, first
        {{-2, 0.5f, 0}, {2, 0.5f, 0}, false, 1, c30, 0.5f}, // enters at 150 (outside), leaves at 30
        {{2, -0.5f, 0}, {-2, -0.5f, 0}, false, 0, 0, 0},    // -30 and 210: both outside the quarter
        {{0.5f, 0, 0}, {0.5f, 0.5f, 0}, false, 0, 0, 0},    // inside the disk throughout
        {{2, 0.5f, 0}, {-2, 0.5f, 0}, true, 1, -c30, 0.5f}, // clockwise from (1,0) to (0,1): three quarters
    };
    for (const Case &c : cases) {
        Vec3f out{};
        const u32 found = Intersections::ComputeSegmentVsCircleArcIntersection2d(
            c.a, c.b, centre, 1.0f, c.clockwise, quarterStart, quarterEnd, out, 1e-6f);
        // Only the low byte of the result is compared in this table.
        EXPECT_EQ(found & 0xFF, c.found) << c.a.x << "," << c.a.y << (c.clockwise ? " cw" : " ccw");
        // The point is checked only when a crossing was found. In the clockwise row 30 degrees is
        // off the arc, so the crossing at 150 degrees is the one expected.
        if (c.found) {
            EXPECT_NEAR(out.x, c.x, 1e-5f);
            EXPECT_NEAR(out.y, c.y, 1e-5f);
        }
    }
    // A crossing along the start direction gives the arc's start point.
    Vec3f out;
    EXPECT_EQ(Intersections::ComputeSegmentVsCircleArcIntersection2d(
                  {1, -2, 0}, {1, 0, 0}, centre, 1.0f, false, quarterStart, quarterEnd, out, 1e-6f),
              1u);
    // Compared exactly: the answer must be the given start point itself, not a recomputed one.
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, 0.0f);
}

TEST_F(IntersectionsTest, MovingDiskContactsAndClosestPoints) {
    Vec3f out;
    // A wall across the path at x = 5: the centre stops at x = 4.
    ASSERT_TRUE(Intersections::ComputeDiskCastVsSegmentCollision2d({0, 0, 0}, {10, 0, 0}, {5, -5, 0},
                                                                   {5, 5, 0}, 1.0f, out));
    EXPECT_FLOAT_EQ(out.x, 4.0f);
    ASSERT_TRUE(
        Intersections::ComputeDiskSweepContact({0, 0, 0}, {10, 0, 0}, {5, -5, 0}, {5, 5, 0}, 1.0f, out));
    EXPECT_FLOAT_EQ(out.x, 4.0f);
    // The wall's end lies above the path: the disk meets the end's circle first.
    ASSERT_TRUE(
        Intersections::ComputeDiskSweepContact({0, 0, 0}, {10, 0, 0}, {5, 0.5f, 0}, {5, 5, 0}, 1.0f, out));
    // The wall's end is 0.5 off the path, so the centre stops sqrt(1 - 0.25) before x = 5, a
    // little later than at a full wall.
    EXPECT_NEAR(out.x, 5.0f - std::sqrt(0.75f), 1e-5f);
    // The wall begins 2 above the path, out of reach for a disk of radius 1.
    EXPECT_FALSE(
        Intersections::ComputeDiskSweepContact({0, 0, 0}, {10, 0, 0}, {5, 2, 0}, {5, 5, 0}, 1.0f, out));

    float square = 0;
    Intersections::ClosestPointOnTriangle2d({0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 9}, out, square);
    EXPECT_EQ(square, 0.0f);
    // For a point inside the triangle the result is the point itself, keeping its altitude of 9.
    EXPECT_EQ(out.z, 9.0f);
    Intersections::ClosestPointOnTriangle2d({0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {2, -3, 0}, out, square);
    // The nearest point is (2, 0) on the bottom edge, 3 away.
    EXPECT_FLOAT_EQ(square, 9.0f);
    EXPECT_FLOAT_EQ(out.x, 2.0f);

    // Edge band: the end nearer to the edge line wins; crossing gives 0; wholly past the edge none.
    Intersections::ClosestPointOfSegmentToEdgeBand2d({2, 3, 0}, {4, 1, 0}, {0, 0, 0}, {10, 0, 0}, 5.0f, out,
                                                     square);
    // The ends are 3 and 1 above the edge line, so (4, 1) wins with 1 squared.
    EXPECT_FLOAT_EQ(square, 1.0f);
    EXPECT_FLOAT_EQ(out.x, 4.0f);
    Intersections::ClosestPointOfSegmentToEdgeBand2d({2, 3, 0}, {4, -1, 0}, {0, 0, 0}, {10, 0, 0}, 5.0f, out,
                                                     square);
    EXPECT_EQ(square, 0.0f);
    Intersections::ClosestPointOfSegmentToEdgeBand2d({12, 3, 0}, {14, 1, 0}, {0, 0, 0}, {10, 0, 0}, 5.0f, out,
                                                     square);
    // Both ends have x beyond the edge's end at 10, which leaves nothing of the segment inside the
    // band.
    EXPECT_EQ(square, FLT_MAX);
    // One end before the edge's start is moved onto the band's side.
    Intersections::ClosestPointOfSegmentToEdgeBand2d({-2, 1, 0}, {2, 3, 0}, {0, 0, 0}, {10, 0, 0}, 5.0f, out,
                                                     square);
    EXPECT_FLOAT_EQ(out.x, 0.0f);
    // Cut at x = 0 the segment is at height 2, lower than its other end at 3, hence 2 * 2 = 4.
    EXPECT_FLOAT_EQ(square, 4.0f);

    // A segment across the opening triangle is clipped to its sides.
    Intersections::ClipSegmentInTriangle2d({4, -10, 0}, {4, 10, 0}, {0, 0, 0}, {1, 0}, 10.0f, 5.0f, out,
                                           square);
    EXPECT_FLOAT_EQ(out.x, 4.0f);
    // The triangle opens by 5 over a length of 10, so at x = 4 it reaches from -2 to 2.
    EXPECT_FLOAT_EQ(out.y, -2.0f);
    // The square is of the distance along the direction, 4, and not of the distance to the point
    // (4, -2), which would give 20.
    EXPECT_FLOAT_EQ(square, 16.0f);
    Intersections::ClipSegmentInTriangle2d({4, 3, 0}, {8, 10, 0}, {0, 0, 0}, {1, 0}, 10.0f, 5.0f, out,
                                           square);
    // At x = 4 the triangle reaches up to 2 and at x = 8 up to 4, so the segment stays above it
    // throughout.
    EXPECT_EQ(square, FLT_MAX);
    // The triangle's edges that face the apex: the nearest clipped one.
    Intersections::ClipTriangleEdgesInTriangle2d({3, -5, 0}, {6, 0, 0}, {3, 5, 0}, {0, 0, 0}, {1, 0}, 10.0f,
                                                 5.0f, out, square);
    // Both near edges face the apex; the first, clipped at its crossing with the right side, wins the tie.
    EXPECT_NEAR(square, (60.0f / 13.0f) * (60.0f / 13.0f), 1e-3f);
    // The edge (3, -5)-(6, 0) meets the side y = -x / 2 at x = 60/13, which gives y = -30/13.
    EXPECT_NEAR(out.y, -30.0f / 13.0f, 1e-5f);
    Intersections::ClipTriangleEdgesInTriangle2d({3, -5, 0}, {3, 5, 0}, {6, 0, 0}, {0, 0, 0}, {1, 0}, 10.0f,
                                                 5.0f, out, square);
    // With the corners given in the opposite order the edge at x = 3 is the one that counts, so
    // the square is 3 * 3.
    EXPECT_FLOAT_EQ(square, 9.0f);
}

TEST_F(IntersectionsTest, CapsulesPlanesAndBands) {
    EXPECT_TRUE(
        Intersections::SegmentVsCapsule2d({2.5f, 0.9f, 0}, {2.5f, 3, 0}, {0, 0, 0}, 1.0f, {2, 0}, 5.0f));
    // The direction (2, 0) is not of unit length, yet the axis is 5 long: the far cap ends at 5 +
    // 1 = 6, short of 6.5.
    EXPECT_FALSE(Intersections::SegmentVsCapsule2d({6.5f, 0, 0}, {7, 0, 0}, {0, 0, 0}, 1.0f, {2, 0}, 5.0f));
    EXPECT_TRUE(
        Intersections::SegmentVsCapsule2d({5.9f, 0.1f, 0}, {6.5f, 0, 0}, {0, 0, 0}, 1.0f, {2, 0}, 5.0f));
    // Offset capsule: 0.5 to the right, 2 to the left, a cap of 1 at the far end.
    EXPECT_TRUE(Intersections::SegmentVsOffsetCapsule2d({3, 1.9f, 0}, {3, 5, 0}, {0, 0, 0}, 1.0f, {1, 0},
                                                        5.0f, 0.5f, 2.0f));
    // Only 0.5 is allowed on the right, so y = -0.6 misses although the radius is 1.
    EXPECT_FALSE(Intersections::SegmentVsOffsetCapsule2d({3, -0.6f, 0}, {3, -5, 0}, {0, 0, 0}, 1.0f, {1, 0},
                                                         5.0f, 0.5f, 2.0f));
    EXPECT_TRUE(Intersections::SegmentVsOffsetCapsule2d({5.5f, 0, 0}, {5.9f, 0, 0}, {0, 0, 0}, 1.0f, {1, 0},
                                                        5.0f, 0.5f, 2.0f));
    EXPECT_FALSE(Intersections::SegmentVsOffsetCapsule2d({5.9f, 1.8f, 0}, {5.95f, 1.9f, 0}, {0, 0, 0}, 1.0f,
                                                         {1, 0}, 5.0f, 0.5f,
                                                         2.0f)); // in the cap's rectangle, off its disk

    // Covers x from 0 to 4 and y from -1 to 1. With disks of radius 1 around c0 and c1 it forms a
    // capsule.
    const OrientedRectangle2d rectangle{{0, -1, 0}, {1, 0}, 4.0f, 2.0f};
    const Vec3f c0{0, 0, 0}, c1{4, 0, 0};
    EXPECT_TRUE(Intersections::SegmentVsQuadOrDisk2d({1, -3, 0}, {1, 3, 0}, rectangle, c0, c1, 1.0f));
    // Behind the rectangle, but within the disk around c0.
    EXPECT_TRUE(Intersections::SegmentVsQuadOrDisk2d({-0.5f, 0, 0}, {-0.6f, 0, 0}, rectangle, c0, c1, 1.0f));
    // Inside the square around c0's disk but about 1.34 from its centre, so a test by extents
    // alone would be wrong.
    EXPECT_FALSE(Intersections::SegmentVsQuadOrDisk2d({-0.95f, 0.95f, 0}, {-0.95f, 0.99f, 0}, rectangle, c0,
                                                      c1, 1.0f));
    EXPECT_FALSE(Intersections::SegmentVsQuadOrDisk2d({-2, 0, 0}, {-1.5f, 0, 0}, rectangle, c0, c1, 1.0f));
    EXPECT_TRUE(Intersections::SegmentVsCapsules2d({1, -3, 0}, {1, 3, 0}, rectangle, c1, 1.0f, rectangle));
    const OrientedRectangle2d away{{10, 10, 0}, {1, 0}, 1.0f, 1.0f};
    // The segment still crosses the last rectangle. A hit there does not count when the first
    // rectangle and the disk are both missed.
    EXPECT_FALSE(Intersections::SegmentVsCapsules2d({1, -3, 0}, {1, 3, 0}, away, c1, 1.0f, rectangle));
    EXPECT_TRUE(Intersections::OrientedRectangleVsBox2d(rectangle, Box2f{3.5f, 0.5f, 6, 6}));
    EXPECT_FALSE(Intersections::OrientedRectangleVsBox2d(rectangle, Box2f{4.5f, 0.5f, 6, 6}));
    EXPECT_TRUE(Intersections::TriangleVsOrientedRectangle2d({3, 0.5f}, {6, 0.5f}, {6, 3}, rectangle));
    EXPECT_TRUE(Intersections::TriangleVsBox2d({0, 0}, {4, 0}, {0, 4}, Box2f{1, 1, 5, 5}));
    // The extents overlap, but the box's nearest corner sums to 4.2 and the hypotenuse is x + y =
    // 4.
    EXPECT_FALSE(Intersections::TriangleVsBox2d({0, 0}, {4, 0}, {0, 4}, Box2f{2.1f, 2.1f, 5, 5}));

    // A flat triangle at altitude 0 against a box standing from altitude 1 to 2.
    const OrientedBox3d box{{0, 0, 1}, {1, 0}, 1.0f, 1.0f, 1.0f};
    EXPECT_FALSE(Intersections::TrianglePlaneVsBox3d({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, box, 0.5f, 0.0f));
    // The first tolerance extends the plane upwards: 0.5 stays below the box's bottom at 1, and
    // 1.0 just touches it, which counts.
    EXPECT_TRUE(Intersections::TrianglePlaneVsBox3d({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, box, 1.0f, 0.0f));
    // The second tolerance extends it downwards, from 3 to the box's top at 2.
    EXPECT_TRUE(Intersections::TrianglePlaneVsBox3d({0, 0, 3}, {1, 0, 3}, {0, 1, 3}, box, 0.0f, 1.0f));
}
