#pragma once

#include <bit>

#include "wendralruntime/visualsystem/displaylist.h"
#include "wendralruntime/visualsystem/ivisualgeometry.h"

namespace Ostra {

struct Transform;
struct Box3f;

struct AltitudeOffsetAndLevel {
    float m_altitudeOffset = 0.0f;
    u32 m_detailLevel = 0;

    // From two settings words: the offset's bits, then the level.
    static AltitudeOffsetAndLevel FromWords(u32 offsetBits, u32 level) {
        return {std::bit_cast<float>(offsetBits), level};
    }
};

struct VisualPrimitiveCounts {
    u32 m_opaqueTriangles = 0;
    u32 m_transparentTriangles = 0;
    u32 m_lines = 0;
    u32 m_texts = 0;
    bool operator==(const VisualPrimitiveCounts &) const = default;
};

// Turns navigation data into triangles, lines and texts for an IVisualGeometry. DoBuild runs twice:
// the counting pass adds what it will push to m_counted (the primitives emit regardless of the
// mode, so DoBuild tests it), then the geometry is told those counts and the filling pass pushes.
// The primitives take navigation points; an invisible colour (all zero) draws nothing for its part.
class IVisualGeometryBuilder {
public:
    enum Mode : u32 { Mode_Counting = 0, Mode_Filling = 1 };

    explicit IVisualGeometryBuilder(IVisualGeometry *geometry = nullptr);
    virtual ~IVisualGeometryBuilder();
    IVisualGeometryBuilder(const IVisualGeometryBuilder &) = delete;
    IVisualGeometryBuilder &operator=(const IVisualGeometryBuilder &) = delete;

    void SetVisualGeometry(IVisualGeometry *geometry);
    IVisualGeometry *GetVisualGeometry() const { return m_geometry; }
    void SetAltitudeOffsetAndLevel(const AltitudeOffsetAndLevel &values);
    // Count, Begin, fill, check, End. Nothing without a geometry.
    void BuildGeometry();
    // Lets a child builder draw inside the current pass, into the same geometry and counters.
    void RunSubBuilder(IVisualGeometryBuilder &child);

    // Counting pass: what a shape of these numbers will push with this colour (triangles split by
    // the fill's alpha; an invisible part adds nothing).
    void CountShape(u32 triangles, u32 lines, const VisualShapeColor &color);
    // Rungs a ladder of this height draws; none for a spacing that is not positive and finite.
    static u32 LadderRungCount(float height, float spacing);

    void PushLine(const Vec3f &a, const Vec3f &b, const VisualColor &color, float width = 1.0f);
    void PushTriangle(const Vec3f &a, const Vec3f &b, const Vec3f &c, const VisualShapeColor &color);
    void PushQuad(const Vec3f &a, const Vec3f &b, const Vec3f &c, const Vec3f &d,
                  const VisualShapeColor &color);
    void PushBox(const Vec3f corners[8], const VisualShapeColor &color);
    void PushText(const Vec3f &position, const VisualColor &color, const char *text, u32 length);
    // Counting pass: one more text; filling pass: the formatted text, NUL included in its length.
    void PushTextFormat(const Vec3f &position, const VisualColor &color, const char *format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 4, 5)))
#endif
        ;

    void PushSegmentBox(const Vec3f &a, const Vec3f &b, float halfWidth, const VisualShapeColor &color);
    void PushAxisAlignedBox(const Vec3f &min, const Vec3f &max, const VisualShapeColor &color);
    void PushColumn(const Vec3f &base, float halfWidth, float height, const VisualShapeColor &color);
    void PushOrientedBox(const Transform &transform, const Box3f &localBox, const VisualShapeColor &color);
    void PushVerticalOrientedBox(const Vec3f &corner, const Vec2f &direction, float length, float width,
                                 float height, const VisualShapeColor &color);
    void PushWall(const Vec3f &a, const Vec3f &b, float heightAbove, float depthBelow, float halfWidth,
                  const VisualShapeColor &color);
    void PushFlatSegment(const Vec3f &a, const Vec3f &b, float halfWidth, const VisualShapeColor &color);
    void PushCrossedSegments(const Vec3f &a, const Vec3f &b, float halfWidth, const VisualShapeColor &color);
    void PushCrossedTriangles(const Vec3f &a, const Vec3f &b, float halfWidth, const VisualShapeColor &color);
    void PushPyramid(const Vec3f &base, const Vec3f &apex, float halfWidth, const VisualShapeColor &color);
    void PushTriangularPyramid(const Vec3f &base, const Vec3f &apex, float halfWidth,
                               const VisualShapeColor &color);
    void PushDoublePyramid(const Vec3f &a, const Vec3f &b, float halfWidth, const VisualShapeColor &color);
    void PushSegmentTube(const Vec3f &a, const Vec3f &b, float halfWidth, const VisualShapeColor &color);
    void PushTriangularPrism(const Vec3f &a, const Vec3f &b, float halfWidth, const VisualShapeColor &color);
    void PushArrow(const Vec3f &a, const Vec3f &b, float halfWidth, float headWidthRatio,
                   float headLengthRatio, const VisualShapeColor &color);
    // headMode: 0 none, 1 a head at b, 2 heads at both ends.
    void PushBezierArrow(const Vec3f &a, const Vec3f &b, float halfWidth, float headWidthRatio, u32 headMode,
                         const VisualShapeColor &color);
    void PushPoint(const Vec3f &centre, float halfSize, const VisualShapeColor &color);
    void PushTetrahedron(const Vec3f &centre, float size, const VisualShapeColor &color);
    void PushFlag(const Vec3f &base, float height, float size, const VisualColor &color);
    void PushCircle(const Vec3f &centre, float radius, u32 count, const VisualShapeColor &color);
    // Counter-clockwise from start to end when direction is 3, else clockwise.
    void PushCircleArc(const Vec3f &centre, float radius, const Vec3f &start, const Vec3f &end, u32 direction,
                       u32 count, const VisualShapeColor &color);
    void PushRing(const Vec3f &centre, float radius1, float radius2, u32 count,
                  const VisualShapeColor &color);
    void PushCylinder(const Vec3f &base, float radius, float height, u32 count,
                      const VisualShapeColor &color);
    void PushCapsule(const Vec3f &a, const Vec3f &b, float radius, u32 count, const VisualShapeColor &color);
    void PushParabola(const Vec3f &a, const Vec3f &b, float apexHeight, u32 count, const VisualColor &color);
    void PushLadder(const Transform &transform, const Box3f &localBox, float width, float railThickness,
                    float rungSpacing, const VisualShapeColor &color);
    void PushLineArrow(const Vec3f &a, const Vec3f &b, const VisualColor &color, float headRatio,
                       u32 headMode, float width = 1.0f);
    void PushOrientedSquare(const Vec3f &centre, const Vec3f &direction, float halfSize,
                            const VisualShapeColor &color);

    u32 m_mode = Mode_Counting;
    float m_altitudeOffset = 0.0f;
    u32 m_detailLevel = 0;
    VisualPrimitiveCounts m_counted;
    u8 m_computeNormals = 0;               // cleared at the start of every build
    IVisualGeometry *m_geometry = nullptr; // holds a reference
    VisualPrimitiveCounts m_filled;
    u64 m_extra = 0;

protected:
    virtual void DoBuild() {}

private:
    Vec3f ToClient(const Vec3f &p) const;
    void EmitTriangle(const Vec3f &a, const Vec3f &b, const Vec3f &c, const VisualColor &color);
    void CopyPassStateTo(IVisualGeometryBuilder &other) const;
    void PushRungs(const Transform &transform, float halfSpread, float halfThickness, float height,
                   float spacing, const VisualShapeColor &color);
};

} // namespace Ostra
