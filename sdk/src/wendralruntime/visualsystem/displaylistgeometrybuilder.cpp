/*
 * Replays the blobs in a manager's local buffer as drawing calls. DoBuild steps through the
 * records and BuildList handles each one in one of two ways: in counting mode it only adds up
 * texts, triangles and lines, otherwise it pushes the real primitives. Both modes go through the
 * same checks and colour changes first, so they skip the same shapes. The numbers used while
 * counting come from the tables and formulas here, so they have to agree with what the Push
 * methods emit.
 */
#include "wendralruntime/visualsystem/displaylistgeometrybuilder.h"

#include "wendralruntime/math/box3f.h"
#include "wendralruntime/math/transform.h"
#include "wendralruntime/visualsystem/displaylistblob.h"
#include "wendralruntime/visualsystem/displaylistmanager.h"

#include <cmath>

namespace Ostra {

namespace {

// The number of kinds in DisplayShapeType; the tables below and the switches in this code use the
// same numbering. A new kind needs an entry in both tables and a case in BuildList.
constexpr u32 ShapeKindCount = 29;
// Triangles and lines of the kinds whose numbers do not depend on a count.
constexpr u16 FixedTriangles[ShapeKindCount] = {0,  1,  0, 12, 2, 2, 12, 6,  8,  18, 0, 2, 4, 6, 4,
                                                12, 12, 0, 4,  0, 0, 0,  12, 12, 6,  0, 0, 0, 12};
// Zero in both tables, as for kind 2 or 19, marks a kind whose numbers CountedNumbers works out
// from its parameters.
constexpr u16 FixedLines[ShapeKindCount] = {1,  3,  0, 12, 4, 4, 2, 8,  4,  20, 0, 6, 12, 18, 8,
                                            12, 12, 5, 12, 0, 0, 0, 12, 12, 3,  0, 0, 0,  12};

// All four bytes must be zero, so opaque black is still visible.
bool IsInvisibleColor(const VisualColor &c) {
    return c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0;
}

// A stored count, cut to a whole number.
u32 WholeCount(float f) {
    // Written as a negated comparison so that NaN gives 0 as well as negative values.
    if (!(f >= 0.0f)) return 0;
    // 4294967040 is the largest float below 2^32 and equals 0xFFFFFF00. Stopping there keeps the
    // conversion within the range of u32, outside of which its result would be undefined. Ordinary
    // values are truncated: 7.9 gives 7.
    if (f >= 4294967040.0f) return 0xFFFFFF00u;
    return u32(f);
}

Vec3f At(const float *p, u32 i) {
    return Vec3f{p[i], p[i + 1], p[i + 2]};
}

// Twelve floats: the three axes in turn, then the translation.
Transform TransformAt(const float *p) {
    Transform t;
    t.m_axes[0] = At(p, 0);
    t.m_axes[1] = At(p, 3);
    t.m_axes[2] = At(p, 6);
    t.m_translation = At(p, 9);
    return t;
}

// The box follows the transform in the same parameter array, with the minimum at 12 and the
// maximum at 15.
Box3f BoxAt(const float *p) {
    Box3f box;
    box.m_min = At(p, 12);
    box.m_max = At(p, 15);
    return box;
}

// Divides the box's extent in z, p[17] - p[14], by the spacing in p[20] and drops the fraction:
// 3.0 at 0.4 gives 7 rungs. A spacing that is zero, negative, infinite or NaN gives none.
u32 LadderRungs(const float *p) {
    const float spacing = p[20];
    if (!(spacing > 0.0f) || !std::isfinite(spacing)) return 0;
    return WholeCount(std::fabs(p[17] - p[14]) / spacing);
}

// Counting-pass numbers of a kind whose primitives depend on its parameters.
void CountedNumbers(u32 kind, const float *p, u32 &triangles, u32 &lines) {
    triangles = FixedTriangles[kind];
    lines = FixedLines[kind];
    switch (kind) {
    // With 12 sides this gives 48 triangles and 36 lines.
    case 2:
        triangles = 4 * WholeCount(p[5]), lines = 3 * WholeCount(p[5]);
        break;
    // The numbers fall as the stored count rises: 2 gives 288 - 60 = 228 triangles and 144 - 20 =
    // 124 lines.
    case 10: {
        const u32 m = WholeCount(p[8]);
        triangles = 288 - 30 * m, lines = 144 - 10 * m;
        break;
    }
    case 19:
        triangles = lines = WholeCount(p[4]);
        break;
    // Only p[11] decides the numbers; p[10] is passed on to PushCircleArc without affecting them.
    case 20:
        triangles = lines = WholeCount(p[11]);
        break;
    case 21:
        triangles = lines = 2 * WholeCount(p[5]);
        break;
    case 25:
        triangles = 0, lines = WholeCount(p[7]);
        break;
    // A count of 8 gives 18 of each.
    case 26:
        triangles = lines = 2 * WholeCount(p[7]) + 2;
        break;
    // 24 triangles and 24 lines are there without any rung, and each rung adds 8 and 4. Seven
    // rungs make 80 triangles and 52 lines.
    case 27: {
        const u32 k = LadderRungs(p);
        triangles = 24 + 8 * k, lines = 24 + 4 * k;
        break;
    }
    default:
        break;
    }
}

} // namespace

void DisplayListGeometryBuilder::DoBuild() {
    if (!m_manager) return;
    // GetNextLocalBlob moves the offset past each record it returns, so starting from 0 visits the
    // whole buffer in commit order.
    uptr offset = 0;
    while (const DisplayListBlob *blob = m_manager->GetNextLocalBlob(offset))
        BuildList(*blob);
}

void DisplayListGeometryBuilder::BuildList(const DisplayListBlob &blob) {
    const DisplayTextBlob *texts = blob.m_texts.GetValues();
    for (u32 i = 0; i < blob.m_texts.GetCount(); ++i) {
        if (m_mode == Mode_Counting) {
            ++m_counted.m_texts;
            continue;
        }
        const DisplayTextBlob &text = texts[i];
        PushText(text.m_pos, text.m_color, text.m_text.GetValues(), text.m_text.GetCount());
    }
    const DisplayShapeBlob *shapes = blob.m_shapes.GetValues();
    for (u32 i = 0; i < blob.m_shapes.GetCount(); ++i) {
        const DisplayShapeBlob &shape = shapes[i];
        const u32 kind = shape.m_type;
        // Unknown kinds and records with too few floats are passed over before any parameter is
        // read, since the code below indexes p without further checks. Extra floats are ignored.
        if (kind >= ShapeKindCount || shape.m_params.GetCount() < GetDisplayShapeParameterCount(kind))
            continue;
        const float *p = shape.m_params.GetValues();
        VisualShapeColor color{shape.m_triangleColor, shape.m_lineColor};
        if (kind == 0 || kind == 17 || kind == 25) {
            // Lines only: the fill colour stands in for an unset line colour.
            if (IsInvisibleColor(color.m_lineColor)) color.m_lineColor = color.m_triangleColor;
            // With both colours invisible nothing would show, so the shape is left out of the
            // counts too.
            if (IsInvisibleColor(color.m_lineColor)) continue;
            // Clearing the fill after it may have served as line colour leaves the shape with
            // lines alone.
            color.m_triangleColor = VisualColor(0, 0, 0, 0);
        }
        if (m_mode == Mode_Counting) {
            u32 triangles = 0, lines = 0;
            CountedNumbers(kind, p, triangles, lines);
            CountShape(triangles, lines, color);
            continue;
        }
        // Each case unpacks the floats in the order in which that kind stores them, with a point
        // taking three places. Stored counts go through WholeCount here as they do when counting,
        // so both modes see the same whole number.
        switch (kind) {
        case 0:
            PushLine(At(p, 0), At(p, 3), color.m_lineColor, p[6]);
            break;
        case 1:
            PushTriangle(At(p, 0), At(p, 3), At(p, 6), color);
            break;
        case 2:
            PushCylinder(At(p, 0), p[3], p[4], WholeCount(p[5]), color);
            break;
        case 3:
            PushSegmentBox(At(p, 0), At(p, 3), p[6], color);
            break;
        case 4:
            PushQuad(At(p, 0), At(p, 3), At(p, 6), At(p, 9), color);
            break;
        case 5:
            PushFlatSegment(At(p, 0), At(p, 3), p[6], color);
            break;
        case 6:
            PushPoint(At(p, 0), p[3], color);
            break;
        case 7:
            PushPyramid(At(p, 0), At(p, 3), p[6], color);
            break;
        case 8:
            PushSegmentTube(At(p, 0), At(p, 3), p[6], color);
            break;
        case 9:
            PushArrow(At(p, 0), At(p, 3), p[6], p[7], p[8], color);
            break;
        case 10:
            PushBezierArrow(At(p, 0), At(p, 3), p[6], p[7], WholeCount(p[8]), color);
            break;
        case 11:
            PushCrossedTriangles(At(p, 0), At(p, 3), p[6], color);
            break;
        case 12:
            PushTriangularPyramid(At(p, 0), At(p, 3), p[6], color);
            break;
        case 13:
            PushDoublePyramid(At(p, 0), At(p, 3), p[6], color);
            break;
        case 14:
            PushCrossedSegments(At(p, 0), At(p, 3), p[6], color);
            break;
        case 15:
            PushColumn(At(p, 0), p[3], p[4], color);
            break;
        case 16:
            PushOrientedBox(TransformAt(p), BoxAt(p), color);
            break;
        case 17:
            PushFlag(At(p, 0), p[3], p[4], color.m_lineColor);
            break;
        case 18:
            PushTetrahedron(At(p, 0), p[3], color);
            break;
        case 19:
            PushCircle(At(p, 0), p[3], WholeCount(p[4]), color);
            break;
        case 20:
            PushCircleArc(At(p, 0), p[3], At(p, 4), At(p, 7), WholeCount(p[10]), WholeCount(p[11]), color);
            break;
        case 21:
            PushRing(At(p, 0), p[3], p[4], WholeCount(p[5]), color);
            break;
        case 22:
            PushAxisAlignedBox(At(p, 0), At(p, 3), color);
            break;
        case 23:
            PushWall(At(p, 0), At(p, 3), p[6], p[7], p[8], color);
            break;
        case 24:
            PushTriangularPrism(At(p, 0), At(p, 3), p[6], color);
            break;
        case 25:
            PushParabola(At(p, 0), At(p, 3), p[6], WholeCount(p[7]), color.m_lineColor);
            break;
        case 26:
            PushCapsule(At(p, 0), At(p, 3), p[6], WholeCount(p[7]), color);
            break;
        case 27:
            // Twelve floats of transform, six of box and the last three on their own make up the
            // 21 of this kind. The spacing in p[20] is the one LadderRungs counts with.
            PushLadder(TransformAt(p), BoxAt(p), p[18], p[19], p[20], color);
            break;
        case 28:
            // The arguments are not in stored order: p[6] goes before p[5].
            PushVerticalOrientedBox(At(p, 0), Vec2f{p[3], p[4]}, p[6], p[5], p[7], color);
            break;
        default:
            break;
        }
    }
}

} // namespace Ostra
