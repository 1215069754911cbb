#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

struct LightState;

namespace resource_generator {

// Finding the clusters of a view's cluster grid that a local light touches. View space has x to
// the right, y forward and z up; the grid has W columns, H rows (from the top) and L depth slices
// of equal depth starting at the near plane. Lights are entered per block of 16 x 4 x 1 clusters
// with a 64-bit mask of the block's clusters they touch.

enum : u32 {
    CLUSTER_BLOCK_COLUMNS = 16,
    CLUSTER_BLOCK_ROWS = 4,
    CLUSTER_BLOCK_ENTRIES = 255, // per group and block; 0xFF marks "no entry" in the per-call table
    NO_BLOCK_ENTRY = 0xFF,
    CLUSTER_GROUP_COUNT = 4, // plain omni, shadowed omni, plain spot, shadowed spot
};

// One light group's entries in every block of the grid.
struct ClusterBlockLists {
    explicit ClusterBlockLists(Allocator &a) : light_indices(a), masks(a), counts(a), overflowed(false) {}

    // B blocks with no entries.
    void reset(u32 blocks);

    Array<u32> light_indices; // CLUSTER_BLOCK_ENTRIES per block
    Array<u64> masks;         // CLUSTER_BLOCK_ENTRIES per block
    Array<u8> counts;         // one per block
    // Set when a light found its block full and was left out of it.
    bool overflowed;
};

// The camera values the search needs: near distance and the projection scales m00 (row 0,
// column 0) and m21 (row 2, column 1).
struct ClusterProjection {
    float near_distance, m00, m21;
};

struct ClusterScreenRect {
    float x, y, width, height; // [0, 1] screen units, y from the top
    float depth_min, depth_max;
};

// The plane arrays of a grid: W + 1 column planes, H + 1 row planes and L + 1 depth planes.
struct ClusterPlanes {
    explicit ClusterPlanes(Allocator &a) : columns(a), rows(a), depths(a) {}
    void build(u32 w, u32 h, u32 l, float max_depth, const ClusterProjection &projection);

    Array<Vector4> columns, rows, depths;
};

struct LightClusterQuery {
    ClusterScreenRect rect;
    u32 light_index; // record number in the light data
    u32 width, height, layers;
    float cluster_max_depth;
    Vector3 position; // the light's, in view space
    const LightState *light;
    const ClusterPlanes *planes;
    ClusterProjection projection;
};

struct ClusterRange {
    i32 x_begin, x_end, slice_begin, slice_end, y_begin, y_end, centre_slice, centre_row;
};

// The grid's block counts: (W + 15) / 16 columns, (H + 3) / 4 rows, L slices.
inline u32 cluster_blocks_x(u32 w) {
    return (w + 15) >> 4;
}
inline u32 cluster_blocks_y(u32 h) {
    return (h + 3) >> 2;
}
inline u32 cluster_block(u32 x, u32 y, u32 z, u32 w, u32 h) {
    return (z * cluster_blocks_y(h) + y / CLUSTER_BLOCK_ROWS) * cluster_blocks_x(w) +
           x / CLUSTER_BLOCK_COLUMNS;
}
inline u32 cluster_bit(u32 x, u32 y) {
    return (y % CLUSTER_BLOCK_ROWS) * CLUSTER_BLOCK_COLUMNS + x % CLUSTER_BLOCK_COLUMNS;
}

// The screen rectangle and depth range of a view-space sphere; {1, 1, 0, 0, 1, 1} when it lies
// wholly nearer than the near plane.
ClusterScreenRect sphere_screen_rect(const Vector3 &centre, float radius,
                                     const ClusterProjection &projection);
ClusterRange cluster_range(const LightClusterQuery &query);

// Both enter the light into `lists` and return the number of clusters entered. `block_table` has
// room for one byte per block of the grid.
u32 assign_omni_light(const LightClusterQuery &query, ClusterBlockLists &lists, u8 *block_table);
u32 assign_spot_light(const LightClusterQuery &query, const Vector3 &direction, ClusterBlockLists &lists,
                      u8 *block_table);

struct ClusterCone {
    Vector3 apex, direction; // direction of unit length
    float height, base_radius;
};
// Whether part of the cone lies on the plane's negative side.
bool cone_below_plane(const ClusterCone &cone, const Vector4 &plane);
// Whether the sphere touches the cone of half angle with that sine and cosine.
bool cone_intersects_sphere(const Vector3 &centre, float radius, const ClusterCone &cone, float sin_half,
                            float cos_half);

// Turns the four groups' lists into the per-cluster records (cluster c = z W H + y W + x: u32
// offset into the index, then one count byte per group) and the index (5 x light index per
// entry; per cluster plain omni, plain spot, shadowed omni, shadowed spot lights), writing at most
// `capacity` entries. Returns the entries written; either output may be null.
u32 emit_cluster_lists(const ClusterBlockLists *groups, u32 w, u32 h, u32 l, u32 capacity, u8 *cluster_data,
                       u8 *light_index);

} // namespace resource_generator

} // namespace tarrowen
