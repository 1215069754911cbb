// The multi-destination search in costs-only mode, from one start to 16 destinations a few cells
// around it, beside Detour's findPolysAroundCircle (a cost flood) from the same start with the
// radius that just takes in every destination's polygon, on the path finding benchmark's mesh built
// as one Detour tile. "reached": the share of destinations costed (ours) or among the polygons found
// (Detour); "nodes": the polygons Detour found (our search lays about 2500 nodes, one per edge).

#include "bench_ratio.h"
#include "detour_tile.h"
#include "nav_bench_end.h"
#include "nav_bench_mesh.h"

// The test kit writes the mesh.
#include "navigation/support/activemesh.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/multidestinationpathfinderquery.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace Ostra;

namespace {

// Cells along one side of the square mesh, numbered 0 to 59; the tile size and the range of starts
// below are derived from it.
constexpr int CellCount = 60;
constexpr int DestinationCount = 16;
constexpr u32 WorkingMemoryLimit = 32u << 20;

using navbench::End;

// One start with its 16 destinations. Both benchmarks step through the same list of cases, so
// their figures rest on the same searches.
struct Case {
    End start;
    std::vector<End> dests;
    float radius = 0.0f; // the farthest destination's distance, and a little more
};

// Members are destroyed in reverse order, so the working memory and the database go before the
// image the database was filled from. Keep image declared ahead of database.
struct Scene {
    navtest::BlobImage image;
    std::unique_ptr<Database> database;
    std::unique_ptr<WorkingMemory> workingMemory;
    dtNavMesh *detourMesh = nullptr;
    dtNavMeshQuery *detourQuery = nullptr;
    dtQueryFilter filter;
    std::vector<Case> cases;

    Scene() {
        BaseSystemConfig config;
        BaseSystem::Init(config);
        navtest::TestMesh mesh = navbench::GroundWithUpperFloors(CellCount);
        image = mesh.Build();
        database = std::make_unique<Database>();
        database->SetupGenMetrics(mesh.parameters);
        navtest::InsertActiveElement(*database, image);
        navtest::LinkActiveFloors(*database);
        workingMemory = std::make_unique<WorkingMemory>(WorkingMemoryLimit);
        // Detour's polygons are derived from the same test mesh as the image, so both sides search
        // the same ground.
        std::vector<unsigned short> verts, polys;
        navbench::DetourPolysFromTestMesh(mesh, verts, polys);
        navbench::CreateDetourTile(verts, polys, CellCount * 32 * navbench::PixelSize, detourMesh,
                                   detourQuery, {});
        // 65535 is the largest node pool Detour accepts. The flood takes a node for each polygon
        // it reaches, and a smaller pool could end it before it fills the circle.
        if (dtStatusFailed(detourQuery->init(detourMesh, 65535))) std::abort();

        // The fixed seed gives the same cases on each run of a build, so timings can be compared
        // between runs.
        std::mt19937 random(9);
        // Starts lie in cells 6 to 53 and destinations at most 5 cells away on each axis, so
        // destinations stay within cells 1 to 58 and inside the mesh. Widening the offsets means
        // narrowing the starts by as much.
        std::uniform_int_distribution<int> cell(6, CellCount - 7), around(-5, 5);
        std::uniform_int_distribution<u32> triangle(0, 7);
        while (cases.size() < 32) {
            Case c;
            const int x = cell(random), y = cell(random);
            c.start = Locate(CellPos{x, y}, triangle(random));
            for (int d = 0; d < DestinationCount; ++d) {
                // Nothing filters the draws: an offset of 0, 0 can land on the start's own
                // triangle, and two destinations can be the same.
                c.dests.push_back(Locate(CellPos{x + around(random), y + around(random)}, triangle(random)));
                // b refers into dests and holds only until the next push_back, which may move the
                // elements.
                const Vec3f &a = c.start.position, &b = c.dests.back().position;
                c.radius =
                    std::fmax(c.radius, std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)));
            }
            // Carries the circle past the farthest centre instead of through it. Detour's flood
            // skips a neighbour whose shared edge lies wholly outside the circle. If all
            // destinations sat on the start, the radius would still be 1.
            c.radius += 1.0f;
            cases.push_back(c);
        }
    }

    // The returned End carries the position, our triangle and Detour's polygon together, so
    // neither side has to locate a point while it is timed.
    End Locate(CellPos cell, u32 triangleIndex) {
        return navbench::LocateTriangleCentre(*database, *detourQuery, filter, cell, 0, triangleIndex);
    }
};

// Built on the first call and shared by both benchmarks. Each calls it ahead of its loop, which
// keeps the building out of the timing.
Scene &GetScene() {
    static Scene scene;
    return scene;
}

void Ours(benchmark::State &state) {
    Scene &scene = GetScene();
    Ptr<MultiDestinationPathFinderQuery> query;
    query.Adopt(new MultiDestinationPathFinderQuery());
    query->BindToDatabase(scene.database.get());
    size_t i = 0, reached = 0;
    for (auto _ : state) {
        const Case &c = scene.cases[i++ % scene.cases.size()];
        MultiDestinationPathFinderEnd start(c.start.position);
        // The triangle is handed over as Detour is handed c.start.poly, so both sides are given
        // the start they search from.
        start.m_trianglePtr.Set(c.start.triangle);
        query->Initialize(start);
        // Detour's flood yields costs and no paths, since its parent array is left null, so ours
        // is asked for costs alone.
        query->m_computationMode = MultiDestinationMode_Costs;
        query->m_abstractGraphTraversalMode = PATHFINDER_DO_NOT_TRAVERSE_ABSTRACT_GRAPHS;
        for (const End &d : c.dests) {
            MultiDestinationPathFinderEnd dest(d.position);
            dest.m_trianglePtr.Set(d.triangle);
            query->AddDestination(dest);
        }
        query->PerformQueryBlocking(scene.workingMemory.get());
        for (u32 d = 0; d < query->GetDestinationCount(); ++d)
            reached += query->GetDestinationStatus(d) == MultiDestinationStatus_Finished;
    }
    // Each iteration costs 16 destinations, so 1.0 means that all of them finished.
    state.counters["reached"] = double(reached) / double(state.iterations() * DestinationCount);
}

void Detour(benchmark::State &state) {
    Scene &scene = GetScene();
    // As many entries as the query has nodes, so the result arrays do not cut a flood short before
    // the pool would. They are allocated once, outside the timing.
    std::vector<dtPolyRef> found(65535);
    std::vector<float> costs(found.size());
    // Leaves the polygons in found, which the next call overwrites; the check below reads them
    // before it floods again.
    auto flood = [&](const Case &c) {
        // Detour's vertical axis is y and ours is z, so the two change places.
        const float centre[3] = {c.start.position.x, c.start.position.z, c.start.position.y};
        int count = 0;
        scene.detourQuery->findPolysAroundCircle(c.start.poly, centre, c.radius, &scene.filter, found.data(),
                                                 nullptr, costs.data(), &count, int(found.size()));
        return count;
    };
    // Which destinations the floods take in, once, outside the timing.
    size_t reached = 0;
    for (const Case &c : scene.cases) {
        const int count = flood(c);
        for (const End &d : c.dests)
            for (int k = 0; k < count; ++k)
                if (found[k] == d.poly) {
                    // One hit is enough for a destination. Two destinations on the same polygon
                    // count twice, as they do on our side.
                    ++reached;
                    break;
                }
    }
    size_t i = 0, polys = 0;
    for (auto _ : state)
        polys += size_t(flood(scene.cases[i++ % scene.cases.size()]));
    // Counted once for each case and not for each iteration, hence the division by 32 * 16 = 512.
    state.counters["reached"] = double(reached) / double(scene.cases.size() * DestinationCount);
    state.counters["nodes"] = double(polys) / double(state.iterations());
}

BENCHMARK(Ours)->Name("MultiDestinationCosts/ours");
BENCHMARK(Detour)->Name("MultiDestinationCosts/detour");

} // namespace

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
