/*
 * Converts rotations between quaternions, matrices and Euler angles, and supplies the inverse,
 * product, noise and box helpers around them. Matrices act on row vectors: rows 0 to 2 are the
 * axes, row 3 is the translation, and a product applies its left factor first.
 * matrix3x3_from_quaternion() sets the rotation convention; the functions that read a quaternion
 * back from a matrix may return q or -q, which are the same rotation. The functions share no
 * state.
 */
#include "foundation/utility/math_helpers.h"

#include <cmath>

namespace tarrowen {

namespace math {

namespace {

// The rotation of rows m with trace value t (the caller decides what the trace includes).
Quaternion quaternion_from_rows(const float (&m)[3][3], float t) {
    // t is four times w squared, so from 1 up the divisor s is at least 2. The result has a
    // negative w: the identity has t = 4 and s = 4 and gives (0, 0, 0, -1).
    if (t >= 1.0f) {
        float s = 2.0f * sqrtf(t);
        return {(m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, -s / 4.0f};
    }
    // With w small, the largest diagonal element picks the largest of x, y and z to divide by. A
    // half turn about x has the diagonal 1, -1, -1, so t = 0, i = 0, s = 4 and the result is (1,
    // 0, 0, 0).
    int i = m[0][0] > m[1][1] ? 0 : 1;
    if (m[2][2] > m[i][i]) i = 2;
    // The cyclic order (i = 1 gives j = 2, k = 0) keeps the sign of w right for each i.
    int j = (i + 1) % 3, k = (i + 2) % 3;
    float s = 2.0f * sqrtf(m[i][i] - m[j][j] - m[k][k] + 1.0f);
    float q[3];
    q[i] = s / 4.0f;
    q[j] = (m[i][j] + m[j][i]) / s;
    q[k] = (m[i][k] + m[k][i]) / s;
    return {q[0], q[1], q[2], (m[j][k] - m[k][j]) / s};
}

void upper3x3(const Matrix4x4 &in, float (&out)[3][3]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = in.m[r][c];
}

// Float to integer as the processor truncates: values out of range give INT32_MIN.
i32 truncate_i32(float t) {
    // The range test comes first because C++ leaves an out-of-range conversion undefined. NaN
    // fails both comparisons and gives INT32_MIN too.
    return t >= -2147483648.0f && t < 2147483648.0f ? i32(t) : INT32_MIN;
}

// The first output of PCG32 (XSH RR) seeded with state s and sequence k, scaled to [0, 1].
float lattice(i64 s, i64 k) {
    // The increment must be odd for the generator to run through its full period. Unsigned
    // arithmetic lets a negative s or k wrap.
    u64 inc = 2 * u64(k) + 1;
    u64 state = (u64(s) + inc) * 6364136223846793005ull + inc;
    u32 xs = u32((state >> 45) ^ (state >> 27));
    u32 rot = u32(state >> 59);
    // The mask turns the shift by 32 that rot = 0 would ask for, which is undefined, into a shift
    // by 0.
    u32 out = (xs >> rot) | (xs << ((32 - rot) & 31));
    return float(out) * 0x1p-32f;
}

} // namespace

// The rows must have unit length. m[3][3] supplies the 1 that the trace needs, so it has to be 1.
Quaternion quaternion_from_matrix4x4(const Matrix4x4 &m) {
    float r[3][3];
    upper3x3(m, r);
    return quaternion_from_rows(r, m.m[0][0] + m.m[1][1] + m.m[2][2] + m.m[3][3]);
}

Quaternion quaternion_from_scaled_matrix4x4(const Matrix4x4 &m) {
    float r[3][3];
    for (int row = 0; row < 3; ++row) {
        const float *a = m.m[row];
        float length = sqrtf(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        // An axis this short has no usable direction, so the whole rotation becomes the identity.
        if (length < 1e-5f) return {0.0f, 0.0f, 0.0f, 1.0f};
        float inv = 1.0f / length;
        for (int c = 0; c < 3; ++c)
            r[row][c] = a[c] * inv;
    }
    return quaternion_from_rows(r, r[0][0] + r[1][1] + r[2][2] + m.m[3][3]);
}

Quaternion quaternion_from_matrix3x3(const Matrix3x3 &m) {
    return quaternion_from_rows(m.m, m.m[0][0] + m.m[1][1] + m.m[2][2] + 1.0f);
}

// Each branch makes t four times the square of one component, and the sign tests pick one for
// which t is at least 1 in a rotation matrix. The root is therefore never near 0, and the chosen
// component comes out positive. The identity gives t = 4, r = 0.25 and (0, 0, 0, 1), where
// quaternion_from_matrix3x3() gives the negated form.
Quaternion pose_quaternion_from_matrix3x3(const Matrix3x3 &matrix) {
    const float(&m)[3][3] = matrix.m;
    float t, r;
    if (m[2][2] >= 0.0f) {
        if (m[0][0] >= -m[1][1]) {
            t = m[0][0] + m[1][1] + m[2][2] + 1.0f;
            r = 0.5f / sqrtf(t);
            return {(m[1][2] - m[2][1]) * r, (m[2][0] - m[0][2]) * r, (m[0][1] - m[1][0]) * r, t * r};
        }
        t = 1.0f - m[0][0] - m[1][1] + m[2][2];
        r = 0.5f / sqrtf(t);
        return {(m[2][0] + m[0][2]) * r, (m[2][1] + m[1][2]) * r, t * r, (m[0][1] - m[1][0]) * r};
    }
    if (m[0][0] > m[1][1]) {
        t = m[0][0] + 1.0f - m[1][1] - m[2][2];
        r = 0.5f / sqrtf(t);
        return {t * r, (m[1][0] + m[0][1]) * r, (m[2][0] + m[0][2]) * r, (m[1][2] - m[2][1]) * r};
    }
    t = 1.0f - m[0][0] + m[1][1] - m[2][2];
    r = 0.5f / sqrtf(t);
    return {(m[1][0] + m[0][1]) * r, t * r, (m[2][1] + m[1][2]) * r, (m[2][0] - m[0][2]) * r};
}

// Scale is not removed, so the upper rows must already be a pure rotation.
Pose pose_from_matrix4x4(const Matrix4x4 &m) {
    Matrix3x3 r;
    upper3x3(m, r.m);
    return {pose_quaternion_from_matrix3x3(r), {m.m[3][0], m.m[3][1], m.m[3][2]}};
}

// Angles in radians about x, y and z. The Hamilton product is qx * qy * qz, so the turn about z
// acts first and the one about x last. euler_degrees() is the way back, in degrees.
Quaternion quaternion_from_euler(const Vector3 &v) {
    float cX = cosf(v.x * 0.5f), sX = sinf(v.x * 0.5f);
    float cY = cosf(v.y * 0.5f), sY = sinf(v.y * 0.5f);
    float cZ = cosf(v.z * 0.5f), sZ = sinf(v.z * 0.5f);
    return {sY * cX * sZ + cY * sX * cZ, sY * cX * cZ - cY * sX * sZ, cY * cX * sZ + sY * sX * cZ,
            cY * cX * cZ - sY * sX * sZ};
}

// Roll turns about x, pitch about y and yaw about z, in radians. The product is qz * qy * qx, so
// roll acts first: the reverse of the order in the Vector3 overload. The two agree for a turn
// about a single axis but not in general.
Quaternion quaternion_from_euler(float yaw, float pitch, float roll) {
    float cA = cosf(yaw * 0.5f), sA = sinf(yaw * 0.5f);
    float cB = cosf(pitch * 0.5f), sB = sinf(pitch * 0.5f);
    float cC = cosf(roll * 0.5f), sC = sinf(roll * 0.5f);
    return {cB * cA * sC - sB * sA * cC, sB * cA * cC + cB * sA * sC, cB * sA * cC - sB * cA * sC,
            sB * sA * sC + cB * cA * cC};
}

// Gauss-Jordan elimination: the row steps that turn a into the identity turn r from the identity
// into the inverse.
Matrix4x4 inverse(const Matrix4x4 &m) {
    Matrix4x4 a = m;
    Matrix4x4 r = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    auto swap_rows = [](Matrix4x4 &x, int i, int j) {
        for (int c = 0; c < 4; ++c) {
            float t = x.m[i][c];
            x.m[i][c] = x.m[j][c];
            x.m[j][c] = t;
        }
    };
    for (int c = 0; c < 4; ++c) {
        if (c != 3) {
            // Taking the largest element left in the column as pivot limits rounding errors and
            // avoids a zero pivot while another row can serve. Both matrices must swap the same
            // rows.
            int best = c;
            for (int row = c + 1; row < 4; ++row)
                if (fabsf(a.m[row][c]) > fabsf(a.m[best][c])) best = row;
            if (best != c) {
                swap_rows(a, best, c);
                swap_rows(r, best, c);
            }
        }
        float pivot = a.m[c][c];
        // A singular matrix ends here with r only partly worked out, which is not an inverse: the
        // zero matrix gives back the identity.
        if (pivot == 0.0f || std::isnan(pivot)) return r;
        float inv = 1.0f / pivot;
        for (int k = 0; k < 4; ++k) {
            a.m[c][k] *= inv;
            r.m[c][k] *= inv;
        }
        for (int row = 0; row < 4; ++row) {
            if (row == c) continue;
            // Read before the loop, which overwrites this element when k reaches c.
            float f = a.m[row][c];
            for (int k = 0; k < 4; ++k) {
                a.m[row][k] -= f * a.m[c][k];
                r.m[row][k] -= f * r.m[c][k];
            }
        }
    }
    return r;
}

bool is_finite_quaternion(const Quaternion &q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

bool is_finite_quaternion(const Vector4 &v) {
    return is_finite_quaternion(Quaternion{v.x, v.y, v.z, v.w});
}

bool is_unit_quaternion(const Quaternion &q) {
    if (!is_finite_quaternion(q)) return false;
    float length = sqrtf(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return fabsf(length - 1.0f) < 0.0001f;
}

// The length of inverse(a) * b, which is the length of b divided by that of a: lengths 2 and 3
// give 1.5. A zero a has no inverse; the replaced divisor makes the result 0 instead of NaN.
float relative_quaternion_length(const Quaternion &a, const Quaternion &b) {
    float length_squared = a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w;
    if (length_squared == 0.0f) length_squared = 1.0f;
    const float s = 1.0f / length_squared;
    const Quaternion i = {-a.x * s, -a.y * s, -a.z * s, a.w * s};
    // Hamilton product i * b.
    const float x = i.w * b.x + i.x * b.w + i.y * b.z - i.z * b.y;
    const float y = i.w * b.y - i.x * b.z + i.y * b.w + i.z * b.x;
    const float z = i.w * b.z + i.x * b.y - i.y * b.x + i.z * b.w;
    const float w = i.w * b.w - i.x * b.x - i.y * b.y - i.z * b.z;
    return sqrtf(x * x + y * y + z * z + w * w);
}

// Sums octaves of one-dimensional value noise, each at twice the frequency of the one before and
// persistence times its amplitude. Dividing by the summed amplitudes keeps the scale independent
// of the octave count: persistence 0.5 and 3 octaves give a weight of 1.75. octaves must be at
// least 1, or the division is 0 / 0.
float fractal_noise(float x, float persistence, i32 octaves, u32 seed) {
    float frequency = 1.0f, amplitude = 1.0f, sum = 0.0f, weight = 0.0f;
    for (i32 i = 0; i < octaves; ++i) {
        weight += amplitude;
        float t = frequency * x;
        frequency *= 2.0f;
        i32 n = truncate_i32(t);
        float f = t - float(n);
        // The sum wraps as unsigned before it is taken as signed, so a large seed cannot overflow.
        i64 octave_seed = i32(seed + u32(i));
        float a = lattice(octave_seed, n);
        float b = lattice(octave_seed, i64(n) + 1);
        // Smoothstep between the lattice values: f = 0 gives a, f = 0.5 the middle. Its slope is 0
        // at both ends, so neighbouring cells join without a crease.
        sum += ((b - a) * (3.0f - 2.0f * f) * (f * f) + a) * amplitude;
        amplitude *= persistence;
    }
    return sum / weight;
}

Matrix3x3 *matrix3x3_from_quaternion(Matrix3x3 *out, const Quaternion &q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float n = x * x + y * y + z * z + w * w;
    // Dividing by the squared length lets a quaternion of any other length give a pure rotation:
    // (0, 0, 0, 2) has n = 4 and s = 0.5. A zero quaternion takes s = 1, and its zero products
    // leave the identity.
    const float s = (n < 0.0f || n > 0.0f) ? 2.0f / n : 1.0f;
    float(&m)[3][3] = out->m;
    m[0][0] = 1.0f - s * (y * y + z * z);
    m[0][1] = s * (x * y + w * z);
    m[0][2] = s * (x * z - w * y);
    m[1][0] = s * (x * y - w * z);
    m[1][1] = 1.0f - s * (x * x + z * z);
    m[1][2] = s * (y * z + w * x);
    m[2][0] = s * (x * z + w * y);
    m[2][1] = s * (y * z - w * x);
    m[2][2] = 1.0f - s * (x * x + y * y);
    return out;
}

Matrix4x4 pose_from_quaternion(const Quaternion &rotation, const Vector3 &position) {
    Matrix3x3 r;
    matrix3x3_from_quaternion(&r, rotation);
    Matrix4x4 pose = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            pose.m[i][j] = r.m[i][j];
    pose.m[3][0] = position.x;
    pose.m[3][1] = position.y;
    pose.m[3][2] = position.z;
    pose.m[3][3] = 1.0f;
    return pose;
}

// Expects a unit quaternion. A quarter turn about x, (0.7071, 0, 0, 0.7071), gives atan2(1, 0),
// which is 90 degrees.
Vector3 euler_degrees(const Quaternion &q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w, degrees = 57.295776f;
    // 2 (w x - y z) rather than -2 (y z - w x): the identity gives +0, which prints as "0".
    return {atan2f(2.0f * (w * x - y * z), w * w - x * x - y * y + z * z) * degrees,
            asinf(2.0f * (x * z + w * y)) * degrees,
            atan2f(2.0f * (w * z - x * y), w * w + x * x - y * y - z * z) * degrees};
}

Matrix4x4 multiply(const Matrix4x4 &a, const Matrix4x4 &b) {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// The product is built in a local, so out may be a or b.
Matrix3x3 *multiply_matrix3x3(Matrix3x3 *out, const Matrix3x3 &a, const Matrix3x3 &b) {
    Matrix3x3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    *out = r;
    return out;
}

// Bits 0, 1 and 2 of i choose max over min for x, y and z: i = 5 is (max.x, min.y, max.z). The
// pose then carries the corner out of the box's own space.
Vector3 oriented_box_corner(const OrientedBox &box, u32 i) {
    const Vector3 corner = {i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y,
                            i & 4 ? box.max.z : box.min.z};
    return transform_point(box.pose, corner);
}

// Grows the accumulated limits around the other box, keeping the accumulated pose.
// inverse_reference must lead into the space of those limits. All eight corners are needed, since
// after a rotation any of them can be the outermost.
OrientedBox merge_oriented_box(const OrientedBox &accumulated, const Matrix4x4 &inverse_reference,
                               const OrientedBox &box) {
    OrientedBox out = accumulated;
    for (u32 k = 0; k < 8; ++k) {
        const Vector3 p = transform_point(inverse_reference, oriented_box_corner(box, k));
        if (p.x < out.min.x) out.min.x = p.x;
        if (p.y < out.min.y) out.min.y = p.y;
        if (p.z < out.min.z) out.min.z = p.z;
        if (p.x > out.max.x) out.max.x = p.x;
        if (p.y > out.max.y) out.max.y = p.y;
        if (p.z > out.max.z) out.max.z = p.z;
    }
    return out;
}

void perpendicular_axes(const Vector3 &direction, Vector3 &u, Vector3 &v) {
    const auto cross = [](const Vector3 &a, const Vector3 &b) -> Vector3 {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    const auto unit = [](const Vector3 &a, const Vector3 &fallback) -> Vector3 {
        const float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        return l > 0.0f ? Vector3{a.x / l, a.y / l, a.z / l} : fallback;
    };
    const Vector3 n = unit(direction, {0, 0, 1});
    // The helper axis must not be parallel to n, or the cross product vanishes. The y axis steps
    // in once n lies close to x.
    const Vector3 other = std::fabs(n.x) < 0.9f ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
    u = unit(cross(n, other), {1, 0, 0});
    // Already of unit length, as n and u are perpendicular units. Direction (0, 0, 2) gives u =
    // (0, 1, 0) and v = (-1, 0, 0).
    v = cross(n, u);
}

} // namespace math

// Scale multiplies whole rows, so it acts before the rotation, as in
// LocalTransform::transform_point().
Matrix4x4 matrix4x4_from_local_transform(const LocalTransform &t) {
    const float scale[3] = {t.scale.x, t.scale.y, t.scale.z};
    Matrix4x4 m;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m.m[r][c] = t.rot.m[r][c] * scale[r];
        m.m[r][3] = 0.0f;
    }
    m.m[3][0] = t.pos.x;
    m.m[3][1] = t.pos.y;
    m.m[3][2] = t.pos.z;
    m.m[3][3] = 1.0f;
    return m;
}

// Describes the same box with its centre as the origin of the pose. With x from 2 to 6 the centre
// is 4 and the half size 2: the pose moves 4 along its own x row, and x then runs from -2 to 2.
OrientedBox obb_from_box(const OrientedBox &box) {
    const float centre[3] = {(box.min.x + box.max.x) / 2.0f, (box.min.y + box.max.y) / 2.0f,
                             (box.min.z + box.max.z) / 2.0f};
    Vector3 half = {(box.max.x - box.min.x) / 2.0f, (box.max.y - box.min.y) / 2.0f,
                    (box.max.z - box.min.z) / 2.0f};
    OrientedBox out = box;
    const float(&p)[4][4] = box.pose.m;
    for (int c = 0; c < 3; ++c)
        out.pose.m[3][c] += centre[0] * p[0][c] + centre[1] * p[1][c] + centre[2] * p[2][c];
    out.max = half;
    out.min = {-half.x, -half.y, -half.z};
    return out;
}

} // namespace tarrowen
