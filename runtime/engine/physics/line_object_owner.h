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

// What a physics world needs of its game world for debug lines: the game world makes, dispatches and
// destroys line objects; the physics world draws into them with the line object's own shapes.
class LineObjectOwner {
public:
    virtual LineObject *create_line_object() = 0;
    virtual void destroy_line_object(LineObject *lines) = 0;
    virtual void dispatch_line_object(void *render_context, LineObject *lines) = 0;
    // Drops the object's lines (its line count becomes 0).
    virtual void reset_line_object(LineObject *lines) = 0;

protected:
    ~LineObjectOwner() = default;
};

} // namespace tarrowen
