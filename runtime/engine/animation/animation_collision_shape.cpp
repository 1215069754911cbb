/*
 * Moves a plane or capsule into place with a matrix, then pushes points out of it. The three float
 * triples change meaning with the type: a plane uses normal, distance and a point on it, a capsule
 * its two ends and then radius, length and squared radius. The transform overwrites the shape, so
 * it is applied once to a fresh copy, before any point is tested.
 */
#include "engine/animation/animation_constraint_simulation.h"

namespace tarrowen::animation_constraint {

namespace {

Vector3 vec(const float (&v)[3]) {
    return {v[0], v[1], v[2]};
}
void store(float (&out)[3], const Vector3 &v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
// p * m: with `rotate` through the rotation rows as well as the translation.
Vector3 moved(const Vector3 &p, const Matrix4x4 &m, bool rotate) {
    const Vector3 t = row(m, 3);
    if (!rotate) return p + t;
    return row(m, 0) * p.x + row(m, 1) * p.y + row(m, 2) * p.z + t;
}
// Puts p on the sphere of radius r around c.
void push_out(Vector3 &p, const Vector3 &c, float r) {
    p = c + normalise(p - c) * r;
}

} // namespace

void transform_collision_shape(CollisionShape &shape, const Matrix4x4 &m) {
    const bool rotate = shape.transform != 0;
    if (shape.type == CollisionShape::PLANE) {
        const Vector3 n = vec(shape.a);
        if (rotate) store(shape.a, row(m, 0) * n.x + row(m, 1) * n.y + row(m, 2) * n.z);
        store(shape.c, moved(vec(shape.c), m, rotate));
        // The distance is derived from the moved normal and point, so it comes after both.
        shape.b[0] = dot(vec(shape.a), vec(shape.c));
    } else if (shape.type == CollisionShape::CAPSULE) {
        store(shape.a, moved(vec(shape.a), m, rotate));
        store(shape.b, moved(vec(shape.b), m, rotate));
    }
}

bool collide_point(const CollisionShape &shape, Vector3 &p) {
    if (shape.type == CollisionShape::PLANE) {
        const Vector3 n = vec(shape.a);
        // Negative behind the plane: at -0.2 the point moves 0.2 along the normal.
        const float h = dot(p, n) - shape.b[0];
        if (h >= 0.0f) return false;
        p = p - n * h;
        return true;
    }
    if (shape.type != CollisionShape::CAPSULE) return false;
    const Vector3 e0 = vec(shape.a), e1 = vec(shape.b);
    const float r = shape.c[0], l = shape.c[1], r2 = shape.c[2];
    const Vector3 u = normalise(e1 - e0);
    // Position along the axis from e0. With a length of 2, a t of 3 falls to the cap at e1, -1 to
    // the one at e0, and 1 to the side.
    const float t = dot(p - e0, u);
    if (t > l) {
        const Vector3 d = p - e1;
        if (dot(d, d) >= r2) return false;
        push_out(p, e1, r);
        return true;
    }
    const Vector3 d = p - e0;
    if (t < 0.0f) {
        if (dot(d, d) >= r2) return false;
        push_out(p, e0, r);
        return true;
    }
    // Squared distance from the axis by Pythagoras: 1.25 - 1 * 1 = 0.25.
    if (dot(d, d) - t * t >= r2) return false;
    push_out(p, e0 + u * t, r);
    return true;
}

} // namespace tarrowen::animation_constraint
