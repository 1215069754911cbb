// One Detour tile over triangles given in Detour's units (cs 0.32, ch 0.1, y up), with the query
// object over it, for the navigation benchmarks that compare with Detour.
#pragma once

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include "navigation/support/testmesh.h"

#include <array>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace navbench {

// polys: per polygon nvp vertex indices (three by default), then nvp neighbour entries; areas: per
// polygon, or empty for area 0 everywhere. Aborts on failure: a benchmark cannot run without its
// reference.
inline void CreateDetourTile(std::vector<unsigned short> &verts, std::vector<unsigned short> &polys,
                             float extent, dtNavMesh *&mesh, dtNavMeshQuery *&query,
                             std::vector<unsigned char> areas = {}, int nvp = 3) {
    const int polyCount = int(polys.size() / (2 * nvp));
    std::vector<unsigned short> flags(polyCount, 1);
    if (areas.empty()) areas.assign(size_t(polyCount), 0);
    if (areas.size() != size_t(polyCount)) std::abort();
    dtNavMeshCreateParams params{};
    params.verts = verts.data();
    params.vertCount = int(verts.size() / 3);
    params.polys = polys.data();
    params.polyFlags = flags.data();
    params.polyAreas = areas.data();
    params.polyCount = polyCount;
    params.nvp = nvp;
    params.bmax[0] = params.bmax[2] = extent;
    params.bmax[1] = 10.0f;
    params.cs = 0.32f;
    params.ch = 0.1f;
    params.walkableHeight = 1.8f;
    params.walkableRadius = 0.4f;
    params.walkableClimb = 0.5f;
    params.buildBvTree = true;
    unsigned char *data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size)) std::abort();
    mesh = dtAllocNavMesh();
    if (dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA))) std::abort();
    query = dtAllocNavMeshQuery();
    if (dtStatusFailed(query->init(mesh, 2048))) std::abort();
}

// The kit's triangles as Detour polygons of three: y up, a quarter pixel per cs unit, altitude in
// ch units, winding flipped (Detour winds clockwise seen from above). Two triangles that share an
// edge's ends at the same height are neighbours; every other edge is a wall (0xffff: 0 would link
// it to polygon 0).
inline void DetourPolysFromTestMesh(const navtest::TestMesh &mesh, std::vector<unsigned short> &verts,
                                    std::vector<unsigned short> &polys) {
    using Key = std::array<unsigned short, 6>; // from, to
    std::map<Key, std::pair<int, int>> edges;  // -> polygon, side
    for (const navtest::TestCell &c : mesh.cells)
        for (const navtest::TestFloor &floor : c.floors) {
            const unsigned short first = static_cast<unsigned short>(verts.size() / 3);
            for (const auto &v : floor.vertices) {
                verts.push_back(static_cast<unsigned short>((c.x * 32 + v.x) * 4));      // cs = 0.32
                verts.push_back(static_cast<unsigned short>(v.altitude * 10.0f + 0.5f)); // ch = 0.1
                verts.push_back(static_cast<unsigned short>((c.y * 32 + v.y) * 4));
            }
            for (const auto &t : floor.triangles) {
                const unsigned short v[3] = {static_cast<unsigned short>(first + t[0]),
                                             static_cast<unsigned short>(first + t[2]),
                                             static_cast<unsigned short>(first + t[1])};
                const int poly = int(polys.size() / 6);
                polys.insert(polys.end(), v, v + 3);
                polys.insert(polys.end(), 3, 0xffff);
                for (int k = 0; k < 3; ++k) {
                    const unsigned short a = v[k], b = v[(k + 1) % 3];
                    edges[{verts[3 * a], verts[3 * a + 1], verts[3 * a + 2], verts[3 * b], verts[3 * b + 1],
                           verts[3 * b + 2]}] = {poly, k};
                }
            }
        }
    for (const auto &[key, owner] : edges) {
        const auto other = edges.find({key[3], key[4], key[5], key[0], key[1], key[2]});
        if (other != edges.end())
            polys[size_t(owner.first) * 6 + 3 + size_t(owner.second)] =
                static_cast<unsigned short>(other->second.first);
    }
}

} // namespace navbench
