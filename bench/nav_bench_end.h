#pragma once
// A query end at the centre of one of our triangles, with Detour's polygon under it: what the
// path finding benches hand both sides, found before timing.

#include "navigation/support/activemesh.h"

#include "wendralruntime/navmesh/identifiers/navhalfedgeptr.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/navmesh/navfloor.h"

#include <recastnavigation/DetourNavMeshQuery.h>

#include <cstdlib>

namespace navbench {

struct End {
    Ostra::NavTriangleRawPtr triangle;
    Ostra::Vec3f position;
    dtPolyRef poly = 0;
};

// Triangle `triangleIndex` (taken modulo the floor's count: a holed ground has fewer) of floor
// `floorIndex` in `cell`; a centre Detour has no polygon under ends the bench.
inline End LocateTriangleCentre(Ostra::Database &database, const dtNavMeshQuery &query,
                                const dtQueryFilter &filter, Ostra::CellPos cell, Ostra::u32 floorIndex,
                                Ostra::u32 triangleIndex) {
    End end;
    Ostra::NavFloor *floor = navtest::ActiveFloor(database, cell, floorIndex);
    triangleIndex %= floor->GetTriangleCount();
    end.triangle = Ostra::NavTriangleRawPtr{floor, triangleIndex};
    Ostra::Vec3f a, b, c;
    Ostra::NavHalfEdgeRawPtr(floor, 3 * triangleIndex).GetTriangleVerticesPos3f(a, b, c);
    end.position = Ostra::Vec3f{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
    const float centre[3] = {end.position.x, end.position.z, end.position.y};
    const float halfExtents[3] = {0.1f, 0.5f, 0.1f};
    float nearest[3];
    query.findNearestPoly(centre, halfExtents, &filter, &end.poly, nearest);
    if (!end.poly) std::abort();
    return end;
}

} // namespace navbench
