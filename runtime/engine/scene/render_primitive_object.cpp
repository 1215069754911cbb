/*
 * Feeds lines or filled triangles from records or direct calls into one PrimitiveBatch, replacing
 * the contents of one list id at a time. Records go through apply_record, which checks them, then
 * apply, which picks set_lines or set_triangles. The list objects made here are kept apart from
 * the batch and share its allocator.
 */
#include "engine/scene/render_primitive_object.h"

#include <string.h>

namespace tarrowen {

namespace {

// {corner, colour} three times.
void triangle_vertices(u8 *out, const u8 *triangle) {
    // A 40-byte triangle has corners at 0, 12 and 24 and its colour at 36. It becomes three
    // 16-byte vertices at 0, 16 and 32, each with its own copy of the colour, so `out` needs 48
    // bytes.
    for (u32 i = 0; i < 3; ++i) {
        memcpy(out + 16 * i, triangle + 12 * i, 12);
        memcpy(out + 16 * i + 12, triangle + 36, 4);
    }
}

} // namespace

RenderPrimitiveObject::RenderPrimitiveObject(Allocator &a, u8 screen_space, float sort_depth,
                                             ShaderManager *shaders, u32 kind_)
    : RenderObject(CLASS_ID), kind(kind_),
      batch(a, IdString32(screen_space ? "line_object:DEPTH_TEST_DISABLED" : "line_object"), screen_space,
            sort_depth, shaders, kind_ == LINES ? 1 : 0, kind_ == LINES ? 2 : 3),
      line_lists(a), triangle_lists(a), next_id(0) {}

void RenderPrimitiveObject::apply(u32 record_kind, const void *payload) {
    // The head is copied out, so the payload need not be aligned for these reads. head[4] is the
    // primitives' offset from the payload's start: 20 puts them right behind the head.
    u32 head[5];
    memcpy(head, payload, sizeof head);
    const u8 *primitives = static_cast<const u8 *>(payload) + head[4];
    if (record_kind == 0) set_lines(head[2], head[3], reinterpret_cast<const LineObject::Line *>(primitives));
    if (record_kind == 1)
        set_triangles(head[2], head[3], reinterpret_cast<const RenderTriangle *>(primitives));
}

bool RenderPrimitiveObject::apply_record(u32 record_kind, const void *payload, u32 size) {
    // Other kinds are ignored and count as success. This must come first, since the stride below
    // takes whatever is not 0 for triangles.
    if (record_kind > 1) return true;
    u32 head[5];
    const u32 stride = record_kind == 0 ? sizeof(LineObject::Line) : sizeof(RenderTriangle);
    if (!PrimitiveBatch::record_primitives(payload, size, stride, head)) return false;
    apply(record_kind, payload);
    return true;
}

void RenderPrimitiveObject::set_lines(u32 list, u32 count, const LineObject::Line *lines) {
    batch.replace(list, count, reinterpret_cast<const u8 *>(lines), sizeof(LineObject::Line),
                  PrimitiveBatch::line_vertices);
}

void RenderPrimitiveObject::set_triangles(u32 list, u32 count, const RenderTriangle *triangles) {
    batch.replace(list, count, reinterpret_cast<const u8 *>(triangles), sizeof(RenderTriangle),
                  triangle_vertices);
}

RenderLineList *RenderPrimitiveObject::create_line_list() {
    // The counter is shared, so a line list and a triangle list get different ids: the first list
    // made has 0, the next 1, whatever their kinds.
    RenderLineList *l = make_new<RenderLineList>(*batch.allocator, *batch.allocator, next_id++);
    line_lists.push_back(l);
    return l;
}

RenderTriangleList *RenderPrimitiveObject::create_triangle_list() {
    RenderTriangleList *l = make_new<RenderTriangleList>(*batch.allocator, *batch.allocator, next_id++);
    triangle_lists.push_back(l);
    return l;
}

void RenderPrimitiveObject::destroy_line_list(RenderLineList *list) {
    destroy_listed(*batch.allocator, line_lists, list);
}

void RenderPrimitiveObject::destroy_triangle_list(RenderTriangleList *list) {
    destroy_listed(*batch.allocator, triangle_lists, list);
}

} // namespace tarrowen
