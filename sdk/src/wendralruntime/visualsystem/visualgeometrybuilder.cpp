/*
 * Runs the two-pass build and holds the basic primitives that the larger shapes are made of.
 * BuildGeometry calls DoBuild to fill m_counted, hands those numbers to the geometry, then calls
 * DoBuild again while the primitives tally m_filled. Points stay in navigation units until
 * ToClient converts them just before a record is pushed. A child builder joins the running pass by
 * borrowing the counters and handing them back.
 */
#include "wendralruntime/visualsystem/visualgeometrybuilder.h"

#include "wendralruntime/containers/array.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/visualsystem/shapemath.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Ostra {

namespace {

// All four channels must be zero: (255, 0, 0, 0) still counts as visible and goes to the
// transparent triangles.
bool IsInvisible(const VisualColor &c) {
    return c == VisualColor(0, 0, 0, 0);
}

// Box edges and faces over the box-order corners.
constexpr u8 BoxEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                {6, 7}, {7, 4}, {4, 0}, {5, 1}, {6, 2}, {7, 3}};
// Two consecutive rows make one side of the box. Neighbouring sides run their common edge in
// opposite directions, so the winding agrees over the whole box; keep that when changing a row.
constexpr u8 BoxFaces[12][3] = {{0, 1, 5}, {5, 4, 0}, {2, 3, 7}, {7, 6, 2}, {3, 2, 1}, {1, 0, 3},
                                {4, 5, 6}, {6, 7, 4}, {1, 2, 6}, {6, 5, 1}, {3, 0, 4}, {4, 7, 3}};

} // namespace

IVisualGeometryBuilder::IVisualGeometryBuilder(IVisualGeometry *geometry) {
    SetVisualGeometry(geometry);
}

IVisualGeometryBuilder::~IVisualGeometryBuilder() {
    if (m_geometry) m_geometry->Release();
}

void IVisualGeometryBuilder::SetVisualGeometry(IVisualGeometry *geometry) {
    // The new reference is taken before the old one is dropped, so setting the geometry already
    // held cannot release its last reference.
    if (geometry) geometry->AddRef();
    if (m_geometry) m_geometry->Release();
    m_geometry = geometry;
}

void IVisualGeometryBuilder::SetAltitudeOffsetAndLevel(const AltitudeOffsetAndLevel &values) {
    m_altitudeOffset = values.m_altitudeOffset;
    m_detailLevel = values.m_detailLevel;
}

void IVisualGeometryBuilder::BuildGeometry() {
    if (!m_geometry) return;
    m_mode = Mode_Counting;
    // Neither tally is cleared between the passes, so a primitive pushed while counting also shows
    // up in the final comparison. m_computeNormals is cleared here too: a builder that wants
    // normals has to set it inside DoBuild, not before the build.
    m_counted = m_filled = VisualPrimitiveCounts();
    m_extra = 0;
    m_computeNormals = 0;
    m_geometry->m_keepsOrientation = m_geometry->m_coordSystem.IsRightHanded() ? 1 : 0;
    DoBuild();

    m_mode = Mode_Filling;
    m_geometry->Begin(m_counted.m_opaqueTriangles, m_counted.m_transparentTriangles, m_counted.m_lines,
                      m_counted.m_texts);
    DoBuild();
    // A mismatch is only logged; End still follows.
    if (!(m_filled == m_counted)) {
        OSTRA_LOG_ERROR(
            "The number of primitive effectively pushed in Fill mode is different from the one "
            "computed in Count mode: opaque triangles(%u vs %u), transparent triangles(%u vs %u), "
            "lines(%u vs %u), text(%u vs %u)",
            m_filled.m_opaqueTriangles, m_counted.m_opaqueTriangles, m_filled.m_transparentTriangles,
            m_counted.m_transparentTriangles, m_filled.m_lines, m_counted.m_lines, m_filled.m_texts,
            m_counted.m_texts);
    }
    m_geometry->End();
}

void IVisualGeometryBuilder::CopyPassStateTo(IVisualGeometryBuilder &other) const {
    other.m_counted = m_counted;
    other.m_computeNormals = m_computeNormals;
    other.m_filled = m_filled;
    other.m_extra = m_extra;
}

// The child starts from this builder's tallies and its results are copied back, so 10 lines
// counted here and 5 in the child come back as 15. m_computeNormals travels the same way, so a
// child that turns it on leaves it on for the parent. The child keeps its reference to the
// geometry afterwards.
void IVisualGeometryBuilder::RunSubBuilder(IVisualGeometryBuilder &child) {
    child.m_mode = m_mode;
    CopyPassStateTo(child);
    child.SetVisualGeometry(m_geometry);
    child.m_altitudeOffset = m_altitudeOffset;
    child.m_detailLevel = m_detailLevel;
    child.DoBuild();
    child.CopyPassStateTo(*this);
}

// The test for alpha 255 must stay the same as in EmitTriangle, or the two passes would sort the
// same triangle into different groups.
void IVisualGeometryBuilder::CountShape(u32 triangles, u32 lines, const VisualShapeColor &color) {
    if (!IsInvisible(color.m_triangleColor))
        (color.m_triangleColor.a == 255 ? m_counted.m_opaqueTriangles : m_counted.m_transparentTriangles) +=
            triangles;
    if (!IsInvisible(color.m_lineColor)) m_counted.m_lines += lines;
}

u32 IVisualGeometryBuilder::LadderRungCount(float height, float spacing) {
    // A zero, negative or non-finite spacing would give no end to the rungs; a huge quotient is cut
    // so that the count stays a count.
    constexpr float MaxRungs = 100000.0f;
    // Written as !(spacing > 0) so that NaN is refused as well.
    if (!(spacing > 0.0f) || !std::isfinite(spacing) || !std::isfinite(height)) return 0;
    // The sign of the height is ignored and the quotient is cut down: height 3 with spacing 0.4
    // gives 7.5, so 7 rungs.
    const float k = std::fabs(height) / spacing;
    return k < MaxRungs ? u32(k) : u32(MaxRungs);
}

// The altitude offset is added in navigation units, before axes are remapped and scaled. With z
// mapped to index 1, factor 1 and a unit length of 100, z = 3 and an offset of 0.5 give out[1] =
// 350. An axis whose index is outside 0 to 2 is dropped.
Vec3f IVisualGeometryBuilder::ToClient(const Vec3f &p) const {
    const CoordSystem &cs = m_geometry->m_coordSystem;
    const float in[3] = {p.x, p.y, p.z + m_altitudeOffset};
    float out[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        const CoordSystem::Axis &axis = cs.m_axis[i];
        if (axis.index >= 0 && axis.index < 3)
            out[axis.index] = in[i] * axis.factor * cs.m_clientLengthOfNavigationUnit;
    }
    return {out[0], out[1], out[2]};
}

// Callers must have checked m_geometry and the colour already; an invisible colour is logged here
// but still pushed.
void IVisualGeometryBuilder::EmitTriangle(const Vec3f &a, const Vec3f &b, const Vec3f &c,
                                          const VisualColor &color) {
    if (IsInvisible(color)) OSTRA_LOG_ERROR("we should not push invisible triangles");
    (color.a == 255 ? m_filled.m_opaqueTriangles : m_filled.m_transparentTriangles) += 1;
    VisualTriangleRecord t;
    t.m_a = ToClient(a);
    t.m_b = ToClient(b);
    t.m_c = ToClient(c);
    // Swapping two vertices reverses the winding for client axes that are not right-handed.
    if (!m_geometry->m_keepsOrientation) {
        const Vec3f keep = t.m_b;
        t.m_b = t.m_c;
        t.m_c = keep;
    }
    if (m_computeNormals) {
        using namespace ShapeMath;
        // Taken from the converted and possibly swapped vertices, so the normal agrees with the
        // winding that is pushed. A triangle without area keeps a zero normal instead of dividing
        // by zero.
        const Vec3f n = Cross(Sub(t.m_b, t.m_a), Sub(t.m_c, t.m_a));
        const float length = Length(n);
        t.m_normal = length > 0.0f ? Scale(n, 1.0f / length) : n;
    }
    t.m_color = color;
    m_geometry->PushTriangle(t);
}

void IVisualGeometryBuilder::PushLine(const Vec3f &a, const Vec3f &b, const VisualColor &color, float width) {
    // Rejected lines leave before the tally, so m_filled holds just what reached the geometry.
    if (IsInvisible(color) || !m_geometry) return;
    ++m_filled.m_lines;
    m_geometry->PushLine(VisualLineRecord{ToClient(a), ToClient(b), color, width});
}

void IVisualGeometryBuilder::PushTriangle(const Vec3f &a, const Vec3f &b, const Vec3f &c,
                                          const VisualShapeColor &color) {
    if (!m_geometry) return;
    PushLine(a, b, color.m_lineColor);
    PushLine(b, c, color.m_lineColor);
    PushLine(c, a, color.m_lineColor);
    if (!IsInvisible(color.m_triangleColor)) EmitTriangle(a, b, c, color.m_triangleColor);
}

// The corners must go round the outline. The fill is split along the diagonal from c to a, which
// gets no line, so a quad counts as 2 triangles and 4 lines.
void IVisualGeometryBuilder::PushQuad(const Vec3f &a, const Vec3f &b, const Vec3f &c, const Vec3f &d,
                                      const VisualShapeColor &color) {
    if (!m_geometry) return;
    PushLine(a, b, color.m_lineColor);
    PushLine(b, c, color.m_lineColor);
    PushLine(c, d, color.m_lineColor);
    PushLine(d, a, color.m_lineColor);
    if (IsInvisible(color.m_triangleColor)) return;
    EmitTriangle(a, b, c, color.m_triangleColor);
    EmitTriangle(c, d, a, color.m_triangleColor);
}

void IVisualGeometryBuilder::PushBox(const Vec3f corners[8], const VisualShapeColor &color) {
    if (!m_geometry) return;
    for (const auto &e : BoxEdges)
        PushLine(corners[e[0]], corners[e[1]], color.m_lineColor);
    if (IsInvisible(color.m_triangleColor)) return;
    for (const auto &f : BoxFaces)
        EmitTriangle(corners[f[0]], corners[f[1]], corners[f[2]], color.m_triangleColor);
}

void IVisualGeometryBuilder::PushText(const Vec3f &position, const VisualColor &color, const char *text,
                                      u32 length) {
    if (IsInvisible(color) || !m_geometry) return;
    ++m_filled.m_texts;
    m_geometry->PushText(VisualTextRecord{text, ToClient(position), length, color});
}

void IVisualGeometryBuilder::PushTextFormat(const Vec3f &position, const VisualColor &color,
                                            const char *format, ...) {
    if (m_mode == Mode_Counting) {
        ++m_counted.m_texts;
        return;
    }
    Array<char> buffer;
    u32 size = 0;
    // Twice the format's length first, regrown once to what the text needs.
    for (u32 wanted = format[0] ? 2 * u32(std::strlen(format)) : 1;;) {
        // Giving up here or on a formatting error leaves m_filled one text short of the counting
        // pass.
        if (!buffer.Resize(wanted)) return;
        va_list args;
        // The argument list is started afresh on each attempt, because vsnprintf uses it up.
        va_start(args, format);
        const int needed = std::vsnprintf(buffer.GetData(), wanted, format, args);
        va_end(args);
        if (needed < 0) return;
        if (u32(needed) < wanted) {
            size = wanted;
            break;
        }
        // vsnprintf reports the length without the NUL. "%u" starts with 4 bytes; the value 12345
        // needs 5 characters, so the second attempt gets 6.
        wanted = u32(needed) + 1;
    }
    PushText(position, color, buffer.GetData(), size);
}

} // namespace Ostra
