// Rasterising one cell of terrain into spans: a 100-pixel cell with an overlap of 5 pixels, covered
// by a rolling terrain grid. Ours: the cell-input raster source into a raster cell, ending with the
// span merge. Reference: rcRasterizeTriangles into a heightfield of the same pixels and triangles,
// which merges spans as it adds them. A second case rasterises every cell of the generator scene
// (gen_scene.h) the same two ways.

#include "bench_ratio.h"
#include "gen_scene.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/inputcellblob.h"
#include "wendralgeneration/raster/cellinputrastersource.h"
#include "wendralgeneration/raster/rastercell.h"
#include "wendralruntime/base/basesystem.h"

#include <recastnavigation/Recast.h>

#include <cmath>
#include <cstring>
#include <malloc.h>
#include <vector>

using namespace Ostra;

namespace {

constexpr int CellPixels = 100, Overlap = 5, Side = CellPixels + 2 * Overlap;
constexpr float PixelSize = 0.2f;
constexpr int GridStep = 3; // pixels between terrain vertices
constexpr int GridVertices = Side / GridStep + 2;

float Height(int i, int j) {
    return 2.0f * std::sin(0.11f * float(i)) * std::cos(0.07f * float(j)) +
           0.3f * std::sin(0.9f * float(i + j));
}

// The terrain as integer coordinates (x, y, altitude) and as Recast's y-up floats, shifted so that
// the enlarged cell starts at 0 for Recast.
struct Terrain {
    std::vector<u32> blobWords;
    std::vector<float> verts;
    std::vector<int> tris;

    Terrain() {
        const int n = GridVertices;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const float x = float(i * GridStep) * PixelSize, y = float(j * GridStep) * PixelSize;
                verts.insert(verts.end(), {x, Height(i, j), y});
            }
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i) {
                const int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
                tris.insert(tris.end(), {a, c, b, b, c, d}); // counter-clockwise seen from above in Recast
            }
        const size_t count = tris.size() / 3;
        blobWords.assign(11 + 13 * count, 0);
        auto *blob = reinterpret_cast<InputCellBlob *>(blobWords.data());
        blob->m_triangles.m_count = u32(count);
        blob->m_triangles.m_offset = 4;
        const float toCoords = 128.0f / PixelSize;
        for (size_t t = 0; t < count; ++t) {
            GeneratorInputTriangle &r = blob->m_triangles.GetValues()[t];
            for (int v = 0; v < 3; ++v) {
                const float *p = &verts[size_t(tris[3 * t + v]) * 3];
                r.m_vertices[v][0] = i32(std::lround(p[0] * toCoords)) - Overlap * 128;
                r.m_vertices[v][1] = i32(std::lround(p[2] * toCoords)) - Overlap * 128;
                r.m_vertices[v][2] = i32(std::lround(p[1] * toCoords));
            }
            r.m_navTagIndex = 0;
        }
    }
};

const Terrain &TheTerrain() {
    static BaseSystemConfig config;
    static const bool started = (BaseSystem::Init(config), true);
    (void)started;
    static Terrain terrain;
    return terrain;
}

void Ours(benchmark::State &state) {
    const Terrain &terrain = TheTerrain();
    GeneratorSystem system;
    system.GetParameters().ComputePixelValues();
    GeneratorCellDescriptor descriptor;
    descriptor.Compute(0, 0, 128, CellPixels, Overlap, system.GetParameters().m_pixelSize);
    Array<const InputCellBlob *> inputs;
    inputs.PushBack(reinterpret_cast<const InputCellBlob *>(terrain.blobWords.data()));
    // The last run's middle pixel is checked after the loop. It is not handed to DoNotOptimize
    // there: g++ 12 drops the in-out "+m,r" operand's store for a variable that lives past the
    // loop, and the check read an unwritten stack slot.
    u32 spans = 0;
    for (auto _ : state) {
        RasterCell cell(system.GetParameters(), descriptor, &inputs);
        CellInputRasterSource source(cell, system, inputs);
        if (!RasterSource::Run(cell, source)) {
            state.SkipWithError("rasterising failed");
            break;
        }
        spans = cell.GetAltitudes(Side * Side / 2).m_count;
    }
    if (spans == 0) state.SkipWithError("no span in the middle pixel after the timed runs");
}

void Recast(benchmark::State &state) {
    const Terrain &terrain = TheTerrain();
    rcContext context(false);
    const float bmin[3] = {0.0f, -10.0f, 0.0f}, bmax[3] = {Side * PixelSize, 10.0f, Side * PixelSize};
    const int triangleCount = int(terrain.tris.size() / 3);
    std::vector<unsigned char> areas(size_t(triangleCount), RC_WALKABLE_AREA);
    for (auto _ : state) {
        rcHeightfield *field = rcAllocHeightfield();
        rcCreateHeightfield(&context, *field, Side, Side, bmin, bmax, PixelSize, 0.01f);
        rcRasterizeTriangles(&context, terrain.verts.data(), int(terrain.verts.size() / 3),
                             terrain.tris.data(), areas.data(), triangleCount, *field, 1);
        benchmark::DoNotOptimize(field->spans[Side * Side / 2]);
        rcFreeHeightField(field);
    }
}

void OursScene(benchmark::State &state) {
    TheTerrain(); // starts the base system
    GeneratorSystem system;
    system.GetParameters().ComputePixelValues();
    u32 events = 0;
    for (auto _ : state) {
        events = 0;
        const bool ok = gen_scene::ForEachRasterCell(system, [&](const gen_scene::Cell &, RasterCell &cell) {
            events += cell.GetAltitudes(u32(gen_scene::Side * gen_scene::Side / 2)).m_count;
            return true;
        });
        if (!ok) {
            state.SkipWithError("rasterising failed");
            return;
        }
    }
    if (events == 0) state.SkipWithError("no span in the middle pixels after the timed runs");
}

void RecastScene(benchmark::State &state) {
    const gen_scene::Scene &scene = gen_scene::TheScene();
    rcContext context(false);
    const int side = gen_scene::Side;
    const float bmin[3] = {0.0f, -10.0f, 0.0f}, bmax[3] = {side * PixelSize, 10.0f, side * PixelSize};
    for (auto _ : state)
        for (const gen_scene::Cell &c : scene.cells) {
            const int triangleCount = int(c.recastTris.size() / 3);
            std::vector<unsigned char> areas(size_t(triangleCount), RC_WALKABLE_AREA);
            rcHeightfield *field = rcAllocHeightfield();
            rcCreateHeightfield(&context, *field, side, side, bmin, bmax, PixelSize, 0.01f);
            rcRasterizeTriangles(&context, c.recastVerts.data(), int(c.recastVerts.size() / 3),
                                 c.recastTris.data(), areas.data(), triangleCount, *field, 1);
            benchmark::DoNotOptimize(field->spans[side * side / 2]);
            rcFreeHeightField(field);
        }
}

} // namespace

BENCHMARK(Ours)->Name("CellRaster/ours");
BENCHMARK(Recast)->Name("CellRaster/recast");
BENCHMARK(OursScene)->Name("SceneRaster/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(RecastScene)->Name("SceneRaster/recast")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // The generator's heaps keep freed chunks for the next cell (tbbmalloc caches them per thread);
    // glibc would hand every 512 KiB chunk back to the system and fault it in again.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return bench_ratio::main(argc, argv);
}
