#pragma once

#include "engine/physics/navigation_mesh.h"

#include <cstring>
#include <vector>

namespace tarrowen::test {

// Writes an engine navigation data block from polygons and vertices, with the box-tree nodes
// given or none.
struct NavigationBlockWriter {
    struct Polygon {
        std::vector<u16> corners;
        std::vector<u16> neighbours; // missing slots are open
    };
    std::vector<Vector3> vertices;
    std::vector<Polygon> polygons;
    std::vector<navigation::BoxNode> nodes;

    // 4-byte aligned storage.
    std::vector<u32> write() const {
        const u64 bytes =
            navigation::block_size(u32(polygons.size()), u32(vertices.size()), u32(nodes.size()));
        std::vector<u32> out((bytes + 3) / 4, 0);
        u8 *b = reinterpret_cast<u8 *>(out.data());
        const u32 counts[3] = {u32(polygons.size()), u32(vertices.size()), u32(nodes.size())};
        memcpy(b, counts, 12);
        u8 *at = b + 12;
        for (const Polygon &p : polygons) {
            navigation::Polygon r;
            memset(&r, 0xFF, sizeof r);
            for (size_t j = 0; j < p.corners.size() && j < 6; ++j)
                r.corners[j] = p.corners[j];
            for (size_t j = 0; j < p.neighbours.size() && j < 6; ++j)
                r.neighbours[j] = p.neighbours[j];
            memcpy(at, &r, 24);
            at += 24;
        }
        if (!vertices.empty()) memcpy(at, vertices.data(), 12 * vertices.size());
        at += 12 * vertices.size();
        if (!nodes.empty()) memcpy(at, nodes.data(), 20 * nodes.size());
        return out;
    }

    // A W x H grid of unit quads at z = 0 from (0, 0), linked to their neighbours; no tree.
    static NavigationBlockWriter grid(u32 w, u32 h) {
        NavigationBlockWriter g;
        for (u32 y = 0; y <= h; ++y)
            for (u32 x = 0; x <= w; ++x)
                g.vertices.push_back({float(x), float(y), 0});
        auto v = [&](u32 x, u32 y) { return u16(y * (w + 1) + x); };
        auto q = [&](i32 x, i32 y) {
            return x < 0 || y < 0 || x >= i32(w) || y >= i32(h) ? u16(0xFFFF) : u16(y * i32(w) + x);
        };
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
                g.polygons.push_back({{v(x, y), v(x + 1, y), v(x + 1, y + 1), v(x, y + 1)},
                                      {q(i32(x), i32(y) - 1), q(i32(x) + 1, i32(y)), q(i32(x), i32(y) + 1),
                                       q(i32(x) - 1, i32(y))}});
        return g;
    }
};

} // namespace tarrowen::test
