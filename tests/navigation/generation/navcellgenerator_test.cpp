#include "navigation/support/countingheap.h"
#include "navigation/support/navdatapath.h"
#include "navigation/support/navrasterfixture.h"

#include "wendralgeneration/generator/cellgenerationtask.h"
#include "wendralgeneration/generator/generatornavdatafilter.h"
#include "wendralgeneration/generator/generatortagvolumeintegrator.h"
#include "wendralgeneration/generator/guidcompound.h"
#include "wendralgeneration/generator/navcellgenerator.h"
#include "wendralgeneration/generator/navmeshelementblobwriter.h"
#include "wendralgeneration/navmesh/dynamicnavcell.h"
#include "wendralgeneration/navmesh/navcellblobbuilders.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/navdata/sectordescriptor.h"
#include "wendralruntime/navmesh/blobs/navcellblob.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/queries/astarquery.h"
#include "wendralruntime/world/world.h"

#include <cfloat>
#include <cmath>
#include <cstring>

using namespace Ostra;
using navtest::NavRasterInput;

namespace {

// One 20 m cell (100 pixels of 0.2 m) generated from hand-written input quads.
class NavCellGeneratorTest : public navtest::NavRasterTest {
protected:
    void SetUp() override {
        NavRasterTest::SetUp();
        UseGeneratorCellMetrics();
    }
    void TearDown() override {
        task.m_result.Reset();
        task.m_inputs.ClearAndRelease();
        inputs.clear();
        NavRasterTest::TearDown();
    }
    // Runs the cell's task over the quads, one input blob per group.
    bool Run(const std::vector<std::vector<NavRasterInput::Quad>> &groups) {
        task.m_system = system.get();
        task.m_descriptor = descriptor;
        task.m_inputs.Clear();
        inputs.clear();
        for (const auto &g : groups)
            inputs.emplace_back(new NavRasterInput(g, PixelSize()));
        for (auto &i : inputs)
            task.m_inputs.PushBack(i->Get());
        return task.Run();
    }
    const NavCellBlob *Result() const {
        return task.m_result ? static_cast<const NavCellBlob *>(task.m_result->GetBlob()) : nullptr;
    }
    // The element blob of the cells, for one sector.
    Ptr<BlobHandler> ElementOf(const Array<Ptr<BlobHandler>> &cells) {
        GuidCompound guids;
        guids.AppendGuid(OvGuid());
        Ptr<BlobHandler> element;
        element.Adopt(new TypedBlobHandler<NavMeshElementBlob>());
        EXPECT_NE(NavMeshElementBlobWriter(*system, guids, cells).Build(*element), nullptr);
        return element;
    }
    // The nodes of the runtime's A* path across the element's NavData (with the extra blob, such as
    // a sector descriptor, when given); none when it does not load or finds no path.
    std::vector<Vec3f> PathOver(BlobHandler *element, const Vec3f &from, const Vec3f &to,
                                BlobHandler *extra = nullptr) {
        Ptr<BlobAggregate> aggregate;
        aggregate.Adopt(new BlobAggregate());
        aggregate->AddBlobHandler(element);
        if (extra) aggregate->AddBlobHandler(extra);
        Ptr<NavData> navData;
        navData.Adopt(new NavData());
        navData->SetBlobAggregate(aggregate.Get());
        return navtest::PathOverNavData(*navData, from, to);
    }
    // Points every fiftieth of each leg of the path.
    static std::vector<Vec3f> Along(const std::vector<Vec3f> &path) {
        std::vector<Vec3f> points;
        for (size_t i = 0; i + 1 < path.size(); ++i)
            for (int k = 0; k <= 50; ++k) {
                const float t = float(k) / 50.0f;
                points.push_back(Vec3f{path[i].x + t * (path[i + 1].x - path[i].x),
                                       path[i].y + t * (path[i + 1].y - path[i].y), 0.0f});
            }
        return points;
    }
    static bool Inside(const Vec3f &p, float x0, float y0, float x1, float y1) {
        return p.x > x0 && p.x < x1 && p.y > y0 && p.y < y1;
    }
    static NavRasterInput::Quad Box(float x0, float y0, float x1, float y1, float top,
                                    std::vector<u32> words = {}) {
        return {x0, y0, x1, y1, top, top, top, top, 0, words};
    }

    CellGenerationTask task;
    std::vector<std::unique_ptr<NavRasterInput>> inputs;
};

void ExpectFloorless(const NavCellBlob *blob, i32 x, i32 y) {
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->m_cellPos.x, x);
    EXPECT_EQ(blob->m_cellPos.y, y);
    EXPECT_EQ(blob->m_floorBoundaries.m_count, 0u);
    EXPECT_EQ(blob->m_floorBoundaries.m_offset, 0);
    EXPECT_EQ(blob->m_floors.m_count, 0u);
    EXPECT_EQ(blob->m_floors.m_offset, 0);
}

} // namespace

// A ground over the cell and its overlap, three crates and a wall: the generated cell, wrapped into
// a NavData, loads into a database and a path across goes round the wall and through no crate.
TEST_F(NavCellGeneratorTest, BoxesOnAPlaneGiveANavDataWhosePathsGoRoundThem) {
    const std::vector<NavRasterInput::Quad> ground = {Box(-3, -3, 23, 23, 0)};
    const std::vector<NavRasterInput::Quad> obstacles = {
        Box(4, 3, 6, 5, 1.0f), Box(14, 13, 16, 15, 1.0f), Box(3, 15, 5, 17, 1.0f), // crates
        Box(9.6f, -3, 10.4f, 14, 1.5f), // the wall: merged with the ground below it
    };
    ASSERT_TRUE(Run({ground, obstacles}));
    const NavCellBlob *cell = Result();
    ASSERT_NE(cell, nullptr);
    ASSERT_GE(cell->GetFloorCount(), 1u);
    EXPECT_TRUE(cell->IsValid());
    for (const auto &seen : log.seen)
        ADD_FAILURE() << seen.second;

    Array<Ptr<BlobHandler>> cells;
    cells.PushBack(task.m_result);
    Ptr<BlobHandler> element = ElementOf(cells);
    SectorDescriptor sector;
    sector.m_sectorName = "boxes";
    Ptr<BlobHandler> sectorBlob;
    sectorBlob.Adopt(new TypedBlobHandler<SectorDescriptorBlob>());
    ASSERT_NE(SectorDescriptorBlobBuilder(sector).Build(*sectorBlob), nullptr);
    const std::vector<Vec3f> path =
        PathOver(element.Get(), Vec3f{3, 8, 0}, Vec3f{17, 8, 0}, sectorBlob.Get());
    ASSERT_FALSE(path.empty());
    float highestY = -FLT_MAX;
    const float boxes[3][4] = {{4, 3, 6, 5}, {14, 13, 16, 15}, {3, 15, 5, 17}};
    for (const Vec3f &p : Along(path)) {
        highestY = p.y > highestY ? p.y : highestY;
        for (const auto &box : boxes)
            EXPECT_FALSE(Inside(p, box[0], box[1], box[2], box[3]))
                << "(" << p.x << ", " << p.y << ") lies in a crate";
        EXPECT_FALSE(Inside(p, 9.6f, -FLT_MAX, 10.4f, 14.0f))
            << "(" << p.x << ", " << p.y << ") crosses the wall";
    }
    EXPECT_GT(highestY, 14.0f); // round the wall's free end
    cells.ClearAndRelease();
}

// The cell blob of a cell without floors, and the element box over one cell or none.
TEST_F(NavCellGeneratorTest, FloorlessCellsAndTheElementBox) {
    DynamicNavCell cell;
    cell.m_descriptor.cellX = 3;
    cell.m_descriptor.cellY = -2;
    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<NavCellBlob>());
    ASSERT_NE(NavCellBlobFromDynamicNavCellBuilder(cell).Build(*handler), nullptr);
    ExpectFloorless(static_cast<const NavCellBlob *>(handler->GetBlob()), 3, -2);

    struct Row {
        bool withCell;
        i32 box[6];
    };
    for (const Row &row : {Row{true, {3, -2, 3, -2, 1, 1}},
                           Row{false, {2147483647, 2147483647, -2147483647, -2147483647, -1, -1}}}) {
        Array<Ptr<BlobHandler>> cells;
        if (row.withCell) cells.PushBack(handler);
        GuidCompound guids;
        Ptr<BlobHandler> element;
        element.Adopt(new TypedBlobHandler<NavMeshElementBlob>());
        const NavMeshElementBlob *blob = NavMeshElementBlobWriter(*system, guids, cells, 5).Build(*element);
        ASSERT_NE(blob, nullptr);
        i32 box[6];
        std::memcpy(box, blob, sizeof(box));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(box[i], row.box[i]) << i;
        EXPECT_EQ(blob->m_reserved, 5u);
        EXPECT_EQ(blob->m_genParameters.m_cellSizeInPixel, 100);
        EXPECT_FLOAT_EQ(blob->m_genParameters.m_integerPrecision, 0.2f / 128.0f);
        ASSERT_EQ(blob->GetCellCount(), row.withCell ? 1u : 0u);
        if (row.withCell) ExpectFloorless(blob->GetCell(0), 3, -2);
    }
}

// A cell without input, a cell left out of the selected cells and a cell of nothing walkable all
// succeed with a floorless blob.
TEST_F(NavCellGeneratorTest, CellsWithNothingToGenerateSucceedFloorless) {
    EXPECT_TRUE(Run({}));
    ExpectFloorless(Result(), 0, 0);
    task.m_result.Reset();

    system->GetRunOptions().m_debugCells.PushBack(GeneratorCellPos{4, 4});
    EXPECT_TRUE(Run({{Box(-3, -3, 23, 23, 0)}}));
    ExpectFloorless(Result(), 0, 0);
    system->GetRunOptions().m_debugCells.ClearAndRelease();
    task.m_result.Reset();

    EXPECT_TRUE(Run({{Box(30, 30, 40, 40, 0)}})); // outside the cell's box
    ExpectFloorless(Result(), 0, 0);
}

// The NavTag table holds the distinct non-exclusive tags in order, {7} before {7, 1}; the input's
// triangles receive their positions, exclusive ones keep theirs.
TEST_F(NavCellGeneratorTest, TheNavTagTableOrdersTagsAndIndexesTheInput) {
    std::vector<NavRasterInput::Quad> quads = {Box(0, 0, 1, 1, 0, {7, 1}), Box(2, 0, 3, 1, 0, {7}),
                                               Box(4, 0, 5, 1, 0, {7, 1}), Box(6, 0, 7, 1, 0, {9})};
    quads[3].navTagIndex = 42;
    NavRasterInput input(quads, PixelSize());
    // The last quad's tag is made exclusive.
    GeneratorInputTriangle *t = input.Get()->m_triangles.GetValues();
    t[6].m_navTag.m_flags[0] = t[7].m_navTag.m_flags[0] = 1;
    task.m_system = system.get();
    task.m_descriptor = descriptor;
    task.m_inputs.PushBack(input.Get());
    NavCellGenerator generator(task, task.m_inputs);
    const Array<const NavTag *> &table = generator.GetNavTagTable();
    ASSERT_EQ(table.GetSize(), 2u);
    EXPECT_EQ(table[0]->m_words.GetCount(), 1u);
    EXPECT_EQ(table[1]->m_words.GetCount(), 2u);
    const i32 expected[8] = {1, 1, 0, 0, 1, 1, 42, 42};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(t[i].m_navTagIndex, expected[i]) << i;
    ASSERT_EQ(generator.GetNavTags().GetSize(), 2u);
    EXPECT_EQ(generator.GetNavTags()[1].m_words[1], 1u);
}

// A bumpy ground refined to a tight tolerance passes the vertex limit of a floor: the bounds check
// fails the cell, which still ends with a floorless blob.
TEST_F(NavCellGeneratorTest, AFloorPastTheBlobLimitsFailsTheCell) {
    Parameters().m_verticalAccuracy = 0.002f;
    std::vector<NavRasterInput::Quad> ground;
    std::mt19937 random(3u);
    const auto z = [&](int i, int j) {
        return 0.05f * float((i * 7 + j * 13) % 5) + 0.01f * float(random() % 3);
    };
    for (int j = -6; j < 56; ++j)
        for (int i = -6; i < 56; ++i)
            ground.push_back({0.4f * float(i),
                              0.4f * float(j),
                              0.4f * float(i + 1),
                              0.4f * float(j + 1),
                              z(i, j),
                              z(i + 1, j),
                              z(i, j + 1),
                              z(i + 1, j + 1),
                              0,
                              {}});
    EXPECT_FALSE(Run({ground}));
    EXPECT_TRUE(
        log.Saw("Some indexes are outside bounds in this dynamicNavCell. Please reduce the cellSize and "
                "check your inputs."));
    EXPECT_TRUE(log.Saw("cell(0,0).GenerateNavCell() FAILED"));
    ExpectFloorless(Result(), 0, 0);
}

// Memory refused at any point fails the stage asking for it, or the floor: nothing leaks, a failed
// cell says which stage failed, and a cell whose holder could be had ends with a NavCellBlob.
TEST_F(NavCellGeneratorTest, RefusedMemoryFailsItsStageAndLeaksNothing) {
    const std::vector<NavRasterInput::Quad> quads = {Box(-3, -3, 23, 23, 0), Box(8, 8, 12, 12, 1.0f)};
    navtest::CountingHeap heap;
    MemoryHeap *global = MemoryHeap::GetGlobalHeap();
    bool generated = false;
    int failures = 0;
    for (int granted = 0; granted < 100000 && !generated; granted += 1 + granted / 6) {
        SCOPED_TRACE(granted);
        log.seen.clear();
        MemoryHeap::SetGlobalHeap(&heap);
        heap.refuseAfter = granted;
        const bool ran = Run({quads});
        const bool blob = Result() != nullptr;
        const bool floors = blob && Result()->GetFloorCount() != 0;
        task.m_result.Reset();
        inputs.clear();
        task.m_inputs.ClearAndRelease();
        MemoryHeap::SetGlobalHeap(global);
        EXPECT_EQ(heap.allocs, heap.frees);
        if (!ran) {
            ++failures;
            EXPECT_TRUE(log.Saw("() FAILED"));
        }
        generated = ran && floors && heap.refuseAfter > 0;
    }
    EXPECT_TRUE(generated);
    EXPECT_GT(failures, 0);
}

// Two neighbouring cells generated from one ground join at run time: a path runs from one into the
// other across their shared border.
TEST_F(NavCellGeneratorTest, NeighbouringGeneratedCellsAreStitchedAtRunTime) {
    const std::vector<NavRasterInput::Quad> ground = {Box(-3, -3, 43, 23, 0), Box(18, 6, 22, 9, 1.0f)};
    Array<Ptr<BlobHandler>> cells;
    for (i32 x = 0; x < 2; ++x) {
        const GeneratorPixelMetrics &m = system->GetPixelMetrics();
        descriptor.Compute(x, 0, m.m_coordsPerPixel, m.m_cellSizeInPixel, m.m_overlapInPixel, PixelSize());
        task.m_result.Reset();
        ASSERT_TRUE(Run({ground}));
        ASSERT_NE(Result(), nullptr);
        ASSERT_GE(Result()->GetFloorCount(), 1u);
        cells.PushBack(task.m_result);
    }
    Ptr<BlobHandler> element = ElementOf(cells);
    const NavMeshElementBlob *blob = static_cast<const NavMeshElementBlob *>(element->GetBlob());
    ASSERT_NE(blob, nullptr);
    EXPECT_TRUE(blob->IsStructurallySound(element->GetDeepSize()));
    EXPECT_TRUE(blob->IsValid());
    const std::vector<Vec3f> path = PathOver(element.Get(), Vec3f{10, 7.5f, 0}, Vec3f{30, 7.5f, 0});
    EXPECT_GE(path.size(), 3u); // round the crate on the border
    for (const Vec3f &p : Along(path))
        EXPECT_FALSE(Inside(p, 18, 6, 22, 9)) << "(" << p.x << ", " << p.y << ") lies in the crate";
    cells.ClearAndRelease();
}

namespace {
// Cells (0, 0) and (1, 0) of a 40 m ground with a 4 m platform 3 m above it in the first cell,
// reached by nothing.
class NavDataFilterTest : public NavCellGeneratorTest {
protected:
    void SetUp() override {
        NavCellGeneratorTest::SetUp();
        GenerateCells();
    }
    void GenerateCells() {
        view.m_cells.Clear();
        const std::vector<NavRasterInput::Quad> quads = {Box(-3, -3, 43, 23, 0), Box(6, 6, 10, 10, 3.0f)};
        for (i32 x = 0; x < 2; ++x) {
            const GeneratorPixelMetrics &m = system->GetPixelMetrics();
            descriptor.Compute(x, 0, m.m_coordsPerPixel, m.m_cellSizeInPixel, m.m_overlapInPixel,
                               PixelSize());
            task.m_result.Reset();
            ASSERT_TRUE(Run({quads}));
            view.m_cells.PushBack(task.m_result);
        }
        ASSERT_EQ(FloorCount(0), 2u);
        view.m_navMeshElement = Element();
    }
    void TearDown() override {
        view.m_cells.ClearAndRelease();
        view.m_navMeshElement.Reset();
        NavCellGeneratorTest::TearDown();
    }
    Ptr<BlobHandler> Element() { return ElementOf(view.m_cells); }
    u32 FloorCount(u32 cell) const {
        return static_cast<const NavCellBlob *>(view.m_cells[cell]->GetBlob())->GetFloorCount();
    }
    u32 TriangleCount(u32 cell) const {
        const NavCellBlob *blob = static_cast<const NavCellBlob *>(view.m_cells[cell]->GetBlob());
        u32 n = 0;
        for (u32 f = 0; f < blob->GetFloorCount(); ++f)
            n += blob->GetFloor(f)->GetTriangleCount();
        return n;
    }

    GeneratorNavDataElementView view;
};
} // namespace

// A seed on the ground keeps the ground of both cells and drops the platform no seed reaches;
// seeds outside the element are skipped silently, seeds off the mesh are warned about.
TEST_F(NavDataFilterTest, SeedsKeepWhatTheyReach) {
    const BlobHandler *second = view.m_cells[1].Get();
    Array<Vec3f> seeds;
    seeds.PushBack(Vec3f{100, 5, 0}); // outside the cells
    seeds.PushBack(Vec3f{5, 5, 50});  // above everything
    seeds.PushBack(Vec3f{35, 15, 0}); // the ground of the second cell
    ASSERT_TRUE(GeneratorNavDataFilter(view).FilterWithSeedPoints(seeds));
    EXPECT_EQ(FloorCount(0), 1u);
    EXPECT_EQ(view.m_cells[1].Get(), second); // nothing lost there
    EXPECT_TRUE(log.Saw("Seedpoint at (5.000000,5.000000,50.000000) is not on the NavMesh"));
    EXPECT_FALSE(log.Saw("Seedpoint at (100.000000"));

    // The filtered element loads and is whole across its cells.
    view.m_navMeshElement = Element();
    const NavMeshElementBlob *blob =
        static_cast<const NavMeshElementBlob *>(view.m_navMeshElement->GetBlob());
    EXPECT_TRUE(blob->IsStructurallySound(view.m_navMeshElement->GetDeepSize()));
    EXPECT_TRUE(blob->IsValid());
}

// The surface filter drops the parts below the minimum; a minimum of 0 or an element of several
// sectors filters nothing.
TEST_F(NavDataFilterTest, TheSurfaceFilterDropsSmallParts) {
    struct Row {
        float minimum;
        u32 sectors;
        bool sharedFirstCell;                 // several sectors' input meet there (last: it stays so)
        u32 floorsOfFirst, trianglesOfSecond; // -1: as generated
    };
    const u32 same = 0xFFFFFFFFu, secondTriangles = TriangleCount(1);
    for (const Row &row :
         {Row{0.0f, 1, false, 2, same}, Row{100.0f, 2, false, 2, same}, Row{100.0f, 1, false, 1, same},
          Row{5000.0f, 1, false, 0, 0}, Row{5000.0f, 1, true, 2, same}}) {
        SCOPED_TRACE(testing::Message() << row.minimum << " " << row.sharedFirstCell);
        GenerateCells();
        view.m_sectorCount = row.sectors;
        if (row.sharedFirstCell) {
            *system->GetOverlapCells().GetOrCreate(0, 0) = 1;
            view.m_system = system.get();
        }
        ASSERT_TRUE(GeneratorNavDataFilter(view).FilterWithMinNavigableSurface(row.minimum));
        EXPECT_EQ(FloorCount(0), row.floorsOfFirst);
        EXPECT_EQ(TriangleCount(1), row.trianglesOfSecond == same ? secondTriangles : row.trianglesOfSecond);
    }
}

// An exclusive tag volume across the cell border is cut into both cells' ground by the runtime;
// the seed filter then drops the platform, and the runtime's paths go round the volume.
TEST_F(NavDataFilterTest, ATagVolumeAcrossTheBorderIsIntegratedAndPathsGoRoundIt) {
    const Ptr<BlobHandler> before[2] = {view.m_cells[0], view.m_cells[1]};
    ASSERT_TRUE(GeneratorTagVolumeIntegrator(view).IntegrateTagVolumes()); // no volume: nothing
    EXPECT_EQ(view.m_cells[0].Get(), before[0].Get());
    EXPECT_EQ(view.m_cells[1].Get(), before[1].Get());

    GeneratorNavDataElementView::TagVolume volume;
    volume.m_sectorName = "border";
    volume.m_config.InitFromRectangle(Vec2f{20, 10}, Vec2f{6, 0}, Vec2f{0, 8});
    volume.m_config.m_altitudeMin = -1.0f;
    volume.m_config.m_altitudeMax = 1.0f;
    volume.m_config.m_navTag.m_flags = 1; // exclusive: nobody walks there
    view.m_tagVolumes.PushBack(volume);
    GeneratorNavDataElementView::TagVolume refused = volume;
    refused.m_sectorName = "broken";
    refused.m_config.m_altitudeMax = std::nanf("");
    view.m_tagVolumes.PushBack(refused);
    ASSERT_TRUE(GeneratorTagVolumeIntegrator(view).IntegrateTagVolumes());
    EXPECT_TRUE(log.Saw("The tag volume 1 of sector [broken] was refused"));
    EXPECT_NE(view.m_cells[0].Get(), before[0].Get());
    EXPECT_NE(view.m_cells[1].Get(), before[1].Get());
    ASSERT_EQ(FloorCount(0), 2u);
    // The ground under the volume is rebuilt; the platform above it is copied byte for byte.
    const NavCellBlob *old = static_cast<const NavCellBlob *>(before[0]->GetBlob());
    const NavCellBlob *now = static_cast<const NavCellBlob *>(view.m_cells[0]->GetBlob());
    for (u32 f = 0; f < 2; ++f) {
        const BlobRef<NavFloorBlob> &a = old->m_floors.GetValues()[f], &b = now->m_floors.GetValues()[f];
        const bool platform = old->GetFloor(f)->m_altMin > 2.0f;
        EXPECT_EQ(a.m_array.GetCount() == b.m_array.GetCount() &&
                      std::memcmp(a.m_array.GetValues(), b.m_array.GetValues(), a.m_array.GetCount()) == 0,
                  platform)
            << f;
        EXPECT_EQ(now->GetFloor(f)->m_rebuilt, platform ? 0u : 1u);
    }
    view.m_tagVolumes.ClearAndRelease();

    view.m_navMeshElement = Element();
    Array<Vec3f> seeds;
    seeds.PushBack(Vec3f{3, 3, 0});
    ASSERT_TRUE(GeneratorNavDataFilter(view).FilterWithSeedPoints(seeds));
    EXPECT_EQ(FloorCount(0), 1u);
    view.m_navMeshElement = Element();

    const std::vector<Vec3f> path = PathOver(view.m_navMeshElement.Get(), Vec3f{12, 10, 0}, Vec3f{28, 10, 0});
    EXPECT_GE(path.size(), 3u);
    for (const Vec3f &p : Along(path))
        EXPECT_FALSE(Inside(p, 17.1f, 6.1f, 22.9f, 13.9f))
            << "(" << p.x << ", " << p.y << ") lies in the volume";
}

// A seed exactly on a cell border counts on x for the cell on its -x side: on x = 0 it belongs to
// cell -1, outside the element, and keeps nothing; on x = 40 to cell 1, whose ground it keeps.
TEST_F(NavDataFilterTest, ASeedOnACellBorderBelongsToTheCellOnItsMinusXSide) {
    struct Row {
        float x;
        u32 trianglesOfSecond; // -1: as generated
    };
    const u32 same = 0xFFFFFFFFu, secondTriangles = TriangleCount(1);
    for (const Row &row : {Row{0.0f, 0}, Row{40.0f, same}}) {
        SCOPED_TRACE(row.x);
        GenerateCells();
        log.seen.clear();
        Array<Vec3f> seeds;
        seeds.PushBack(Vec3f{row.x, 10, 0});
        ASSERT_TRUE(GeneratorNavDataFilter(view).FilterWithSeedPoints(seeds));
        EXPECT_EQ(TriangleCount(1), row.trianglesOfSecond == same ? secondTriangles : row.trianglesOfSecond);
        EXPECT_FALSE(log.Saw("is not on the NavMesh"));
    }
}
