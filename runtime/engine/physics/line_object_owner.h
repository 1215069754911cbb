#pragma once

#include "foundation/utility/math_types.h"

namespace tarrowen {

struct LineObject;

// One debug line as line objects keep it: two world points and a 32-bit ARGB colour.
struct DebugLine {
    float from[3];
    float to[3];
    u32 colour;
};

// What a physics world needs of its game world for debug lines: the game world makes, draws and
// destroys line objects.
class LineObjectOwner {
public:
    virtual LineObject *create_line_object() = 0;
    virtual void destroy_line_object(LineObject *lines) = 0;
    virtual void dispatch_line_object(void *render_context, LineObject *lines) = 0;
    // Drops the object's lines (its line count becomes 0).
    virtual void reset_line_object(LineObject *lines) = 0;

    // Drawing into a line object: lines made here, and the object's own primitives (box: pose rows X,
    // Y, Z axis and translation).
    virtual void add_lines(LineObject *lines, const DebugLine *added, u32 count) = 0;
    virtual void add_box(LineObject *lines, u32 colour, const Matrix4x4 &pose,
                         const Vector3 &half_extents) = 0;
    virtual void add_sphere(LineObject *lines, u32 colour, const Vector3 &centre, float radius, u32 segments,
                            u32 parts) = 0;
    virtual void add_capsule(LineObject *lines, u32 colour, const Vector3 &from, const Vector3 &to,
                             float radius, u32 segments, u32 circles, u32 bars) = 0;
    // A line from `from` to `to` ending in a cone head `length` long of the radius at its base.
    virtual void add_cone(LineObject *lines, u32 colour, const Vector3 &from, const Vector3 &to, float length,
                          float radius, u32 segments) = 0;
    // A circle around the centre in the plane normal to `normal`.
    virtual void add_circle(LineObject *lines, u32 colour, const Vector3 &centre, const Vector3 &normal,
                            float radius, u32 segments) = 0;

protected:
    ~LineObjectOwner() = default;
};

} // namespace tarrowen
