/*
 * Decides which navmesh triangles a placed ball or box covers, and keeps a bounding box for each
 * volume. The factory builds either shape from a flat float array; covers_triangle then fetches a
 * triangle's three corners and hands them to the shape's own test. Neither the constructors nor
 * the setters fill the bounding box, so update_bounds has to run after construction and after each
 * change before bounds() is read.
 */
#include "wendralruntime/plugin/navcostmapvolume.h"

#include <algorithm>
#include <cstring>

namespace wendral_plugin {

using namespace Ostra;

namespace {
Vec3f Sub(const Vec3f &a, const Vec3f &b) {
    return Vec3f{a.x - b.x, a.y - b.y, a.z - b.z};
}

float Dot(const Vec3f &a, const Vec3f &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

NavCostMapSphereVolume::NavCostMapSphereVolume(const Vec3f &centre, float radius)
    : m_centre(centre), m_radius(radius), m_radiusSquared(radius * radius) {}

void NavCostMapSphereVolume::update_bounds() {
    m_bounds.m_min = Vec3f{m_centre.x - m_radius, m_centre.y - m_radius, m_centre.z - m_radius};
    m_bounds.m_max = Vec3f{m_centre.x + m_radius, m_centre.y + m_radius, m_centre.z + m_radius};
}

// Corner order matters in the second stage: swapping q and r only exchanges its two conditions,
// while putting another corner in p's place can change the answer.
bool NavCostMapSphereVolume::touches(const Vec3f &p, const Vec3f &q, const Vec3f &r) const {
    const float s = m_radiusSquared;
    const Vec3f a = Sub(p, m_centre), b = Sub(q, m_centre), d = Sub(r, m_centre);
    // A corner inside.
    if (std::min({Dot(a, a) - s, Dot(b, b) - s, Dot(d, d) - s}) < 0.0f) return true;
    // The corner vectors' cross terms: this stage also takes some triangles beyond the ball that
    // line up with it, as the maps have always been marked.
    const float ab = Dot(a, b), ad = Dot(a, d), bd = Dot(b, d);
    if (bd * ad - Dot(d, d) * ab >= 0.0f && bd * ab - Dot(b, b) * ad >= 0.0f) return true;
    // An edge passing through the ball.
    const Vec3f *corners[3] = {&p, &q, &r};
    for (int i = 0; i < 3; ++i) {
        const Vec3f &e = *corners[i];
        const Vec3f &f = *corners[(i + 1) % 3];
        const Vec3f edge = Sub(f, e);
        const Vec3f toCentre = Sub(m_centre, e);
        const float t = Dot(edge, toCentre);
        const float m = Dot(edge, edge);
        // t / m is where the centre projects along the edge, kept undivided. With the centre at
        // the origin, radius 1 and an edge from (-2, 0.5, 0) to (2, 0.5, 0), t is 8 and m is 16,
        // and 64 >= 16 * (4.25 - 1) = 52 holds. An edge of zero length has t = 0 and is passed
        // over.
        if (t > 0.0f && t < m && t * t >= m * (Dot(toCentre, toCentre) - s)) return true;
    }
    return false;
}

bool NavCostMapSphereVolume::covers_triangle(const NavTriangleRawPtr &triangle) const {
    Vec3f c[3];
    triangle.GetVerticesPos3f(c[0], c[1], c[2]);
    return touches(c[0], c[1], c[2]);
}

void NavCostMapSphereVolume::set_transform(const float *matrix) {
    m_centre = Vec3f{matrix[12], matrix[13], matrix[14]};
}

void NavCostMapSphereVolume::set_scale(const float *scale) {
    m_radius = scale[0];
    // touches reads only the square and update_bounds only the radius, so the two must change
    // together.
    m_radiusSquared = m_radius * m_radius;
}

NavCostMapBoxVolume::NavCostMapBoxVolume(const float *matrix, const Vec3f &scale) : m_scale(scale) {
    std::memcpy(m_matrix, matrix, sizeof(m_matrix));
    m_inverse = Transform3x4::inverse_of_matrix4x4(m_matrix);
}

void NavCostMapBoxVolume::update_bounds() {
    const Transform3x4 placed = Transform3x4::from_matrix4x4(m_matrix);
    m_bounds.Clear();
    for (int corner = 0; corner < 8; ++corner) {
        // The bits of corner choose the signs: with scale (1, 2, 3), corner 5 is (1, -2, 3).
        const Vec3f local{(corner & 1 ? 1.0f : -1.0f) * m_scale.x, (corner & 2 ? 1.0f : -1.0f) * m_scale.y,
                          (corner & 4 ? 1.0f : -1.0f) * m_scale.z};
        const Vec3f p = placed.transform_point(local);
        m_bounds.ExpandByBox(Box3f{p, p});
    }
    // contains works through this inverse and set_transform leaves it alone, so a moved box is
    // still tested at its old place until this runs.
    m_inverse = Transform3x4::inverse_of_matrix4x4(m_matrix);
}

// The scale holds half extents: a scale of 2 on x spans -2 to 2 in the box's own space.
bool NavCostMapBoxVolume::contains(const Vec3f &p) const {
    const Vec3f l = m_inverse.transform_point(p);
    return l.x >= -m_scale.x && l.x <= m_scale.x && l.y >= -m_scale.y && l.y <= m_scale.y &&
           l.z >= -m_scale.z && l.z <= m_scale.z;
}

bool NavCostMapBoxVolume::covers_triangle(const NavTriangleRawPtr &triangle) const {
    Vec3f c[3];
    triangle.GetVerticesPos3f(c[0], c[1], c[2]);
    return contains(c[0]) || contains(c[1]) || contains(c[2]);
}

void NavCostMapBoxVolume::set_transform(const float *matrix) {
    std::memcpy(m_matrix, matrix, sizeof(m_matrix));
}

void NavCostMapBoxVolume::set_scale(const float *scale) {
    m_scale = Vec3f{scale[0], scale[1], scale[2]};
}

NavCostMapVolume *CreateNavCostMapVolume(i32 kind, const float *data) {
    switch (kind) {
    case 0:
        return new NavCostMapSphereVolume(Vec3f{data[0], data[1], data[2]}, data[3]);
    case 1:
        return new NavCostMapBoxVolume(data, Vec3f{data[16], data[17], data[18]});
    default:
        return nullptr;
    }
}

} // namespace wendral_plugin
