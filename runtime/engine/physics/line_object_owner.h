#pragma once

namespace tarrowen {

class LineObject;

// What a physics world needs of its game world for debug lines: the game world makes, draws and
// destroys line objects.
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
