/*
 * Answers box queries on a packed triangle tree and validates such a tree beforehand. The query
 * follows offsets, skip links and leaf ranges as they stand, so a tree has to pass the check
 * before it is queried. Both walk the nodes by rising index, but the query jumps over subtrees
 * while the check looks at each node in turn.
 */
#include "engine/geometry/mesh_geometry/triangle_tree.h"

#include <cmath>

namespace tarrowen::mesh_geometry {

namespace {

const u32 *header(const void *tree) {
    return static_cast<const u32 *>(tree);
}

const TriangleTreeNode *nodes(const void *tree) {
    return reinterpret_cast<const TriangleTreeNode *>(static_cast<const u8 *>(tree) + header(tree)[1]);
}

const u32 *entries(const void *tree) {
    return reinterpret_cast<const u32 *>(static_cast<const u8 *>(tree) + header(tree)[2]);
}

} // namespace

bool boxes_overlap(const float a[6], const float b[6]) {
    for (u32 k = 0; k < 3; ++k) {
        const float centre_a = (a[k] + a[k + 3]) * 0.5f, centre_b = (b[k] + b[k + 3]) * 0.5f;
        const float half_a = (a[k + 3] - a[k]) * 0.5f, half_b = (b[k + 3] - b[k]) * 0.5f;
        // Written as a negated <= so that a NaN in either box counts as no overlap.
        if (!(std::fabs(centre_a - centre_b) <= half_a + half_b)) return false;
    }
    return true;
}

void triangle_tree_query(Array<u32> &out, const void *tree, const float box[6]) {
    const u32 count = header(tree)[0];
    const TriangleTreeNode *n = nodes(tree);
    const u32 *e = entries(tree);
    u32 i = 0;
    while (i < count) {
        const TriangleTreeNode &node = n[i];
        const bool overlaps = boxes_overlap(node.min, box);
        if (node.first < 0) {
            // With first = -7, a hit goes on to the child at i + 1 and a miss jumps to node 7.
            // Widening to 64 bits keeps the negation defined for the lowest i32.
            i = overlaps ? i + 1 : u32(-i64(node.first));
            continue;
        }
        if (overlaps && node.end > node.first) {
            // Entries are copied whole, material slot bits included. Only the leaf's box was
            // tested, so the results are candidates.
            out.reserve(out.size() + u32(node.end - node.first));
            for (i32 k = node.first; k < node.end; ++k)
                out.push_back(e[k]);
        }
        ++i;
    }
}

const char *check_triangle_tree(const void *tree, u64 size, const TriangleTreeBounds &bounds) {
    if (size < 12) return "has a triangle tree shorter than its header";
    const u32 *h = header(tree);
    const u32 count = h[0], node_offset = h[1], entry_offset = h[2];
    // The offsets are compared with the size first, so the subtraction cannot wrap; the product is
    // taken in 64 bits so that it cannot either.
    if (node_offset % 4 || entry_offset % 4 || node_offset > size || entry_offset > size ||
        u64(count) * sizeof(TriangleTreeNode) > size - node_offset)
        return "has triangle tree arrays outside its data";
    // The header holds no entry count, so entries are taken to run to the end of the data: 100
    // bytes with an entry offset of 80 give 5.
    const u64 entry_count = (size - entry_offset) / 4;
    const u32 triangles = bounds.index_count / 3;
    const TriangleTreeNode *n = nodes(tree);
    const u32 *e = entries(tree);
    for (u32 i = 0; i < count; ++i) {
        const TriangleTreeNode &node = n[i];
        if (node.first < 0) {
            // A skip that does not move forward would walk forever.
            const i64 next = -i64(node.first);
            // A link equal to the count is allowed: it ends the query's walk.
            if (next <= i64(i) || next > i64(count))
                return "has a triangle tree node skipping backwards or past the nodes";
            continue;
        }
        if (node.end < node.first || u64(node.end) > entry_count)
            return "has a triangle tree leaf outside its entries";
        for (i32 k = node.first; k < node.end; ++k) {
            const u32 t = e[k] & TRIANGLE_INDEX_MASK;
            if (t >= triangles) return "has a triangle tree entry past the triangles";
            // Without CPU indices only the triangle number can be checked.
            for (u32 c = 0; c < 3 && (bounds.indices16 || bounds.indices32); ++c) {
                const u32 v = bounds.indices16 ? bounds.indices16[3 * t + c] : bounds.indices32[3 * t + c];
                if (v >= bounds.vertex_count)
                    return "has a triangle tree triangle with an index past the vertices";
            }
        }
    }
    return nullptr;
}

} // namespace tarrowen::mesh_geometry
