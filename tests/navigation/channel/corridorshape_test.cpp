// The corridor shape's overlap test against the general segment tests on the same corners: the
// walk's results depend on the two agreeing exactly, touching and degenerate cases included; its
// fused overlap-and-clip against the two tests one after the other.
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/channel/corridorshape.h"
#include "wendralruntime/navmesh/intersections/intersections.h"

#include <cstring>
#include <random>

using namespace Ostra;

namespace {

using CorridorShapeTest = navtest::BaseSystemTest;

Vec2f XY(const Vec3f &p) {
    return {p.x, p.y};
}

TEST_F(CorridorShapeTest, OverlapsAgreesWithTheGeneralSegmentTests) {
    struct Case {
        const char *what;
        u32 count;
        Vec3f corners[4];
    };
    const Case cases[] = {
        {"quad", 4, {{0, 2, 0}, {8, 2, 0}, {8, -2, 0}, {0, -2, 0}}},
        {"oblique gates", 4, {{1, 2, 0}, {6, 2, 0}, {9, -2, 0}, {-1, -2, 0}}},
        {"clockwise quad", 4, {{0, -2, 0}, {8, -2, 0}, {8, 2, 0}, {0, 2, 0}}},
        {"triangle", 3, {{0, 2, 0}, {8, 2, 0}, {4, -2, 0}}},
        {"quad with a side collapsed", 4, {{0, 2, 0}, {8, 2, 0}, {4, -2, 0}, {4, -2, 0}}},
        {"flat", 4, {{0, 0, 0}, {8, 0, 0}, {8, 0, 0}, {0, 0, 0}}},
    };
    std::mt19937 random(7u);
    // Integer ends hit the corners and sides exactly: touching must agree too.
    std::uniform_int_distribution<int> grid(-3, 11);
    std::uniform_real_distribution<float> any(-3.0f, 11.0f);
    for (const Case &c : cases) {
        CorridorShape shape;
        shape.Set(c.corners, c.count);
        u32 overlapping = 0;
        for (int i = 0; i < 4000; ++i) {
            const bool exact = i % 2 == 0;
            const Vec3f a = exact ? Vec3f{float(grid(random)), float(grid(random)) * 0.5f, 0}
                                  : Vec3f{any(random), any(random) * 0.5f, 0};
            const Vec3f b = i % 7 == 0 ? a
                            : exact    ? Vec3f{float(grid(random)), float(grid(random)) * 0.5f, 0}
                                       : Vec3f{any(random), any(random) * 0.5f, 0};
            const Vec3f *q = c.corners;
            const bool expected =
                c.count == 3
                    ? Intersections::SegmentVsTriangle2d(XY(a), XY(b), XY(q[0]), XY(q[1]), XY(q[2]))
                    : Intersections::SegmentVsQuad2d(XY(a), XY(b), XY(q[0]), XY(q[1]), XY(q[2]), XY(q[3]));
            ASSERT_EQ(shape.Overlaps(a, b), expected)
                << c.what << ": (" << a.x << ", " << a.y << ") -> (" << b.x << ", " << b.y << ")";
            // The collector's fused test gives the two tests' answer and the clipped ends bit for bit.
            Vec3f clippedA = a, clippedB = b, fusedA, fusedB;
            const bool clipped = expected && shape.Clip(clippedA, clippedB);
            ASSERT_EQ(shape.OverlapsAndClip(a, b, fusedA, fusedB), clipped) << c.what;
            if (clipped)
                ASSERT_TRUE(std::memcmp(&fusedA, &clippedA, sizeof(Vec3f)) == 0 &&
                            std::memcmp(&fusedB, &clippedB, sizeof(Vec3f)) == 0)
                    << c.what;
            overlapping += expected;
        }
        EXPECT_GT(overlapping, 0u) << c.what;
    }
}

} // namespace
