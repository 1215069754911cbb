// The mesh the ray benchmarks walk, for our queries and for Detour's raycast over the same
// triangles: 64 x 64 cells of 2 x 2 squares (eight triangles a cell), one cell in seven missing a
// square, which makes walls inside the mesh. Detour gets the triangles as one tile, with the
// neighbour links matched by edge ends.
#pragma once

// The test kit writes the mesh.
#include "navigation/support/activemesh.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/database/database.h"

#include "detour_tile.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace navbench {

constexpr int CellCount = 64;
constexpr float PixelSize = 1.28f; // 0.01 units per coordinate, 128 coordinates a pixel
constexpr float CellSize = 32 * PixelSize;

inline bool HasHole(int x, int y) {
    return (x * 5 + y * 3) % 7 == 0;
}

struct Ray {
    Ostra::Vec3f start, end;
};

struct RayScene {
    navtest::BlobImage image;
    std::unique_ptr<Ostra::Database> database;
    dtNavMesh *detourMesh = nullptr;
    dtNavMeshQuery *detourQuery = nullptr;
    // Short rays inside one cell, long rays over about a hundred triangles, rays towards the
    // mesh's outer border.
    std::vector<Ray> shortRays, longRays, wallRays;

    RayScene() {
        Ostra::BaseSystemConfig config;
        Ostra::BaseSystem::Init(config);
        navtest::TestMesh mesh;
        for (int y = 0; y < CellCount; ++y)
            for (int x = 0; x < CellCount; ++x) {
                navtest::TestFloor &ground = mesh.AddFloor(x, y);
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i)
                        if (!(HasHole(x, y) && i == 1 && j == 1))
                            ground.AddSquare(16 * i, 16 * j, 16 * i + 16, 16 * j + 16);
            }
        image = mesh.Build();
        database = std::make_unique<Ostra::Database>();
        database->SetupGenMetrics(mesh.parameters);
        navtest::InsertActiveElement(*database, image);
        navtest::LinkActiveFloors(*database);
        BuildDetour(mesh);

        std::mt19937 random(11);
        std::uniform_real_distribution<float> inCell(1.0f, 15.0f);
        std::uniform_int_distribution<int> cell(8, CellCount - 9);
        std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
        auto start = [&]() { // the lower-left square of a cell, which is never missing
            return Ostra::Vec3f{(cell(random) * 32 + inCell(random)) * PixelSize,
                                (cell(random) * 32 + inCell(random)) * PixelSize, 0.0f};
        };
        for (int i = 0; i < 1024; ++i) {
            const Ostra::Vec3f s = start();
            const float a = angle(random);
            shortRays.push_back({s, {s.x + 12.0f * std::cos(a), s.y + 12.0f * std::sin(a), 0.0f}});
            const Ostra::Vec3f l = start();
            longRays.push_back(
                {l, {l.x + 16 * CellSize * std::cos(a), l.y + 16 * CellSize * std::sin(a), 0.0f}});
            const Ostra::Vec3f w{(CellCount - 2) * CellSize + inCell(random) * PixelSize, s.y, 0.0f};
            wallRays.push_back({w, {w.x + 3 * CellSize, w.y + CellSize * std::sin(a), 0.0f}});
        }
    }

    void BuildDetour(const navtest::TestMesh &mesh) {
        std::vector<unsigned short> verts, polys;
        DetourPolysFromTestMesh(mesh, verts, polys);
        CreateDetourTile(verts, polys, CellCount * CellSize, detourMesh, detourQuery);
    }

    // Detour's raycast from a located start polygon; true when the ray reached its end.
    bool DetourRay(const Ray &ray) const {
        static const dtQueryFilter filter;
        const float halfExtents[3] = {0.1f, 0.5f, 0.1f};
        const float start[3] = {ray.start.x, ray.start.z, ray.start.y};
        const float end[3] = {ray.end.x, ray.end.z, ray.end.y};
        dtPolyRef ref = 0;
        float nearest[3];
        detourQuery->findNearestPoly(start, halfExtents, &filter, &ref, nearest);
        if (!ref) return false;
        float t = 0.0f, normal[3];
        int count = 0;
        detourQuery->raycast(ref, start, end, &filter, &t, normal, nullptr, &count, 0);
        return t == FLT_MAX;
    }
};

inline RayScene &GetRayScene() {
    static RayScene scene;
    return scene;
}

// Detour's side of every ray case: the share of rays that reach their end.
inline void RunDetourRays(benchmark::State &state, const std::vector<Ray> &rays) {
    RayScene &scene = GetRayScene();
    size_t i = 0, reached = 0;
    for (auto _ : state)
        reached += scene.DetourRay(rays[i++ & 1023]);
    state.counters["reached"] = double(reached) / double(state.iterations());
}

} // namespace navbench
