#pragma once

#include "foundation/collection/array.h"
#include "foundation/memory/aligned_allocator.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/utility/math_types.h"

#include <utility>

namespace tarrowen {

class RenderSceneGraph;
struct CullingList;

// Flag bits of a cullable object; the render world owns the others and they are carried as given.
enum CullableFlags : u32 {
    CULLABLE_IN_CULLED_SET = 1,
    CULLABLE_ALWAYS_VISIBLE = 4,
    CULLABLE_OCCLUSION_QUERY = 8, // takes part in the occlusion query of the fourth culling list
};

// One object in plain form: for the unculled list, for adding and for moving objects.
struct CullableRecord {
    Matrix4x4 world;
    Vector4 local_min, local_max; // w = 1
    Vector4 world_min, world_max; // w = 1
    u32 handle;
    u32 occlusion_id;
    u32 class_word; // render class in bits 0-23, flags byte in bits 24-31
};

struct CullableSlot {
    u32 index; // position in the culled set or in the unculled list
    u32 node;  // the object's node in its render scene graph
    u32 group; // the group list that holds the handle
    u8 culled; // 1 while the object lives in the culled set
};

// N arrays over one allocator, built in place.
template <typename T, u32 N> struct ColumnArrays {
    Array<T> a[N];
    Array<T> &operator[](u32 i) { return a[i]; }
    const Array<T> &operator[](u32 i) const { return a[i]; }

    static ColumnArrays make(Allocator &allocator) { return make(allocator, std::make_index_sequence<N>()); }
    template <size_t... I> static ColumnArrays make(Allocator &allocator, std::index_sequence<I...>) {
        return ColumnArrays{{(void(I), Array<T>(allocator))...}};
    }
};

// The render-side bounds of the objects a render world may cull. Objects under culling live in a
// structure-of-arrays set read four at a time by the culling kernels; the others in a plain list.
// Handles stay stable while objects move between the two; positions change on every removal.
class CullableObjects : public ChildAllocator {
public:
    enum Column : u32 {
        LOCAL_MIN_X = 0, // .. 2
        LOCAL_MAX_X = 3, // .. 5
        WORLD_MIN_X = 6, // .. 8
        WORLD_MAX_X = 9, // .. 11
        MATRIX = 12,     // .. 27, row by row
        SPHERE_X = 28,   // .. 30
        SPHERE_RADIUS = 31,
        FLOAT_COLUMNS = 32,
        // The u32 columns, after the float ones.
        RENDER_CLASS = 32,
        HANDLE = 33,
        FLAGS = 34,
        OCCLUSION_ID = 35,
        COLUMNS = 36,
    };

    explicit CullableObjects(Allocator &backing);
    ~CullableObjects() override;

    // A new object enters the culled set; its handle is the record's.
    void add(const CullableRecord &record, u32 node, u32 group);
    void remove(u32 handle);
    void set_culled(u32 handle, bool culled);
    void set_flags(u32 handle, u32 bits, bool on);
    // Takes the changed nodes' matrices of the group's scene graph; lights pass `normalise`.
    void update_poses(u32 group, const RenderSceneGraph &scene_graph, bool normalise);

    // The culled set alone.
    void push_record(const CullableRecord &record);
    void push_copy(const CullableObjects &other, u32 index);
    // Arrays 0-27 and 32-35 of one object; the computed columns are filled here.
    void push(const u32 values[COLUMNS]);
    void swap_remove(u32 index);
    void set_pose(u32 index, const Matrix4x4 &matrix);
    CullableRecord get_record(u32 index) const;
    void resize(u32 n);
    void compute_bounding_sphere(u32 index);
    void compute_world_bounds(u32 index);

    // Rewrites the list's indices to the visible objects; flag bit 2 keeps an object.
    static void compact_visible(CullingList &list, bool use_indices);
    // As compact_visible through the indices, moving each kept position's rectangle along.
    static void compact_visible_with_rects(CullingList &list);

    float *column(u32 c) { return floats[c].data(); }
    const float *column(u32 c) const { return floats[c].data(); }
    u32 *words(u32 c) { return uints[c - FLOAT_COLUMNS].data(); }
    const u32 *words(u32 c) const { return uints[c - FLOAT_COLUMNS].data(); }
    // The common size of the arrays: a multiple of 4, at least the count.
    u32 size() const { return uints[0].size(); }
    const CullableSlot &slot(u32 handle) const { return slots[handle]; }

    AlignedAllocator simd; // "simd allocator"
    ColumnArrays<float, FLOAT_COLUMNS> floats;
    ColumnArrays<u32, COLUMNS - FLOAT_COLUMNS> uints;
    u32 count;
    u32 version;
    Array<CullableRecord> unculled;
    Array<CullableSlot> slots;
    Array<Array<u32>> groups;

private:
    void grow_by_four();
    void write_record(u32 index, const CullableRecord &record);
    void swap_remove_unculled(u32 index);
};

} // namespace tarrowen
