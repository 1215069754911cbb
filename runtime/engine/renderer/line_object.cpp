/*
 * Breaks wire shapes into coloured line segments and sends them to the render side. Each shape
 * method works out its points and ends in add_line, which appends to the object's array. dispatch
 * copies the whole array behind a 20-byte head into the update stream and does not empty it, so a
 * caller that wants a new picture resets the object first. LineObjectDrawer makes the objects,
 * numbers them and frees them.
 */
#include "engine/renderer/line_object.h"

#include "engine/renderer/state_reflection_stream.h"
#include "foundation/utility/math_helpers.h"

#include <math.h>
#include <string.h>

namespace tarrowen {

u32 LineObjectDrawer::class_id = 0;

namespace {

const float TWO_PI = 6.28318531f;
const float PI = 3.14159265f;

Vector3 add(const Vector3 &a, const Vector3 &b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vector3 sub(const Vector3 &a, const Vector3 &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector3 scale(const Vector3 &a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
Vector3 cross(const Vector3 &a, const Vector3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(const Vector3 &a) {
    return sqrtf(a.x * a.x + a.y * a.y + a.z * a.z);
}
// A vector shorter than 0.0001 counts as zero.
Vector3 normalize(const Vector3 &a) {
    const float l = length(a);
    return l < 0.0001f ? Vector3{0, 0, 0} : scale(a, 1.0f / l);
}

// u perpendicular to the unit axis n, and w = n x u.
void perpendicular(const Vector3 &n, Vector3 &u, Vector3 &w) {
    // The choice keeps u away from zero length: the first vector is at least 0.5 long, the second
    // more than 0.86. For n = (0, 0, 1) the result is u = (0, 1, 0) and w = (-1, 0, 0).
    u = fabsf(n.z) >= 0.5f ? normalize({0, n.z, -n.y}) : normalize({-n.y, n.x, 0});
    w = cross(n, u);
}

// centre + radius (u cos a + w sin a).
Vector3 on_circle(const Vector3 &centre, const Vector3 &u, const Vector3 &w, float radius, float a) {
    return add(centre, scale(add(scale(u, cosf(a)), scale(w, sinf(a))), radius));
}

} // namespace

void LineObject::add_line(u32 colour, const Vector3 &from, const Vector3 &to) {
    lines.push_back({{from.x, from.y, from.z}, {to.x, to.y, to.z}, colour});
}

void LineObject::add_lines(const Line *added, u32 count) {
    for (u32 i = 0; i < count; ++i)
        lines.push_back(added[i]);
}

// The normal must have unit length: u is normalised but w takes the normal's length, so a normal
// of length 2 would stretch the circle into an ellipse.
void LineObject::add_circle(u32 colour, const Vector3 &centre, float radius, const Vector3 &normal,
                            i32 segments) {
    if (segments <= 0) return;
    Vector3 u, w;
    perpendicular(normal, u, w);
    Vector3 previous = on_circle(centre, u, w, radius, 0);
    for (i32 i = 1; i <= segments; ++i) {
        const Vector3 p = on_circle(centre, u, w, radius, float(i) * TWO_PI / float(segments));
        add_line(colour, previous, p);
        previous = p;
    }
}

void LineObject::add_half_circle(u32 colour, const Vector3 &centre, const Vector3 &start, const Vector3 &axis,
                                 i32 segments) {
    if (segments <= 0) return;
    const Vector3 d = sub(start, centre);
    const float l = length(d);
    // The arc runs from start through centre + e to the opposite point. With d = (2, 0, 0) and
    // axis (0, 0, 1), e is (0, -2, 0). It is as long as d only for a unit axis at right angles to
    // d.
    const Vector3 e = l > 0 ? scale(cross(scale(d, 1.0f / l), axis), l) : Vector3{0, 0, 0};
    Vector3 previous = start;
    for (i32 i = 1; i <= segments; ++i) {
        const float a = float(i) * PI / float(segments);
        const Vector3 p = add(centre, add(scale(d, cosf(a)), scale(e, sinf(a))));
        add_line(colour, previous, p);
        previous = p;
    }
}

void LineObject::add_sphere(u32 colour, const Vector3 &centre, float radius, i32 segments, i32 parts) {
    if (radius == 0 || parts <= 0) return;
    const Vector3 axes[3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    for (i32 i = 0; i < parts; ++i) {
        const float h = float(i) * radius / float(parts);
        const float rho = sqrtf(radius * radius - h * h);
        // Smaller rings get fewer segments, so the pieces stay about equally long: radius 1, 12
        // segments and 2 parts give 12 at h = 0 and int(10.39 + 0.5) = 10 at h = 0.5.
        const i32 k = i32(float(segments) * rho / radius + 0.5f);
        for (const Vector3 &n : axes)
            add_circle(colour, add(centre, scale(n, h)), rho, n, k);
        // At i = 0 both sides share one plane, and the mirrored rings would double the lines.
        if (i > 0)
            for (const Vector3 &n : axes)
                add_circle(colour, sub(centre, scale(n, h)), rho, n, k);
    }
}

void LineObject::add_half_sphere(u32 colour, const Vector3 &centre, float radius, const Vector3 &direction,
                                 i32 segments, i32 parts) {
    if (parts <= 0) return;
    Vector3 u, w;
    perpendicular(direction, u, w);
    const Vector3 back = scale(direction, -1);
    for (i32 i = 0; i < parts; ++i) {
        const float h = float(i) * radius / float(parts);
        const float rho = sqrtf(radius * radius - h * h);
        const i32 k = i32(float(segments) * rho / radius + 0.5f);
        add_circle(colour, add(centre, scale(back, h)), rho, back, k);
        // The slices across u and across w, each from one side through -direction to the other.
        for (const float side : {1.0f, -1.0f}) {
            if (side < 0 && i == 0) break;
            const Vector3 across_u = add(centre, scale(u, side * h));
            // w x u is -direction, so this arc bulges backwards; the arc that starts from u needs
            // the axis -w to bend the same way.
            add_half_circle(colour, across_u, add(across_u, scale(w, rho)), u, k);
            const Vector3 across_w = add(centre, scale(w, side * h));
            add_half_circle(colour, across_w, add(across_w, scale(u, rho)), scale(w, -1), k);
        }
    }
}

void LineObject::add_box(u32 colour, const Matrix4x4 &pose, const Vector3 &h) {
    Vector3 corner[8];
    for (u32 i = 0; i < 8; ++i)
        corner[i] = math::transform_point(pose, {i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z});
    // Each negative sign of a corner flipped gives one of the 12 edges.
    for (u32 i = 0; i < 8; ++i)
        for (u32 bit = 1; bit < 8; bit <<= 1)
            if (!(i & bit)) add_line(colour, corner[i], corner[i | bit]);
}

void LineObject::add_capsule(u32 colour, const Vector3 &from, const Vector3 &to, float radius, i32 segments,
                             i32, i32 bars) {
    const Vector3 span = sub(to, from);
    if (span.x * span.x + span.y * span.y + span.z * span.z < 1.0f / 70368744177664.0f) { // 2^-46
        add_sphere(colour, from, radius, segments, 2);
        return;
    }
    const Vector3 d = normalize(span);
    Vector3 u, w;
    perpendicular(d, u, w);
    for (i32 i = 0; i < bars; ++i) {
        const Vector3 p = on_circle(from, u, w, radius, float(i) * TWO_PI / float(bars));
        add_line(colour, p, add(p, span));
    }
    // add_half_sphere draws the half away from its direction, so each end gets the direction
    // towards the other one and bulges outwards.
    add_half_sphere(colour, from, radius, d, segments, 2);
    add_half_sphere(colour, to, radius, scale(d, -1), segments, 2);
}

void LineObject::add_wire_cone(u32 colour, const Vector3 &tip, const Vector3 &base_centre, float radius,
                               i32 segments, i32 bars) {
    const Vector3 n = normalize(sub(tip, base_centre));
    add_circle(colour, base_centre, radius, n, segments);
    Vector3 u, w;
    perpendicular(n, u, w);
    for (i32 i = 0; i < bars; ++i)
        add_line(colour, tip, on_circle(base_centre, u, w, radius, float(i) * TWO_PI / float(bars)));
}

void LineObject::add_arrow(u32 colour, const Vector3 &from, const Vector3 &to, float head_length,
                           float head_radius) {
    add_line(colour, from, to);
    // The head lies within the line: from (0, 0, 0) to (10, 0, 0) with head length 2, its base is
    // centred at (8, 0, 0).
    add_wire_cone(colour, to, sub(to, scale(normalize(sub(to, from)), head_length)), head_radius, 12, 6);
}

void LineObject::add_cross(const Vector3 &p) {
    const u32 yellow = 0xFFFFFF00;
    add_line(yellow, {p.x - 0.1f, p.y, p.z}, {p.x + 0.1f, p.y, p.z});
    add_line(yellow, {p.x, p.y - 0.1f, p.z}, {p.x, p.y + 0.1f, p.z});
    add_line(yellow, {p.x, p.y, p.z - 0.1f}, {p.x, p.y, p.z + 0.1f});
}

void LineObject::dispatch(const LineObjectDrawer &drawer, StateReflectionStream &stream,
                          const LineObject &object) {
    const u32 n = object.lines.size();
    const u64 bytes = 20 + u64(n) * sizeof(Line);
    u8 *p = static_cast<u8 *>(stream.update_stream(0).write(0, u32(bytes), 4));
    // RenderLineObject reads this order back: object id at index 2, line count at 3, offset of the
    // lines at 4. An empty object still sends its head, which makes the twin remove the lines it
    // held for that id.
    const u32 head[5] = {LineObjectDrawer::class_id, drawer.reference.id, object.id, n, 20};
    memcpy(p, head, sizeof head);
    if (n) memcpy(p + 20, object.lines.data(), u64(n) * sizeof(Line));
}

LineObject *LineObjectDrawer::create_line_object() {
    LineObject *o = make_new<LineObject>(*allocator, *allocator, next_id++);
    line_objects.push_back(o);
    return o;
}

// No record goes out here, so lines already dispatched stay with the twin; reset and dispatch the
// object first to remove them.
void LineObjectDrawer::destroy_line_object(LineObject *object) {
    destroy_listed(*allocator, line_objects, object);
}

void LineObjectDrawer::destroy_all() {
    for (LineObject *o : line_objects)
        make_delete(*allocator, o);
    // Emptying the list keeps a later call, such as the destructor's, from freeing the objects
    // twice.
    line_objects.set_capacity(0);
}

} // namespace tarrowen
