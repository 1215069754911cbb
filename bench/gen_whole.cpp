// A whole generation of the generator scene (gen_scene.h): Generator::Generate over one sector
// holding the scene's triangles, files off, against Recast's pipeline (raster to
// rcBuildPolyMeshDetail) over the same tiles. One worker against one thread, then four workers
// (the task scheduler limited to four) against the tiles on four std::threads; the workers' cases
// print the speed-up from one to two to four.

#include "bench_ratio.h"
#include "gen_scene.h"

#include "wendralgeneration/generator/generator.h"
#include "wendralgeneration/generator/generatorinputoutput.h"
#include "wendralgeneration/generator/generatorsector.h"
#include "wendralgeneration/generator/tbbparallelforinterface.h"
#include "wendralgeneration/input/clientinputconsumer.h"
#include "wendralgeneration/input/generatorinputproducer.h"
#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/blob/runtimeblobcategories.h"

#include <recastnavigation/Recast.h>
#include <tbb/global_control.h>

#include <atomic>
#include <cstring>
#include <malloc.h>
#include <thread>
#include <vector>

using namespace Ostra;

namespace {

// Feeds the scene to the generator straight from memory, as float metres. The cell blobs and their
// integer coordinates play no part here, so the generator does its own division into cells.
class SceneProducer final : public GeneratorInputProducer {
public:
    bool ProduceSectorInputs(GeneratorSector &, ClientInputConsumer &consumer) override {
        const gen_scene::Scene &scene = gen_scene::TheScene();
        for (size_t t = 0; t + 2 < scene.tris.size(); t += 3) {
            Vec3f p[3];
            for (int v = 0; v < 3; ++v) {
                // Vertices lie flat, three floats each, so vertex 5 starts at element 15.
                const float *q = &scene.verts[size_t(scene.tris[t + v]) * 3];
                p[v] = Vec3f{q[0], q[1], q[2]};
            }
            consumer.ConsumeTriangle(p[0], p[1], p[2], consumer.GetDefaultNavTag());
        }
        return true;
    }
};

void StartBaseSystem() {
    static BaseSystemConfig config;
    // The comma operator fixes the order: the base system first, then the blob categories. The
    // static runs this once, however often a benchmark function is entered.
    static const bool started = (BaseSystem::Init(config), GeneratorBlobCategoryBuilder().Register(), true);
    (void)started;
}

// One Generate; false when it failed. With a directory, the NavData files go there.
bool GenerateOnce(int workers, const char *outputDirectory = nullptr) {
    Ptr<GeneratorInputOutput> record;
    record.Adopt(new GeneratorInputOutput());
    GeneratorRunOptions &o = record->m_runOptions;
    // The pointer alone decides: null turns NavData writing off, and the other file outputs below
    // stay off in both cases.
    o.m_doWriteNavDataFiles = outputDirectory ? 1 : 0;
    o.m_doWriteColDataFiles = o.m_doWriteDataIndexFile = 0;
    o.m_doSaveGeneratorInputOutput = 0;
    o.m_doLogReport = 0;
    o.m_doMultiCore = workers > 1 ? 1 : 0;
    Ptr<GeneratorSector> sector;
    sector.Adopt(new GeneratorSector(OvGuid(1u, 0u, 0u, 0u), "scene"));
    sector->m_inputSource = GeneratorSector::InputSource_Producer;
    sector->m_isClientInputSaveEnabled = 0;
    record->AddSector(sector);
    Ptr<SceneProducer> producer;
    producer.Adopt(new SceneProducer());
    Ptr<TbbParallelForInterface> executor;
    // With one worker the executor stays null, in step with m_doMultiCore being 0 above. Change
    // the two conditions together.
    if (workers > 1) executor.Adopt(new TbbParallelForInterface());
    Ptr<Generator> generator;
    // The generator is given plain pointers. Being declared last, it is destroyed before the
    // producer and the executor they point to.
    generator.Adopt(new Generator(producer.Get(), executor.Get()));
    generator->SetOutputDirectory(outputDirectory ? outputDirectory : "/tmp", "gen_whole_bench");
    // Only a result of exactly 1 counts as success.
    return generator->Generate(*record) == 1;
}

template <int workers> void Ours(benchmark::State &state) {
    StartBaseSystem();
    // The limit counts the calling thread too and lasts as long as this object, so it covers every
    // iteration and is gone before the next benchmark sets its own.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(workers));
    for (auto _ : state)
        if (!GenerateOnce(workers)) {
            state.SkipWithError("the generation failed");
            return;
        }
}

// Raster to detail mesh for one tile of the scene.
bool RecastTile(const gen_scene::Cell &c) {
    rcContext context(false);
    const float cs = gen_scene::PixelSize, ch = 0.01f;
    const int walkableHeight = int(2.0f / ch), walkableClimb = int(0.6f / ch);
    const float bmin[3] = {0.0f, -10.0f, 0.0f}, bmax[3] = {gen_scene::Side * cs, 10.0f, gen_scene::Side * cs};
    const int triangleCount = int(c.recastTris.size() / 3);
    std::vector<unsigned char> areas(size_t(triangleCount), RC_WALKABLE_AREA);
    rcHeightfield *field = rcAllocHeightfield();
    rcCompactHeightfield *compact = rcAllocCompactHeightfield();
    rcContourSet *contours = rcAllocContourSet();
    rcPolyMesh *mesh = rcAllocPolyMesh();
    rcPolyMeshDetail *detail = rcAllocPolyMeshDetail();
    // Each fallible step runs only while ok still holds, and there is no early return, so the five
    // frees at the end are reached on failure as well.
    bool ok = rcCreateHeightfield(&context, *field, gen_scene::Side, gen_scene::Side, bmin, bmax, cs, ch);
    ok = ok && rcRasterizeTriangles(&context, c.recastVerts.data(), int(c.recastVerts.size() / 3),
                                    c.recastTris.data(), areas.data(), triangleCount, *field, walkableClimb);
    // The filters change which spans are walkable, so they must come before the compact
    // heightfield, which keeps walkable spans only. They return nothing and therefore stand
    // outside the ok chain.
    rcFilterLowHangingWalkableObstacles(&context, walkableClimb, *field);
    rcFilterLedgeSpans(&context, walkableHeight, walkableClimb, *field);
    rcFilterWalkableLowHeightSpans(&context, walkableHeight, *field);
    ok = ok && rcBuildCompactHeightfield(&context, walkableHeight, walkableClimb, *field, *compact);
    // Eroding by 2 pixels takes 0.4 m off the walkable edge. The distance field has to follow it
    // and precede the regions, which are grown from those distances.
    ok = ok && rcErodeWalkableArea(&context, 2, *compact) && rcBuildDistanceField(&context, *compact) &&
         rcBuildRegions(&context, *compact, gen_scene::Overlap, 8, 20);
    // A maximum edge length of 0 means no wall edge is split for being long.
    ok = ok && rcBuildContours(&context, *compact, 0.4f, 0, *contours, RC_CONTOUR_TESS_WALL_EDGES);
    ok = ok && rcBuildPolyMesh(&context, *contours, 6, *mesh);
    // Sampling distance and error are in metres: 0.3 is one and a half pixels. Heights are read
    // from the compact field, so it must live until this call is done.
    ok = ok && rcBuildPolyMeshDetail(&context, *mesh, *compact, 0.3f, 0.5f, *detail);
    rcFreePolyMeshDetail(detail);
    rcFreePolyMesh(mesh);
    rcFreeContourSet(contours);
    rcFreeCompactHeightfield(compact);
    rcFreeHeightField(field);
    return ok;
}

template <int threads> void Recast(benchmark::State &state) {
    // Fetched ahead of the loop, so building the scene is not timed here.
    const auto &cells = gen_scene::TheScene().cells;
    for (auto _ : state) {
        std::atomic<size_t> next{0};
        std::atomic<bool> ok{true};
        auto work = [&] {
            // The shared counter gives each tile to exactly one thread, and a slow tile holds up
            // only the thread working on it. With 25 cells the indices 0 to 24 are handed out;
            // each thread then draws one more, 25 or above, and stops.
            for (size_t i = next++; i < cells.size(); i = next++)
                if (!RecastTile(cells[i])) ok = false;
        };
        std::vector<std::thread> pool;
        // Starts at 1 because the calling thread works too: four threads means three spawned, and
        // one thread means an empty pool.
        for (int t = 1; t < threads; ++t)
            pool.emplace_back(work);
        work();
        // The lambda holds next and ok by reference, so all threads must finish before this
        // iteration's locals go away. Only after the joins is ok final.
        for (std::thread &t : pool)
            t.join();
        if (!ok) {
            state.SkipWithError("recast failed");
            return;
        }
    }
}

} // namespace

// Wall time is needed because the default CPU time covers the main thread alone and would leave
// out work done on the others.
BENCHMARK(Ours<1>)->Name("Whole1/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Recast<1>)->Name("Whole1/recast")->Unit(benchmark::kMillisecond)->UseRealTime();
// Has no Recast partner; it supplies the middle step of the speed-up.
BENCHMARK(Ours<2>)->Name("Whole2/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Ours<4>)->Name("Whole4/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Recast<4>)->Name("Whole4/recast")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    // Free memory at the top of the main heap is kept until it exceeds 256 MiB, which spares
    // repeated generations from faulting the same pages in again.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // --write_navdata=DIR: one generation writing its NavData under DIR/gen_whole_bench, to compare
    // the output of two builds byte for byte (they differ only in the timestamp).
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--write_navdata=", 16) == 0) {
            // This path returns before any benchmark runs, so it has to start the base system
            // itself.
            StartBaseSystem();
            // The prefix is 16 characters long, so argv[i] + 16 points at the directory. The exit
            // code is 0 on success, for use in scripts.
            return GenerateOnce(1, argv[i] + 16) ? 0 : 1;
        }
    return bench_ratio::main(argc, argv);
}
