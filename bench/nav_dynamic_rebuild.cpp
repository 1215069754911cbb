// Floor rebuild under box obstacles: our rebuild query over one 100-pixel cell of terrain (a grid of
// 10-pixel squares over gentle slopes) whose floor 1, 4 or 16 exclusive boxes cut, beside Detour's
// tile cache rebuilding one tile of the same ground and size (one voxel a pixel) after
// addBoxObstacle. Each iteration is one rebuild with the boxes in; Detour's removal of its
// obstacles (a second rebuild) is not timed.

#include "bench_ratio.h"

// The test kit writes the mesh.
#include "navigation/support/activemesh.h"
#include "navigation/support/testmesh.h"
#include "navigation/support/testtagvolume.h"

#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/dynamicnavmesh/dynamicnavmeshquery.h"
#include "wendralruntime/navmesh/navcell.h"
#include "wendralruntime/world/tagvolume.h"
#include "wendralruntime/world/world.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourTileCache.h>
#include <recastnavigation/DetourTileCacheBuilder.h>
#include <recastnavigation/Recast.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace Ostra;

namespace {

constexpr int CellPixels = 100;
// Scales the boxes and Detour's ground from pixels to metres, so the 100-pixel cell is 128 m wide.
// Our floor's vertices are given in pixels and do not pass through it.
constexpr float Pixel = 1.28f;

// Both sides sample this at the same 10-pixel grid points, so they rebuild the same ground. The
// result stays within 0.9 of zero, so boxes from -2 to 2 cut right through the surface wherever
// they stand.
float GroundHeight(int x, int y) {
    return 0.5f * std::sin(x * 0.05f) + 0.4f * std::cos(y * 0.07f);
}

// The boxes: count of them on a square grid, each 4 pixels wide.
std::vector<Box3f> Boxes(int count) {
    std::vector<Box3f> boxes;
    // The count should be a square number: 1, 4 and 16 give sides 1, 2 and 4, while 5 would round
    // to side 2 and yield only four boxes.
    const int side = int(std::lround(std::sqrt(float(count))));
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            // Centres lie in the middle of equal parts of the cell: side 2 gives 25 and 75 pixels,
            // side 4 gives 12.5, 37.5, 62.5 and 87.5. The float factor comes first, so the
            // division keeps its fraction.
            const float cx = (float(i) + 0.5f) * CellPixels / side,
                        cy = (float(j) + 0.5f) * CellPixels / side;
            boxes.push_back(
                Box3f{{(cx - 2) * Pixel, (cy - 2) * Pixel, -2}, {(cx + 2) * Pixel, (cy + 2) * Pixel, 2}});
        }
    return boxes;
}

// Our side of the comparison. The constructor does the slow setup once and leaves the boxes in the
// world; Rebuild then repeats only the query over that unchanged scene.
struct Ours {
    navtest::BlobImage image;
    World *world = nullptr;
    Database *database = nullptr;
    NavCell *cell = nullptr;
    std::vector<Ptr<TagVolume>> volumes;

    // The base system must be running before this is called, which RunOurs sees to.
    explicit Ours(int boxCount) {
        navtest::TestMesh mesh;
        mesh.parameters.m_cellSizeInPixel = CellPixels;
        navtest::TestFloor &floor = mesh.AddFloor(0, 0);
        // Eleven vertices a side, because both edges of the cell are included: 121 vertices and
        // 200 triangles.
        const int row = CellPixels / 10 + 1;
        std::vector<u32> grid;
        for (int y = 0; y <= CellPixels; y += 10)
            for (int x = 0; x <= CellPixels; x += 10)
                grid.push_back(floor.AddVertex(x, y, GroundHeight(x, y)));
        for (int j = 0; j + 1 < row; ++j)
            for (int i = 0; i + 1 < row; ++i) {
                // The grid was filled row by row, so a vertex's index is j * row + i. TileCache
                // splits its squares along the same a-c diagonal, which keeps the two surfaces
                // identical.
                const u32 a = grid[size_t(j * row + i)], b = grid[size_t(j * row + i + 1)];
                const u32 c = grid[size_t((j + 1) * row + i + 1)], d = grid[size_t((j + 1) * row + i)];
                floor.AddTriangle(a, b, c);
                floor.AddTriangle(a, c, d);
            }
        image = mesh.Build();
        world = new World(1);
        database = world->GetDatabase(0);
        // The metrics go in before the element; the short circuit skips the insertion if they are
        // refused.
        if (!database->SetupGenMetrics(mesh.parameters) || !navtest::InsertActiveElement(*database, image))
            std::abort();
        navtest::LinkActiveFloors(*database);
        for (const Box3f &box : Boxes(boxCount)) {
            Ptr<TagVolume> volume = navtest::MakeTagVolume(world, box);
            // Set before AddToWorld, so the volume enters the world already tagged.
            volume->m_navTag.m_flags = 1;
            volume->AddToWorld();
            volumes.push_back(volume);
        }
        // Gives the world about 3.3 simulated seconds to take in the volumes and replace the
        // static floor. The count is fixed, so the check below confirms that it was enough.
        for (int frame = 0; frame < 100; ++frame)
            world->Update(1.0f / 30.0f);
        cell = database->m_navCellGrid->GetNavCellAtCellPos({0, 0});
        // If the current floor is still the static one, the boxes have cut nothing and the timings
        // would be meaningless.
        if (!cell || cell->GetCurrentFloor(0) == cell->m_floors[0].m_staticFloor) std::abort();
    }

    // One timed rebuild. A new query is made on each call, so its allocation, binding and release
    // count towards the time, as does gathering the cell's tag volumes.
    void Rebuild() {
        NavCellGridEntry *entry = database->m_navCellGrid->GetEntry({0, 0});
        Ptr<DynamicNavMeshQuery> query;
        query.Adopt(new DynamicNavMeshQuery());
        query->BindToDatabase(database);
        query->Initialize(cell, database->m_navCellGrid->GetTagVolumes(*entry, false), nullptr);
        // Runs to completion before returning, so the result can be read on the next line.
        query->PerformQueryBlocking(&database->m_workingMemory);
        if (query->GetResult() != DynamicNavMeshQueryResult_Success || !query->GetResultFloor(0))
            std::abort();
        benchmark::DoNotOptimize(query->GetResultFloor(0));
        // Detaches the query from the cell before the Ptr goes out of scope and drops its
        // reference.
        query->UnlinkFromNavCell();
    }
};

// Stores the layers uncompressed, so Detour's timings include a memory copy here but no
// compression work.
struct PassThroughCompressor final : dtTileCacheCompressor {
    int maxCompressedSize(const int bufferSize) override { return bufferSize; }
    dtStatus compress(const unsigned char *buffer, const int bufferSize, unsigned char *compressed, const int,
                      int *compressedSize) override {
        std::memcpy(compressed, buffer, size_t(bufferSize));
        *compressedSize = bufferSize;
        return DT_SUCCESS;
    }
    dtStatus decompress(const unsigned char *compressed, const int compressedSize, unsigned char *buffer,
                        const int maxBufferSize, int *bufferSize) override {
        // Refuses data larger than the caller's buffer instead of writing past its end.
        if (compressedSize > maxBufferSize) return DT_FAILURE;
        std::memcpy(buffer, compressed, size_t(compressedSize));
        *bufferSize = compressedSize;
        return DT_SUCCESS;
    }
};

// Leaves areas and flags as they come. The mesh is only built here, never queried, so nothing
// depends on them.
struct WalkableFlags final : dtTileCacheMeshProcess {
    void process(dtNavMeshCreateParams *, unsigned char *areas, unsigned short *flags) override {
        (void)areas;
        (void)flags;
    }
};

// The same ground in Detour's frame (y up): x = pixel x, z = pixel y, in metres.
struct TileCache {
    // The cache keeps pointers to these three helpers, so they must outlive it. The destructor
    // body frees the cache before the members go, and the object must not be copied or moved.
    dtTileCacheAlloc alloc;
    PassThroughCompressor compressor;
    WalkableFlags process;
    dtTileCache *cache = dtAllocTileCache();
    dtNavMesh *navMesh = dtAllocNavMesh();
    std::vector<Box3f> boxes;

    explicit TileCache(int boxCount) : boxes(Boxes(boxCount)) {
        const float size = CellPixels * Pixel, cs = Pixel, ch = 0.1f;
        std::vector<float> verts;
        std::vector<int> tris;
        for (int y = 0; y <= CellPixels; y += 10)
            for (int x = 0; x <= CellPixels; x += 10) {
                verts.push_back(x * Pixel);
                verts.push_back(GroundHeight(x, y));
                verts.push_back(y * Pixel);
            }
        const int row = CellPixels / 10 + 1;
        for (int j = 0; j < row - 1; ++j)
            for (int i = 0; i < row - 1; ++i) {
                const int a = j * row + i, b = a + 1, c = a + row + 1, d = a + row;
                // The same two triangles as in Ours, wound the other way because swapping y and z
                // mirrors the frame; their normals still point up.
                for (int t : {a, c, b, a, d, c})
                    tris.push_back(t);
            }
        rcContext ctx(false);
        const float bmin[3] = {0, -5, 0}, bmax[3] = {size, 5, size};
        rcHeightfield *solid = rcAllocHeightfield();
        rcCompactHeightfield *compact = rcAllocCompactHeightfield();
        rcHeightfieldLayerSet *layers = rcAllocHeightfieldLayerSet();
        // In voxels of 0.1 m: 2 m of headroom and a 0.9 m step. Neighbouring pixels of this ground
        // differ by less than 0.1 m, so no slope breaks the surface.
        const int walkableHeight = 20, walkableClimb = 9;
        // Marks the triangles walkable directly, without a slope test.
        std::vector<unsigned char> areas(tris.size() / 3, RC_WALKABLE_AREA);
        // Each stage reads the one before it, and the short circuit stops at the first failure.
        if (!rcCreateHeightfield(&ctx, *solid, CellPixels, CellPixels, bmin, bmax, cs, ch) ||
            !rcRasterizeTriangles(&ctx, verts.data(), int(verts.size() / 3), tris.data(), areas.data(),
                                  int(tris.size() / 3), *solid, walkableClimb) ||
            !rcBuildCompactHeightfield(&ctx, walkableHeight, walkableClimb, *solid, *compact) ||
            !rcBuildHeightfieldLayers(&ctx, *compact, 0, walkableHeight, *layers))
            std::abort();

        dtTileCacheParams params{};
        rcVcopy(params.orig, bmin);
        params.cs = cs;
        params.ch = ch;
        params.width = CellPixels;
        params.height = CellPixels;
        params.walkableHeight = walkableHeight * ch;
        params.walkableRadius = 0;
        params.walkableClimb = walkableClimb * ch;
        params.maxSimplificationError = 1.3f;
        params.maxTiles = 8;
        // Enough for the largest run, as its 16 obstacles are removed again before the next
        // iteration adds more.
        params.maxObstacles = 64;
        if (dtStatusFailed(cache->init(&params, &alloc, &compressor, &process))) std::abort();
        dtNavMeshParams meshParams{};
        rcVcopy(meshParams.orig, bmin);
        meshParams.tileWidth = size;
        meshParams.tileHeight = size;
        meshParams.maxTiles = 8;
        // Tile and polygon indices share a 32-bit reference with a salt: 8 tiles take 3 bits and
        // 16384 polygons 14, leaving 15. Detour's init fails when fewer than 10 remain.
        meshParams.maxPolys = 1 << 14;
        if (dtStatusFailed(navMesh->init(&meshParams))) std::abort();
        for (int i = 0; i < layers->nlayers; ++i) {
            const rcHeightfieldLayer &layer = layers->layers[i];
            dtTileCacheLayerHeader header{};
            header.magic = DT_TILECACHE_MAGIC;
            header.version = DT_TILECACHE_VERSION;
            header.tx = 0;
            header.ty = 0;
            header.tlayer = i;
            rcVcopy(header.bmin, layer.bmin);
            rcVcopy(header.bmax, layer.bmax);
            // The header holds sizes in single bytes, so a layer may be at most 255 voxels wide;
            // CellPixels is 100.
            header.width = (unsigned char)layer.width;
            header.height = (unsigned char)layer.height;
            header.minx = (unsigned char)layer.minx;
            header.maxx = (unsigned char)layer.maxx;
            header.miny = (unsigned char)layer.miny;
            header.maxy = (unsigned char)layer.maxy;
            header.hmin = (unsigned short)layer.hmin;
            header.hmax = (unsigned short)layer.hmax;
            unsigned char *data = nullptr;
            int dataSize = 0;
            // The builder allocates data, and DT_COMPRESSEDTILE_FREE_DATA hands it to the cache,
            // so it is not freed here.
            if (dtStatusFailed(dtBuildTileCacheLayer(&compressor, &header, layer.heights, layer.areas,
                                                     layer.cons, &data, &dataSize)) ||
                dtStatusFailed(cache->addTile(data, dataSize, DT_COMPRESSEDTILE_FREE_DATA, nullptr)))
                std::abort();
        }
        // Builds the uncut tile once, at the tx and ty given in the headers. The layer count is
        // tested because building an empty location would not report an error.
        if (layers->nlayers == 0 || dtStatusFailed(cache->buildNavMeshTilesAt(0, 0, navMesh))) std::abort();
        rcFreeHeightfieldLayerSet(layers);
        rcFreeCompactHeightfield(compact);
        rcFreeHeightField(solid);
    }
    ~TileCache() {
        dtFreeTileCache(cache);
        dtFreeNavMesh(navMesh);
    }
    // One update takes in the queued obstacle requests and rebuilds at most one tile, so it is
    // repeated until nothing is pending. Detour ignores the time step, hence 0.
    void Settle() {
        for (bool upToDate = false; !upToDate;)
            cache->update(0, navMesh, &upToDate);
    }
    // Only queues the requests; the tile changes in the Settle that follows.
    void AddObstacles(std::vector<dtObstacleRef> &refs) {
        refs.clear();
        for (const Box3f &b : boxes) {
            // Swaps y and z into Detour's frame, so the box's -2 to 2 height range becomes its y
            // range.
            const float bmin[3] = {b.m_min.x, b.m_min.z, b.m_min.y},
                        bmax[3] = {b.m_max.x, b.m_max.z, b.m_max.y};
            dtObstacleRef ref = 0;
            if (dtStatusFailed(cache->addBoxObstacle(bmin, bmax, &ref))) std::abort();
            refs.push_back(ref);
        }
    }
};

void StartBaseSystem() {
    // The benchmark library may call a benchmark function several times, but Init must run once.
    static bool started = false;
    if (started) return;
    started = true;
    BaseSystemConfig config;
    BaseSystem::Init(config);
}

template <int count> void RunOurs(benchmark::State &state) {
    StartBaseSystem();
    // Kept across those repeated calls, so the scene is built once and outside the timed loop.
    // Seventeen slots let the count itself be the index, up to 16.
    static std::unique_ptr<Ours> scenes[17];
    if (!scenes[count]) scenes[count] = std::make_unique<Ours>(count);
    for (auto _ : state)
        scenes[count]->Rebuild();
}

template <int count> void RunTileCache(benchmark::State &state) {
    static std::unique_ptr<TileCache> scenes[17];
    if (!scenes[count]) scenes[count] = std::make_unique<TileCache>(count);
    TileCache &scene = *scenes[count];
    std::vector<dtObstacleRef> refs;
    for (auto _ : state) {
        scene.AddObstacles(refs);
        scene.Settle();
        state.PauseTiming();
        for (dtObstacleRef ref : refs)
            scene.cache->removeObstacle(ref);
        // The removals must be finished here; left pending, they would be worked off inside the
        // next iteration's timed Settle.
        scene.Settle();
        state.ResumeTiming();
    }
}

} // namespace

// A new box count has to be a square for Boxes and no more than 16 for the scene arrays.
BENCHMARK(RunOurs<1>)->Name("Rebuild1/ours");
BENCHMARK(RunTileCache<1>)->Name("Rebuild1/tilecache");
BENCHMARK(RunOurs<4>)->Name("Rebuild4/ours");
BENCHMARK(RunTileCache<4>)->Name("Rebuild4/tilecache");
BENCHMARK(RunOurs<16>)->Name("Rebuild16/ours");
BENCHMARK(RunTileCache<16>)->Name("Rebuild16/tilecache");

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
