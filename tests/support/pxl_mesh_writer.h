/*
 * Builds mesh byte blocks by appending to a vector: a four-byte tag, words with the counts, then
 * the arrays in a fixed order. Zero padding keeps the array ends on four-byte boundaries where
 * element sizes could break them. Input is written as given, without checking indices or counts
 * against each other. The tetrahedron helpers supply matching parts for `convex_mesh`.
 */
#pragma once

// Writes the physics layer's cooked mesh bytes (platform/pxl/README.md) for fixtures and data writers.
#include <cstdint>
#include <cstring>
#include <vector>

namespace pxl_mesh_writer {

struct Vec3 {
    float x, y, z;
};

// A face takes `vertex_count` entries of the shared index list, starting at `index_base`.
struct Polygon {
    float plane[4];
    uint16_t vertex_count;
    uint16_t index_base;
};

inline void put(std::vector<uint8_t> &out, const void *data, size_t size) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    out.insert(out.end(), p, p + size);
}
inline void put_u32(std::vector<uint8_t> &out, uint32_t v) {
    put(out, &v, 4);
}
// Pads by the vector's whole length, so the block must start at its first byte. A length of 38
// grows to 40; 40 stays.
inline void pad4(std::vector<uint8_t> &out) {
    while (out.size() % 4)
        out.push_back(0);
}

// Triangle mesh: 16-bit indices when `small`; materials optional (one per triangle).
inline std::vector<uint8_t> triangle_mesh(const std::vector<Vec3> &vertices,
                                          const std::vector<uint32_t> &indices,
                                          const std::vector<uint16_t> &materials = {}, bool small = false) {
    std::vector<uint8_t> out;
    put(out, "PXLT", 4);
    put_u32(out, 1);
    // Bit 0 marks 16-bit indices and bit 1 the presence of materials, so a small mesh with
    // materials stores 3.
    put_u32(out, (small ? 1u : 0u) | (materials.empty() ? 0u : 2u));
    put_u32(out, uint32_t(vertices.size()));
    // The division drops a remainder while the loop below writes every index, so the list must
    // hold whole triangles.
    put_u32(out, uint32_t(indices.size() / 3));
    for (const Vec3 &v : vertices)
        put(out, &v, 12);
    for (uint32_t i : indices) {
        if (small) {
            // Keeps the low 16 bits only: index 65536 would become 0, so `small` suits meshes
            // whose indices stay below that.
            uint16_t s = uint16_t(i);
            put(out, &s, 2);
        } else {
            put_u32(out, i);
        }
    }
    // One small triangle's indices take 6 bytes, so 2 zero bytes follow before the materials.
    pad4(out);
    for (uint16_t m : materials)
        put(out, &m, 2);
    pad4(out);
    return out;
}

inline std::vector<uint8_t> convex_mesh(const std::vector<Vec3> &vertices,
                                        const std::vector<Polygon> &polygons,
                                        const std::vector<uint8_t> &indices) {
    std::vector<uint8_t> out;
    put(out, "PXLC", 4);
    put_u32(out, 1);
    put_u32(out, uint32_t(vertices.size()));
    put_u32(out, uint32_t(polygons.size()));
    put_u32(out, uint32_t(indices.size()));
    for (const Vec3 &v : vertices)
        put(out, &v, 12);
    for (const Polygon &p : polygons) {
        put(out, p.plane, 16);
        put(out, &p.vertex_count, 2);
        put(out, &p.index_base, 2);
    }
    put(out, indices.data(), indices.size());
    pad4(out);
    return out;
}

// The corner tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1) with its four faces.
inline std::vector<Vec3> tetrahedron_points() {
    return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
}
// Normals point outwards, and a point p on a face satisfies normal · p + plane[3] = 0: for (1, 0,
// 0) on the slanted face, 0.577 - 0.577 = 0.
inline std::vector<Polygon> tetrahedron_faces() {
    return {{{0, 0, -1, 0}, 3, 0},
            {{0, -1, 0, 0}, 3, 3},
            {{-1, 0, 0, 0}, 3, 6},
            {{0.577f, 0.577f, 0.577f, -0.577f}, 3, 9}};
}
// Three entries per face, in the order of the faces and wound to agree with their normals. The
// last face starts at 9 and reads 1, 2, 3.
inline std::vector<uint8_t> tetrahedron_indices() {
    return {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
}
// Comes to 20 + 48 + 80 + 12 = 160 bytes, with no padding needed.
inline std::vector<uint8_t> tetrahedron() {
    return convex_mesh(tetrahedron_points(), tetrahedron_faces(), tetrahedron_indices());
}

// Height-field samples, row by row: {i16 height, u8 material 0, u8 material 1}.
inline std::vector<uint8_t> height_samples(const std::vector<int16_t> &heights, uint8_t material = 0) {
    std::vector<uint8_t> out;
    for (int16_t h : heights) {
        // Each sample is 4 bytes, with the same material in both slots.
        put(out, &h, 2);
        out.push_back(material);
        out.push_back(material);
    }
    return out;
}

} // namespace pxl_mesh_writer
