// Incremental Delaunay triangulation of one cell's grid: random distinct grid points inserted one by
// one into a two-triangle square (DynamicTriangulation::InsertVertex, Delaunay kept after each),
// beside qhull's 2-D Delaunay triangulation of the same points and the square's corners.

#include "bench_ratio.h"

#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/dynamicnavmesh/dynamictriangulation.h"

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include <random>
#include <set>
#include <vector>

using namespace Ostra;

namespace {

struct Points {
    std::vector<CoordPos> inner;
    std::vector<coordT> withCorners; // x, y pairs for qhull

    // Seeding with the count makes each point set repeatable. Coordinates from 1 to 254 keep the
    // points strictly inside the 0 to 255 square, off its corners and sides. The set rejects
    // duplicates, so the loop ends only while count is at most 254 * 254 = 64516.
    explicit Points(u32 count) {
        std::mt19937 random(count);
        std::uniform_int_distribution<i32> coord(1, 254);
        std::set<std::pair<i32, i32>> used;
        while (inner.size() < count) {
            const CoordPos p{coord(random), coord(random)};
            if (used.insert({p.x, p.y}).second) inner.push_back(p);
        }
        // The corners come first, so qhull gets count + 4 points: 504 for 500.
        for (const CoordPos &p : {CoordPos{0, 0}, CoordPos{255, 0}, CoordPos{255, 255}, CoordPos{0, 255}})
            withCorners.insert(withCorners.end(), {coordT(p.x), coordT(p.y)});
        for (const CoordPos &p : inner)
            withCorners.insert(withCorners.end(), {coordT(p.x), coordT(p.y)});
    }
};

// Starts the base system once, on the first call, before the caller constructs its mesh. A count
// other than 500 yields the set of 2000.
const Points &PointsOf(u32 count) {
    static BaseSystemConfig config;
    static const bool started = (BaseSystem::Init(config), true);
    (void)started;
    static Points small(500), large(2000);
    return count == 500 ? small : large;
}

void Ours(benchmark::State &state, u32 count) {
    const Points &points = PointsOf(count);
    DynamicTriangulation mesh;
    for (auto _ : state) {
        mesh.Clear();
        for (const CoordPos &p : {CoordPos{0, 0}, CoordPos{255, 0}, CoordPos{255, 255}, CoordPos{0, 255}})
            mesh.AddVertex(p, 0.0f);
        // Vertices 0 to 3 are the corners in the order just added, and the two triangles share the
        // diagonal from 0 to 2. Every inserted point then falls inside the square.
        mesh.AddTriangle(0, 1, 2);
        mesh.AddTriangle(0, 2, 3);
        DynamicTriangulation::LocateResult out;
        for (const CoordPos &p : points.inner)
            mesh.InsertVertex(out, p);
        benchmark::DoNotOptimize(mesh.GetTriangleCount());
    }
    // A new point inside the square adds two triangles, whether it splits one triangle into three
    // or, on an edge, two into four. From the initial two, 500 points give 1002. Checks the last
    // iteration's mesh.
    if (mesh.GetTriangleCount() != 2 + 2 * count) state.SkipWithError("a point was not inserted");
}

void Qhull(benchmark::State &state, u32 count) {
    const Points &points = PointsOf(count);
    std::vector<coordT> coords;
    // A writable array, since qhull takes its command as a non-const char pointer.
    char options[] = "qhull d Qt Qbb Qc Qz Q12";
    for (auto _ : state) {
        coords = points.withCorners; // qhull may move the points it is given
        qhT qh;
        QHULL_LIB_CHECK
        qh_zero(&qh, stderr);
        // False tells qhull that it does not own the coordinates, so the vector remains
        // responsible for freeing them.
        const int failed =
            qh_new_qhull(&qh, 2, int(coords.size() / 2), coords.data(), False, options, nullptr, stderr);
        int triangles = 0;
        facetT *facet;
        // Qhull computes the triangulation as a convex hull one dimension up; facets marked
        // upperdelaunay belong to its far side and are not triangles of the result.
        FORALLfacet_(qh.facet_list) triangles += !facet->upperdelaunay;
        benchmark::DoNotOptimize(triangles);
        // Frees the long memory only; qh_memfreeshort below releases the short blocks. Both are
        // needed each iteration, as qh is a new local every time.
        qh_freeqhull(&qh, !qh_ALL);
        int curlong, totlong;
        qh_memfreeshort(&qh, &curlong, &totlong);
        if (failed) state.SkipWithError("qhull failed");
    }
}

} // namespace

BENCHMARK_CAPTURE(Ours, 500, 500)->Name("Delaunay500/ours");
BENCHMARK_CAPTURE(Qhull, 500, 500)->Name("Delaunay500/qhull");
BENCHMARK_CAPTURE(Ours, 2000, 2000)->Name("Delaunay2000/ours");
BENCHMARK_CAPTURE(Qhull, 2000, 2000)->Name("Delaunay2000/qhull");

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
