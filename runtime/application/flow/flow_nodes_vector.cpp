#include "application/flow/flow_nodes_vector.h"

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
using flow::write_slot;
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
    const float k = 0.0055555557f * 3.1415927f;
    return math::quaternion_from_euler(Vector3{e.x * k, e.y * k, e.z * k});
}

// Two inputs of types A and B, the output in word 2.
template <typename A, typename B, typename R, R (*F)(const A &, const B &)>
void binary(FlowContext *context, const u32 *data, u32) {
    write_slot<R>(context, data[2], F(read_slot<A>(context, data[0]), read_slot<B>(context, data[1])));
}
template <typename A, typename R, R (*F)(const A &)> void unary(FlowContext *context, const u32 *data, u32) {
    write_slot<R>(context, data[1], F(read_slot<A>(context, data[0])));
}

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
Vector3 divide_scalar(const Vector3 &v, const float &s) {
    return double(fabsf(s)) > 0.0001 ? scale(v, 1.0f / s) : ZERO;
}
Vector3 normalized(const Vector3 &v) {
    return normalize_or_zero(v);
}
float length_of(const Vector3 &v) {
    return length(v);
}
u32 vectors_equal(const Vector3 &a, const Vector3 &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
u32 vectors_differ(const Vector3 &a, const Vector3 &b) {
    return !vectors_equal(a, b);
}
u32 quaternions_equal(const Quaternion &a, const Quaternion &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
u32 quaternions_differ(const Quaternion &a, const Quaternion &b) {
    return !quaternions_equal(a, b);
}
Quaternion add_euler(const Quaternion &a, const Quaternion &b) {
    return from_euler_degrees(add(math::euler_degrees(a), math::euler_degrees(b)));
}
Quaternion scale_euler(const Quaternion &q, const float &factor) {
    return from_euler_degrees(scale(math::euler_degrees(q), factor));
}
Quaternion from_axis_angle(const Vector3 &axis, const float &angle) {
    const float s = sinf(angle / 2.0f);
    return {axis.x * s, axis.y * s, axis.z * s, cosf(angle / 2.0f)};
}

void cross_product(FlowContext *context, const u32 *data, u32) {
    const bool both = connected(data[0]) && connected(data[1]);
    write_slot<Vector3>(context, data[2], both ? cross(v3(context, data[0]), v3(context, data[1])) : ZERO);
}

void vector_lerp(FlowContext *context, const u32 *data, u32) {
    const float t = f(context, data[2]);
    write_slot<Vector3>(context, data[3],
                        add(scale(v3(context, data[0]), 1.0f - t), scale(v3(context, data[1]), t)));
}

void split_vector(FlowContext *context, const u32 *data, u32) {
    const Vector3 v = v3(context, data[0]);
    write_slot<float>(context, data[1], v.x);
    write_slot<float>(context, data[2], v.y);
    write_slot<float>(context, data[3], v.z);
}

void make_vector(FlowContext *context, const u32 *data, u32) {
    write_slot<Vector3>(context, data[3],
                        Vector3{f(context, data[0]), f(context, data[1]), f(context, data[2])});
}

void random_unit_vector(FlowContext *context, const u32 *data, u32) {
    const float angle = float(flow::random_step()) * 1.4629181e-9f;
    const float z = 2.0f * flow::random_unit() - 1.0f;
    const float radius = sqrtf(1.0f - z * z);
    write_slot<Vector3>(context, data[0],
                        normalize_or_zero(Vector3{cosf(angle) * radius, sinf(angle) * radius, z}));
}

void random_vector(FlowContext *context, const u32 *data, u32) {
    const Vector3 min = v3(context, data[0]), max = v3(context, data[1]);
    // Drawn in the order x, y, z.
    const float x = min.x + flow::random_unit() * (max.x - min.x);
    const float y = min.y + flow::random_unit() * (max.y - min.y);
    const float z = min.z + flow::random_unit() * (max.z - min.z);
    write_slot<Vector3>(context, data[2], Vector3{x, y, z});
}

void from_euler(FlowContext *context, const u32 *data, u32) {
    write_slot<Quaternion>(
        context, data[3],
        from_euler_degrees({f(context, data[0]), f(context, data[1]), f(context, data[2])}));
}

void to_euler(FlowContext *context, const u32 *data, u32) {
    const Vector3 e = math::euler_degrees(quat(context, data[0]));
    write_slot<float>(context, data[1], e.x);
    write_slot<float>(context, data[2], e.y);
    write_slot<float>(context, data[3], e.z);
}

void to_axis_angle(FlowContext *context, const u32 *data, u32) {
    const Quaternion q = quat(context, data[0]);
    const float s = length(Vector3{q.x, q.y, q.z});
    write_slot<Vector3>(context, data[1],
                        s != 0.0f ? Vector3{q.x / s, q.y / s, q.z / s} : Vector3{1.0f, 0.0f, 0.0f});
    write_slot<float>(context, data[2], 2.0f * atan2f(s, q.w));
}

void look_rotation(FlowContext *context, const u32 *data, u32) {
    const Vector3 forward = normalize_or_zero(v3(context, data[0]));
    Vector3 up = normalize_or_zero(v3(context, data[1]));
    up = normalize_or_zero(subtract(up, scale(forward, dot(forward, up))));
    const Vector3 r = cross(forward, up);
    const Matrix4x4 m = {{{r.x, r.y, r.z, 0.0f},
                          {forward.x, forward.y, forward.z, 0.0f},
                          {up.x, up.y, up.z, 0.0f},
                          {0.0f, 0.0f, 0.0f, 1.0f}}};
    write_slot<Quaternion>(context, data[2], math::quaternion_from_matrix4x4(m));
}

// The rotation's rows in the order x, z, y.
void axes(FlowContext *context, const u32 *data, u32) {
    Matrix3x3 m;
    math::matrix3x3_from_quaternion(&m, quat(context, data[0]));
    const u32 rows[3] = {0, 2, 1};
    for (u32 k = 0; k < 3; ++k)
        write_slot<Vector3>(context, data[1 + k], Vector3{m.m[rows[k]][0], m.m[rows[k]][1], m.m[rows[k]][2]});
}

void quaternion_lerp(FlowContext *context, const u32 *data, u32) {
    write_slot<Quaternion>(context, data[3],
                           nlerp(quat(context, data[0]), quat(context, data[1]), f(context, data[2])));
}

} // namespace

TriggerFunction vector_trigger(u32 type) {
    switch (type) {
    case 51:
        return binary<Vector3, Vector3, Vector3, add>;
    case 73:
        return binary<Vector3, Vector3, Vector3, subtract>;
    case 130:
        return binary<Vector3, Vector3, Vector3, multiply_each>;
    case 52:
        return binary<Vector3, float, Vector3, scaled>;
    case 127:
        return binary<Vector3, float, Vector3, add_scalar>;
    case 128:
        return binary<Vector3, float, Vector3, subtract_scalar>;
    case 129:
        return binary<Vector3, float, Vector3, divide_scalar>;
    case 74:
        return unary<Vector3, Vector3, normalized>;
    case 118:
        return unary<Vector3, float, length_of>;
    case 123:
        return cross_product;
    case 124:
        return binary<Vector3, Vector3, float, dot>;
    case 125:
        return binary<Vector3, Vector3, u32, vectors_equal>;
    case 131:
        return binary<Vector3, Vector3, u32, vectors_differ>;
    case 126:
        return vector_lerp;
    case 50:
        return split_vector;
    case 62:
        return make_vector;
    case 48:
        return random_unit_vector;
    case 72:
        return random_vector;
    case 70:
        return from_euler;
    case 71:
        return to_euler;
    case 119:
        return binary<Vector3, float, Quaternion, from_axis_angle>;
    case 122:
        return to_axis_angle;
    case 120:
        return look_rotation;
    case 121:
        return axes;
    case 150:
        return binary<Quaternion, Quaternion, Quaternion, add_euler>;
    case 151:
        return binary<Quaternion, float, Quaternion, scale_euler>;
    case 152:
        return binary<Quaternion, Quaternion, u32, quaternions_equal>;
    case 153:
        return binary<Quaternion, Quaternion, u32, quaternions_differ>;
    case 156:
        return quaternion_lerp;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
