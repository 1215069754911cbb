/*
 * Breaks debug shapes down into boxes, quads, triangles and lines for the geometry builder.
 * Box-like shapes have BoxCorners fill eight corners and pass them to PushBox; shapes laid along a
 * segment take two offsets, r and u, from ComputeSegmentFrame and add or subtract them at the end
 * points. Composite shapes call the simpler ones, so an arrow is a segment box plus a pyramid and
 * a ladder is two oriented boxes plus rungs. Where edges are pushed as lines of their own, the
 * faces that go with them use ShapeFacesOnly. The methods touch no member data themselves; corners
 * live in locals for the length of the call.
 */
#include "wendralruntime/math/box3f.h"
#include "wendralruntime/math/transform.h"
#include "wendralruntime/visualsystem/boxcorners.h"
#include "wendralruntime/visualsystem/shapemath.h"
#include "wendralruntime/visualsystem/visualgeometrybuilder.h"

namespace Ostra {

using namespace ShapeMath;

namespace {
// Keeps the triangle colour and puts a default VisualColor in place of the line colour. Callers
// that push chosen edges with PushLine use it so that the faces do not carry the shape's line
// colour as well.
VisualShapeColor ShapeFacesOnly(const VisualShapeColor &color) {
    return VisualShapeColor{color.m_triangleColor, VisualColor()};
}
} // namespace

void IVisualGeometryBuilder::PushSegmentBox(const Vec3f &a, const Vec3f &b, float h,
                                            const VisualShapeColor &color) {
    Vec3f c[8];
    BoxCorners::Segment(a, b, h, c);
    PushBox(c, color);
}

void IVisualGeometryBuilder::PushAxisAlignedBox(const Vec3f &min, const Vec3f &max,
                                                const VisualShapeColor &color) {
    Vec3f c[8];
    BoxCorners::FromAabb(min, max, c);
    PushBox(c, color);
}

// A column is a segment box whose second end is the base raised by height, so h has the same
// meaning as in PushSegmentBox.
void IVisualGeometryBuilder::PushColumn(const Vec3f &base, float h, float height,
                                        const VisualShapeColor &color) {
    PushSegmentBox(base, Raise(base, height), h, color);
}

// The box bounds are in the transform's local space; axes and translation are passed separately
// because the corner helper takes them that way.
void IVisualGeometryBuilder::PushOrientedBox(const Transform &transform, const Box3f &localBox,
                                             const VisualShapeColor &color) {
    Vec3f c[8];
    BoxCorners::Transformed(transform.m_axes, transform.m_translation, localBox.m_min, localBox.m_max, c);
    PushBox(c, color);
}

void IVisualGeometryBuilder::PushVerticalOrientedBox(const Vec3f &corner, const Vec2f &direction,
                                                     float length, float width, float height,
                                                     const VisualShapeColor &color) {
    Vec3f c[8];
    BoxCorners::Oriented(corner, direction, length, width, height, c);
    PushBox(c, color);
}

void IVisualGeometryBuilder::PushWall(const Vec3f &a, const Vec3f &b, float heightAbove, float depthBelow,
                                      float h, const VisualShapeColor &color) {
    Vec3f c[8];
    BoxCorners::Wall(a, b, heightAbove, depthBelow, h, c);
    PushBox(c, color);
}

void IVisualGeometryBuilder::PushFlatSegment(const Vec3f &a, const Vec3f &b, float h,
                                             const VisualShapeColor &color) {
    // Across the 3D direction in plan, so a sloped segment gives a narrower band.
    const Vec3f d = Sub(b, a);
    const float length = Length(d);
    // The guard avoids dividing by zero when a equals b; s is then 0 and the quad collapses onto
    // the point.
    const float s = length > 0.0f ? h / length : 0.0f;
    // The plan direction turned by a quarter and scaled by h over the 3D length. For a = (0,0,0),
    // b = (3,0,4) and h = 1 the length is 5, s is 0.2 and p is (0,-0.6,0), so the band is 1.2 wide
    // rather than 2. A vertical segment has no plan direction, so p is zero and the quad has no
    // width.
    const Vec3f p{d.y * s, -d.x * s, 0.0f};
    PushQuad(Sub(a, p), Sub(b, p), Add(b, p), Add(a, p), color);
}

// Two quads that both contain the segment, one spread along r and the other along u. Seen from one
// end they form a cross, so the segment stays visible from directions where one quad is edge-on.
void IVisualGeometryBuilder::PushCrossedSegments(const Vec3f &a, const Vec3f &b, float h,
                                                 const VisualShapeColor &color) {
    Vec3f r, u;
    ComputeSegmentFrame(a, b, h, r, u);
    PushQuad(Add(a, r), Add(b, r), Sub(b, r), Sub(a, r), color);
    PushQuad(Add(a, u), Add(b, u), Sub(b, u), Sub(a, u), color);
}

// Same crossing planes as PushCrossedSegments, but each narrows from full width at a to the single
// point b, which shows the direction.
void IVisualGeometryBuilder::PushCrossedTriangles(const Vec3f &a, const Vec3f &b, float h,
                                                  const VisualShapeColor &color) {
    Vec3f r, u;
    ComputeSegmentFrame(a, b, h, r, u);
    PushTriangle(Add(a, r), b, Sub(a, r), color);
    PushTriangle(Add(a, u), b, Sub(a, u), color);
}

void IVisualGeometryBuilder::PushPyramid(const Vec3f &base, const Vec3f &apex, float h,
                                         const VisualShapeColor &color) {
    Vec3f c[8];
    BoxCorners::Segment(base, apex, h, c);
    // Corners 0, 1, 5 and 4, in that order, go round the end of the box used as the pyramid's
    // base. The other four corners are not used, as the sides meet at the apex instead. A change
    // in the corner numbering of BoxCorners::Segment would break this method.
    PushQuad(c[0], c[1], c[5], c[4], color);
    // One line from each base corner to the apex. Two side faces share each of these edges, so the
    // edge is pushed once here and the faces below leave the line colour out.
    for (int i : {4, 1, 5, 0})
        PushLine(c[i], apex, color.m_lineColor);
    const VisualShapeColor faces = ShapeFacesOnly(color);
    PushTriangle(c[4], c[5], apex, faces);
    PushTriangle(c[1], c[0], apex, faces);
    PushTriangle(c[5], c[1], apex, faces);
    PushTriangle(c[0], c[4], apex, faces);
}

void IVisualGeometryBuilder::PushTriangularPyramid(const Vec3f &base, const Vec3f &apex, float h,
                                                   const VisualShapeColor &color) {
    Vec3f r, u;
    ComputeSegmentFrame(base, apex, h, r, u);
    // The base triangle has q and s on either side of the base point and t offset along u. The
    // base point is therefore the middle of edge q-s, not the centre of the triangle.
    const Vec3f q = Sub(base, r), s = Add(base, r), t = Add(base, u);
    PushTriangle(q, apex, s, color);
    PushTriangle(s, apex, t, color);
    PushTriangle(q, t, apex, color);
    PushTriangle(q, s, t, color);
}

void IVisualGeometryBuilder::PushDoublePyramid(const Vec3f &a, const Vec3f &b, float h,
                                               const VisualShapeColor &color) {
    Vec3f r, u;
    ComputeSegmentFrame(a, b, h, r, u);
    // The widest section sits halfway along the segment. Three triangles join it to a and three to
    // b; the section itself gets no triangle because it lies inside the solid.
    const Vec3f m = Lerp(a, b, 0.5f);
    const Vec3f q = Sub(m, r), s = Add(m, r), t = Add(m, u);
    PushTriangle(s, a, q, color);
    PushTriangle(s, t, a, color);
    PushTriangle(q, a, t, color);
    PushTriangle(q, b, s, color);
    PushTriangle(s, b, t, color);
    PushTriangle(q, t, b, color);
}

void IVisualGeometryBuilder::PushSegmentTube(const Vec3f &a, const Vec3f &b, float h,
                                             const VisualShapeColor &color) {
    Vec3f r, u;
    ComputeSegmentFrame(a, b, h, r, u);
    // Cross-section corners left, left-top, right-top, right.
    const Vec3f section[4] = {Neg(r), Add(Neg(r), u), Add(r, u), r};
    // Four long edges. The two end outlines are not drawn.
    for (const Vec3f &o : section)
        PushLine(Add(a, o), Add(b, o), color.m_lineColor);
    const VisualShapeColor faces = ShapeFacesOnly(color);
    // Each face joins two neighbouring section corners along the whole segment. The modulo pairs
    // corner 3 with corner 0, which gives the face containing the segment itself, since that one
    // runs from r to -r. Both ends stay open.
    for (int i = 0; i < 4; ++i) {
        const Vec3f &o = section[i], &p = section[(i + 1) % 4];
        PushQuad(Add(a, o), Add(b, o), Add(b, p), Add(a, p), faces);
    }
}

void IVisualGeometryBuilder::PushTriangularPrism(const Vec3f &a, const Vec3f &b, float h,
                                                 const VisualShapeColor &color) {
    Vec3f r, u;
    ComputeSegmentFrame(a, b, h, r, u);
    // Two corners are on the +u side and one on the -u side, so the prism stands on an edge and
    // the segment runs inside it, unlike in PushSegmentTube, where it lies in a face.
    const Vec3f section[3] = {Add(Neg(r), u), Neg(u), Add(r, u)};
    for (const Vec3f &o : section)
        PushLine(Add(a, o), Add(b, o), color.m_lineColor);
    const VisualShapeColor faces = ShapeFacesOnly(color);
    // The modulo closes the ring from corner 2 back to corner 0; as with the tube, the ends have
    // no faces.
    for (int i = 0; i < 3; ++i) {
        const Vec3f &o = section[i], &p = section[(i + 1) % 3];
        PushQuad(Add(a, o), Add(b, o), Add(b, p), Add(a, p), faces);
    }
}

void IVisualGeometryBuilder::PushArrow(const Vec3f &a, const Vec3f &b, float h, float headWidthRatio,
                                       float headLengthRatio, const VisualShapeColor &color) {
    // The head takes its share of the length off the b end, so the tip lands exactly on b. With a
    // at x = 0, b at x = 10 and headLengthRatio 0.2, the shaft runs from 0 to 8 and the head from
    // 8 to 10. With h = 0.1 and headWidthRatio 3, the head is built with 0.3.
    const Vec3f headBase = Sub(b, Scale(Sub(b, a), headLengthRatio));
    PushSegmentBox(a, headBase, h, color);
    PushPyramid(headBase, b, h * headWidthRatio, color);
}

// A cross along x and y only, inside a box of faces without the line colour, so the lines mark the
// centre and no box edges compete with them.
void IVisualGeometryBuilder::PushPoint(const Vec3f &centre, float s, const VisualShapeColor &color) {
    PushLine({centre.x - s, centre.y, centre.z}, {centre.x + s, centre.y, centre.z}, color.m_lineColor);
    PushLine({centre.x, centre.y - s, centre.z}, {centre.x, centre.y + s, centre.z}, color.m_lineColor);
    Vec3f c[8];
    BoxCorners::AroundPoint(centre, s, c);
    PushBox(c, ShapeFacesOnly(color));
}

void IVisualGeometryBuilder::PushTetrahedron(const Vec3f &centre, float s, const VisualShapeColor &color) {
    const Vec3f &p = centre;
    // Three base corners lie at 0, 120 and 240 degrees on a circle of radius s, since cos 120 is
    // -0.5 and sin 120 about 0.866. The base is at z + s and the apex at z - s, so the shape
    // points down at the centre's plan position and is 2s tall.
    const Vec3f p1{p.x + s, p.y, p.z + s};
    const Vec3f p2{p.x - 0.5f * s, p.y + 0.866f * s, p.z + s};
    const Vec3f p3{p.x - 0.5f * s, p.y - 0.866f * s, p.z + s};
    const Vec3f apex{p.x, p.y, p.z - s};
    PushTriangle(p1, p2, p3, color);
    PushTriangle(apex, p1, p3, color);
    PushTriangle(apex, p2, p1, color);
    PushTriangle(apex, p3, p2, color);
}

void IVisualGeometryBuilder::PushFlag(const Vec3f &p, float height, float s, const VisualColor &color) {
    const Vec3f top = Raise(p, height);
    // The tip is at 0.9 of the height, midway between the two pole points at 1.0 and 0.8 that it
    // is joined to. For height 2 the pennant leaves the pole at 2.0 and 1.6 and meets at 1.8, s
    // away along x. The pennant points to +x whatever the view.
    const Vec3f tip{p.x + s, p.y, p.z + 0.9f * height};
    PushLine(p, top, color);
    PushLine({p.x - s, p.y, p.z}, {p.x + s, p.y, p.z}, color);
    PushLine({p.x, p.y - s, p.z}, {p.x, p.y + s, p.z}, color);
    PushLine(top, tip, color);
    PushLine(Raise(p, 0.8f * height), tip, color);
}

void IVisualGeometryBuilder::PushLineArrow(const Vec3f &a, const Vec3f &b, const VisualColor &color,
                                           float headRatio, u32 headMode, float width) {
    PushLine(a, b, color, width);
    // Mode 0 draws the bare line, mode 2 puts a head on both ends, and any other value puts one on
    // b only.
    if (headMode == 0) return;
    Vec3f r, u;
    ComputeSegmentFrame(a, b, 1.0f, r, u);
    const Vec3f d = Sub(b, a);
    // The head's half width is half its length, so its proportions hold for any segment. For
    // length 10 and headRatio 0.2 the strokes start 2 before the tip and 1 to each side. The frame
    // is asked for with size 1 so that this scale alone sets the width.
    const Vec3f side = Scale(r, Length(d) * headRatio * 0.5f);
    const Vec3f back = Sub(b, Scale(d, headRatio));
    PushLine(Add(back, side), b, color, width);
    PushLine(Sub(back, side), b, color, width);
    if (headMode != 2) return;
    const Vec3f front = Add(a, Scale(d, headRatio));
    PushLine(Add(front, side), a, color, width);
    PushLine(Sub(front, side), a, color, width);
}

void IVisualGeometryBuilder::PushOrientedSquare(const Vec3f &centre, const Vec3f &direction, float h,
                                                const VisualShapeColor &color) {
    Vec3f r, u;
    // Only the frame across the direction is wanted, so a second point is made by adding the
    // direction to the centre.
    ComputeSegmentFrame(centre, Add(centre, direction), h, r, u);
    // The corners go round the outline (-u-r, +u-r, +u+r, -u+r); swapping two of them would make
    // the quad cross itself.
    PushQuad(Sub(Sub(centre, u), r), Sub(Add(centre, u), r), Add(Add(centre, u), r), Add(Sub(centre, u), r),
             color);
}

void IVisualGeometryBuilder::PushLadder(const Transform &transform, const Box3f &localBox, float width,
                                        float railThickness, float rungSpacing,
                                        const VisualShapeColor &color) {
    const float f = railThickness * 0.5f;
    // Distance from the middle to each rail's centre line, chosen so that the outer rail faces are
    // width apart. For width 1.0 and thickness 0.1, f is 0.05 and w is 0.45, so a rail covers 0.4
    // to 0.5 in y.
    const float w = width * 0.5f - f;
    // Only the vertical extent of the box is used, and its absolute value accepts swapped bounds.
    // Rails and rungs start from local z = 0, not from the box's lower bound.
    const float d = std::fabs(localBox.m_max.z - localBox.m_min.z);
    for (float side : {w, -w}) {
        const Box3f rail{{-f, side - f, 0.0f}, {f, side + f, d}};
        PushOrientedBox(transform, rail, color);
    }
    PushRungs(transform, w, f, d, rungSpacing, color);
}

void IVisualGeometryBuilder::PushRungs(const Transform &transform, float w, float f, float d, float spacing,
                                       const VisualShapeColor &color) {
    // Drawn while strictly below the top: a height that is a whole multiple of the spacing draws one
    // rung fewer than LadderRungCount.
    const u32 maxRungs = LadderRungCount(d, spacing);
    const VisualShapeColor faces = ShapeFacesOnly(color);
    // Counting starts at 1, so there is no rung at the foot: for d = 2.5 and spacing 1 the rungs
    // are at 1 and 2. With d above zero and a spacing of zero or less, the height test stays true
    // and maxRungs alone ends the loop.
    for (u32 i = 1; i <= maxRungs && float(i) * spacing < d; ++i) {
        const float z = float(i) * spacing;
        // Cross-section around the rung's axis, which runs along y between the rails.
        const Vec3f section[4] = {{-f, 0.0f, z - f}, {f, 0.0f, z - f}, {f, 0.0f, z + f}, {-f, 0.0f, z + f}};
        Vec3f left[4], right[4];
        // The section's y of 0 is replaced by -w and w before the transform. A rung thus runs from
        // one rail's centre line to the other's, and its open ends fall inside the rails.
        for (int k = 0; k < 4; ++k) {
            left[k] = transform.Apply({section[k].x, -w, section[k].z});
            right[k] = transform.Apply({section[k].x, w, section[k].z});
        }
        for (int k = 0; k < 4; ++k)
            PushLine(left[k], right[k], color.m_lineColor);
        // Faces join neighbouring section corners, with 3 wrapping to 0, using the points already
        // transformed above.
        for (int k = 0; k < 4; ++k) {
            const int n = (k + 1) % 4;
            PushQuad(left[k], right[k], right[n], left[n], faces);
        }
    }
}

} // namespace Ostra
