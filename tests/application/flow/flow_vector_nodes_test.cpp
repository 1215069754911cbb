/*
 * Runs single vector and quaternion flow nodes and compares their outputs with results worked out
 * by hand. A test builds a ValueNode from a type number and a list of slots, writes inputs with
 * set, calls run once and then reads the outputs with get, so an input written after run would
 * have no part in the result. The Euler test chains nodes: the quaternion that type 70 makes is
 * the input of types 71, 150 and 151.
 */
#include "application/flow/flow_value_node.h"
#include "foundation/utility/math_helpers.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
namespace {

const Quaternion IDENTITY = {0.0f, 0.0f, 0.0f, 1.0f};

bool same(const Vector3 &a, const Vector3 &b, float tolerance = 0.0f) {
    return fabsf(a.x - b.x) <= tolerance && fabsf(a.y - b.y) <= tolerance && fabsf(a.z - b.z) <= tolerance;
}
// Compares components, not rotations: q and -q turn a vector alike but count as different here,
// which the test of the negated quaternion relies on.
bool same(const Quaternion &a, const Quaternion &b, float tolerance = 0.0f) {
    return fabsf(a.x - b.x) <= tolerance && fabsf(a.y - b.y) <= tolerance && fabsf(a.z - b.z) <= tolerance &&
           fabsf(a.w - b.w) <= tolerance;
}
::testing::AssertionResult rotates_as_identity(const Quaternion &q) {
    // The matrix is built from products of two quaternion components, so an overall sign cancels
    // and {0, 0, 0, -1} passes as well as {0, 0, 0, 1}.
    Matrix3x3 m;
    math::matrix3x3_from_quaternion(&m, q);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (fabsf(m.m[r][c] - (r == c ? 1.0f : 0.0f)) > 1e-6f)
                return ::testing::AssertionFailure() << q.x << " " << q.y << " " << q.z << " " << q.w;
    return ::testing::AssertionSuccess();
}

TEST(FlowVectorNodes, VectorArithmetic) {
    struct Case {
        u32 type;
        Vector3 a;
        float f;
        Vector3 expected;
    };
    // Type 129 divides: by 0.5 the vector doubles, but a divisor as small as 0.00005 must give
    // zero, not {20000, 40000, 60000}.
    const Case cases[] = {
        {129, {1.0f, 2.0f, 3.0f}, 0.00005f, {0.0f, 0.0f, 0.0f}},
        {129, {1.0f, 2.0f, 3.0f}, 0.5f, {2.0f, 4.0f, 6.0f}},
        {52, {1.0f, 2.0f, 3.0f}, -2.0f, {-2.0f, -4.0f, -6.0f}},
        {127, {1.0f, 2.0f, 3.0f}, 1.0f, {2.0f, 3.0f, 4.0f}},
        {128, {1.0f, 2.0f, 3.0f}, 1.0f, {0.0f, 1.0f, 2.0f}},
    };
    for (const Case &k : cases) {
        ValueNode n(k.type, {SA, SB, SC});
        n.set(SA, k.a);
        n.set(SB, k.f);
        n.run();
        EXPECT_TRUE(same(n.get<Vector3>(SC), k.expected)) << "type " << k.type;
    }

    ValueNode normalize(74, {SA, SB});
    normalize.set(SA, Vector3{0.00005f, 0.0f, 0.0f});
    normalize.run();
    EXPECT_TRUE(same(normalize.get<Vector3>(SB), {0.0f, 0.0f, 0.0f}));

    ValueNode lerp(126, {SA, SB, SC, SD});
    lerp.set(SA, Vector3{0.0f, 2.0f, 4.0f});
    lerp.set(SB, Vector3{2.0f, 2.0f, 0.0f});
    lerp.set(SC, 0.25f);
    lerp.run();
    EXPECT_TRUE(same(lerp.get<Vector3>(SD), {0.5f, 2.0f, 3.0f}));
}

TEST(FlowVectorNodes, CrossNeedsBothInputs) {
    for (bool both : {true, false}) {
        // In the second pass SB is still written but is not in the node's list, so its value must
        // not reach the result. The nines put in SC show that the node writes zeros and does not
        // just leave its output alone.
        ValueNode n(123, {SA, both ? SB : NC, SC});
        n.set(SA, Vector3{1.0f, 0.0f, 0.0f});
        n.set(SB, Vector3{0.0f, 1.0f, 0.0f});
        n.set(SC, Vector3{9.0f, 9.0f, 9.0f});
        n.run();
        EXPECT_TRUE(same(n.get<Vector3>(SC), both ? Vector3{0.0f, 0.0f, 1.0f} : Vector3{0.0f, 0.0f, 0.0f}));
    }
}

TEST(FlowVectorNodes, EqualityIsExactPerComponent) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        u32 type;
        Quaternion a, b;
        u32 expected;
    };
    // Types 125 and 131 compare x, y and z only: 0 against 9 in w still gives equal. Types 152 and
    // 153 include w. The NaN row rules out a comparison of bytes, which would call the two
    // identical inputs equal.
    const Case cases[] = {
        {125, {1, 2, 3, 0}, {1, 2, 3, 9}, 1},     {131, {1, 2, 3, 0}, {1, 2, 4, 0}, 1},
        {125, {nan, 2, 3, 0}, {nan, 2, 3, 0}, 0}, {152, {1, 2, 3, 4}, {1, 2, 3, 5}, 0},
        {153, {1, 2, 3, 4}, {1, 2, 3, 4}, 0},
    };
    for (const Case &k : cases) {
        ValueNode n(k.type, {SA, SB, SC});
        n.set(SA, k.a);
        n.set(SB, k.b);
        n.run();
        EXPECT_EQ(n.get<u32>(SC), k.expected) << "type " << k.type;
    }
}

TEST(FlowVectorNodes, QuaternionConversionsOfTheIdentity) {
    // The identity has no axis of its own, so the x axis is the agreed answer; the 9 put in SC
    // shows that the zero angle is really written.
    ValueNode axis_angle(122, {SA, SB, SC});
    axis_angle.set(SA, IDENTITY);
    axis_angle.set(SC, 9.0f);
    axis_angle.run();
    EXPECT_TRUE(same(axis_angle.get<Vector3>(SB), {1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(axis_angle.get<float>(SC), 0.0f);

    ValueNode axes(121, {SA, SB, SC, SD});
    axes.set(SA, IDENTITY);
    axes.run();
    EXPECT_TRUE(same(axes.get<Vector3>(SB), {1.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(same(axes.get<Vector3>(SC), {0.0f, 0.0f, 1.0f})) << "the second output is the z axis";
    EXPECT_TRUE(same(axes.get<Vector3>(SD), {0.0f, 1.0f, 0.0f}));

    ValueNode euler(70, {SA, SB, SC, SD});
    euler.run();
    EXPECT_TRUE(same(euler.get<Quaternion>(SD), IDENTITY));

    // The inputs are neither unit length nor perpendicular (their dot product is 1.5). With y kept
    // as the first direction and the 0.5 along y dropped from the second, the plain y and z axes
    // remain, hence no rotation.
    ValueNode look(120, {SA, SB, SC});
    look.set(SA, Vector3{0.0f, 3.0f, 0.0f});
    look.set(SB, Vector3{0.0f, 0.5f, 2.0f});
    look.run();
    EXPECT_TRUE(rotates_as_identity(look.get<Quaternion>(SC)));
}

TEST(FlowVectorNodes, EulerRoundTripAndAxisAngle) {
    // 90 degrees about z, through every node that reads or writes Euler angles.
    ValueNode from(70, {SA, SB, SC, SD});
    from.set(SC, 90.0f);
    from.run();
    const Quaternion q = from.get<Quaternion>(SD);
    EXPECT_TRUE(same(q, {0.0f, 0.0f, sqrtf(0.5f), sqrtf(0.5f)}, 1e-6f));

    ValueNode to(71, {SA, SB, SC, SD});
    to.set(SA, q);
    to.run();
    EXPECT_NEAR(to.get<float>(SB), 0.0f, 1e-4f);
    EXPECT_NEAR(to.get<float>(SC), 0.0f, 1e-4f);
    EXPECT_NEAR(to.get<float>(SD), 90.0f, 1e-4f);

    ValueNode add(150, {SA, SB, SC});
    add.set(SA, q);
    add.set(SB, q);
    add.run();
    EXPECT_TRUE(same(add.get<Quaternion>(SC), {0.0f, 0.0f, 1.0f, 0.0f}, 1e-6f));

    ValueNode scaled(151, {SA, SB, SC});
    scaled.set(SA, q);
    scaled.set(SB, 0.0f);
    scaled.run();
    EXPECT_TRUE(same(scaled.get<Quaternion>(SC), IDENTITY, 1e-6f));

    // This angle is in radians, unlike the degrees of types 70 and 71. Half of pi has sine 1 and
    // cosine 0, so the axis of length 2 comes through as z = 2.
    ValueNode make(119, {SA, SB, SC});
    make.set(SA, Vector3{0.0f, 0.0f, 2.0f});
    make.set(SB, 3.1415927f);
    make.run();
    EXPECT_TRUE(same(make.get<Quaternion>(SC), {0.0f, 0.0f, 2.0f, 0.0f}, 1e-6f))
        << "the axis is not normalised";
}

TEST(FlowVectorNodes, LerpTowardsTheNegatedQuaternionGivesIt) {
    // The dot product of the inputs is -1, so the first has to be negated before blending: 0.7 *
    // -q + 0.3 * -q = -q. A plain blend would give q at t = 0 and 0.4 * q at t = 0.3.
    const Quaternion q = {0.0f, sqrtf(0.5f), 0.0f, sqrtf(0.5f)}, minus_q = {-q.x, -q.y, -q.z, -q.w};
    for (float t : {0.0f, 0.3f, 1.0f}) {
        ValueNode n(156, {SA, SB, SC, SD});
        n.set(SA, q);
        n.set(SB, minus_q);
        n.set(SC, t);
        n.run();
        EXPECT_TRUE(same(n.get<Quaternion>(SD), minus_q, 1e-6f)) << t;
    }
    ValueNode zero(156, {SA, SB, SC, SD});
    zero.run();
    EXPECT_TRUE(same(zero.get<Quaternion>(SD), IDENTITY));
}

} // namespace
} // namespace tarrowen::test
