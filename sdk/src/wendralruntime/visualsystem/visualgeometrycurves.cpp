/*
 * Builds the round and curved shapes out of lines, triangles, quads and prisms. Circles, arcs,
 * rings and cylinders turn an offset by one fixed step, so cosine and sine are computed once per
 * shape. The Bezier arrow instead halves a cubic until it has 16 pieces. None of these functions
 * tests the mode, so DoBuild has to count their primitives in the first pass and call them in the
 * second.
 */
#include "wendralruntime/visualsystem/shapemath.h"
#include "wendralruntime/visualsystem/visualgeometrybuilder.h"

namespace Ostra {

using namespace ShapeMath;

namespace {

constexpr float TwoPi = 6.28318530718f;

// Outlines are pushed separately as lines. Passing the full colour with the fill would also draw
// the inner edges, such as the spokes from a circle's centre.
VisualShapeColor FacesOnly(const VisualShapeColor &color) {
    return VisualShapeColor{color.m_triangleColor, VisualColor()};
}

// Turns (x, y) about the origin by a step whose cosine and sine are given.
struct Rotor {
    float c, s;
    void Turn(float &x, float &y) const {
        // The new x waits in nx because y still needs the old one. A positive angle turns
        // counter-clockwise: a quarter turn takes (1, 0) to (0, 1).
        const float nx = x * c - y * s;
        y = x * s + y * c;
        x = nx;
    }
};

Rotor StepOf(float angle) {
    return Rotor{std::cos(angle), std::sin(angle)};
}

// One cubic Bezier piece by its control points.
struct Cubic {
    Vec3f p[4];
    // first may be this piece.
    void Split(Cubic &first, Cubic &second) const {
        const Vec3f p0 = p[0], p3 = p[3];
        // De Casteljau's halving: averaging neighbouring control points three times gives a point
        // on the curve, shared by both halves. Control heights 0, e, e, 0 give 0.75e at the
        // middle.
        const Vec3f ab = Lerp(p[0], p[1], 0.5f), bc = Lerp(p[1], p[2], 0.5f), cd = Lerp(p[2], p[3], 0.5f);
        const Vec3f abc = Lerp(ab, bc, 0.5f), bcd = Lerp(bc, cd, 0.5f), mid = Lerp(abc, bcd, 0.5f);
        second = Cubic{{mid, bcd, cd, p3}};
        first = Cubic{{p0, ab, abc, mid}};
    }
};

} // namespace

// Pushes n lines and n triangles, and nothing for n = 0, which would divide by zero. Four steps at
// radius 2 visit (2, 0), (0, 2), (-2, 0) and (0, -2), up to rounding.
void IVisualGeometryBuilder::PushCircle(const Vec3f &centre, float radius, u32 n,
                                        const VisualShapeColor &color) {
    if (n == 0) return;
    const Rotor step = StepOf(TwoPi / float(n));
    float x = radius, y = 0.0f;
    Vec3f previous{centre.x + x, centre.y + y, centre.z};
    for (u32 i = 0; i < n; ++i) {
        step.Turn(x, y);
        const Vec3f current{centre.x + x, centre.y + y, centre.z};
        PushLine(previous, current, color.m_lineColor);
        PushTriangle(centre, previous, current, FacesOnly(color));
        previous = current;
    }
}

void IVisualGeometryBuilder::PushCircleArc(const Vec3f &centre, float radius, const Vec3f &start,
                                           const Vec3f &end, u32 direction, u32 n,
                                           const VisualShapeColor &color) {
    if (n == 0) return;
    const float sx = start.x - centre.x, sy = start.y - centre.y;
    const float ex = end.x - centre.x, ey = end.y - centre.y;
    // The signed angle from start to end is first brought to 0 or more, then moved down a full
    // turn for the clockwise case. From (1, 0) to (0, 1) that is +90 degrees for direction 3 and
    // -270 otherwise.
    float sweep = std::atan2(sx * ey - sy * ex, sx * ex + sy * ey);
    if (sweep < 0.0f) sweep += TwoPi;
    if (direction != 3) sweep -= TwoPi;
    const Rotor step = StepOf(sweep / float(n));
    const float length = std::sqrt(sx * sx + sy * sy);
    // The start offset is rescaled to the radius, or replaced by (radius, 0) when start lies on
    // the centre. The first segment still begins at start itself, and end supplies only an angle.
    float x = length > 0.0f ? sx * radius / length : radius, y = length > 0.0f ? sy * radius / length : 0.0f;
    Vec3f previous = start;
    for (u32 i = 0; i < n; ++i) {
        step.Turn(x, y);
        const Vec3f current{centre.x + x, centre.y + y, centre.z};
        PushLine(previous, current, color.m_lineColor);
        PushTriangle(centre, previous, current, FacesOnly(color));
        previous = current;
    }
}

void IVisualGeometryBuilder::PushRing(const Vec3f &centre, float radius1, float radius2, u32 n,
                                      const VisualShapeColor &color) {
    if (n == 0) return;
    const Rotor step = StepOf(TwoPi / float(n));
    float x = 1.0f, y = 0.0f;
    // Captures x and y by reference, so it gives the point for the current turn; the previous pair
    // has to be kept in inner and outer.
    auto at = [&](float r) { return Vec3f{centre.x + x * r, centre.y + y * r, centre.z}; };
    Vec3f inner = at(radius1), outer = at(radius2);
    for (u32 i = 0; i < n; ++i) {
        step.Turn(x, y);
        const Vec3f nextInner = at(radius1), nextOuter = at(radius2);
        PushLine(inner, nextInner, color.m_lineColor);
        PushLine(outer, nextOuter, color.m_lineColor);
        PushQuad(inner, nextInner, nextOuter, outer, FacesOnly(color));
        inner = nextInner;
        outer = nextOuter;
    }
}

// Each step adds 3 lines and 4 triangles, one in each cap and two in the side, so n = 8 needs 24
// lines and 32 triangles.
void IVisualGeometryBuilder::PushCylinder(const Vec3f &base, float radius, float height, u32 n,
                                          const VisualShapeColor &color) {
    if (n == 0) return;
    const Rotor step = StepOf(TwoPi / float(n));
    const VisualShapeColor faces = FacesOnly(color);
    const Vec3f top = Raise(base, height);
    float x = radius, y = 0.0f;
    Vec3f previous{base.x + x, base.y + y, base.z};
    for (u32 i = 0; i < n; ++i) {
        step.Turn(x, y);
        const Vec3f current{base.x + x, base.y + y, base.z};
        const Vec3f previousUp = Raise(previous, height), currentUp = Raise(current, height);
        PushLine(previous, current, color.m_lineColor);
        PushLine(previous, previousUp, color.m_lineColor);
        PushLine(previousUp, currentUp, color.m_lineColor);
        PushTriangle(base, previous, current, faces);
        PushQuad(previous, current, currentUp, previousUp, faces);
        PushTriangle(top, currentUp, previousUp, faces);
        previous = current;
    }
}

void IVisualGeometryBuilder::PushCapsule(const Vec3f &a, const Vec3f &b, float radius, u32 n,
                                         const VisualShapeColor &color) {
    PushCircle(a, radius, n, color);
    PushCircle(b, radius, n, color);
    const Vec3f d = Sub(b, a);
    const float length = Length(d);
    // Coinciding ends make p zero; the band then collapses to a point but still pushes its 2 lines
    // and 2 triangles, so the count does not depend on the length.
    const float s = length > 0.0f ? radius / length : 0.0f;
    const Vec3f p{d.y * s, -d.x * s, 0.0f};
    PushLine(Sub(a, p), Sub(b, p), color.m_lineColor);
    PushLine(Add(a, p), Add(b, p), color.m_lineColor);
    PushQuad(Sub(a, p), Sub(b, p), Add(b, p), Add(a, p), FacesOnly(color));
}

void IVisualGeometryBuilder::PushParabola(const Vec3f &a, const Vec3f &b, float apexHeight, u32 n,
                                          const VisualColor &color) {
    Vec3f previous = a;
    for (u32 i = 1; i <= n; ++i) {
        const float t = float(i) / float(n);
        // The added height is 0 at both ends and apexHeight at t = 0.5, measured from the straight
        // line between a and b. An apex of 2 gives 1.5 at t = 0.25.
        const Vec3f current = Raise(Lerp(a, b, t), 4.0f * apexHeight * t * (1.0f - t));
        PushLine(previous, current, color);
        previous = current;
    }
}

void IVisualGeometryBuilder::PushBezierArrow(const Vec3f &a, const Vec3f &b, float h, float headWidthRatio,
                                             u32 headMode, const VisualShapeColor &color) {
    // Only the plan distance counts, so 20 units give e = 2 and a rise of 1.5 at the middle
    // between level ends. A vertical arrow stays straight.
    const float e = 0.1f * std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    // Halved four times: 16 pieces of four control points each.
    Cubic pieces[16];
    pieces[0] = Cubic{{a, Raise(a, e), Raise(b, e), b}};
    for (u32 count = 1; count < 16; count *= 2) {
        // Goes downwards because piece i is written to slots 2i and 2i + 1. Upwards, splitting
        // piece 1 would overwrite piece 2 before it was read.
        for (u32 i = count; i-- > 0;)
            pieces[i].Split(pieces[2 * i], pieces[2 * i + 1]);
    }
    // A head takes the place of the two pieces at its end, so 12, 14 or 16 pieces remain for the
    // shaft.
    const u32 first = headMode == 2 ? 2 : 0;
    const u32 last = headMode == 1 || headMode == 2 ? 14 : 16;
    if (headMode == 2) PushPyramid(pieces[2].p[0], pieces[0].p[0], h * headWidthRatio, color);
    for (u32 i = first; i < last; ++i) {
        // The shaft follows the control points, three prisms per piece. Each piece ends where the
        // next begins, so the shaft has no gaps.
        for (int k = 0; k < 3; ++k)
            PushTriangularPrism(pieces[i].p[k], pieces[i].p[k + 1], h, color);
    }
    if (last == 14) PushPyramid(pieces[14].p[0], pieces[15].p[3], h * headWidthRatio, color);
}

} // namespace Ostra
