/*
 * Keeps a simulated point within the swing allowed around its pivot: on the X-Z plane, on one side
 * of it, or inside a cone about X. The caller's position, velocity, acceleration, offset and
 * direction are changed in place. Soft limits add a spring and damping to the acceleration, while
 * hard ones move the point and correct its velocity. The axes are taken as unit vectors.
 */
#include "engine/animation/animation_constraint_simulation.h"
#include "foundation/utility/math_helpers.h"

namespace tarrowen::animation_constraint {

namespace {

// Rounding can push the dot product of two unit vectors just past 1, where acosf gives NaN.
float clamp_unit(float c) {
    return c < -1.0f ? -1.0f : c > 1.0f ? 1.0f : c;
}

// The point's distance along X, the sign of that distance, and the unit vectors from the axis to
// the point (r) and along X toward its side of the pivot (u).
struct AxisSide {
    float c, s;
    Vector3 r, u;
};
AxisSide axis_side(const Vector3 &pivot, const Vector3 &x, const Vector3 &offset, const Vector3 &position) {
    AxisSide a;
    a.c = dot(x, offset);
    a.s = a.c > 0.0f ? 1.0f : -1.0f;
    a.r = normalise(position - (pivot + x * a.c));
    a.u = normalise(x * a.c);
    return a;
}

} // namespace

void twist_frame(const Vector3 &x, float twist, Vector3 &y, Vector3 &z) {
    if (twist == 0.0f) return;
    // Half the angle, because the product below applies the quaternion on both sides of the
    // vector.
    const float h = -twist * 0.5f;
    const float sh = sinf(h);
    const Quaternion r = {x.x * sh, x.y * sh, x.z * sh, cosf(h)};
    const Quaternion r_conjugate = {-r.x, -r.y, -r.z, r.w};
    for (Vector3 *v : {&y, &z}) {
        const Quaternion t = multiply(multiply(r, {v->x, v->y, v->z, 0.0f}), r_conjugate);
        *v = {t.x, t.y, t.z};
    }
}

Vector3 stiffness_pull(const Vector3 &pivot, const Vector3 &x, const Vector3 &offset,
                       const Vector3 &direction, const Vector3 &position, float stiffness, float mass) {
    const AxisSide a = axis_side(pivot, x, offset, position);
    // On the far side of the pivot both u and r * s flip sign, so t is x cross r on either side
    // and the pull points toward +X from both.
    const Vector3 t = cross(a.u, a.r * a.s);
    const float theta = acosf(clamp_unit(dot(direction, x)));
    // Speed from spring energy, which comes to theta * sqrt(stiffness / mass): stiffness 8, mass 2
    // and 0.5 rad give 1.
    return cross(direction, t) * sqrtf(stiffness * 0.5f * theta * theta * (2.0f / mass));
}

void apply_swing_limit(const SwingLimit &limit, float dt, const Vector3 &pivot, const Vector3 &x,
                       const Vector3 &y, const Vector3 &z, Vector3 &offset, Vector3 &direction,
                       Vector3 &position, Vector3 &velocity, Vector3 &acceleration) {
    // Onto the X-Z plane: position and velocity lose their Y parts.
    const auto onto_plane = [&] {
        position = pivot + x * dot(offset, x) + z * dot(offset, z);
        velocity = x * dot(velocity, x) + z * dot(velocity, z);
        offset = position - pivot;
        direction = normalise(offset);
    };
    if (limit.mode == 1) {
        onto_plane();
    } else if (limit.mode == 3 && dot(offset, y) < 0.0f) {
        if (limit.soft) {
            const Vector3 q = normalise(y * dot(y, offset) + x * dot(x, offset));
            const float theta = acosf(clamp_unit(dot(x, q)));
            acceleration =
                acceleration +
                cross(z, direction) * sqrtf(limit.stiffness * 0.5f * theta * theta * limit.two_over_mass) -
                velocity * limit.damping;
        } else {
            onto_plane();
        }
    }
    const float theta = acosf(clamp_unit(dot(direction, x)));
    // An angle of 0 or less turns the cone off; the negated tests also return on NaN.
    if (!(limit.angle > 0.0f) || !(theta > limit.angle)) return;
    // Along the swing circle, back toward X.
    const AxisSide a = axis_side(pivot, x, offset, position);
    const Vector3 w = cross(direction, cross(a.u, a.r * a.s));
    if (limit.soft) {
        const float over = theta - limit.angle;
        acceleration = acceleration + w * sqrtf(limit.stiffness * 0.5f * over * over * limit.two_over_mass) -
                       velocity * limit.damping;
    } else {
        // Straight distance between the two angles on the swing circle: length 2, from 90 to 30
        // degrees, gives 2. Offset and direction keep their values from before this move.
        const float ds = sinf(limit.angle) - sinf(theta), dc = cosf(limit.angle) - cosf(theta);
        const float chord = limit.length * sqrtf(ds * ds + dc * dc);
        position = position + w * chord;
        velocity = velocity + w * (chord / dt);
    }
}

Quaternion swing_rotation(const Vector3 &e, const Vector3 &x, const Vector3 &y) {
    Vector3 c = normalise(cross(e, y));
    // With e parallel to y the cross product vanishes, so x supplies the side axis instead.
    if (is_zero(c)) c = normalise(cross(e, x));
    const Vector3 b = cross(c, e);
    const Matrix3x3 m = {{{e.x, e.y, e.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}}};
    return math::quaternion_from_matrix3x3(m);
}

} // namespace tarrowen::animation_constraint
