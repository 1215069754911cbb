#include "wendralruntime/visualsystem/visualgeometrybuilder.h"

#include "wendralruntime/visualsystem/segmentboxcorners.h"

#include <cmath>

namespace Ostra {

namespace {

bool IsEmpty(const VisualColor &c) {
    return c == VisualColor(0, 0, 0, 0);
}
Vec3f Add(const Vec3f &a, const Vec3f &b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3f Sub(const Vec3f &a, const Vec3f &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3f Scale(const Vec3f &a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
Vec3f Cross(const Vec3f &a, const Vec3f &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const Vec3f &a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

} // namespace

void IVisualGeometryBuilder::Build() {
    m_opaqueTriangleVertexCount = m_transparentTriangleVertexCount = m_lineVertexCount = 0;
    m_pass = Pass_Counting;
    DoBuild();
    m_triangles.Reserve(m_triangles.GetSize() +
                        (m_opaqueTriangleVertexCount + m_transparentTriangleVertexCount) / 3);
    m_lines.Reserve(m_lines.GetSize() + m_lineVertexCount / 2);
    m_pass = Pass_Building;
    DoBuild();
}

Vec3f IVisualGeometryBuilder::ToOutput(const Vec3f &p) const {
    const float in[3] = {p.x, p.y, p.z};
    return {in[m_axisOrder[0]] * m_scale, in[m_axisOrder[1]] * m_scale, in[m_axisOrder[2]] * m_scale};
}

void IVisualGeometryBuilder::AddTriangle(const Vec3f &a, const Vec3f &b, const Vec3f &c,
                                         const VisualColor &fill) {
    if (IsEmpty(fill)) return;
    if (m_pass == Pass_Counting) {
        (fill.a == 255 ? m_opaqueTriangleVertexCount : m_transparentTriangleVertexCount) += 3;
        return;
    }
    m_triangles.PushBack(VisualTriangle{ToOutput(a), ToOutput(b), ToOutput(c), fill});
}

void IVisualGeometryBuilder::AddQuad(const Vec3f &a, const Vec3f &b, const Vec3f &c, const Vec3f &d,
                                     const VisualColor &fill) {
    AddTriangle(a, b, c, fill);
    AddTriangle(a, c, d, fill);
}

void IVisualGeometryBuilder::PushLine(const Vec3f &a, const Vec3f &b, const VisualColor &color, float width) {
    if (IsEmpty(color)) return;
    if (m_pass == Pass_Counting) {
        m_lineVertexCount += 2;
        return;
    }
    m_lines.PushBack(VisualLine{ToOutput(a), ToOutput(b), color, width});
}

void IVisualGeometryBuilder::PushTriangle(const Vec3f &a, const Vec3f &b, const Vec3f &c,
                                          const VisualColor &fill, const VisualColor &outline) {
    AddTriangle(a, b, c, fill);
    PushLine(a, b, outline);
    PushLine(b, c, outline);
    PushLine(c, a, outline);
}

void IVisualGeometryBuilder::PushMarker(const Vec3f &p, float size, const VisualColor &fill,
                                        const VisualColor &outline) {
    PushLine({p.x - size, p.y, p.z}, {p.x + size, p.y, p.z}, outline);
    PushLine({p.x, p.y - size, p.z}, {p.x, p.y + size, p.z}, outline);
    const float h = size * 0.5f;
    AddQuad({p.x - h, p.y - h, p.z}, {p.x + h, p.y - h, p.z}, {p.x + h, p.y + h, p.z},
            {p.x - h, p.y + h, p.z}, fill);
}

void IVisualGeometryBuilder::PushTetrahedron(const Vec3f &p, float size, const VisualColor &fill,
                                             const VisualColor &outline) {
    const Vec3f apex{p.x, p.y, p.z + size};
    // Base corners 120 degrees apart.
    const Vec3f b0{p.x + size, p.y, p.z};
    const Vec3f b1{p.x - 0.5f * size, p.y + 0.8660254f * size, p.z};
    const Vec3f b2{p.x - 0.5f * size, p.y - 0.8660254f * size, p.z};
    PushTriangle(b0, b1, apex, fill, outline);
    PushTriangle(b1, b2, apex, fill, outline);
    PushTriangle(b2, b0, apex, fill, outline);
    PushTriangle(b0, b2, b1, fill, outline);
}

void IVisualGeometryBuilder::PushSegmentBox(const Vec3f &a, const Vec3f &b, float halfSize,
                                            const VisualColor &fill, const VisualColor &outline) {
    Vec3f c[8];
    if (!SegmentBoxCorners(a, b, halfSize, c)) return;
    AddQuad(c[0], c[3], c[2], c[1], fill); // bottom
    AddQuad(c[4], c[5], c[6], c[7], fill); // top
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        AddQuad(c[i], c[j], c[4 + j], c[4 + i], fill);
        PushLine(c[i], c[j], outline);
        PushLine(c[4 + i], c[4 + j], outline);
        PushLine(c[i], c[4 + i], outline);
    }
}

void IVisualGeometryBuilder::PushArrow(const Vec3f &from, const Vec3f &to, float width,
                                       const VisualColor &fill, const VisualColor &outline, float headSize,
                                       float relativeHeadLength) {
    Vec3f d, u, v;
    ComputeFrame(from, to, d, u, v);
    const float length = Length(Sub(to, from));
    const Vec3f headBase = Sub(to, Scale(d, length * relativeHeadLength));
    const Vec3f side = Scale(u, width * 0.5f);
    const Vec3f headSide = Scale(u, width * 0.5f * headSize);
    AddQuad(Sub(from, side), Sub(headBase, side), Add(headBase, side), Add(from, side), fill);
    PushTriangle(Sub(headBase, headSide), to, Add(headBase, headSide), fill, outline);
    PushLine(from, headBase, outline);
}

void IVisualGeometryBuilder::PushEdgeShapes(const Vec3f &a, const Vec3f &b, float width,
                                            const VisualColor &color, bool twoWay) {
    Vec3f d, u, v;
    ComputeFrame(a, b, d, u, v);
    const Vec3f side = Scale(u, width * 0.5f);
    if (twoWay) {
        const Vec3f mid = Scale(Add(a, b), 0.5f);
        AddTriangle(Sub(mid, side), Add(mid, side), a, color);
        AddTriangle(Add(mid, side), Sub(mid, side), b, color);
    } else {
        AddTriangle(Sub(a, side), b, Add(a, side), color);
    }
}

bool IVisualGeometryBuilder::ComputeFrame(const Vec3f &a, const Vec3f &b, Vec3f &direction, Vec3f &u,
                                          Vec3f &v) {
    const Vec3f diff = Sub(b, a);
    const float length = Length(diff);
    if (length == 0.0f) {
        direction = Vec3f();
        u = {1.0f, 0.0f, 0.0f};
        v = {0.0f, 0.0f, 1.0f};
        return false;
    }
    direction = Scale(diff, 1.0f / length);
    // The horizontal normal keeps boxes upright; a vertical segment takes x instead.
    const Vec3f up{0.0f, 0.0f, 1.0f};
    Vec3f side = Cross(up, direction);
    const float sideLength = Length(side);
    side = sideLength > 1e-6f ? Scale(side, 1.0f / sideLength) : Vec3f{1.0f, 0.0f, 0.0f};
    u = side;
    v = Cross(direction, u);
    return true;
}

} // namespace Ostra
