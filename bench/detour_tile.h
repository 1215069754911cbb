// One Detour tile over triangles given in Detour's units (cs 0.32, ch 0.1, y up), with the query
// object over it, for the navigation benchmarks that compare with Detour.
#pragma once

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <cstdlib>
#include <vector>

namespace navbench {

// polys: per triangle three vertex indices, then three neighbour entries. Aborts on failure: a
// benchmark cannot run without its reference.
inline void CreateDetourTile(std::vector<unsigned short> &verts, std::vector<unsigned short> &polys,
                             float extent, dtNavMesh *&mesh, dtNavMeshQuery *&query) {
    const int polyCount = int(polys.size() / 6);
    std::vector<unsigned short> flags(polyCount, 1);
    std::vector<unsigned char> areas(polyCount, 0);
    dtNavMeshCreateParams params{};
    params.verts = verts.data();
    params.vertCount = int(verts.size() / 3);
    params.polys = polys.data();
    params.polyFlags = flags.data();
    params.polyAreas = areas.data();
    params.polyCount = polyCount;
    params.nvp = 3;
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

} // namespace navbench
