// Locating the triangle under a position: TriangleFromPosQuery beside Detour's findNearestPoly over
// the same triangles, built as one tile. The mesh is 64 x 64 cells of 2 x 2 squares (eight
// triangles a cell), one cell in eight with a second floor 3 units higher; a third of the points
// lie off the mesh. Both searches look only a little above and below the point.

#include "bench_ratio.h"
#include "detour_tile.h"
#include "nav_bench_mesh.h"

// The test kit writes the mesh.
#include "navigation/support/activemesh.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/queries/trianglefromposquery.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <memory>
#include <random>
#include <vector>

using namespace Ostra;

namespace {

constexpr int CellCount = 64;
constexpr float CellSize = 32 * navbench::PixelSize;

struct Scene {
    navtest::BlobImage image;
    std::unique_ptr<Database> database;
    dtNavMesh *detourMesh = nullptr;
    dtNavMeshQuery *detourQuery = nullptr;
    std::vector<Vec3f> points;

    Scene() {
        BaseSystemConfig config;
        BaseSystem::Init(config);
        navtest::TestMesh mesh = navbench::GroundWithUpperFloors(CellCount);
        image = mesh.Build();
        database = std::make_unique<Database>();
        navtest::InsertActiveElement(*database, image);
        BuildDetour(mesh);

        std::mt19937 random(7);
        std::uniform_real_distribution<float> onMesh(0.0f, CellCount * CellSize);
        std::uniform_real_distribution<float> offMesh(CellCount * CellSize + 1.0f, 2 * CellCount * CellSize);
        std::uniform_real_distribution<float> altitude(-0.2f, 3.2f);
        for (int i = 0; i < 4096; ++i) {
            const bool off = i % 3 == 2;
            points.push_back(Vec3f{off ? offMesh(random) : onMesh(random), onMesh(random), altitude(random)});
        }
    }

    void BuildDetour(const navtest::TestMesh &mesh) {
        std::vector<unsigned short> verts, polys;
        navbench::DetourPolysFromTestMesh(mesh, verts, polys);
        navbench::CreateDetourTile(verts, polys, CellCount * CellSize, detourMesh, detourQuery);
    }
};

Scene &GetScene() {
    static Scene scene;
    return scene;
}

void Ours(benchmark::State &state) {
    Scene &scene = GetScene();
    TriangleFromPosQuery query;
    size_t i = 0, found = 0;
    for (auto _ : state) {
        query.BindToDatabase(scene.database.get());
        query.Initialize(scene.points[i++ & 4095]);
        query.PerformQuery();
        found += query.GetResult() == TriangleFromPosResult_TriangleFound;
    }
    query.BindToDatabase(nullptr);
    state.counters["found"] = double(found) / double(state.iterations());
}

void Detour(benchmark::State &state) {
    Scene &scene = GetScene();
    dtQueryFilter filter;
    const float halfExtents[3] = {0.1f, 2.3f, 0.1f};
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const Vec3f &p = scene.points[i++ & 4095];
        const float centre[3] = {p.x, p.z, p.y};
        dtPolyRef ref = 0;
        float nearest[3];
        scene.detourQuery->findNearestPoly(centre, halfExtents, &filter, &ref, nearest);
        found += ref != 0;
    }
    state.counters["found"] = double(found) / double(state.iterations());
}

BENCHMARK(Ours)->Name("TriangleFromPos/ours");
BENCHMARK(Detour)->Name("TriangleFromPos/detour");

} // namespace

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
