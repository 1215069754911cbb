/*
 * Checks the 2D predicates that place a direction in the sector between two others and a point in
 * a polygon. Tables of hand-picked cases fix the result codes on borders and degenerate shapes,
 * where rounding and conventions matter. A randomized test compares the sector code with plain
 * angle arithmetic away from those borders, and the point test runs in float and integer form on
 * the same polygon.
 */
#include "wendralruntime/navmesh/intersections/directionsector.h"
#include "wendralruntime/navmesh/intersections/polygonpredicates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

using namespace Ostra;

TEST(DirectionSector, ClassificationTable) {
    struct Case {
        Vec2f a, b;
        u32 rotation;
        Vec2f d;
        float tolerance;
        u32 expected;
    };
    // Rotation 3 sweeps counter-clockwise from a to b, 2 clockwise, and other values give 4.
    // Result 0 is inside, 4 outside, 2 along a and 3 along b; 1 appears when d runs along two
    // equal sides, and near a half turn within the tolerance. In the first two rows (1, 1) lies in
    // the quarter swept counter-clockwise, but outside the three quarters swept clockwise.
    const Case cases[] = {
        {{1, 0}, {0, 1}, 3, {1, 1}, 0, 0},
        {{1, 0}, {0, 1}, 2, {1, 1}, 0, 4},
        {{1, 0}, {0, 1}, 3, {2, 0}, 0, 2},
        {{1, 0}, {0, 1}, 3, {0, 3}, 0, 3},
        {{1, 0}, {0, 1}, 3, {-1, 0}, 0, 4},
        {{1, 0}, {1, 0}, 3, {1, 0}, 0, 1},
        {{1, 0}, {1, 0}, 3, {0, 1}, 0, 4},
        {{1, 0}, {-1, 0}, 3, {0, 1}, 0, 0},
        {{1, 0}, {-1, 0}, 3, {0, -1}, 0, 4},
        {{1, 0}, {-1, -0.001f}, 3, {0, 1}, 0.01f, 1},
        {{1, 0}, {-1, -0.001f}, 3, {0, -1}, 0.01f, 4},
        // Within the tolerance of a half turn a direction just past the line still counts as along it,
        // in either rotation; a sector wider than the tolerance allows takes it as inside.
        {{1, 0}, {-1, -0.001f}, 3, {-100, -0.005f}, 0.01f, 1},
        {{1, 0}, {-1, 0.001f}, 2, {-100, 0.005f}, 0.01f, 1},
        {{1, 0}, {-1, -0.02f}, 3, {-100, -0.005f}, 0.01f, 0},
        {{1, 0}, {0, 1}, 3, {-1, 0}, 0, 4},
        {{1, 0}, {0, 1}, 0, {1, 1}, 0, 4},
        {{1, 0}, {0, 1}, 7, {1, 1}, 0, 4},
        {{1, 0}, {0, -1}, 2, {1, -1}, 0, 0},
        {{1, 0}, {0, -1}, 3, {-1, 1}, 0, 0}, // three quarters
    };
    for (const Case &c : cases)
        EXPECT_EQ(ClassifyDirectionInSector(c.a, c.b, c.rotation, c.d, c.tolerance), c.expected)
            << "A(" << c.a.x << "," << c.a.y << ") B(" << c.b.x << "," << c.b.y << ") rot " << c.rotation
            << " D(" << c.d.x << "," << c.d.y << ")";
}

TEST(DirectionSector, AgreesWithAnglesAwayFromTheSides) {
    // The fixed seed repeats the same sequence on each run, so a failing index i can be
    // reproduced.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f);
    std::uniform_real_distribution<float> length(0.1f, 10.0f);
    auto ccw = [](float from, float to) { // angle turned counter-clockwise, in [0, 2 pi)
        // std::fmod keeps the sign of its first argument, hence the correction: from 3 to -3 gives
        // -6, which becomes about 0.283.
        float v = std::fmod(to - from, 2.0f * std::numbers::pi_v<float>);
        return v < 0 ? v + 2.0f * std::numbers::pi_v<float> : v;
    };
    for (int i = 0; i < 20000; ++i) {
        const float ta = angle(rng), tb = angle(rng), td = angle(rng);
        auto vector = [&](float t) {
            // Random lengths show that the result depends on direction and not on magnitude.
            const float l = length(rng);
            return Vec2f{l * std::cos(t), l * std::sin(t)};
        };
        const Vec2f a = vector(ta), b = vector(tb), d = vector(td);
        for (u32 rotation : {2u, 3u}) {
            // A clockwise sweep from a to b covers the same angle as a counter-clockwise one from
            // b to a, so swapping the arguments serves both rotations, and d is inside when its
            // own angle is smaller.
            const float sweep = rotation == 3 ? ccw(ta, tb) : ccw(tb, ta);
            const float at = rotation == 3 ? ccw(ta, td) : ccw(td, ta);
            const float band = 1e-3f;
            // Near a side, a zero or full sweep, or a half turn, rounding may tip either method
            // the other way or bring in the codes 1 to 3. Those draws are skipped so that 0 and 4
            // remain the possible answers.
            if (sweep < band || sweep > 2 * std::numbers::pi_v<float> - band || at < band ||
                at > 2 * std::numbers::pi_v<float> - band || std::fabs(at - sweep) < band ||
                std::fabs(sweep - std::numbers::pi_v<float>) < band)
                continue;
            ASSERT_EQ(ClassifyDirectionInSector(a, b, rotation, d, 0.0f), at < sweep ? 0u : 4u)
                << i << " rotation " << rotation;
        }
    }
}

TEST(PolygonPredicates, OrientationTable) {
    const Vec2f square[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
    EXPECT_EQ(ComputePolygonOrientation(square, 5), 0u);
    // The closing point is optional: the same square gives 0, counter-clockwise, with or without
    // it.
    EXPECT_EQ(ComputePolygonOrientation(square, 4), 0u);
    const Vec2f reversed[] = {{0, 0}, {0, 4}, {4, 4}, {4, 0}};
    EXPECT_EQ(ComputePolygonOrientation(reversed, 4), 1u);
    const Vec2f flat[] = {{0, 0}, {0, 0}, {4, 4}};
    // Zero area is not counter-clockwise, so it shares result 1 with clockwise polygons.
    EXPECT_EQ(ComputePolygonOrientation(flat, 3), 1u);
    EXPECT_EQ(ComputePolygonOrientation(square, 2), 2u);
    // Three points, but the last repeats the first. Two corners remain, too few for an
    // orientation, hence 2.
    const Vec2f closedPair[] = {{0, 0}, {4, 0}, {0, 0}};
    EXPECT_EQ(ComputePolygonOrientation(closedPair, 3), 2u);
}

TEST(PolygonPredicates, PointInsideFloatAndIntegerAgree) {
    // A closed square (last point repeats the first) with a notch, walked counter-clockwise.
    const CoordPos polygon[] = {{0, 0}, {8, 0}, {8, 8}, {4, 4}, {0, 8}, {0, 0}};
    Vec2f polygonF[6];
    for (int i = 0; i < 6; ++i)
        polygonF[i] = {float(polygon[i].x), float(polygon[i].y)};
    struct Case {
        CoordPos p;
        bool inside, onBorder;
    };
    const Case cases[] = {
        {{2, 2}, true, false},   {{4, 4}, true, true},    // a vertex
        {{0, 0}, true, true},    {{4, 0}, true, true},    // an edge
        {{9, 0}, false, false},  {{20, 0}, false, false}, // right of the bottom edge, on its line
        {{4, 6}, false, false},  {{6, 6}, true, true},    // in the notch; on its side
        {{-1, 4}, false, false}, {{2, 7}, false, false},  {{1, 7}, true, true},
        {{5, 4}, true, false}, // level with the notch's vertex: that vertex counts once
    };
    for (const Case &c : cases) {
        // Starts as the opposite of the expected value, so the integer call has to write it for
        // the check to pass.
        bool border = !c.onBorder;
        EXPECT_EQ(IsPointInsidePolygonCoordPos(c.p, polygon, 6, &border), c.inside) << c.p.x << "," << c.p.y;
        EXPECT_EQ(border, c.onBorder) << c.p.x << "," << c.p.y;
        EXPECT_EQ(IsPointInsidePolygon2d(Vec2f{float(c.p.x), float(c.p.y)}, polygonF, 6, &border), c.inside);
        EXPECT_EQ(border, c.onBorder);
    }
    // A single point is no polygon, and the answer is false even though the tested point equals
    // it.
    EXPECT_FALSE(IsPointInsidePolygonCoordPos(CoordPos{0, 0}, polygon, 1));
    // Coordinates whose products overflow 32 bits stay exact.
    const CoordPos big[] = {
        {-2000000000, -2000000000}, {2000000000, -2000000000}, {0, 2000000000}, {-2000000000, -2000000000}};
    // The bottom side is 4000000000 units long, more than a signed 32-bit integer holds, so even
    // the difference of two corners needs a wider type.
    EXPECT_TRUE(IsPointInsidePolygonCoordPos(CoordPos{0, 0}, big, 4));
    // Inside the bounding box but far right of the apex at (0, 2000000000), so a box test alone
    // would get it wrong.
    EXPECT_FALSE(IsPointInsidePolygonCoordPos(CoordPos{1999999999, 1999999999}, big, 4));
}
