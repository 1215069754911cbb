#pragma once

#include "wendralruntime/base/visualcolor.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

struct VisualTriangle {
    Vec3f a, b, c;
    VisualColor color;
};

struct VisualLine {
    Vec3f a, b;
    VisualColor color;
    float width;
};

// Turns shapes into coloured triangles and lines. A display runs twice: the counting pass only
// counts the vertices each shape would emit (so memory can be reserved), the building pass emits
// them. An empty colour (all channels 0) emits nothing for its part.
class IVisualGeometryBuilder {
public:
    enum Pass : u32 { Pass_Counting = 0, Pass_Building = 1 };

    virtual ~IVisualGeometryBuilder() = default;

    // Counting pass, reservation, then building pass.
    void Build();

    void PushLine(const Vec3f &a, const Vec3f &b, const VisualColor &color, float width = 1.0f);
    void PushTriangle(const Vec3f &a, const Vec3f &b, const Vec3f &c, const VisualColor &fill,
                      const VisualColor &outline);
    void PushMarker(const Vec3f &p, float size, const VisualColor &fill, const VisualColor &outline);
    void PushTetrahedron(const Vec3f &p, float size, const VisualColor &fill, const VisualColor &outline);
    void PushSegmentBox(const Vec3f &a, const Vec3f &b, float halfSize, const VisualColor &fill,
                        const VisualColor &outline);
    void PushArrow(const Vec3f &from, const Vec3f &to, float width, const VisualColor &fill,
                   const VisualColor &outline, float headSize, float relativeHeadLength);
    // Low-detail graph edge: a flat spindle for a two-way edge, a wedge towards b for a one-way one.
    void PushEdgeShapes(const Vec3f &a, const Vec3f &b, float width, const VisualColor &color, bool twoWay);

    // The unit direction from a to b and two unit normals; false when a and b coincide.
    static bool ComputeFrame(const Vec3f &a, const Vec3f &b, Vec3f &direction, Vec3f &u, Vec3f &v);

    u32 m_pass = Pass_Building;
    i32 m_detailLevel = 1;
    u32 m_opaqueTriangleVertexCount = 0;
    u32 m_transparentTriangleVertexCount = 0;
    u32 m_lineVertexCount = 0;

    // Output, in the viewer's axes: component i of an emitted point is the input's component
    // m_axisOrder[i] times m_scale.
    u32 m_axisOrder[3] = {0, 1, 2};
    float m_scale = 1.0f;
    Array<VisualTriangle> m_triangles;
    Array<VisualLine> m_lines;

protected:
    virtual void DoBuild() {}

private:
    void AddTriangle(const Vec3f &a, const Vec3f &b, const Vec3f &c, const VisualColor &fill);
    void AddQuad(const Vec3f &a, const Vec3f &b, const Vec3f &c, const Vec3f &d, const VisualColor &fill);
    Vec3f ToOutput(const Vec3f &p) const;
};

} // namespace Ostra
