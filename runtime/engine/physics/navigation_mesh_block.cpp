/*
 * Defines the size of a navigation block and decides whether raw bytes can be used as one.
 * check_block goes from the outside in: alignment and size first, then polygons, then tree nodes,
 * each step reading only what earlier ones proved present. Queries follow the stored indices on
 * the strength of this check.
 */
#include "engine/physics/navigation_mesh.h"

#include <cstring>

// The data block is stored without a signature, so every index in it is checked before a query
// follows one.
namespace navigation {

// The 64-bit factors keep large counts from wrapping. Two polygons, four vertices and three nodes
// need 12 + 48 + 48 + 60 = 168 bytes.
u64 block_size(u32 polygons, u32 vertices, u32 nodes) {
    return BLOCK_HEADER_SIZE + 24ull * polygons + 12ull * vertices + 20ull * nodes;
}

const void *empty_block() {
    alignas(4) static const u32 empty[3] = {0, 0, 0};
    return empty;
}

const char *check_block(const void *data, u64 size) {
    if (reinterpret_cast<uintptr_t>(data) & 3) return "has navigation data that is not 4-byte aligned";
    if (size < BLOCK_HEADER_SIZE) return "has navigation data shorter than its counts";
    // Bytes beyond the needed size are accepted.
    BlockHeader h;
    memcpy(&h, data, sizeof h);
    if (block_size(h.polygon_count, h.vertex_count, h.node_count) > size)
        return "has navigation data shorter than its counts need";
    const tarrowen::u8 *bytes = static_cast<const tarrowen::u8 *>(data);
    const Polygon *polygons = reinterpret_cast<const Polygon *>(bytes + BLOCK_HEADER_SIZE);
    for (u32 i = 0; i < h.polygon_count; ++i) {
        const Polygon &p = polygons[i];
        const u32 n = corner_count(p);
        // normal_of reads the first three corners unconditionally.
        if (n < 3) return "has a navigation polygon of fewer than three corners";
        for (u32 j = 0; j < n; ++j)
            if (p.corners[j] >= h.vertex_count) return "has a navigation polygon corner past the vertices";
        for (u32 j = 0; j < 6; ++j) {
            if (p.neighbours[j] == NONE) continue;
            if (p.neighbours[j] >= h.polygon_count)
                return "has a navigation polygon neighbour past the polygons";
            // Such a link would make portal_midpoint use an unused corner slot as a vertex index.
            if (j >= n) return "has a navigation polygon neighbour across an edge it does not have";
        }
    }
    const BoxNode *nodes = reinterpret_cast<const BoxNode *>(
        bytes + BLOCK_HEADER_SIZE + 24ull * h.polygon_count + 12ull * h.vertex_count);
    for (u32 i = 0; i < h.node_count; ++i) {
        // A skip equal to node_count is allowed and ends the walk. At node 2, -2 is refused
        // because it leads back to itself, while -3 is fine.
        const i32 v = nodes[i].value;
        if (v >= 0 && u32(v) >= h.polygon_count) return "has a navigation tree leaf past the polygons";
        // A skip that does not go forward would walk the tree for ever.
        if (v < 0 && v != i32(0x80000000) && (u32(-v) > h.node_count || u32(-v) <= i))
            return "has a navigation tree skip index past its nodes";
    }
    return nullptr;
}

} // namespace navigation
