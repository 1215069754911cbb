/*
 * Builds a random mesh with holes for each size, once in our database and once as a Detour tile,
 * then draws start and destination pairs and solves each with both path finders. The Scene
 * constructor does all of this in one pass, and GetScene hands out the finished scenes by
 * reference. Our positions have z up, so they are swapped to x, z, y at each Detour call. A side
 * that finds no path leaves its field of the pair empty, so users test raw and corridor first.
 */
#pragma once

// The holed meshes and the pairs of the channel benchmarks: 8 x 8 and 16 x 16 squares of 5.12 m
// with a fifth of the squares removed (fixed seed), 200 pairs of square centres each, with our raw
// path and Detour's corridor for each pair. Included once per benchmark program.
#include "detour_tile.h"
#include "nav_bench_mesh.h"

// The test kit writes the mesh.
#include "navigation/support/activemesh.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/queries/astarqueryimpl.h"
#include "wendralruntime/queries/utils/channelarraywork.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <memory>
#include <random>
#include <vector>

namespace navbench {

using namespace Ostra;

constexpr int SquarePixels = 4; // 5.12 m
constexpr u32 PairCount = 200;

struct Pair {
    Vec3f start, dest;
    dtPolyRef startPoly = 0, destPoly = 0;
    Ptr<Path> raw;                   // our path without channels, when found
    std::vector<dtPolyRef> corridor; // Detour's, when found
};

struct Scene {
    navtest::BlobImage image;
    std::unique_ptr<Database> database;
    dtNavMesh *detourMesh = nullptr;
    dtNavMeshQuery *detourQuery = nullptr;
    dtQueryFilter filter;
    std::vector<Pair> pairs;

    explicit Scene(int squares) {
        // Shared by all scenes, so the first one built starts the library and the second skips it.
        static bool started = false;
        if (!started) {
            BaseSystemConfig config;
            BaseSystem::Init(config);
            started = true;
        }
        // Holes and pairs come from this one sequence, so an extra draw anywhere shifts everything
        // after it and the recorded digests no longer match.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<std::pair<int, int>> kept;
        navtest::TestMesh mesh;
        // A cell is 32 pixels wide: 8 squares of 4 pixels give 1 cell a side, 16 give 2.
        const int cells = squares * SquarePixels / 32;
        for (int cy = 0; cy < cells; ++cy)
            for (int cx = 0; cx < cells; ++cx)
                mesh.AddFloor(cx, cy);
        for (int y = 0; y < squares; ++y)
            for (int x = 0; x < squares; ++x) {
                if (unit(random) < 0.2f) continue;
                const int px = x * SquarePixels, py = y * SquarePixels;
                // For x = 9, y = 2 of 16 squares, px = 36 and py = 8 give cell 1 and the local
                // corner (4, 8). No square straddles two cells, since 4 divides 32.
                navtest::TestFloor &floor = mesh.cells[size_t((py / 32) * cells + px / 32)].floors[0];
                floor.AddSquare(px % 32, py % 32, px % 32 + SquarePixels, py % 32 + SquarePixels);
                kept.push_back({x, y});
            }
        image = mesh.Build();
        database = std::make_unique<Database>();
        database->SetupGenMetrics(mesh.parameters);
        navtest::InsertActiveElement(*database, image);
        navtest::LinkActiveFloors(*database);
        std::vector<unsigned short> verts, polys;
        navbench::DetourPolysFromTestMesh(mesh, verts, polys);
        navbench::CreateDetourTile(verts, polys, cells * 32 * navbench::PixelSize, detourMesh, detourQuery,
                                   {});
        if (dtStatusFailed(detourQuery->init(detourMesh, 65535))) std::abort();

        std::uniform_int_distribution<size_t> pick(0, kept.size() - 1);
        const float side = SquarePixels * navbench::PixelSize;
        auto centre = [&](const std::pair<int, int> &s) {
            return Vec3f{(float(s.first) + 0.5f) * side, (float(s.second) + 0.5f) * side, 0.0f};
        };
        Ptr<AStarQuery<DefaultTraverseLogic>> query;
        query.Adopt(new AStarQuery<DefaultTraverseLogic>());
        std::vector<dtPolyRef> path(4096);
        // Counts stored pairs, not draws, as a draw of the same square twice is dropped. Pairs
        // without a path are kept.
        while (pairs.size() < PairCount) {
            Pair p;
            p.start = centre(kept[pick(random)]);
            p.dest = centre(kept[pick(random)]);
            if (p.start.x == p.dest.x && p.start.y == p.dest.y) continue;
            p.startPoly = Poly(p.start);
            p.destPoly = Poly(p.dest);
            query->BindToDatabase(database.get());
            query->Initialize(p.start, p.dest);
            query->m_propagationBoxExtent = 0.0f;
            query->PerformQueryBlocking(nullptr);
            if (query->GetResult() == AStarQueryResult_PathFound) p.raw = query->GetPath();
            const float s[3] = {p.start.x, p.start.z, p.start.y}, d[3] = {p.dest.x, p.dest.z, p.dest.y};
            int count = 0;
            const dtStatus status = detourQuery->findPath(p.startPoly, p.destPoly, s, d, &filter, path.data(),
                                                          &count, int(path.size()));
            // Detour also succeeds with a corridor that only gets near the goal, so the partial
            // flag and the last polygon are both tested.
            if (!dtStatusDetail(status, DT_PARTIAL_RESULT) && count > 0 && path[count - 1] == p.destPoly)
                p.corridor.assign(path.begin(), path.begin() + count);
            pairs.push_back(std::move(p));
        }
    }
    // Searches a box reaching 0.1 sideways and 0.5 up and down from the point, and aborts if no
    // polygon is there.
    dtPolyRef Poly(const Vec3f &at) {
        const float centre[3] = {at.x, at.z, at.y}, halfExtents[3] = {0.1f, 0.5f, 0.1f};
        float nearest[3];
        dtPolyRef poly = 0;
        detourQuery->findNearestPoly(centre, halfExtents, &filter, &poly, nearest);
        if (!poly) std::abort();
        return poly;
    }
};

Scene &GetScene(int squares) {
    // The first call builds both scenes, whichever size it asks for. Any size but 8 gets the large
    // one.
    static Scene small(8), large(16);
    return squares == 8 ? small : large;
}

} // namespace navbench
