#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

// The engine's own small navigation mesh: a read-only block of convex polygons with neighbour
// links and a 2D box tree, placed in the world by a pose, plus the mutable state of its queries.
namespace navigation {

using tarrowen::Allocator;
using tarrowen::Array;
using tarrowen::i32;
using tarrowen::Matrix4x4;
using tarrowen::u16;
using tarrowen::u32;
using tarrowen::u64;
using tarrowen::Vector3;

enum : u16 { NONE = 0xFFFF }; // no corner, no neighbour

// The block: u32 polygon, vertex and node counts, then the three arrays below in this order.
struct BlockHeader {
    u32 polygon_count;
    u32 vertex_count;
    u32 node_count;
};
struct Polygon {
    u16 corners[6];    // vertex indices, counter-clockwise; NONE ends the list
    u16 neighbours[6]; // neighbour j lies across the edge from corner j to the next
};
// A leaf (value >= 0, the polygon) or an inner node whose subtrees follow it; -value is the first
// node after its subtree, or INT_MIN when nothing follows.
struct BoxNode {
    float min_x, min_y, max_x, max_y;
    i32 value;
};
static_assert(sizeof(Polygon) == 24 && sizeof(BoxNode) == 20);

constexpr u32 BLOCK_HEADER_SIZE = 12;
constexpr float BIG = 3.4028235e38f; // the largest float: "no score yet"
constexpr u32 MAX_ELEMENTS = 0xFFFF; // polygon and vertex counts stay below: 16-bit indices

// The bytes the counts of a block need.
u64 block_size(u32 polygons, u32 vertices, u32 nodes);
// A block with all counts 0, for a level without navigation data.
const void *empty_block();
// Null when the `size` bytes at `data` hold a block every query may trust, else what is wrong.
const char *check_block(const void *data, u64 size);

struct SearchNode {
    u32 stamp;
    i32 parent;
    float cost;
    u32 closed;
    Vector3 position;
};
static_assert(sizeof(SearchNode) == 28);

struct SearchParameters {
    float unused;
    u32 max_expansions;
    float max_cost;
};

struct PolygonDistances {
    float plane;   // from the point to the polygon's plane
    float outside; // from the point's projection to the farthest edge it lies outside of
};

struct MeshBounds {
    Matrix4x4 pose;
    Vector3 min, max; // mesh space
};

struct Mesh {
    enum : u32 { TAG = 0x4760754E };

    Mesh(Allocator &a, const Matrix4x4 &pose, const void *data);
    // Frees the query state to its allocator; the mesh object itself stays.
    void release();

    i32 find_polygon(const Vector3 &world_point) const;
    i32 find_nearest_polygon(const Vector3 &world_point) const;
    bool update_polygon(Vector3 &world_position, Vector3 &world_normal, u32 &polygon) const;
    bool constrain_to_polygon(Vector3 &world_position, u32 polygon) const;
    Vector3 project_to_polygon(const Vector3 &world_point, u32 polygon) const;
    Vector3 polygon_centre(u32 polygon) const;
    Vector3 portal_midpoint(u32 polygon, u32 neighbour) const;
    bool search(u32 start, const Vector3 &start_position, u32 goal, const Vector3 &goal_position,
                const SearchParameters &parameters, Array<u32> &path);
    i32 funnel_portals(u32 count, const u16 *path, u16 *end_corners, u16 *start_corners) const;
    MeshBounds bounds() const;
    PolygonDistances polygon_distances(const Vector3 &point, u32 polygon) const;

    // A new block in world space from `count` blocks and their poses; null when the result would
    // not fit 16-bit indices, with the reason in `error` when given.
    static void *merge(Allocator &a, u32 count, const void *const *blocks, const Matrix4x4 *poses,
                       float tolerance, char *error = nullptr, u32 error_size = 0);

    bool is_obstructed(u32 polygon) const { return (obstruction[polygon >> 5] >> (polygon & 31)) & 1; }
    void set_obstructed(u32 polygon, bool on);

    const BlockHeader &header() const { return *static_cast<const BlockHeader *>(data); }
    const Polygon &polygon(u32 i) const;
    const Vector3 &vertex(u32 i) const;
    const BoxNode *nodes() const;

    u32 tag;
    Matrix4x4 pose;
    Matrix4x4 inverse_pose;
    Array<u32> obstruction;
    const void *data; // not owned
    Array<SearchNode> search_nodes;
    u32 search_stamp;
};

// The corner at the end of edge `j`.
inline u32 edge_end(const Polygon &p, u32 j) {
    return j == 5 || p.corners[j + 1] == NONE ? 0 : j + 1;
}
inline u32 corner_count(const Polygon &p) {
    u32 n = 0;
    while (n < 6 && p.corners[n] != NONE)
        ++n;
    return n;
}

} // namespace navigation
