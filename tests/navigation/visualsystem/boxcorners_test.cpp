/*
 * Checks corner order and frame maths for boxes and link arrows by comparing computed points with
 * hand-worked ones. Eight corners are written at a time: 0 to 3 run round the bottom and 4 to 7
 * lie above them in the same order. One array is reused, so each block of checks reads what the
 * call just before it wrote.
 */
#include "wendralruntime/visualsystem/boxcorners.h"

#include <gtest/gtest.h>

using namespace Ostra;

namespace {
void ExpectNear(const Vec3f &a, const Vec3f &b) {
    EXPECT_NEAR(a.x, b.x, 1e-6f);
    EXPECT_NEAR(a.y, b.y, 1e-6f);
    EXPECT_NEAR(a.z, b.z, 1e-6f);
}
} // namespace

TEST(BoxCorners, BottomFaceCounterClockwiseThenTop) {
    Vec3f c[8];
    BoxCorners::FromAabb({0, 0, 0}, {1, 2, 3}, c);
    const Vec3f expected[8] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0},
                               {0, 0, 3}, {1, 0, 3}, {1, 2, 3}, {0, 2, 3}};
    for (int i = 0; i < 8; ++i)
        ExpectNear(c[i], expected[i]);

    // Along +y with its width to the left (-x).
    BoxCorners::Oriented({1, 1, 0}, {0, 1}, 2, 1, 5, c);
    // Corner 0 is the given origin (1, 1, 0). Corner 1 goes 2 along +y to y = 3, and corner 2 then
    // goes 1 to the left to x = 0.
    ExpectNear(c[1], {1, 3, 0});
    ExpectNear(c[2], {0, 3, 0});
    ExpectNear(c[3], {0, 1, 0});
    ExpectNear(c[7], {0, 1, 5});

    // Each row is the image of one axis, so corner (1, 1, 0) becomes row 0 + row 1 + offset = (-1,
    // 1, 0) + (10, 0, 0) = (9, 1, 0).
    const Vec3f rows[3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}; // a quarter turn
    BoxCorners::Transformed(rows, {10, 0, 0}, {0, 0, 0}, {1, 1, 1}, c);
    ExpectNear(c[1], {10, 1, 0});
    ExpectNear(c[2], {9, 1, 0});
}

TEST(PlaceLinkArrow, InsetAndToTheLeft) {
    Vec3f start, end;
    // Both ends move 1 inwards and 0.2 to the left, and -1.2 is added to each height: 1 - 1.2 =
    // -0.2 at the start.
    PlaceLinkArrow({0, 0, 1}, {10, 0, 2}, -1.2f, start, end);
    ExpectNear(start, {1.0f, 0.2f, -0.2f});
    ExpectNear(end, {9.0f, 0.2f, 0.8f});
    PlaceLinkArrow({1, 1, 0}, {1, 1, 5}, 1.2f, start, end); // no horizontal direction
    ExpectNear(start, {1, 1, 1.2f});
    ExpectNear(end, {1, 1, 6.2f});
}

// Right = d x z, up = right x d; vertical segments take fixed axes, up flipping with the direction.
TEST(BoxCorners, SegmentFrameAndItsBoxes) {
    struct Row {
        Vec3f a, b, right, up;
    } rows[] = {
        {{0, 0, 0}, {2, 0, 0}, {0, -0.5f, 0}, {0, 0, 0.5f}},
        {{0, 0, 0}, {0, 0, 3}, {0.5f, 0, 0}, {0, -0.5f, 0}},
        {{0, 0, 3}, {0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}},
        {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}},
    };
    // The last row has equal ends, which must give zero vectors and not the result of dividing by
    // a zero length.
    for (const Row &row : rows) {
        Vec3f right, up;
        ComputeSegmentFrame(row.a, row.b, 0.5f, right, up);
        ExpectNear(right, row.right);
        ExpectNear(up, row.up);
    }

    Vec3f c[8];
    BoxCorners::Segment({0, 0, 0}, {2, 0, 0}, 0.5f, c);
    ExpectNear(c[0], {0, 0.5f, -0.5f}); // a - right - up
    ExpectNear(c[2], {2, -0.5f, -0.5f});
    ExpectNear(c[5], {0, -0.5f, 0.5f});

    // The wall reaches 3 above and 1 below the segment's z = 1, so it spans 0 to 4.
    BoxCorners::Wall({0, 0, 1}, {2, 0, 1}, 3.0f, 1.0f, 0.25f, c);
    ExpectNear(c[1], {0, -0.25f, 0});
    ExpectNear(c[7], {2, 0.25f, 4});
}
