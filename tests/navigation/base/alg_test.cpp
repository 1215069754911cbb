/*
 * Checks two stateless math helpers against hand-picked inputs: the index of the highest set bit
 * of a 64-bit value, and the height of a triangle's plane at a ground position x, y.
 */
#include "wendralruntime/base/alg.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Ostra;

TEST(Alg, HighestBitIndex) {
    const struct {
        // Zero has no set bit yet gives 0, the same as 1 does, so a caller can't tell these two
        // inputs apart by the result.
        u64 value;
        u32 index;
    } cases[] = {{0, 0},           {1, 0},           {2, 1},           {255, 7},
                 {256, 8},         {0xFFFF, 15},     {0x10000, 16},    {0x00FF0000, 23},
                 {0xFFFFFFFF, 31}, {1ull << 32, 32}, {1ull << 40, 40}, {0x0001000000000000ull, 48},
                 {1ull << 55, 55}, {1ull << 63, 63}, {~0ull, 63}};
    for (const auto &c : cases)
        EXPECT_EQ(Alg::HighestBitIndex(c.value), c.index) << c.value;
}

TEST(Alg, AltitudeOfTrianglePlane) {
    const float a[3] = {0, 0, 5}, b[3] = {1, 0, 5}, c[3] = {0, 1, 5};
    EXPECT_EQ(Alg::GetAltitudeOfPointInTrianglePlane(a, b, c, 0.25f, 0.25f), 5.0f);
    EXPECT_EQ(Alg::GetAltitudeOfPointInTrianglePlane(a, b, c, -7.0f, 30.0f), 5.0f); // the plane is extended

    // Rising 1 per unit of x, in either winding.
    const float d[3] = {0, 0, 0}, e[3] = {1, 0, 1}, f[3] = {0, 1, 0};
    // This plane is z = x, so z0 is about 0.2 and the height at x = 1.2 is about 1.2. The swapped
    // winding is compared with the same z0.
    const float z0 = Alg::GetAltitudeOfPointInTrianglePlane(d, e, f, 0.2f, 0.3f);
    EXPECT_FLOAT_EQ(Alg::GetAltitudeOfPointInTrianglePlane(d, e, f, 1.2f, 0.3f) - z0, 1.0f);
    EXPECT_FLOAT_EQ(Alg::GetAltitudeOfPointInTrianglePlane(d, f, e, 1.2f, 0.3f) - z0, 1.0f);

    // A vertical triangle has no plane over the ground: its first vertex's altitude, never NaN.
    const float g[3] = {0, 0, 2}, h[3] = {1, 0, 3}, i[3] = {2, 0, 9};
    // All three vertices have y = 0, so seen from above the triangle is a line; 2.0 is the z of g.
    EXPECT_EQ(Alg::GetAltitudeOfPointInTrianglePlane(g, h, i, 0.5f, 0.5f), 2.0f);
}
