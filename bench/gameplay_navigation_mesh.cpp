// The engine navigation mesh's search and polygon lookup on a 100 x 100 grid of quads, beside
// Detour's findPath and findNearestPoly on the same polygons.
#include "bench_ratio.h"
#include "detour_tile.h"

#include "engine/physics/navigation_mesh.h"
#include "foundation/memory/memory_globals.h"
#include "support/navigation_block_writer.h"

#include <memory>
#include <vector>

using namespace tarrowen;

namespace {

// Gives 10000 quads and 101 x 101 = 10201 vertices, whose indices fit Detour's 16-bit ones.
constexpr u32 SIDE = 100;
constexpr float CELL = 0.32f; // Detour's cell size: one cell per quad

// The grid in both forms; Detour is y up, so our (x, y) are its (x, z).
struct Grid {
    std::vector<u32> raw;
    void *block = nullptr;
    std::unique_ptr<navigation::Mesh> mesh;
    dtNavMesh *detour = nullptr;
    dtNavMeshQuery *query = nullptr;

    // Starts the global allocator that the mesh and its block use, and the destructor shuts it
    // down, so only one Grid may live at a time.
    Grid() {
        memory_globals::init();
        Allocator &a = memory_globals::default_allocator();
        test::NavigationBlockWriter w = test::NavigationBlockWriter::grid(SIDE, SIDE);
        // Scales the writer's grid to quads of CELL and flattens it, so that both meshes cover the
        // same 32 x 32 square.
        for (Vector3 &v : w.vertices)
            v = {v.x * CELL, v.y * CELL, 0};
        raw = w.write();
        const void *source = raw.data();
        const Matrix4x4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        block = navigation::Mesh::merge(a, 1, &source, &identity, 0.1f);
        mesh = std::make_unique<navigation::Mesh>(a, identity, block);

        std::vector<unsigned short> verts, polys;
        // Detour's vertices are in whole cells, not metres. The writer's corner indices are reused
        // for them, so this row by row order must match that of its vertices.
        for (u32 y = 0; y <= SIDE; ++y)
            for (u32 x = 0; x <= SIDE; ++x)
                verts.insert(verts.end(), {(unsigned short)x, 0, (unsigned short)y});
        // Detour winds the other way: corners and their edges' neighbours reversed.
        for (const test::NavigationBlockWriter::Polygon &p : w.polygons) {
            polys.insert(polys.end(), {p.corners[3], p.corners[2], p.corners[1], p.corners[0]});
            // Edge k runs from corner k to the next one. With the corners as 3, 2, 1, 0, the edges
            // become 3-2, 2-1, 1-0 and 0-3, which are the old edges 2, 1, 0 and 3.
            polys.insert(polys.end(), {p.neighbours[2], p.neighbours[1], p.neighbours[0], p.neighbours[3]});
        }
        navbench::CreateDetourTile(verts, polys, SIDE * CELL, detour, query, {}, 4);
        // The node limit is well above the 10000 polygons, so a search does not end early for lack
        // of nodes.
        if (dtStatusFailed(query->init(detour, 65535))) std::abort();
    }
    // Users go before what they use: the query before its Detour mesh, our mesh before its block,
    // and everything before the allocator shuts down.
    ~Grid() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(detour);
        mesh.reset();
        memory_globals::default_allocator().deallocate(block);
        memory_globals::shutdown();
    }
    Vector3 centre(u32 x, u32 y) const { return {(float(x) + 0.5f) * CELL, (float(y) + 0.5f) * CELL, 0}; }
    dtPolyRef detour_poly(const Vector3 &p) const {
        // The box reaches 0.01 sideways, far less than the 0.16 from a quad's centre to its edge,
        // so a centre finds its own quad. If nothing is found, ref stays 0.
        const float c[3] = {p.x, 0, p.y}, half[3] = {0.01f, 1, 0.01f};
        // Built on each call, so its setup is part of the time in the lookup benchmark.
        dtQueryFilter filter;
        dtPolyRef ref = 0;
        query->findNearestPoly(c, half, &filter, &ref, nullptr);
        return ref;
    }
};

// The ends are 60 columns and 40 rows apart, so a path through shared edges has at least 101
// polygons, both ends included.
const u32 FROM[2] = {10, 15}, TO[2] = {70, 55};

void search_ours(benchmark::State &state) {
    Grid g;
    // Declared after the grid and so destroyed before it, while the allocator still exists.
    Array<u32> path(memory_globals::default_allocator());
    // Polygons are numbered row by row: start is 15 * 100 + 10 = 1510 and goal is 55 * 100 + 70 =
    // 5570.
    const u32 start = FROM[1] * SIDE + FROM[0], goal = TO[1] * SIDE + TO[0];
    const navigation::SearchParameters parameters = {1.1f, 100000, 3.4028235e38f};
    for (auto _ : state) {
        path.clear();
        g.mesh->search(start, g.centre(FROM[0], FROM[1]), goal, g.centre(TO[0], TO[1]), parameters, path);
    }
    state.counters["path"] = double(path.size());
}

void search_detour(benchmark::State &state) {
    Grid g;
    const Vector3 a = g.centre(FROM[0], FROM[1]), b = g.centre(TO[0], TO[1]);
    // Both references are looked up before the loop, so the time covers findPath alone.
    const dtPolyRef start = g.detour_poly(a), goal = g.detour_poly(b);
    const float pa[3] = {a.x, 0, a.y}, pb[3] = {b.x, 0, b.y};
    dtQueryFilter filter;
    std::vector<dtPolyRef> path(4096);
    int count = 0;
    for (auto _ : state)
        g.query->findPath(start, goal, pa, pb, &filter, path.data(), &count, int(path.size()));
    state.counters["path"] = double(count);
}

// The fixed seed gives both lookup benchmarks the same 1000 points, spread over the whole grid
// from 0 to 32 on each axis.
std::vector<Vector3> lookup_points() {
    std::vector<Vector3> points;
    u32 s = 5;
    for (u32 i = 0; i < 1000; ++i) {
        s = s * 1664525u + 1013904223u;
        const float x = float(s >> 8) / float(1 << 24) * SIDE * CELL;
        s = s * 1664525u + 1013904223u;
        points.push_back({x, float(s >> 8) / float(1 << 24) * SIDE * CELL, 0});
    }
    return points;
}

void find_ours(benchmark::State &state) {
    Grid g;
    const std::vector<Vector3> points = lookup_points();
    // Summing the results and handing over the total after the loop keeps the compiler from
    // dropping the lookups.
    i64 sum = 0;
    for (auto _ : state)
        for (const Vector3 &p : points)
            sum += g.mesh->find_polygon(p);
    benchmark::DoNotOptimize(sum);
}

void find_detour(benchmark::State &state) {
    Grid g;
    const std::vector<Vector3> points = lookup_points();
    u64 sum = 0;
    for (auto _ : state)
        for (const Vector3 &p : points)
            sum += g.detour_poly(p);
    benchmark::DoNotOptimize(sum);
}

} // namespace

BENCHMARK(search_ours)->Name("search_grid_100/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(search_detour)->Name("search_grid_100/detour")->Unit(benchmark::kMicrosecond);
BENCHMARK(find_ours)->Name("find_1000_points/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(find_detour)->Name("find_1000_points/detour")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
