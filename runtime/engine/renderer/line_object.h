#pragma once

#include "engine/physics/line_object_owner.h"
#include "engine/renderer/render_object.h"
#include "foundation/collection/array.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

class StateReflectionStream;
struct LineObjectDrawer;

// Debug lines and wire shapes that scripts, plug-ins and the debug views draw; a dispatch sends
// the current lines to the drawer's render-side twin. The object keeps its lines until reset.
struct LineObject {
    enum : u32 { TYPE_TAG = 0x63053930 };
    using Line = DebugLine; // 28 bytes, exactly as sent to the render side

    LineObject(Allocator &a, u32 id) : tag(TYPE_TAG), id(id), lines(a) {}

    void add_line(u32 colour, const Vector3 &from, const Vector3 &to);
    void add_lines(const Line *added, u32 count);
    void add_circle(u32 colour, const Vector3 &centre, float radius, const Vector3 &normal, i32 segments);
    void add_half_circle(u32 colour, const Vector3 &centre, const Vector3 &start, const Vector3 &axis,
                         i32 segments);
    void add_sphere(u32 colour, const Vector3 &centre, float radius, i32 segments, i32 parts);
    // The half away from `direction`.
    void add_half_sphere(u32 colour, const Vector3 &centre, float radius, const Vector3 &direction,
                         i32 segments, i32 parts);
    // Pose rows: x, y and z axes, translation.
    void add_box(u32 colour, const Matrix4x4 &pose, const Vector3 &half_extents);
    // `circles` changes nothing in the drawing.
    void add_capsule(u32 colour, const Vector3 &from, const Vector3 &to, float radius, i32 segments,
                     i32 circles, i32 bars);
    void add_wire_cone(u32 colour, const Vector3 &tip, const Vector3 &base_centre, float radius, i32 segments,
                       i32 bars);
    void add_arrow(u32 colour, const Vector3 &from, const Vector3 &to, float head_length, float head_radius);
    void add_cross(const Vector3 &point);
    void reset() { lines.clear(); }

    // Writes the lines into the first update stream as a kind-0 record of the drawer's twin.
    // World::dispatch_line_object passes the stream of a registered drawer.
    static void dispatch(const LineObjectDrawer &drawer, StateReflectionStream &stream,
                         const LineObject &object);

    u32 tag;
    u32 id;
    Array<Line> lines;
};

// Finds the object in the list (nothing when it is not there), moves the last entry into its place
// and frees it.
template <typename T> void destroy_listed(Allocator &a, Array<T *> &list, T *object) {
    for (u32 i = 0; i < list.size(); ++i) {
        if (list[i] != object) continue;
        list[i] = list.back();
        list.pop_back();
        make_delete(a, object);
        return;
    }
}

// The line objects of one drawing style of a world, mirrored by a RenderLineObject.
struct LineObjectDrawer {
    // The render-side class of line objects, given by the render interface.
    static u32 class_id;

    LineObjectDrawer(Allocator &a, IdString32 shader, u8 screen_space, float sort_depth)
        : reserved(0), allocator(&a), line_objects(a), next_id(0), shader(shader), screen_space(screen_space),
          sort_depth(sort_depth) {}
    ~LineObjectDrawer() { destroy_all(); }

    LineObject *create_line_object();
    // Nothing when the object is not the drawer's.
    void destroy_line_object(LineObject *object);
    void destroy_all();

    u32 reserved;
    // The twin's id and the world's current stream, once the render world registered the drawer.
    RenderObjectReference reference;
    Allocator *allocator;
    Array<LineObject *> line_objects;
    u32 next_id;
    IdString32 shader;
    u8 screen_space;
    float sort_depth;
};

} // namespace tarrowen
