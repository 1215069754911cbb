/*
 * Computes vector and quaternion results from a node's input slots and writes them straight to its
 * output slots, firing no out port. vector_trigger maps a node type to its function. Operations
 * with one or two inputs and one output are plain math functions wrapped by unary or binary, which
 * do the slot access; nodes of another shape have trigger functions of their own. The only state
 * kept between triggers is the shared random sequence, so the number and order of draws in the
 * random nodes decide what later draws return.
 */
#include "application/flow/flow_nodes_vector.h"

#include "application/flow/flow_node_kinds.h"
#include "application/flow/flow_random.h"
#include "application/flow/flow_slots.h"
#include "application/script/script_math_support.h"
#include "foundation/utility/math_helpers.h"

#include <cmath>

namespace tarrowen {
namespace flow_nodes {

namespace {

using flow::connected;
using flow::read_slot;
using flow::word;
using flow::write_slot;
namespace kinds = flow::kinds;
using namespace script_math;

const Vector3 ZERO = {0.0f, 0.0f, 0.0f};

Vector3 v3(const FlowContext *context, u32 slot) {
    return read_slot<Vector3>(context, slot);
}
Quaternion quat(const FlowContext *context, u32 slot) {
    return read_slot<Quaternion>(context, slot);
}
float f(const FlowContext *context, u32 slot) {
    return read_slot<float>(context, slot);
}

Quaternion from_euler_degrees(const Vector3 &e) {
    // One 180th times pi, radians per degree: 90 degrees become about 1.5708.
    const float k = 0.0055555557f * 3.1415927f;
    return math::quaternion_from_euler(Vector3{e.x * k, e.y * k, e.z * k});
}

// Two inputs of types A and B, then the output.
static_assert(flow::same_places(flow::TWO_VECTORS, kinds::VECTOR3_SCALE, kinds::VECTOR3_DOT,
                                kinds::VECTOR3_EQUAL, kinds::QUATERNION_FROM_AXIS_ANGLE,
                                kinds::QUATERNION_ADD_EULER, kinds::QUATERNION_SCALE_EULER,
                                kinds::QUATERNION_EQUAL));
// F is a template argument, so each operation becomes a separate function with the trigger
// signature. Its parameters must be exactly const A & and const B &, which is why even the scalar
// operations take a const float &. R sets the type written to the output, so comparisons return
// u32 and not bool.
template <typename A, typename B, typename R, R (*F)(const A &, const B &)>
void binary(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = flow::TWO_VECTORS;
    write_slot<R>(context, data[word(K, "output")],
                  F(read_slot<A>(context, data[word(K, "a")]), read_slot<B>(context, data[word(K, "b")])));
}
// unary reads every node through the words of VECTOR3_NORMALIZE, so the layouts it serves must
// match.
static_assert(flow::same_words(kinds::VECTOR3_NORMALIZE, kinds::VECTOR3_LENGTH));
template <typename A, typename R, R (*F)(const A &)> void unary(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::VECTOR3_NORMALIZE;
    write_slot<R>(context, data[word(K, "output")], F(read_slot<A>(context, data[word(K, "a")])));
}

// Component by component: (1, 2, 3) and (4, 5, 6) give (4, 10, 18).
Vector3 multiply_each(const Vector3 &a, const Vector3 &b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
Vector3 scaled(const Vector3 &v, const float &s) {
    return scale(v, s);
}
Vector3 add_scalar(const Vector3 &v, const float &s) {
    return {v.x + s, v.y + s, v.z + s};
}
Vector3 subtract_scalar(const Vector3 &v, const float &s) {
    return {v.x - s, v.y - s, v.z - s};
}
// A divisor whose size is not above 0.0001 gives the zero vector instead of huge or infinite
// components. Dividing by 0.5 scales by 2, dividing by -0.00005 gives zero. A NaN divisor fails
// the comparison and gives zero too.
Vector3 divide_scalar(const Vector3 &v, const float &s) {
    return double(fabsf(s)) > 0.0001 ? scale(v, 1.0f / s) : ZERO;
}
Vector3 normalized(const Vector3 &v) {
    return normalize_or_zero(v);
}
float length_of(const Vector3 &v) {
    return length(v);
}
// Exact comparison with no tolerance: results that differ by rounding are unequal, and a vector
// with a NaN component is not even equal to itself.
u32 vectors_equal(const Vector3 &a, const Vector3 &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
u32 vectors_differ(const Vector3 &a, const Vector3 &b) {
    return !vectors_equal(a, b);
}
// Compares components, not rotations: q and -q turn a vector the same way but are unequal here.
u32 quaternions_equal(const Quaternion &a, const Quaternion &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
u32 quaternions_differ(const Quaternion &a, const Quaternion &b) {
    return !quaternions_equal(a, b);
}
// Adds the angles axis by axis rather than composing the two rotations, so the order of the inputs
// does not matter. Turns of 30 and 45 degrees about one axis make 75.
Quaternion add_euler(const Quaternion &a, const Quaternion &b) {
    return from_euler_degrees(add(math::euler_degrees(a), math::euler_degrees(b)));
}
// Scales the angles that euler_degrees reads back. A quaternion keeps no count of full turns, so
// these can differ from the angles it was built from.
Quaternion scale_euler(const Quaternion &q, const float &factor) {
    return from_euler_degrees(scale(math::euler_degrees(q), factor));
}
// The angle is in radians, unlike the Euler nodes, and the axis must have unit length for the
// result to be a unit quaternion. Axis (0, 0, 1) with angle pi gives s = 1 and about (0, 0, 1, 0).
Quaternion from_axis_angle(const Vector3 &axis, const float &angle) {
    const float s = sinf(angle / 2.0f);
    return {axis.x * s, axis.y * s, axis.z * s, cosf(angle / 2.0f)};
}

// The only node here that tests its connections: if either input is unconnected, the output is the
// zero vector. Swapping a and b flips the sign of the result.
void cross_product(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::VECTOR3_CROSS;
    const bool both = connected(data[word(K, "a")]) && connected(data[word(K, "b")]);
    write_slot<Vector3>(context, data[word(K, "output")],
                        both ? cross(v3(context, data[word(K, "a")]), v3(context, data[word(K, "b")]))
                             : ZERO);
}

// t is not clamped, so values outside 0 to 1 extrapolate: from 0 to 10 with t = 1.5 gives 15.
void vector_lerp(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::VECTOR3_LERP;
    const float t = f(context, data[word(K, "t")]);
    write_slot<Vector3>(
        context, data[word(K, "output")],
        add(scale(v3(context, data[word(K, "a")]), 1.0f - t), scale(v3(context, data[word(K, "b")]), t)));
}

void split_vector(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SPLIT_VECTOR3;
    const Vector3 v = v3(context, data[word(K, "v")]);
    write_slot<float>(context, data[word(K, "x")], v.x);
    write_slot<float>(context, data[word(K, "y")], v.y);
    write_slot<float>(context, data[word(K, "z")], v.z);
}

void make_vector(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::MAKE_VECTOR3;
    write_slot<Vector3>(context, data[word(K, "output")],
                        Vector3{f(context, data[word(K, "x")]), f(context, data[word(K, "y")]),
                                f(context, data[word(K, "z")])});
}

void random_unit_vector(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::RANDOM_UNIT_VECTOR;
    // The factor is 2 pi / 2^32, which spreads the whole u32 range over one full turn.
    const float angle = float(flow::random_step()) * 1.4629181e-9f;
    // An even z with an even angle covers the sphere evenly, whereas drawing two angles would
    // crowd the poles. The radius is that of the circle at height z: z = 0.6 gives 0.8.
    const float z = 2.0f * flow::random_unit() - 1.0f;
    const float radius = sqrtf(1.0f - z * z);
    write_slot<Vector3>(context, data[word(K, "output")],
                        normalize_or_zero(Vector3{cosf(angle) * radius, sinf(angle) * radius, z}));
}

// Each axis takes a draw of its own, so the result can lie anywhere in the box between min and
// max. With min.x = 2, max.x = 6 and a draw of 0.25, x is 3. A min above max also works, as the
// range then runs downwards.
void random_vector(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::RANDOM_VECTOR3;
    const Vector3 min = v3(context, data[word(K, "min")]), max = v3(context, data[word(K, "max")]);
    // Drawn in the order x, y, z.
    const float x = min.x + flow::random_unit() * (max.x - min.x);
    const float y = min.y + flow::random_unit() * (max.y - min.y);
    const float z = min.z + flow::random_unit() * (max.z - min.z);
    write_slot<Vector3>(context, data[word(K, "output")], Vector3{x, y, z});
}

void from_euler(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::QUATERNION_FROM_EULER;
    write_slot<Quaternion>(context, data[word(K, "output")],
                           from_euler_degrees({f(context, data[word(K, "x")]), f(context, data[word(K, "y")]),
                                               f(context, data[word(K, "z")])}));
}

// Several sets of Euler angles describe one rotation, so the outputs need not match the angles
// given to from_euler.
void to_euler(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::QUATERNION_TO_EULER;
    const Vector3 e = math::euler_degrees(quat(context, data[word(K, "q")]));
    write_slot<float>(context, data[word(K, "x")], e.x);
    write_slot<float>(context, data[word(K, "y")], e.y);
    write_slot<float>(context, data[word(K, "z")], e.z);
}

void to_axis_angle(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::QUATERNION_TO_AXIS_ANGLE;
    const Quaternion q = quat(context, data[word(K, "q")]);
    // For a unit quaternion this is the sine of half the angle, never negative.
    const float s = length(Vector3{q.x, q.y, q.z});
    // Without a rotation there is no axis to recover, so the x axis stands in and the division by
    // zero is avoided.
    write_slot<Vector3>(context, data[word(K, "axis")],
                        s != 0.0f ? Vector3{q.x / s, q.y / s, q.z / s} : Vector3{1.0f, 0.0f, 0.0f});
    // In radians from 0 to 2 pi. atan2f depends only on the ratio of s to w, so the quaternion's
    // length does not affect the angle: s = 1 and w = 0 give pi.
    write_slot<float>(context, data[word(K, "angle")], 2.0f * atan2f(s, q.w));
}

void look_rotation(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::LOOK_ROTATION;
    const Vector3 forward = normalize_or_zero(v3(context, data[word(K, "forward")]));
    Vector3 up = normalize_or_zero(v3(context, data[word(K, "up")]));
    // Removes the part of up that lies along forward, so the rows below are perpendicular. Forward
    // (0, 1, 0) and up (0, 0.6, 0.8) leave (0, 0, 0.8), normalized to (0, 0, 1). The inputs must
    // be non-zero and not parallel, or no such part remains.
    up = normalize_or_zero(subtract(up, scale(forward, dot(forward, up))));
    const Vector3 r = cross(forward, up);
    // Forward goes in the y row and up in the z row; the x row is forward cross up, (1, 0, 0) for
    // the vectors above.
    const Matrix4x4 m = {{{r.x, r.y, r.z, 0.0f},
                          {forward.x, forward.y, forward.z, 0.0f},
                          {up.x, up.y, up.z, 0.0f},
                          {0.0f, 0.0f, 0.0f, 1.0f}}};
    write_slot<Quaternion>(context, data[word(K, "output")], math::quaternion_from_matrix4x4(m));
}

// The rotation's rows in the order x, z, y.
void axes(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::QUATERNION_AXES;
    Matrix3x3 m;
    math::matrix3x3_from_quaternion(&m, quat(context, data[word(K, "q")]));
    // The three outputs stand in words after one another.
    static_assert(word(K, "z_axis") == word(K, "x_axis") + 1 && word(K, "y_axis") == word(K, "x_axis") + 2);
    // Matrix row for each output word: x_axis takes row 0, the next word, z_axis, row 2, and
    // y_axis row 1.
    const u32 rows[3] = {0, 2, 1};
    for (u32 k = 0; k < 3; ++k)
        write_slot<Vector3>(context, data[word(K, "x_axis") + k],
                            Vector3{m.m[rows[k]][0], m.m[rows[k]][1], m.m[rows[k]][2]});
}

// t goes to nlerp as read, without clamping here.
void quaternion_lerp(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::QUATERNION_LERP;
    write_slot<Quaternion>(context, data[word(K, "output")],
                           nlerp(quat(context, data[word(K, "a")]), quat(context, data[word(K, "b")]),
                                 f(context, data[word(K, "t")])));
}

} // namespace

// add, subtract and dot are passed directly because their signatures already fit binary. The
// template types must also match the node's inputs, since they decide how each slot is read.
TriggerFunction vector_trigger(u32 type) {
    switch (type) {
    case kinds::VECTOR3_ADD.type:
        return binary<Vector3, Vector3, Vector3, add>;
    case kinds::VECTOR3_SUBTRACT.type:
        return binary<Vector3, Vector3, Vector3, subtract>;
    case kinds::VECTOR3_MULTIPLY.type:
        return binary<Vector3, Vector3, Vector3, multiply_each>;
    case kinds::VECTOR3_SCALE.type:
        return binary<Vector3, float, Vector3, scaled>;
    case kinds::VECTOR3_ADD_SCALAR.type:
        return binary<Vector3, float, Vector3, add_scalar>;
    case kinds::VECTOR3_SUBTRACT_SCALAR.type:
        return binary<Vector3, float, Vector3, subtract_scalar>;
    case kinds::VECTOR3_DIVIDE_SCALAR.type:
        return binary<Vector3, float, Vector3, divide_scalar>;
    case kinds::VECTOR3_NORMALIZE.type:
        return unary<Vector3, Vector3, normalized>;
    case kinds::VECTOR3_LENGTH.type:
        return unary<Vector3, float, length_of>;
    case kinds::VECTOR3_CROSS.type:
        return cross_product;
    case kinds::VECTOR3_DOT.type:
        return binary<Vector3, Vector3, float, dot>;
    case kinds::VECTOR3_EQUAL.type:
        return binary<Vector3, Vector3, u32, vectors_equal>;
    case kinds::VECTOR3_NOT_EQUAL.type:
        return binary<Vector3, Vector3, u32, vectors_differ>;
    case kinds::VECTOR3_LERP.type:
        return vector_lerp;
    case kinds::SPLIT_VECTOR3.type:
        return split_vector;
    case kinds::MAKE_VECTOR3.type:
        return make_vector;
    case kinds::RANDOM_UNIT_VECTOR.type:
        return random_unit_vector;
    case kinds::RANDOM_VECTOR3.type:
        return random_vector;
    case kinds::QUATERNION_FROM_EULER.type:
        return from_euler;
    case kinds::QUATERNION_TO_EULER.type:
        return to_euler;
    case kinds::QUATERNION_FROM_AXIS_ANGLE.type:
        return binary<Vector3, float, Quaternion, from_axis_angle>;
    case kinds::QUATERNION_TO_AXIS_ANGLE.type:
        return to_axis_angle;
    case kinds::LOOK_ROTATION.type:
        return look_rotation;
    case kinds::QUATERNION_AXES.type:
        return axes;
    case kinds::QUATERNION_ADD_EULER.type:
        return binary<Quaternion, Quaternion, Quaternion, add_euler>;
    case kinds::QUATERNION_SCALE_EULER.type:
        return binary<Quaternion, float, Quaternion, scale_euler>;
    case kinds::QUATERNION_EQUAL.type:
        return binary<Quaternion, Quaternion, u32, quaternions_equal>;
    case kinds::QUATERNION_NOT_EQUAL.type:
        return binary<Quaternion, Quaternion, u32, quaternions_differ>;
    case kinds::QUATERNION_LERP.type:
        return quaternion_lerp;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
