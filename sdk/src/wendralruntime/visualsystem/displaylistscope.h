#pragma once

#include "wendralruntime/math/transform.h"
#include "wendralruntime/visualsystem/displaylist.h"

namespace Ostra {

class DisplayListManager;
struct Box2i;
struct DatabaseGenMetrics;

// A box standing on the ground: a corner, the 2D unit direction of its length, then its sizes.
struct VerticalOrientedBox {
    Vec3f m_corner;
    Vec2f m_direction{1.0f, 0.0f};
    float m_length = 0.0f;
    float m_width = 0.0f;
    float m_height = 0.0f;
};

// Draws one display list: opened on a manager, named, filled with shapes and texts, and committed
// when it ends. Opened disabled or without a manager it has no list and every call does nothing.
class DisplayListScope {
public:
    DisplayListScope(DisplayListManager *manager, bool enabled);
    DisplayListScope(const DisplayListScope &) = delete;
    DisplayListScope &operator=(const DisplayListScope &) = delete;
    // Commits the list and gives it back to the pool with its defaults.
    ~DisplayListScope();

    bool IsOpen() const { return m_list != nullptr; }
    DisplayList *GetDisplayList() const { return m_list; }
    // Commits now; the list stays open with its name, ids and flags, and starts empty again.
    void Commit();

    // Names and groups are cut to 63 characters. The plain forms make the list single-frame.
    void SetNameAndGroup(const char *name, const char *group);
    void SetNameGroupAndElement(const char *name, const char *group, u32 elementId);
    void SetNameAndElement(const char *name, u32 elementId);
    void SetPersistentNameAndGroup(const char *name, const char *group);
    void SetNameGroupAndElementPersistent(const char *name, const char *group, u32 elementId);
    // Persistent; a list id of -1 takes a new one. Returns the id kept, -1 without a list.
    i32 SetPersistentNameGroupAndId(const char *name, const char *group, i32 listId);
    i32 SetPersistentNameGroupElementAndId(const char *name, const char *group, u32 elementId, i32 listId);
    i32 SetPersistentNameElementAndId(const char *name, u32 elementId, i32 listId);
    i32 SetDisplayListId(i32 listId);

    void SetVisibilityFlags(u8 value);
    void SetFirstVisibilityFlag(u8 value);
    void SetSecondVisibilityFlag(u8 value);

    // Appends a shape of the given kind with its full parameter count.
    void PushShape(u32 kind, const float *params, const VisualShapeColor &color);
    void PushLine(const Vec3f &a, const Vec3f &b, const VisualColor &color, float width = 1.0f);
    void PushTriangle(const Vec3f &a, const Vec3f &b, const Vec3f &c, const VisualShapeColor &color);
    void PushQuad(const Vec3f &a, const Vec3f &b, const Vec3f &c, const Vec3f &d,
                  const VisualShapeColor &color);
    void PushPoint(const Vec3f &centre, float halfSize, const VisualShapeColor &color);
    void PushBox(const Vec3f &min, const Vec3f &max, const VisualShapeColor &color);
    void PushCircle(const Vec3f &centre, float radius, u32 segmentCount, const VisualShapeColor &color);
    void PushArrow(const Vec3f &a, const Vec3f &b, float halfWidth, const VisualShapeColor &color,
                   float headWidthRatio = 3.0f, float headLengthRatio = 0.33f);
    void PushTriangle(const Vec3f (&points)[3], const VisualShapeColor &color);
    void PushCylinder(const Vec3f &base, float radius, float height, u32 count,
                      const VisualShapeColor &color);
    void PushSegmentBox(const Vec3f &a, const Vec3f &b, float halfWidth, const VisualShapeColor &color);
    void PushFlatSegment(const Vec3f &a, const Vec3f &b, float halfWidth, const VisualShapeColor &color);
    void PushPyramid(const Vec3f &base, const Vec3f &apex, float halfWidth, const VisualShapeColor &color);
    void PushSegmentTube(const Vec3f &a, const Vec3f &b, float halfWidth, const VisualShapeColor &color);
    // Head mode 0, 1 (at B) or 2 (at both ends).
    void PushBezierArrow(const Vec3f &a, const Vec3f &b, float halfWidth, float headWidthRatio, u32 headMode,
                         const VisualShapeColor &color);
    void PushCrossedTriangles(const Vec3f &base, const Vec3f &tip, float halfWidth,
                              const VisualShapeColor &color);
    void PushTriangularPyramid(const Vec3f &base, const Vec3f &apex, float halfWidth,
                               const VisualShapeColor &color);
    void PushDoublePyramid(const Vec3f &a, const Vec3f &b, float halfWidth, const VisualShapeColor &color);
    void PushCrossedSegments(const Vec3f &a, const Vec3f &b, float halfWidth, const VisualShapeColor &color);
    void PushColumn(const Vec3f &base, float halfWidth, float height, const VisualShapeColor &color);
    void PushOrientedBox(const Transform &transform, const Box3f &localBox, const VisualShapeColor &color);
    void PushFlag(const Vec3f &base, float height, float size, const VisualShapeColor &color);
    void PushTetrahedron(const Vec3f &centre, float size, const VisualShapeColor &color);
    void PushCircleArc(const Vec3f &centre, float radius, const Vec3f &start, const Vec3f &end, u32 direction,
                       u32 count, const VisualShapeColor &color);
    void PushRing(const Vec3f &centre, float radius1, float radius2, u32 count,
                  const VisualShapeColor &color);
    void PushWall(const Vec3f &a, const Vec3f &b, float heightAbove, float depthBelow, float halfWidth,
                  const VisualShapeColor &color);
    void PushTriangularPrism(const Vec3f &a, const Vec3f &b, float halfWidth, const VisualShapeColor &color);
    void PushParabola(const Vec3f &a, const Vec3f &b, float apexHeight, u32 count,
                      const VisualShapeColor &color);
    void PushCapsule(const Vec3f &a, const Vec3f &b, float radius, u32 count, const VisualShapeColor &color);
    void PushLadder(const Transform &transform, const Box3f &localBox, float width, float railThickness,
                    float rungSpacing, const VisualShapeColor &color);
    void PushVerticalOrientedBox(const VerticalOrientedBox &box, const VisualShapeColor &color);
    // The box of the cells over the altitude range (min, max).
    void PushCellBox(const Box2i &cellBox, const Vec2f &altitudeRange, const DatabaseGenMetrics &metrics,
                     const VisualShapeColor &color);
    // Copies of ready records.
    void PushShape(const DisplayListShape &shape);
    void PushTextRecord(const DisplayListText &text);
    // Keeps the first `length` characters (all of them for 0) and a NUL.
    void PushText(const Vec3f &position, const VisualColor &color, const char *text, u32 length = 0);
    void PushTextFormat(const Vec3f &position, const VisualColor &color, const char *format, ...)
        __attribute__((format(printf, 4, 5)));

private:
    void SetNames(const char *name, const char *group, u32 elementId, u32 persistent);

    Array<char> m_formatBuffer;
    DisplayListManager *m_manager = nullptr;
    DisplayList *m_list = nullptr;
};

} // namespace Ostra
