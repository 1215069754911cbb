// What a script draws of a navigation database: the database draws each tile of its visual
// representation into a geometry of ours, which records the tile's triangles (with their edges)
// and lines in engine coordinates, raised a little above the ground so that they stay visible over
// it. The geometry keeps the identity coordinate system: records arrive in navigation coordinates.
#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/plugin/transform3x4.h"
#include "wendralruntime/visualsystem/ivisualgeometry.h"

namespace wendral_plugin {

// Colours are alpha, red, green, blue, each 0 to 255.
struct GeometryTriangle {
    float corners[9];
    float colour[4];
};
struct GeometryLine {
    float ends[6];
    float colour[4];
};

class DatabaseGeometry final : public Ostra::IVisualGeometry {
public:
    static constexpr float RAISE = 0.4f;

    explicit DatabaseGeometry(const Transform3x4 *to_engine) : m_to_engine(to_engine) {}

    // A run of the database's builder: empties both arrays and makes room for what follows.
    void Begin(Ostra::u32 opaqueTriangles, Ostra::u32 transparentTriangles, Ostra::u32 lineCount,
               Ostra::u32 texts) override;
    void PushTriangle(const Ostra::VisualTriangleRecord &triangle) override;
    void PushLine(const Ostra::VisualLineRecord &line) override;
    void PushText(const Ostra::VisualTextRecord &) override {}
    void End() override {}
    void begin();
    // Corners in navigation coordinates. A triangle also records its three edges as lines.
    void push_triangle(const Ostra::Vec3f &a, const Ostra::Vec3f &b, const Ostra::Vec3f &c,
                       const float colour[4]);
    void push_line(const Ostra::Vec3f &a, const Ostra::Vec3f &b, const float colour[4]);

    Ostra::Array<GeometryTriangle> triangles;
    Ostra::Array<GeometryLine> lines;

private:
    void to_engine(const Ostra::Vec3f &p, float *out) const;

    const Transform3x4 *m_to_engine;
};

class DatabaseGeometryCollector final : public Ostra::IVisualGeometryFactory {
public:
    explicit DatabaseGeometryCollector(const Transform3x4 *to_engine) : m_to_engine(to_engine) {}

    Ostra::IVisualGeometry *CreateIVisualGeometryForDatabase(Ostra::u32 databaseIndex) override;
    // Empties every geometry; the geometries stay, as the tiles' count.
    void ReleaseIVisualGeometriesOfDatabase(Ostra::u32 databaseIndex) override;

    Ostra::u32 tile_count() const { return Ostra::u32(m_geometries.GetSize()); }
    // Null past the count.
    const DatabaseGeometry *tile(Ostra::u32 index) const {
        return index < m_geometries.GetSize() ? m_geometries[index].Get() : nullptr;
    }

private:
    const Transform3x4 *m_to_engine;
    Ostra::Array<Ostra::Ptr<DatabaseGeometry>> m_geometries;
};

} // namespace wendral_plugin
