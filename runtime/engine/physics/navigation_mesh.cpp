/*
 * Answers position and path queries over one block of convex polygons. Point lookups bring a world
 * position into mesh space with inverse_pose, walk the box tree and score candidates with
 * polygon_distances; update_polygon and its siblings start from a polygon index and hand results
 * back through pose. search, polygon_centre, portal_midpoint and polygon_distances work in mesh
 * space throughout, so their callers convert. search writes the shared search_nodes and
 * search_stamp, so two searches on one mesh must not overlap. Corner indices are followed
 * unchecked, which relies on check_block having accepted the block.
 */
#include "engine/physics/navigation_mesh.h"

#include "engine/physics/min_heap.h"

#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/vector3_ops.h"

#include <cmath>
#include <cstring>

namespace navigation {

using namespace tarrowen::vector3;

namespace {

// Row-vector convention: the translation in row 3 is left out, and any scale in the matrix stays
// in the result.
Vector3 transform_direction(const Matrix4x4 &m, const Vector3 &d) {
    const float(&r)[4][4] = m.m;
    return {d.x * r[0][0] + d.y * r[1][0] + d.z * r[2][0], d.x * r[0][1] + d.y * r[1][1] + d.z * r[2][1],
            d.x * r[0][2] + d.y * r[1][2] + d.z * r[2][2]};
}

float length(const Vector3 &v) {
    return std::sqrt(dot(v, v));
}

// With n towards the viewer and corners counter-clockwise, a positive value means q is right of
// a->b. For n = (0,0,1), a = (0,0,0), b = (1,0,0) and q = (0,-1,0) the cross product is (0,0,1),
// so q is outside. A point exactly on the edge gives 0 and counts as inside.
bool outside_edge(const Vector3 &n, const Vector3 &q, const Vector3 &a, const Vector3 &b) {
    return dot(n, cross(subtract(q, a), subtract(b, a))) > 0;
}

// key is the cost so far plus the straight distance to the goal.
struct Open {
    float key;
    i32 polygon;
};

// Equal keys pop the lower polygon first.
bool open_less(const Open &a, const Open &b) {
    return a.key < b.key || (a.key == b.key && a.polygon < b.polygon);
}

using OpenHeap = tarrowen::MinHeap<Open, open_less>;

} // namespace

Mesh::Mesh(Allocator &a, const Matrix4x4 &pose, const void *data)
    : tag(TAG), pose(pose), inverse_pose(tarrowen::math::inverse(pose)), obstruction(a),
      data(data ? data : empty_block()), search_nodes(a), search_stamp(0) {
    // One obstruction bit per polygon, rounded up to whole words: 33 polygons take 2. The zeroed
    // stamps cannot match the first search, which runs with stamp 1.
    const u32 p = header().polygon_count;
    obstruction.resize((p + 31) / 32);
    if (p) memset(obstruction.data(), 0, obstruction.size() * sizeof(u32));
    search_nodes.resize(p);
    if (p) memset(static_cast<void *>(search_nodes.data()), 0, p * sizeof(SearchNode));
}

void Mesh::release() {
    obstruction.set_capacity(0);
    search_nodes.set_capacity(0);
}

const Polygon &Mesh::polygon(u32 i) const {
    TW_ASSERT(i < header().polygon_count, "Navigation mesh polygon %u of %u", i, header().polygon_count);
    return reinterpret_cast<const Polygon *>(static_cast<const tarrowen::u8 *>(data) + BLOCK_HEADER_SIZE)[i];
}

// Vertices start after the header and the 24-byte polygons, at byte 60 for two polygons. The index
// is not asserted here.
const Vector3 &Mesh::vertex(u32 i) const {
    const BlockHeader &h = header();
    return reinterpret_cast<const Vector3 *>(static_cast<const tarrowen::u8 *>(data) + BLOCK_HEADER_SIZE +
                                             24ull * h.polygon_count)[i];
}

const BoxNode *Mesh::nodes() const {
    const BlockHeader &h = header();
    return reinterpret_cast<const BoxNode *>(static_cast<const tarrowen::u8 *>(data) + BLOCK_HEADER_SIZE +
                                             24ull * h.polygon_count + 12ull * h.vertex_count);
}

// Polygon 37 is bit 5 of word 1. The bits close a polygon to being entered by search and
// update_polygon; the tree lookups still return it.
void Mesh::set_obstructed(u32 p, bool on) {
    TW_ASSERT(p < header().polygon_count, "Navigation mesh polygon %u of %u", p, header().polygon_count);
    if (on)
        obstruction[p >> 5] |= 1u << (p & 31);
    else
        obstruction[p >> 5] &= ~(1u << (p & 31));
}

namespace {

// Uses the first three corners only. The length is twice the area of their triangle, and zero when
// they are collinear.
Vector3 normal_of(const Mesh &m, const Polygon &p) {
    const Vector3 &c0 = m.vertex(p.corners[0]);
    return cross(subtract(m.vertex(p.corners[1]), c0), subtract(m.vertex(p.corners[2]), c0));
}

// p moved onto the polygon's plane along the unnormalised normal; p itself on a degenerate polygon.
Vector3 project(const Mesh &m, const Polygon &poly, const Vector3 &p) {
    const Vector3 n = normal_of(m, poly);
    const float nn = dot(n, n);
    if (nn == 0) return p;
    const Vector3 &c0 = m.vertex(poly.corners[0]);
    // Dividing by nn makes up for the unnormalised normal: n = (0,0,2), c0.z = 1 and p.z = 4 give
    // (2 - 8) / 4 = -1.5, and -1.5 * n lowers p by 3 onto the plane.
    return add(p, scale(n, (dot(n, c0) - dot(n, p)) / nn));
}

// One pass over the edges in corner order, each testing p as the previous ones left it. In the
// unit square (2,-1) goes to (2,0) at the bottom edge, then to (1,0) at the right edge. The foot
// point is on the edge's infinite line, so a push also drops any height p had above that line.
bool constrain(const Mesh &m, const Polygon &poly, Vector3 &p) {
    const Vector3 n = normal_of(m, poly);
    const u32 count = corner_count(poly);
    bool moved = false;
    for (u32 j = 0; j < count; ++j) {
        const Vector3 &a = m.vertex(poly.corners[j]);
        const Vector3 &b = m.vertex(poly.corners[edge_end(poly, j)]);
        if (!outside_edge(n, p, a, b)) continue;
        const Vector3 e = subtract(b, a);
        const float ee = dot(e, e);
        if (ee == 0) continue;
        p = add(a, scale(e, dot(subtract(p, a), e) / ee));
        moved = true;
    }
    return moved;
}

} // namespace

// Takes a mesh-space point. For the unit square at z = 0 and the point (2, 0.5, 3), plane is 3 and
// only the right edge is crossed, at distance 1, so walk_tree scores it 4.
PolygonDistances Mesh::polygon_distances(const Vector3 &p, u32 index) const {
    const Polygon &poly = polygon(index);
    const Vector3 n = normal_of(*this, poly);
    const Vector3 q = project(*this, poly, p);
    PolygonDistances d = {length(subtract(p, q)), 0};
    const u32 count = corner_count(poly);
    for (u32 j = 0; j < count; ++j) {
        const Vector3 &a = vertex(poly.corners[j]);
        const Vector3 &b = vertex(poly.corners[edge_end(poly, j)]);
        if (!outside_edge(n, q, a, b)) continue;
        const Vector3 e = subtract(b, a);
        const float ee = dot(e, e);
        float t = ee > 0 ? dot(subtract(q, a), e) / ee : 0;
        // Clamped to the segment, unlike in constrain, so that past a corner the distance is
        // measured to the corner itself.
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        const float out = length(subtract(add(a, scale(e, t)), q));
        if (out > d.outside) d.outside = out;
    }
    return d;
}

namespace {

// The stackless tree walk of both lookups: `enters` says whether a node (given the best score so
// far) is walked into; entered leaves are scored, and a lower score takes their polygon.
template <typename Enters> i32 walk_tree(const Mesh &m, const Vector3 &p, Enters enters) {
    const u32 n = m.header().node_count;
    const BoxNode *node = m.nodes();
    i32 best = -1;
    float best_score = BIG;
    for (u32 i = 0; i < n;) {
        const BoxNode &b = node[i];
        if (enters(b, best_score)) {
            if (b.value >= 0) {
                const PolygonDistances d = m.polygon_distances(p, u32(b.value));
                const float score = d.plane + d.outside;
                // Strictly lower, so on equal scores the leaf met first in tree order stays.
                if (score < best_score) best_score = score, best = b.value;
            }
            // Nodes are in preorder, so the next index is the first child of an entered inner
            // node, or whatever follows a leaf.
            ++i;
        } else {
            // 0x80000000 taken as unsigned is past every tree: the walk ends.
            i = b.value < 0 ? 0u - u32(b.value) : i + 1;
        }
    }
    return best;
}

} // namespace

// Only the boxes filter here, in mesh x and y with a 0.001 margin, so the result may be a polygon
// whose box holds the point while its edges do not. Height enters through the score: with floors
// at 0 and 3, a point at 2 gets the upper one. Returns -1 when no box matches.
i32 Mesh::find_polygon(const Vector3 &world_point) const {
    if (header().node_count == 0) return -1;
    const Vector3 p = tarrowen::math::transform_point(inverse_pose, world_point);
    return walk_tree(*this, p, [&](const BoxNode &b, float) {
        return p.x + 0.001f > b.min_x && p.x - 0.001f < b.max_x && p.y + 0.001f > b.min_y &&
               p.y - 0.001f < b.max_y;
    });
}

// The flat distance to a box is a lower bound for the score of every polygon inside it, so a
// subtree at or beyond the best score can be skipped whole.
i32 Mesh::find_nearest_polygon(const Vector3 &world_point) const {
    if (header().node_count == 0) return -1;
    const Vector3 p = tarrowen::math::transform_point(inverse_pose, world_point);
    return walk_tree(*this, p, [&](const BoxNode &b, float best_score) {
        const float dx = p.x < b.min_x ? b.min_x - p.x : (p.x > b.max_x ? p.x - b.max_x : 0);
        const float dy = p.y < b.min_y ? b.min_y - p.y : (p.y > b.max_y ? p.y - b.max_y : 0);
        return std::sqrt(dx * dx + dy * dy) < best_score;
    });
}

// Moves on by at most one polygon per call, and `current` must be a valid index on entry. The
// result tells whether the position was pushed back inside the chosen polygon, not whether the
// polygon changed.
bool Mesh::update_polygon(Vector3 &world_position, Vector3 &world_normal, u32 &current) const {
    Vector3 p = tarrowen::math::transform_point(inverse_pose, world_position);
    const PolygonDistances d = polygon_distances(p, current);
    bool moved = false;
    if (d.outside > 0) {
        // The margin lets a neighbour win even when it is slightly farther than the current
        // polygon: at 0.3 outside, a neighbour at 0.35 is below the limit of 0.4 and is taken.
        float limit = d.outside + 0.1f;
        u32 choice = current;
        const Polygon &poly = polygon(current);
        for (u32 j = 0; j < 6; ++j) {
            const u32 q = poly.neighbours[j];
            if (q == NONE || is_obstructed(q)) continue;
            const float out = polygon_distances(p, q).outside;
            if (out < limit) limit = out, choice = q;
        }
        current = choice;
        moved = constrain(*this, polygon(current), p);
    }
    // Fetched again because `current` may have changed above.
    const Polygon &poly = polygon(current);
    Vector3 n = normal_of(*this, poly);
    const float len = length(n);
    // A degenerate polygon yields a zero normal, which makes the next line leave p where it is.
    n = len < 0.0001f ? Vector3{0, 0, 0} : scale(n, 1 / len);
    p = add(p, scale(n, dot(subtract(vertex(poly.corners[0]), p), n)));
    world_position = tarrowen::math::transform_point(pose, p);
    world_normal = transform_direction(pose, n);
    return moved;
}

// Does not flatten onto the plane: a point already within the edges keeps its height.
bool Mesh::constrain_to_polygon(Vector3 &world_position, u32 index) const {
    Vector3 p = tarrowen::math::transform_point(inverse_pose, world_position);
    const bool moved = constrain(*this, polygon(index), p);
    world_position = tarrowen::math::transform_point(pose, p);
    return moved;
}

// The result lies on the polygon's plane but may be outside its edges.
Vector3 Mesh::project_to_polygon(const Vector3 &world_point, u32 index) const {
    const Vector3 p = tarrowen::math::transform_point(inverse_pose, world_point);
    return tarrowen::math::transform_point(pose, project(*this, polygon(index), p));
}

// Mesh-space average of the corners; the division needs at least one corner.
Vector3 Mesh::polygon_centre(u32 index) const {
    const Polygon &poly = polygon(index);
    const u32 count = corner_count(poly);
    Vector3 sum = {0, 0, 0};
    for (u32 j = 0; j < count; ++j)
        sum = add(sum, vertex(poly.corners[j]));
    return scale(sum, 1.0f / float(count));
}

Vector3 Mesh::portal_midpoint(u32 index, u32 neighbour) const {
    const Polygon &poly = polygon(index);
    for (u32 j = 0; j < 6; ++j)
        if (poly.neighbours[j] == neighbour)
            return scale(add(vertex(poly.corners[j]), vertex(poly.corners[edge_end(poly, j)])), 0.5f);
    // Not neighbours: the polygon's own centre is the nearest meaningful point.
    return polygon_centre(index);
}

// A* over neighbour links, in mesh space. When the goal is not reached, path gets the route to the
// expanded polygon closest to it and the result is false. Pass an empty path: the reversal at the
// end covers the whole array.
bool Mesh::search(u32 start, const Vector3 &start_position, u32 goal, const Vector3 &goal_position,
                  const SearchParameters &parameters, Array<u32> &path) {
    const u32 count = header().polygon_count;
    if (start >= count || goal >= count) return false;
    // Advancing here as well keeps a caller that forgot from reading the last search's records.
    const u32 stamp = ++search_stamp;
    SearchNode &s = search_nodes[start];
    // Parent -1 ends the walk back from the goal. Records with an older stamp count as unvisited,
    // which saves clearing the array for each search.
    s = {stamp, -1, 0, 0, start_position};
    tarrowen::TempAllocator scratch;
    OpenHeap open(scratch);
    open.push({length(subtract(start_position, goal_position)), i32(start)});
    i32 best = -1;
    float best_distance = BIG;
    u32 expansions = 0;
    bool reached = false;
    while (!open.items.empty()) {
        // Tested before the pop, so a limit of 0 gives no path even when start and goal are the
        // same polygon.
        if (expansions >= parameters.max_expansions) break;
        const u32 c = u32(open.pop().polygon);
        // Tested when popped rather than when pushed, so a cheaper route found meanwhile still
        // wins. It also precedes the cost limit: with max_cost 10, a polygon at cost 9 may still
        // lead to a goal at 12.
        if (c == goal) {
            reached = true;
            break;
        }
        SearchNode &cn = search_nodes[c];
        // A polygon is pushed again whenever its cost drops, so older entries for it surface later
        // and are skipped here.
        if (cn.closed) continue;
        cn.closed = 1;
        ++expansions;
        // Written negated so that a cost that is not a number is rejected too. Such a polygon is
        // closed, but is neither expanded nor taken as best.
        if (!(cn.cost <= parameters.max_cost)) continue;
        const float to_goal = length(subtract(cn.position, goal_position));
        if (to_goal < best_distance) best_distance = to_goal, best = i32(c);
        const Polygon &poly = polygon(c);
        for (u32 j = 0; j < 6; ++j) {
            const u32 q = poly.neighbours[j];
            if (q == NONE || is_obstructed(q)) continue;
            SearchNode &qn = search_nodes[q];
            if (qn.stamp != stamp) {
                qn.stamp = stamp;
                qn.cost = BIG;
                qn.closed = 0;
                // Set on first contact and kept for this search, even if another polygon becomes
                // the parent later.
                qn.position = q == goal ? goal_position : portal_midpoint(c, q);
            }
            if (qn.closed) continue;
            const float cost = cn.cost + length(subtract(cn.position, qn.position));
            if (cost < qn.cost) {
                qn.cost = cost;
                qn.parent = i32(c);
                open.push({cost + length(subtract(qn.position, goal_position)), i32(q)});
            }
        }
    }
    // Without a best polygon there is no path to give, not even the start.
    const i32 end = reached ? i32(goal) : best;
    if (end < 0) return false;
    // The size test bounds the walk should the parent links ever form a loop.
    for (i32 p = end; p >= 0 && path.size() <= count; p = search_nodes[u32(p)].parent)
        path.push_back(u32(p));
    for (u32 i = 0, j = path.size() - 1; i < j; ++i, --j) {
        const u32 t = path[i];
        path[i] = path[j];
        path[j] = t;
    }
    return reached;
}

// A path of n polygons gives n - 1 portals, so both outputs need that much room. Seen from the
// normal's side, the start corner is on the right when leaving and the end corner on the left.
// Returns -1 for an empty path or when two successive polygons are not linked; earlier portals are
// already written then.
i32 Mesh::funnel_portals(u32 count, const u16 *path, u16 *end_corners, u16 *start_corners) const {
    if (count < 2) return i32(count) - 1;
    for (u32 i = 1; i < count; ++i) {
        const Polygon &poly = polygon(path[i - 1]);
        u32 j = 0;
        while (j < 6 && poly.neighbours[j] != path[i])
            ++j;
        if (j == 6) return -1;
        start_corners[i - 1] = poly.corners[j];
        end_corners[i - 1] = poly.corners[edge_end(poly, j)];
    }
    return i32(count) - 1;
}

MeshBounds Mesh::bounds() const {
    // Without polygons the box stays inverted, with min above max.
    MeshBounds b = {pose, {BIG, BIG, BIG}, {-BIG, -BIG, -BIG}};
    const u32 count = header().polygon_count;
    for (u32 i = 0; i < count; ++i)
        for (u32 k = 0; k < 3; ++k) {
            const Vector3 &v = vertex(polygon(i).corners[k]);
            b.min = {v.x < b.min.x ? v.x : b.min.x, v.y < b.min.y ? v.y : b.min.y,
                     v.z < b.min.z ? v.z : b.min.z};
            b.max = {v.x > b.max.x ? v.x : b.max.x, v.y > b.max.y ? v.y : b.max.y,
                     v.z > b.max.z ? v.z : b.max.z};
        }
    return b;
}

} // namespace navigation
