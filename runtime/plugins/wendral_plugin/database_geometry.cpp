/*
 * Records the triangles and lines a navigation database draws, converted to engine space. The
 * database asks the collector for a geometry, announces its counts through Begin, then pushes
 * records that end up in push_triangle or push_line. The geometries share one borrowed transform,
 * which has to outlive them.
 */
#include "database_geometry.h"

namespace wendral_plugin {

using Ostra::Vec3f;

namespace {
// Alpha, red, green, blue.
void to_colour(const Ostra::VisualColor &c, float colour[4]) {
    colour[0] = float(c.a);
    colour[1] = float(c.r);
    colour[2] = float(c.g);
    colour[3] = float(c.b);
}
} // namespace

void DatabaseGeometry::to_engine(const Vec3f &p, float *out) const {
    const Vec3f e = m_to_engine->transform_point(p);
    out[0] = e.x;
    out[1] = e.y;
    // The lift is added after the transform, so it is along the engine's z axis whatever the
    // transform does.
    out[2] = e.z + RAISE;
}

void DatabaseGeometry::begin() {
    triangles.Clear();
    lines.Clear();
}

void DatabaseGeometry::push_line(const Vec3f &a, const Vec3f &b, const float colour[4]) {
    GeometryLine line;
    to_engine(a, line.ends);
    to_engine(b, line.ends + 3);
    for (int i = 0; i < 4; ++i)
        line.colour[i] = colour[i];
    lines.PushBack(line);
}

void DatabaseGeometry::push_triangle(const Vec3f &a, const Vec3f &b, const Vec3f &c, const float colour[4]) {
    GeometryTriangle triangle;
    to_engine(a, triangle.corners);
    to_engine(b, triangle.corners + 3);
    to_engine(c, triangle.corners + 6);
    for (int i = 0; i < 4; ++i)
        triangle.colour[i] = colour[i];
    triangles.PushBack(triangle);
    // The edges start from the untransformed corners because push_line converts and raises them
    // itself; passing the converted ones would apply both twice.
    push_line(a, b, colour);
    push_line(b, c, colour);
    push_line(c, a, colour);
}

void DatabaseGeometry::Begin(Ostra::u32 opaqueTriangles, Ostra::u32 transparentTriangles,
                             Ostra::u32 lineCount, Ostra::u32) {
    begin();
    // Widened before the addition so that two large 32-bit counts cannot wrap. With 10 triangles
    // and 4 lines, the reserve below is 34 lines.
    const Ostra::u64 count = Ostra::u64(opaqueTriangles) + transparentTriangles;
    triangles.Reserve(count);
    lines.Reserve(lineCount + 3 * count); // each triangle keeps its edges too
}

void DatabaseGeometry::PushTriangle(const Ostra::VisualTriangleRecord &triangle) {
    float colour[4];
    to_colour(triangle.m_color, colour);
    push_triangle(triangle.m_a, triangle.m_b, triangle.m_c, colour);
}

void DatabaseGeometry::PushLine(const Ostra::VisualLineRecord &line) {
    float colour[4];
    to_colour(line.m_color, colour);
    push_line(line.m_start, line.m_end, colour);
}

Ostra::IVisualGeometry *DatabaseGeometryCollector::CreateIVisualGeometryForDatabase(Ostra::u32) {
    Ostra::Ptr<DatabaseGeometry> geometry;
    geometry.Adopt(new DatabaseGeometry(m_to_engine));
    // If the array cannot grow, the local pointer holds the sole reference and frees the geometry
    // on return.
    if (!geometry || !m_geometries.PushBack(geometry)) return nullptr;
    geometry->AddRef(); // the database's reference
    return geometry.Get();
}

void DatabaseGeometryCollector::ReleaseIVisualGeometriesOfDatabase(Ostra::u32) {
    for (Ostra::Ptr<DatabaseGeometry> &geometry : m_geometries)
        geometry->begin();
}

} // namespace wendral_plugin
