/*
 * Packs the arguments of the remaining shapes into flat float records, tagged with a kind, and
 * appends them to the scope's list. No geometry is computed for these shapes: points, sizes and
 * transforms are stored as given, and whoever reads the record has to interpret them by position.
 * Most methods go through one macro into the general PushShape, which does the list test and the
 * copy. The cell box is instead converted to an ordinary box, and ready-made records are copied
 * whole.
 */
#include "wendralruntime/visualsystem/displaylistscope.h"

#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/log/log.h"

#include <initializer_list>

namespace Ostra {

namespace {
using Params = std::initializer_list<float>;
} // namespace

// The number of values is not passed on: PushShape reads as many floats as the kind calls for, so
// a list shorter than that would be read past its end. Change an argument list and the kind's
// parameter count together. The named list keeps its backing array alive until PushShape has
// copied it. Braces refuse narrowing, which is why integer arguments are cast to float at each
// use. The macro also expects a variable called color in the calling method.
#define OSTRA_PUSH(kind, ...)                                                                                \
    do {                                                                                                     \
        const Params params = {__VA_ARGS__};                                                                 \
        PushShape(kind, params.begin(), color);                                                              \
    } while (0)

// The array reference accepts exactly three points, so an array of another size does not compile.
void DisplayListScope::PushTriangle(const Vec3f (&p)[3], const VisualShapeColor &color) {
    PushTriangle(p[0], p[1], p[2], color);
}

void DisplayListScope::PushCylinder(const Vec3f &base, float radius, float height, u32 count,
                                    const VisualShapeColor &color) {
    OSTRA_PUSH(DisplayShape_Cylinder, base.x, base.y, base.z, radius, height, float(count));
}

// Two points and a half width make a seven-float record. Several kinds below share this layout, so
// only the kind tells them apart and a wrong one would still be accepted.
void DisplayListScope::PushSegmentBox(const Vec3f &a, const Vec3f &b, float h,
                                      const VisualShapeColor &color) {
    OSTRA_PUSH(DisplayShape_SegmentBox, a.x, a.y, a.z, b.x, b.y, b.z, h);
}

void DisplayListScope::PushFlatSegment(const Vec3f &a, const Vec3f &b, float h,
                                       const VisualShapeColor &color) {
    OSTRA_PUSH(DisplayShape_FlatSegment, a.x, a.y, a.z, b.x, b.y, b.z, h);
}

// Here a is the base and b the apex, so swapping them turns the pyramid round.
void DisplayListScope::PushPyramid(const Vec3f &a, const Vec3f &b, float h, const VisualShapeColor &color) {
    OSTRA_PUSH(DisplayShape_Pyramid, a.x, a.y, a.z, b.x, b.y, b.z, h);
}

void DisplayListScope::PushSegmentTube(const Vec3f &a, const Vec3f &b, float h,
                                       const VisualShapeColor &color) {
    OSTRA_PUSH(DisplayShape_SegmentTube, a.x, a.y, a.z, b.x, b.y, b.z, h);
}

void DisplayListScope::PushBezierArrow(const Vec3f &a, const Vec3f &b, float h, float headWidthRatio,
                                       u32 headMode, const VisualShapeColor &color) {
    // The head mode travels as a float after the width ratio and is not checked against its range
    // here.
    OSTRA_PUSH(DisplayShape_BezierArrow, a.x, a.y, a.z, b.x, b.y, b.z, h, headWidthRatio, float(headMode));
}

void DisplayListScope::PushCrossedTriangles(const Vec3f &a, const Vec3f &b, float h,
                                            const VisualShapeColor &color) {
    OSTRA_PUSH(DisplayShape_CrossedTriangles, a.x, a.y, a.z, b.x, b.y, b.z, h);
}

void DisplayListScope::PushTriangularPyramid(const Vec3f &a, const Vec3f &b, float h,
                                             const VisualShapeColor &color) {
    OSTRA_PUSH(DisplayShape_TriangularPyramid, a.x, a.y, a.z, b.x, b.y, b.z, h);
}

void DisplayListScope::PushDoublePyramid(const Vec3f &a, const Vec3f &b, float h,
                                         const VisualShapeColor &color) {
    OSTRA_PUSH(DisplayShape_DoublePyramid, a.x, a.y, a.z, b.x, b.y, b.z, h);
}

void DisplayListScope::PushCrossedSegments(const Vec3f &a, const Vec3f &b, float h,
                                           const VisualShapeColor &color) {
    OSTRA_PUSH(DisplayShape_CrossedSegments, a.x, a.y, a.z, b.x, b.y, b.z, h);
}

// The half width h is stored before the height, in the order of the arguments.
void DisplayListScope::PushColumn(const Vec3f &base, float h, float height, const VisualShapeColor &color) {
    OSTRA_PUSH(DisplayShape_Column, base.x, base.y, base.z, h, height);
}

// Eighteen floats: three axes, the translation, then the box's minimum and maximum. The box stays
// in local coordinates, because the transform is recorded beside it and not applied.
void DisplayListScope::PushOrientedBox(const Transform &t, const Box3f &box, const VisualShapeColor &color) {
    const Vec3f *x = t.m_axes;
    const Vec3f &o = t.m_translation;
    OSTRA_PUSH(DisplayShape_OrientedBox, x[0].x, x[0].y, x[0].z, x[1].x, x[1].y, x[1].z, x[2].x, x[2].y,
               x[2].z, o.x, o.y, o.z, box.m_min.x, box.m_min.y, box.m_min.z, box.m_max.x, box.m_max.y,
               box.m_max.z);
}

void DisplayListScope::PushFlag(const Vec3f &base, float height, float size, const VisualShapeColor &color) {
    OSTRA_PUSH(DisplayShape_Flag, base.x, base.y, base.z, height, size);
}

void DisplayListScope::PushTetrahedron(const Vec3f &centre, float size, const VisualShapeColor &color) {
    OSTRA_PUSH(DisplayShape_Tetrahedron, centre.x, centre.y, centre.z, size);
}

void DisplayListScope::PushCircleArc(const Vec3f &c, float radius, const Vec3f &s, const Vec3f &e,
                                     u32 direction, u32 count, const VisualShapeColor &color) {
    // Centre and radius come first, then the start and end vectors, with direction and count last
    // as floats: twelve values in all.
    OSTRA_PUSH(DisplayShape_CircleArc, c.x, c.y, c.z, radius, s.x, s.y, s.z, e.x, e.y, e.z, float(direction),
               float(count));
}

void DisplayListScope::PushRing(const Vec3f &c, float radius1, float radius2, u32 count,
                                const VisualShapeColor &color) {
    OSTRA_PUSH(DisplayShape_Ring, c.x, c.y, c.z, radius1, radius2, float(count));
}

void DisplayListScope::PushWall(const Vec3f &a, const Vec3f &b, float above, float below, float h,
                                const VisualShapeColor &color) {
    // The height above and the depth below are separate values, both ahead of the half width.
    OSTRA_PUSH(DisplayShape_Wall, a.x, a.y, a.z, b.x, b.y, b.z, above, below, h);
}

void DisplayListScope::PushTriangularPrism(const Vec3f &a, const Vec3f &b, float h,
                                           const VisualShapeColor &color) {
    OSTRA_PUSH(DisplayShape_TriangularPrism, a.x, a.y, a.z, b.x, b.y, b.z, h);
}

void DisplayListScope::PushParabola(const Vec3f &a, const Vec3f &b, float apexHeight, u32 count,
                                    const VisualShapeColor &color) {
    OSTRA_PUSH(DisplayShape_Parabola, a.x, a.y, a.z, b.x, b.y, b.z, apexHeight, float(count));
}

void DisplayListScope::PushCapsule(const Vec3f &a, const Vec3f &b, float radius, u32 count,
                                   const VisualShapeColor &color) {
    OSTRA_PUSH(DisplayShape_Capsule, a.x, a.y, a.z, b.x, b.y, b.z, radius, float(count));
}

void DisplayListScope::PushLadder(const Transform &t, const Box3f &box, float width, float railThickness,
                                  float rungSpacing, const VisualShapeColor &color) {
    const Vec3f *x = t.m_axes;
    const Vec3f &o = t.m_translation;
    // The first eighteen floats follow the oriented box layout, and the three ladder sizes bring
    // the record to twenty-one.
    OSTRA_PUSH(DisplayShape_Ladder, x[0].x, x[0].y, x[0].z, x[1].x, x[1].y, x[1].z, x[2].x, x[2].y, x[2].z,
               o.x, o.y, o.z, box.m_min.x, box.m_min.y, box.m_min.z, box.m_max.x, box.m_max.y, box.m_max.z,
               width, railThickness, rungSpacing);
}

void DisplayListScope::PushVerticalOrientedBox(const VerticalOrientedBox &box,
                                               const VisualShapeColor &color) {
    const Vec3f &c = box.m_corner;
    // The record holds width before length, the reverse of the field order in VerticalOrientedBox.
    OSTRA_PUSH(DisplayShape_VerticalOrientedBox, c.x, c.y, c.z, box.m_direction.x, box.m_direction.y,
               box.m_width, box.m_length, box.m_height);
}

#undef OSTRA_PUSH

void DisplayListScope::PushCellBox(const Box2i &cellBox, const Vec2f &altitudeRange,
                                   const DatabaseGenMetrics &metrics, const VisualShapeColor &color) {
    if (!metrics.IsDefined()) OSTRA_LOG_ERROR("You should insert at least a valid NavMesh first");
    // Length of one cell side in world units: its size in integer coordinates times the length of
    // one such unit.
    const float cellSize = float(metrics.cellSizeInCoord) * metrics.integerPrecision;
    // The maximum cell is inclusive, so one is added to reach its far side. With a cell size of
    // 10, a box from cell 2 to cell 2 spans 20 to 30 instead of collapsing to nothing. Altitudes
    // are used unscaled.
    PushBox({float(cellBox.m_minX) * cellSize, float(cellBox.m_minY) * cellSize, altitudeRange.x},
            {float(cellBox.m_maxX + 1) * cellSize, float(cellBox.m_maxY + 1) * cellSize, altitudeRange.y},
            color);
}

// Copies the parameters with the size the source has, without comparing it to the kind's count, so
// the source must already be complete. The list receives the copy only if the append succeeds.
void DisplayListScope::PushShape(const DisplayListShape &shape) {
    if (!m_list) return;
    DisplayListShape copy;
    copy.m_type = shape.m_type;
    copy.m_color = shape.m_color;
    if (copy.m_params.Append(shape.m_params.GetData(), shape.m_params.GetSize()))
        m_list->m_shapes.PushBack(copy);
}

void DisplayListScope::PushTextRecord(const DisplayListText &text) {
    if (!m_list) return;
    DisplayListText copy;
    copy.m_pos = text.m_pos;
    copy.m_color = text.m_color;
    // No NUL is added here, unlike in PushText, so the source text must carry its own.
    if (copy.m_text.Append(text.m_text.GetData(), text.m_text.GetSize())) m_list->m_texts.PushBack(copy);
}

} // namespace Ostra
