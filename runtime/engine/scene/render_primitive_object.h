#pragma once

#include "engine/renderer/render_line_object.h"

namespace tarrowen {

// A keyed list of lines (28 bytes each, as line objects send them) that render-thread code fills.
struct RenderLineList {
    enum : u32 { TYPE_TAG = 0x63053950 };
    RenderLineList(Allocator &a, u32 id) : tag(TYPE_TAG), id(id), lines(a) {}
    u32 tag;
    u32 id;
    Array<LineObject::Line> lines;
};

// A filled triangle: three corners, then the colour (0xAARRGGBB).
struct RenderTriangle {
    float corners[3][3];
    u32 colour;
};
static_assert(sizeof(RenderTriangle) == 40);

struct RenderTriangleList {
    enum : u32 { TYPE_TAG = 0x63053960 };
    RenderTriangleList(Allocator &a, u32 id) : tag(TYPE_TAG), id(id), triangles(a) {}
    u32 tag;
    u32 id;
    Array<RenderTriangle> triangles;
};

// The render thread's own drawer of lines (kind 0) or filled triangles (kind 1): the primitives of
// its lists in one vertex buffer, drawn at once.
class RenderPrimitiveObject : public RenderObject {
public:
    enum : u32 { CLASS_ID = 0xFFFF, LINES = 0, TRIANGLES = 1 };

    RenderPrimitiveObject(Allocator &a, u8 screen_space, float sort_depth, ShaderManager *shaders, u32 kind);
    // Lists still here are not freed: their owner destroys them first.
    ~RenderPrimitiveObject() override = default;

    void allocate_resources(RenderResourceContext &context) override { batch.allocate_resources(context); }
    void deallocate_resources(RenderResourceContext &context) override {
        batch.deallocate_resources(context);
    }
    // Kind 0 lines, kind 1 triangles: {class, object id, list id, n, offset, primitives}.
    void apply(u32 kind, const void *payload) override;
    // As apply, after checking the count and offset against the record's size; false (with an
    // error) for a record that does not fit.
    bool apply_record(u32 kind, const void *payload, u32 size);

    void set_lines(u32 list, u32 count, const LineObject::Line *lines);
    void set_triangles(u32 list, u32 count, const RenderTriangle *triangles);

    RenderLineList *create_line_list();
    RenderTriangleList *create_triangle_list();
    // Nothing for a list that is not the object's.
    void destroy_line_list(RenderLineList *list);
    void destroy_triangle_list(RenderTriangleList *list);

    void render(RenderContext &context, const RenderCamera &camera, RenderDevice *device) {
        batch.render(context, camera, device);
    }

    u32 kind;
    PrimitiveBatch batch;
    Array<RenderLineList *> line_lists;
    Array<RenderTriangleList *> triangle_lists;
    u32 next_id; // shared by both list kinds
};

} // namespace tarrowen
