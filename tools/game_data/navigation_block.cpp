/*
 * Checks the vertices and polygons, links polygons across shared edges, lays everything out as one
 * block and lets the engine's merge finish it. The first pass over the polygons must record all
 * edges before the second looks up neighbours, since a neighbour may come later in the list. A
 * failure at any step stops the build, while success leaves `error` as it was.
 */
#include "game_data/navigation_block.h"

#include "engine/physics/navigation_mesh.h"
#include "foundation/memory/memory_globals.h"

#include <cstring>
#include <map>
#include <utility>

namespace game_data {

using namespace tarrowen;

std::vector<u8> navigation_block(const std::vector<Vector3> &vertices,
                                 const std::vector<std::vector<u32>> &polygons, std::string &error) {
    if (vertices.size() >= navigation::MAX_ELEMENTS || polygons.size() >= navigation::MAX_ELEMENTS) {
        error = "the navigation mesh has more than 65534 vertices or polygons";
        return {};
    }
    std::vector<navigation::Polygon> records(polygons.size());
    // Each directed edge (from, to) -> its polygon and slot; a neighbour runs the edge the other way.
    std::map<std::pair<u32, u32>, std::pair<u32, u32>> edges;
    for (u32 i = 0; i < polygons.size(); ++i) {
        const std::vector<u32> &p = polygons[i];
        if (p.size() < 3 || p.size() > 6) {
            error = "polygon " + std::to_string(i + 1) + " has " + std::to_string(p.size()) +
                    " vertices (expected 3 to 6)";
            return {};
        }
        // Slots not written later stay 0xFFFF: the corners past the polygon's own count and the
        // edges without a neighbour.
        memset(&records[i], 0xFF, sizeof records[i]);
        for (u32 j = 0; j < p.size(); ++j) {
            if (p[j] >= vertices.size()) {
                error = "polygon " + std::to_string(i + 1) + " names vertex " + std::to_string(p[j]) +
                        ", past the " + std::to_string(vertices.size()) + " vertices (counted from 0)";
                return {};
            }
            records[i].corners[j] = u16(p[j]);
            edges[{p[j], p[(j + 1) % p.size()]}] = {i, j};
        }
    }
    for (u32 i = 0; i < polygons.size(); ++i) {
        const std::vector<u32> &p = polygons[i];
        for (u32 j = 0; j < p.size(); ++j) {
            // Polygons {0, 1, 2} and {2, 1, 3} share an edge: slot 1 of the first runs 1 to 2, so
            // the lookup of (2, 1) finds the second.
            const auto other = edges.find({p[(j + 1) % p.size()], p[j]});
            if (other != edges.end() && other->second.first != i)
                records[i].neighbours[j] = u16(other->second.first);
        }
    }
    const u64 bytes = navigation::block_size(u32(polygons.size()), u32(vertices.size()), 0);
    // Whole u32 words, rounded up, keep the block aligned for the counts at its front.
    std::vector<u32> flat((bytes + 3) / 4, 0);
    u8 *b = reinterpret_cast<u8 *>(flat.data());
    const u32 counts[3] = {u32(polygons.size()), u32(vertices.size()), 0};
    memcpy(b, counts, sizeof counts);
    if (!records.empty())
        memcpy(b + navigation::BLOCK_HEADER_SIZE, records.data(), records.size() * sizeof records[0]);
    if (!vertices.empty())
        memcpy(b + navigation::BLOCK_HEADER_SIZE + records.size() * sizeof records[0], vertices.data(),
               vertices.size() * sizeof vertices[0]);
    // Merging the block alone keeps its links and builds its tree.
    Allocator &a = memory_globals::default_allocator();
    const Matrix4x4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const void *source = flat.data();
    char reason[256] = "";
    void *merged = navigation::Mesh::merge(a, 1, &source, &identity, 0.0f, reason, sizeof reason);
    if (!merged) {
        error = reason;
        return {};
    }
    const u32 *w = static_cast<const u32 *>(merged);
    // The size is worked out again from the merged block's own counts, as the input was sized with
    // a third count of 0.
    const u64 size = navigation::block_size(w[0], w[1], w[2]);
    std::vector<u8> out(static_cast<const u8 *>(merged), static_cast<const u8 *>(merged) + size);
    // The merged block belongs to this function, so it is freed once copied.
    a.deallocate(merged);
    return out;
}

} // namespace game_data
