/*
 * Builds one block from several: it adds up the counts, copies polygons and vertices with shifted
 * indices, links border edges, then joins polygon boxes pairwise into a tree and writes that out
 * in preorder. The order matters, since linking needs all sources copied and changes neighbour
 * slots that are later copied to the output. Linker finds matching edges through a hash grid over
 * x and y, and build_tree hands its nodes to flatten, which gives them the layout walk_tree
 * expects. Working data lives in a temporary allocator; only the finished block comes from the
 * caller's.
 */
#include "engine/physics/navigation_mesh.h"

#include "engine/physics/min_heap.h"

#include "foundation/collection/hash_map.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/math_helpers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Joins blocks in world space, links open edges that meet across source meshes and builds a new
// box tree.
namespace navigation {

namespace {

constexpr u32 NO_NODE = 0xFFFFFFFF;

// source is the index of the input block, polygon the index in the merged array, and slot the edge
// within that polygon.
struct OpenEdge {
    u32 source, polygon, slot;
};

// a is the end with the lower x. next chains the entries of one grid cell, and 0xFFFFFFFF ends the
// chain.
struct EdgeEntry {
    u32 source, polygon, slot;
    Vector3 a, b;
    u32 next;
};

float distance_squared(const Vector3 &a, const Vector3 &b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// The inner casts stop a negative y from sign-extending over x: (-1, 2) becomes
// 0xFFFFFFFF00000002.
u64 cell_key(i32 x, i32 y) {
    return (u64(u32(x)) << 32) | u32(y);
}

// floor(v) as a cell index; coordinates beyond the i32 range (or not numbers) share the end cells.
i32 cell_of(float v) {
    const float f = std::floor(v);
    // The limit is the largest float below 2^31; converting anything larger to i32 would be
    // undefined. Not-a-number fails both comparisons and lands in the lowest cell.
    if (f >= 2147483520.0f) return 0x7FFFFFFF;
    return f > -2147483648.0f ? i32(f) : i32(0x80000000);
}

// Matches open edges one at a time against those stored before. A cell is twice the tolerance wide
// but at least 0.2, so a point within tolerance of another is always in one of the two nearest
// cells per axis. Tolerance 0.05 gives 0.2, and 0.5 gives 1. With tolerance 0 nothing links, as
// the distance test is strict.
struct Linker {
    Array<Polygon> &polygons;
    const Array<Vector3> &vertices;
    Array<EdgeEntry> entries;
    tarrowen::HashMap<u64, u32> cells;
    float t2, inverse_cell;

    Linker(Allocator &a, Array<Polygon> &p, const Array<Vector3> &v, float tolerance)
        : polygons(p), vertices(v), entries(a), cells(a), t2(tolerance * tolerance),
          inverse_cell(1.0f / (tolerance >= 0.1f ? 2 * tolerance : 0.2f)) {}

    // The two cells nearest to v; they wrap at the ends of the range.
    static void near_cells(float v, i32 out[2]) {
        // 3.2 gives cells 2 and 3, and 3.7 gives 3 and 4. The arithmetic is unsigned because
        // signed overflow at the range ends would be undefined.
        const u32 c = u32(cell_of(v));
        out[0] = i32(v - std::floor(v) < 0.5f ? c - 1 : c);
        out[1] = i32(u32(out[0]) + 1);
    }

    // `around` selects the four cells to search; `first` and `second` are compared with the stored
    // a and b. A hit writes the link into both polygons.
    bool probe(const OpenEdge &e, const Vector3 &around, const Vector3 &first, const Vector3 &second) {
        i32 xs[2], ys[2];
        near_cells(around.x * inverse_cell, xs);
        near_cells(around.y * inverse_cell, ys);
        for (i32 x : xs)
            for (i32 y : ys) {
                const u32 at = cells.find(cell_key(x, y));
                if (at == tarrowen::HASH_MAP_END) continue;
                for (u32 k = cells.entries[at].value; k != 0xFFFFFFFF; k = entries[k].next) {
                    const EdgeEntry &o = entries[k];
                    if (o.source == e.source) continue;
                    // The distance includes z although the grid does not, which keeps edges on
                    // stacked floors apart.
                    if (distance_squared(first, o.a) < t2 && distance_squared(second, o.b) < t2) {
                        polygons[e.polygon].neighbours[e.slot] = u16(o.polygon);
                        polygons[o.polygon].neighbours[o.slot] = u16(e.polygon);
                        return true;
                    }
                }
            }
        return false;
    }

    void link(const OpenEdge &e) {
        const Polygon &p = polygons[e.polygon];
        Vector3 a = vertices[p.corners[e.slot]], b = vertices[p.corners[edge_end(p, e.slot)]];
        // Two polygons sharing a border run along it in opposite directions. Ordering the ends by
        // x gives both (0,0)-(2,0) and (2,0)-(0,0) the same a.
        if (b.x < a.x) {
            const Vector3 t = a;
            a = b;
            b = t;
        }
        if (probe(e, a, a, b)) return;
        // When the ends differ in x by no more than the tolerance, small offsets can order the
        // partner's ends the other way round, so the swapped pairing is tried too.
        const float dx = a.x - b.x;
        if (dx * dx <= t2 && probe(e, b, b, a)) return;
        // Only an unmatched edge is stored, under the cell of its a alone; probe covers the
        // surrounding cells. The old head is read before the new entry replaces it.
        const u64 key = cell_key(cell_of(a.x * inverse_cell), cell_of(a.y * inverse_cell));
        const u32 at = cells.find(key);
        const u32 head = at == tarrowen::HASH_MAP_END ? 0xFFFFFFFF : cells.entries[at].value;
        entries.push_back({e.source, e.polygon, e.slot, a, b, head});
        cells[key] = entries.size() - 1;
    }
};

struct TreeNode {
    float box[4]; // min x, min y, max x, max y
    u32 children[2];
    u32 parent;
    i32 polygon; // -1 inner
};

// A queued proposal to join node with partner. It may be out of date when popped.
struct Candidate {
    float area;
    u32 node, partner;
};

bool candidate_less(const Candidate &a, const Candidate &b) {
    return a.area < b.area || (a.area == b.area && a.node < b.node);
}

// out may be the same array as a or b, since each element depends only on those at its own index.
void union_box(const float a[4], const float b[4], float out[4]) {
    out[0] = a[0] < b[0] ? a[0] : b[0];
    out[1] = a[1] < b[1] ? a[1] : b[1];
    out[2] = a[2] > b[2] ? a[2] : b[2];
    out[3] = a[3] > b[3] ? a[3] : b[3];
}

// Boxes of huge or non-numeric coordinates sort last.
float area(const float b[4]) {
    const float a = (b[2] - b[0]) * (b[3] - b[1]);
    return a == a ? a : BIG;
}

using CandidateHeap = tarrowen::MinHeap<Candidate, candidate_less>;

// The parentless node (other than `node`) whose union box with it has the least area.
Candidate best_partner(const Array<TreeNode> &nodes, const Array<u32> &roots, u32 node) {
    Candidate best = {BIG, node, NO_NODE};
    for (u32 r : roots) {
        if (r == node || nodes[r].parent != NO_NODE) continue;
        float box[4];
        union_box(nodes[node].box, nodes[r].box, box);
        const float a = area(box);
        // The first node is taken whatever its area, so even an infinite box gets a partner. Equal
        // areas go to the lower index, which keeps the result deterministic.
        if (best.partner == NO_NODE || a < best.area || (a == best.area && r < best.partner))
            best.area = a, best.partner = r;
    }
    return best;
}

// Builds the tree over one leaf per polygon and returns its root.
u32 build_tree(Allocator &scratch, const Array<Polygon> &polygons, const Array<Vector3> &vertices,
               Array<TreeNode> &nodes) {
    for (u32 i = 0; i < polygons.size(); ++i) {
        const Polygon &p = polygons[i];
        // The inverted box lets the first corner set all four sides. Leaves go in first, so tree
        // node i is polygon i.
        TreeNode leaf = {{BIG, BIG, -BIG, -BIG}, {NO_NODE, NO_NODE}, NO_NODE, i32(i)};
        for (u32 j = 0, n = corner_count(p); j < n; ++j) {
            const Vector3 &v = vertices[p.corners[j]];
            float point[4] = {v.x, v.y, v.x, v.y};
            union_box(leaf.box, point, leaf.box);
        }
        nodes.push_back(leaf);
    }
    // The parentless nodes, with joined ones dropped lazily.
    Array<u32> roots(scratch);
    for (u32 i = 0; i < nodes.size(); ++i)
        roots.push_back(i);
    CandidateHeap heap(scratch);
    for (u32 i = 0; i < polygons.size(); ++i)
        heap.push(best_partner(nodes, roots, i));
    u32 since_compaction = 0;
    while (heap.items.size() > 1) {
        const Candidate c = heap.pop();
        if (nodes[c.node].parent != NO_NODE) continue;
        // The stored partner may have been joined since, or a new inner node may fit better. The
        // join happens only if the fresh answer names the same partner; otherwise the node is
        // queued again under its new key.
        const Candidate now = best_partner(nodes, roots, c.node);
        // The only parentless node left is the root; the rest of the heap is stale. (Stopping here
        // rather than pushing it back also ends the loop when stale keys are infinite.)
        if (now.partner == NO_NODE) return c.node;
        if (now.partner != c.partner) {
            heap.push(now);
            continue;
        }
        TreeNode inner = {{0, 0, 0, 0}, {c.node, c.partner}, NO_NODE, -1};
        union_box(nodes[c.node].box, nodes[c.partner].box, inner.box);
        const u32 index = nodes.size();
        nodes.push_back(inner);
        nodes[c.node].parent = index;
        nodes[c.partner].parent = index;
        roots.push_back(index);
        // The node's own area is a lower bound for any union with it, so it surfaces early enough.
        // The missing partner forces a fresh search at that point.
        heap.push({area(inner.box), index, NO_NODE});
        if (++since_compaction * 2 > roots.size()) {
            u32 kept = 0;
            for (u32 r : roots)
                if (nodes[r].parent == NO_NODE) roots[kept++] = r;
            roots.resize(kept);
            since_compaction = 0;
        }
    }
    // Each parentless node keeps a heap entry, so the last one left is the root. A single polygon
    // gets here without entering the loop, as leaf 0.
    return heap.items[0].node;
}

// Preorder, with each inner node's value the first index after its subtree.
void flatten(Allocator &scratch, const Array<TreeNode> &nodes, u32 root, BoxNode *out) {
    Array<u32> index(scratch); // tree node -> flat index
    index.resize(nodes.size());
    Array<u32> stack(scratch);
    stack.push_back(root);
    u32 at = 0;
    while (!stack.empty()) {
        const u32 n = stack.back();
        stack.pop_back();
        const TreeNode &t = nodes[n];
        index[n] = at;
        // Inner nodes start as "nothing follows", which remains true for the root and its chain of
        // right children.
        out[at++] = {t.box[0], t.box[1], t.box[2], t.box[3], t.polygon >= 0 ? t.polygon : i32(0x80000000)};
        if (t.polygon < 0) {
            // The right child is pushed first so that the left one is popped next and directly
            // follows its parent.
            stack.push_back(t.children[1]);
            stack.push_back(t.children[0]);
        }
    }
    for (u32 n = 0; n < nodes.size(); ++n) {
        const TreeNode &x = nodes[n];
        if (x.polygon >= 0) continue;
        // A left subtree ends where its right sibling begins, and so does each inner node down its
        // chain of right children. If the root's left child holds two leaves and its right child
        // is a leaf, the flat order is root 0, left 1, leaves 2 and 3, right 4, and the left child
        // gets -4.
        const i32 skip = -i32(index[x.children[1]]);
        for (u32 k = x.children[0]; nodes[k].polygon < 0; k = nodes[k].children[1])
            out[index[k]].value = skip;
    }
}

void refuse(char *error, u32 error_size, const char *format, u64 polygons, u64 vertices) {
    if (error && error_size) snprintf(error, error_size, format, polygons, vertices);
}

} // namespace

// Every entry of blocks must point to a block with valid indices, as headers and links are read
// directly. The caller owns the returned memory, which comes from `a`.
void *Mesh::merge(Allocator &a, u32 count, const void *const *blocks, const Matrix4x4 *poses, float tolerance,
                  char *error, u32 error_size) {
    u64 total_polygons = 0, total_vertices = 0;
    for (u32 k = 0; k < count; ++k) {
        const BlockHeader &h = *static_cast<const BlockHeader *>(blocks[k]);
        total_polygons += h.polygon_count;
        total_vertices += h.vertex_count;
    }
    // Checked before any copying: staying below 0xFFFF keeps each merged index distinct from NONE
    // and lets the u16 offsets hold.
    if (total_polygons >= MAX_ELEMENTS || total_vertices >= MAX_ELEMENTS) {
        refuse(error, error_size,
               "The merged navigation mesh would have %llu polygons and %llu vertices; 16-bit indices hold "
               "fewer than 65535 of each",
               total_polygons, total_vertices);
        return nullptr;
    }
    tarrowen::TempAllocator scratch;
    Array<Polygon> polygons(scratch);
    Array<Vector3> vertices(scratch);
    Array<OpenEdge> open(scratch);
    polygons.reserve(u32(total_polygons));
    vertices.reserve(u32(total_vertices));
    for (u32 k = 0; k < count; ++k) {
        const Mesh source(scratch, poses[k], blocks[k]);
        const BlockHeader &h = source.header();
        // Taken before this block's elements are appended: after a block of four vertices, corner
        // 1 of the next becomes 5.
        const u16 vertex_offset = u16(vertices.size()), polygon_offset = u16(polygons.size());
        for (u32 i = 0; i < h.vertex_count; ++i)
            vertices.push_back(tarrowen::math::transform_point(poses[k], source.vertex(i)));
        for (u32 i = 0; i < h.polygon_count; ++i) {
            Polygon p = source.polygon(i);
            // Slots after the list's end are not corners, whatever they hold.
            const u32 corners = corner_count(p);
            for (u32 j = 0; j < 6; ++j) {
                if (p.corners[j] != NONE) p.corners[j] = u16(p.corners[j] + vertex_offset);
                if (p.neighbours[j] != NONE) p.neighbours[j] = u16(p.neighbours[j] + polygon_offset);
                // polygons.size() is the index p is about to get, so this must come before the
                // push_back.
                if (j < corners && p.neighbours[j] == NONE) open.push_back({k, polygons.size(), j});
            }
            polygons.push_back(p);
        }
    }
    {
        Linker linker(scratch, polygons, vertices, tolerance);
        for (const OpenEdge &e : open)
            linker.link(e);
    }
    Array<TreeNode> tree(scratch);
    u32 root = NO_NODE;
    // Without polygons there are no nodes either, and the tree lookups answer -1 for such a block.
    if (!polygons.empty()) root = build_tree(scratch, polygons, vertices, tree);
    const u32 node_count = tree.size();
    const u64 bytes = block_size(polygons.size(), vertices.size(), node_count);
    tarrowen::u8 *out = static_cast<tarrowen::u8 *>(a.allocate(bytes, 4).pointer);
    const BlockHeader h = {polygons.size(), vertices.size(), node_count};
    memcpy(out, &h, sizeof h);
    u64 at = BLOCK_HEADER_SIZE;
    if (!polygons.empty()) memcpy(out + at, polygons.data(), 24ull * polygons.size());
    at += 24ull * polygons.size();
    if (!vertices.empty()) memcpy(out + at, vertices.data(), 12ull * vertices.size());
    at += 12ull * vertices.size();
    // Written straight into the output, whose 4-byte alignment and multiple-of-4 offsets suit
    // BoxNode.
    if (node_count) flatten(scratch, tree, root, reinterpret_cast<BoxNode *>(out + at));
    return out;
}

} // namespace navigation
