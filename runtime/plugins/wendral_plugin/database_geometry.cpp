#include "database_geometry.h"

#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/math/box2iiterator.h"
#include "wendralruntime/navmesh/blobs/navfloorblob.h"
#include "wendralruntime/navmesh/identifiers/navtrianglerawptr.h"
#include "wendralruntime/navmesh/navfloor.h"

namespace wendral_plugin {

using Ostra::Vec3f;

namespace {
// The triangle's tag colour, opaque; white without a tag.
void tag_colour(const Ostra::NavFloor &floor, Ostra::u32 triangle, float colour[4]) {
    colour[0] = 255.0f;
    colour[1] = colour[2] = colour[3] = 255.0f;
    const Ostra::NavFloorBlob *blob = floor.m_navFloorBlob;
    if (!blob || !floor.m_navTags) return;
    const Ostra::NavTag &tag = floor.m_navTags[blob->m_triangleNavTagIndices.GetValues()[triangle]];
    for (int i = 1; i < 4; ++i)
        colour[i] = float(tag.m_flags[i]);
}
} // namespace

void DatabaseGeometry::to_engine(const Vec3f &p, float *out) const {
    const Vec3f e = m_to_engine->transform_point(p);
    out[0] = e.x;
    out[1] = e.y;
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
    push_line(a, b, colour);
    push_line(b, c, colour);
    push_line(c, a, colour);
}

void DatabaseGeometry::Build(Ostra::Database &database, const Ostra::DatabaseGeometryContent &content) {
    begin();
    const Ostra::ActiveNavFloorGrid *grid = database.m_activeNavFloorGrid;
    if (!content.m_navMeshCells || !grid) return;
    const Ostra::CellBox &all = grid->GetCellBox();
    const Ostra::CellBox *box = content.m_cellBox ? content.m_cellBox : &all;
    for (Ostra::Box2iRowMajorIterator it(box, box); !it.IsFinished(); it.Next()) {
        const Ostra::ActiveNavFloorCollection *floors =
            grid->GetCollection(Ostra::CellPos{it.GetX(), it.GetY()});
        for (Ostra::u32 f = 0; floors && f < floors->GetCount(); ++f) {
            Ostra::NavFloor *floor = floors->Get(f);
            if (!floor || !floor->m_navFloorBlob) continue;
            for (Ostra::u32 t = 0; t < floor->m_navFloorBlob->GetTriangleCount(); ++t) {
                Vec3f a, b, c;
                Ostra::NavTriangleRawPtr{floor, t}.GetVerticesPos3f(a, b, c);
                float colour[4];
                tag_colour(*floor, t, colour);
                push_triangle(a, b, c, colour);
            }
        }
    }
}

Ostra::IVisualGeometry *DatabaseGeometryCollector::CreateIVisualGeometryForDatabase(Ostra::u32) {
    Ostra::Ptr<DatabaseGeometry> geometry;
    geometry.Adopt(new DatabaseGeometry(m_to_engine));
    if (!geometry || !m_geometries.PushBack(geometry)) return nullptr;
    geometry->AddRef(); // the database's reference
    return geometry.Get();
}

void DatabaseGeometryCollector::ReleaseIVisualGeometriesOfDatabase(Ostra::u32) {
    for (Ostra::Ptr<DatabaseGeometry> &geometry : m_geometries)
        geometry->begin();
}

} // namespace wendral_plugin
