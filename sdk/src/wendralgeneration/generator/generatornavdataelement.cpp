/*
 * Turns the cell inputs of one sector combination into NavCell blobs, then integrates tag volumes,
 * filters the cells and gathers them into a NavMeshElement blob. AddCellInput collects the input
 * first, either as whole records or, in limited-memory mode, spread over square tiles whose blobs
 * are loaded one tile at a time. GenerateCells runs one task per cell, sorts the results into
 * m_cells and releases the inputs. The later passes work on m_cells through a view and take its
 * cells back only on success. Filtering a combination also reads the element blobs of its smaller
 * combinations, so those have to be filtered earlier and still hold their blobs.
 */
#include "wendralgeneration/generator/generatornavdataelement.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/cellgenerationtask.h"
#include "wendralgeneration/generator/generatorinputoutput.h"
#include "wendralgeneration/generator/generatornavdatafilter.h"
#include "wendralgeneration/generator/generatorsector.h"
#include "wendralgeneration/generator/generatorsectorbuilder.h"
#include "wendralgeneration/generator/generatortagvolumeintegrator.h"
#include "wendralgeneration/generator/inputcellblob.h"
#include "wendralgeneration/generator/inputtileblob.h"
#include "wendralgeneration/generator/navmeshelementblobwriter.h"
#include "wendralgeneration/generator/parallelforinterface.h"
#include "wendralruntime/base/quicksort.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/blobs/navcellblob.h"

namespace Ostra {

namespace {

// C++ division rounds toward zero, which would put cells on both sides of the origin into tile 0.
// This rounds down instead: with divisor 4, -1 gives -1 (quotient 0, remainder -1, so one less),
// -4 gives -1 (no remainder) and 3 gives 0.
i32 FloorDivide(i32 value, i32 divisor) {
    const i32 q = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? q - 1 : q;
}

// Null both for a null handler and for a handler without a blob, so callers need a single test.
const NavCellBlob *CellBlobOf(const Ptr<BlobHandler> &handler) {
    return handler && handler->GetBlob() ? static_cast<const NavCellBlob *>(handler->GetBlob()) : nullptr;
}

// The element pointer is one entry of the task array that GenerateNavCells hands to the parallel
// loop, so the cast holds only for arrays of CellGenerationTask pointers.
class CellTaskRunner final : public IParallelElementFunctor {
public:
    bool DoOneElement(void *element) override { return static_cast<CellGenerationTask *>(element)->Run(); }
};

} // namespace

// m_position must be set before this call, since the range is derived from it. Both ends are
// inclusive: size 4 at tile x -1 gives cells -4 to -1. Any cell lists filled earlier are lost.
void GeneratorInputTile::SetTileSize(i32 size) {
    m_minX = m_position.x * size;
    m_minY = m_position.y * size;
    m_maxX = size * (m_position.x + 1) - 1;
    m_maxY = size * (m_position.y + 1) - 1;
    m_width = size;
    m_height = size;
    m_cellBuilders.Clear();
    m_cellBuilders.Resize(uptr(size) * uptr(size));
}

// Null outside the tile's range, which is empty until SetTileSize has run. In a tile of size 4
// starting at (-4, -4), cell (-3, -2) has offsets 1 and 2 and so index 2 * 4 + 1 = 9.
const Array<GeneratorSectorBuilder *> *GeneratorInputTile::CellList(i32 x, i32 y) const {
    if (x < m_minX || x > m_maxX || y < m_minY || y > m_maxY) return nullptr;
    const uptr at = uptr(y - m_minY) * uptr(m_width) + uptr(x - m_minX);
    return at < m_cellBuilders.GetSize() ? &m_cellBuilders[at] : nullptr;
}

void GeneratorInputTile::AddEntry(GeneratorSectorBuilder *builder, const CellPos &cell) {
    bool known = false;
    for (const Entry &e : m_entries)
        known = known || e.m_builder == builder;
    if (!known) {
        Entry entry;
        entry.m_builder = builder;
        m_entries.PushBack(entry);
    }
    // The list is not searched for duplicates, unlike the entries: adding the same builder twice
    // for one cell gives that cell two inputs. The const_cast only undoes the const that CellList
    // adds, as this method is not const itself.
    if (auto *list = const_cast<Array<GeneratorSectorBuilder *> *>(CellList(cell.x, cell.y)))
        list->PushBack(builder);
}

u32 GeneratorInputTile::CountCellsWithInput() const {
    u32 count = 0;
    for (const auto &list : m_cellBuilders)
        count += list.IsEmpty() ? 0u : 1u;
    return count;
}

bool GeneratorInputTile::HasInput(i32 x, i32 y) const {
    const Array<GeneratorSectorBuilder *> *list = CellList(x, y);
    return list && !list->IsEmpty();
}

// The result has one slot per builder in the cell's list, in the same order, with null where no
// input cell is found. The pointers lead into the tile blobs held by m_entries, so they must not
// be used after ReleaseInputs.
void GeneratorInputTile::GetCellInputs(i32 x, i32 y, Array<const InputCellBlob *> &inputs) const {
    inputs.Clear();
    const Array<GeneratorSectorBuilder *> *list = CellList(x, y);
    if (!list) return;
    for (GeneratorSectorBuilder *builder : *list) {
        const InputCellBlob *found = nullptr;
        for (const Entry &e : m_entries) {
            if (e.m_builder != builder || !e.m_tileBlob || !e.m_tileBlob->GetBlob()) continue;
            const auto &tile = *static_cast<const InputTileBlob *>(e.m_tileBlob->GetBlob());
            const GeneratorIntBox &box = tile.m_cellBox;
            // A builder has one entry per tile, so once its entry is found the search ends whether
            // or not the cell is there.
            if (x < box.minX || x > box.maxX || y < box.minY || y > box.maxY) break;
            // Row-major index into the sector's own cell box, not the tile's range. With the box
            // starting at (2, 5) and a width of 3, cell (4, 6) gives 1 * 3 + 2 = 5. The
            // differences are taken in 64 bits so that far apart coordinates cannot overflow.
            const u64 at = u64(i64(y) - box.minY) * u64(tile.m_cellBoxSize.width) + u64(i64(x) - box.minX);
            if (at >= tile.m_cellIndices.GetCount()) break;
            const u32 index = tile.m_cellIndices.GetValues()[at];
            // Index 0 is also what a cell without entry holds: the cell's own position decides.
            if (index < tile.m_cells.GetCount()) {
                const InputCellBlob &cell = tile.m_cells.GetValues()[index];
                if (cell.m_cellX == x && cell.m_cellY == y) found = &cell;
            }
            break;
        }
        inputs.PushBack(found);
    }
}

void GeneratorInputTile::ReleaseInputs() {
    for (Entry &e : m_entries)
        e.m_tileBlob.Reset();
}

// A blob already loaded for the same builder and tile position is reused; otherwise it is read
// from the sector's tile file and checked before anything uses it. Both the tile entry and
// m_loaded then hold a reference, so the memory is freed only after both let go.
bool GeneratorTileInputLoader::LoadTileInputs(GeneratorInputTile &tile) {
    for (GeneratorInputTile::Entry &entry : tile.m_entries) {
        Ptr<BlobHandler> blob;
        for (const Loaded &l : m_loaded)
            if (l.m_builder == entry.m_builder && l.m_position == tile.m_position) blob = l.m_blob;
        if (!blob) {
            blob.Adopt(new TypedBlobHandler<InputTileBlob>());
            const String name = entry.m_builder->GetTileFileName(tile.m_position.x, tile.m_position.y);
            if (!blob || !m_system.LoadBlobFile(name.CStr(), *blob) || !IsInputTileBlobReadable(*blob)) {
                OSTRA_LOG_ERROR("Could not load the input tile [%s] of sector [%s]", name.CStr(),
                                entry.m_builder->GetSector().m_sectorName.CStr());
                tile.ReleaseInputs();
                m_loaded.Clear();
                return false;
            }
            Loaded loaded;
            loaded.m_builder = entry.m_builder;
            loaded.m_position = tile.m_position;
            loaded.m_blob = blob;
            m_loaded.PushBack(loaded);
        }
        entry.m_tileBlob = blob;
    }
    return true;
}

GeneratorNavDataElement::GeneratorNavDataElement(GeneratorSystem &system, const GuidCompound &key,
                                                 GeneratorSectorBuilder &owner)
    : m_system(system), m_key(key), m_owner(owner) {}

GeneratorNavDataElement::~GeneratorNavDataElement() {
    ReleaseInputs();
    m_cells.ClearAndRelease();
}

GeneratorInputTile *GeneratorNavDataElement::FindTile(i32 x, i32 y) const {
    return m_tileGrid.Get(x, y);
}

// In regular mode the element keeps a reference to the record. In limited-memory mode it keeps
// only builders and positions, sorted into tiles, and the input cells come from the tile files
// later.
void GeneratorNavDataElement::AddCellInput(CellInputRecord *record) {
    if (!record || record->m_entries.IsEmpty()) return;
    const GeneratorRunOptions &options = m_system.GetRunOptions();
    if (!options.m_doEnableLimitedMemoryMode) {
        m_cellInputs.PushBack(Ptr<CellInputRecord>(record));
        return;
    }
    // A configured size of 0 counts as 1, which keeps the divisions below valid.
    const i32 size =
        i32(options.m_limitedMemoryModeTileSizeInNbCells ? options.m_limitedMemoryModeTileSizeInNbCells : 1);
    for (const CellInputRecord::Entry &entry : record->m_entries) {
        // With size 8, cell (-1, 8) goes to tile (-1, 1).
        const i32 tx = FloorDivide(entry.m_position.x, size);
        const i32 ty = FloorDivide(entry.m_position.y, size);
        // This has to be asked before GetOrCreate, after which the tile exists in either case.
        // Only a new tile gets its position and size, because SetTileSize would wipe the cell
        // lists of a tile already in use.
        const bool isNew = m_tileGrid.Get(tx, ty) == nullptr;
        GeneratorInputTile *tile = m_tileGrid.GetOrCreate(tx, ty);
        if (!tile) continue;
        if (isNew) {
            tile->m_position = CellPos{tx, ty};
            tile->SetTileSize(size);
        }
        tile->AddEntry(entry.m_builder, entry.m_position);
    }
}

void GeneratorNavDataElement::ReleaseInputs() {
    m_cellInputs.ClearAndRelease();
    m_tileGrid.Clear();
}

// New cells are appended to those already in m_cells. Sorting and releasing also happen after a
// failure, so the cells that did get a blob stay available in order, but a second call has no
// inputs left to work on.
bool GeneratorNavDataElement::GenerateCells(GeneratorTileInputLoader *loader) {
    bool result = false;
    if (m_system.GetRunOptions().m_doEnableLimitedMemoryMode) {
        if (loader) {
            result = GenerateCellsByTile(*loader);
        } else {
            OSTRA_LOG_ERROR("Limited memory mode needs a tile loader");
        }
    } else {
        result = GenerateCellsFromInputs();
    }
    SortCells();
    ReleaseInputs();
    return result;
}

// Generation order follows the records or the tiles, so positions may come in any order before
// this. Handlers without a blob go last, and two of them compare as equal, which keeps the
// ordering consistent for the sort.
void GeneratorNavDataElement::SortCells() {
    QuickSort(m_cells.GetData(), 0, m_cells.GetSize(),
              [](const Ptr<BlobHandler> &a, const Ptr<BlobHandler> &b) {
                  const NavCellBlob *ca = CellBlobOf(a);
                  const NavCellBlob *cb = CellBlobOf(b);
                  if (!ca || !cb) return ca != nullptr && cb == nullptr;
                  if (ca->m_cellPos.x != cb->m_cellPos.x) return ca->m_cellPos.x < cb->m_cellPos.x;
                  return ca->m_cellPos.y < cb->m_cellPos.y;
              });
}

// The task is appended last, where callers pick it up to add its inputs. The array holds plain
// pointers, so whoever owns the array must delete the tasks.
void GeneratorNavDataElement::MakeTask(Array<CellGenerationTask *> &tasks, const CellPos &position) {
    CellGenerationTask *task = new CellGenerationTask();
    const GeneratorPixelMetrics &m = m_system.GetPixelMetrics();
    task->m_system = &m_system;
    task->m_descriptor.Compute(position.x, position.y, m.m_coordsPerPixel, m.m_cellSizeInPixel,
                               m.m_overlapInPixel, m_system.GetParameters().m_pixelSize);
    task->m_timings.m_enabled = m_system.GetRunOptions().m_doProfile;
    tasks.PushBack(task);
}

// The tasks get raw pointers into blobs that m_cellInputs keeps alive, so the inputs may be
// released only after the tasks have run. An entry without a blob still adds a null, keeping one
// input per entry.
bool GeneratorNavDataElement::GenerateCellsFromInputs() {
    Array<CellGenerationTask *> tasks;
    tasks.Reserve(m_cellInputs.GetSize());
    for (const Ptr<CellInputRecord> &record : m_cellInputs) {
        MakeTask(tasks, record->m_position);
        CellGenerationTask *task = tasks[tasks.GetSize() - 1];
        for (const CellInputRecord::Entry &entry : record->m_entries)
            task->m_inputs.PushBack(entry.m_inputCell && entry.m_inputCell->GetBlob()
                                        ? static_cast<const InputCellBlob *>(entry.m_inputCell->GetBlob())
                                        : nullptr);
    }
    const bool result = GenerateNavCells(tasks);
    for (CellGenerationTask *task : tasks)
        delete task;
    return result;
}

// Stops at the first tile that fails to load or generate; cells from earlier tiles, and those that
// ran in the failing one, remain in m_cells.
bool GeneratorNavDataElement::GenerateCellsByTile(GeneratorTileInputLoader &loader) {
    for (GeneratorInputTile *tile : m_tileGrid.GetItems()) {
        if (!loader.LoadTileInputs(*tile)) return false;
        Array<CellGenerationTask *> tasks;
        tasks.Reserve(tile->CountCellsWithInput());
        for (i32 x = tile->m_minX; x <= tile->m_maxX; ++x)
            for (i32 y = tile->m_minY; y <= tile->m_maxY; ++y) {
                if (!tile->HasInput(x, y)) continue;
                MakeTask(tasks, CellPos{x, y});
                tile->GetCellInputs(x, y, tasks[tasks.GetSize() - 1]->m_inputs);
            }
        const bool result = GenerateNavCells(tasks);
        // The finished cells are in m_cells by now, so the inputs can go before the next tile is
        // loaded. Both calls are needed, since the tile and the loader each hold a reference to
        // the same blobs.
        tile->ReleaseInputs();
        loader.DropLoadedTiles();
        for (CellGenerationTask *task : tasks)
            delete task;
        if (!result) return false;
    }
    return true;
}

bool GeneratorNavDataElement::GenerateNavCells(Array<CellGenerationTask *> &tasks) {
    bool result = true;
    Ptr<ParallelForInterface> parallel = m_system.GetParallelForInterface();
    // Without a parallel interface, or without tasks, the loop below runs on the calling thread;
    // an empty task list therefore succeeds.
    if (parallel && tasks.GetSize() > 0) {
        CellTaskRunner runner;
        // A failed cell still answers 1 from the loop: its count fails the step, as in order.
        result =
            parallel->ParallelFor(reinterpret_cast<void **>(tasks.GetData()), tasks.GetSize(), runner) == 1 &&
            parallel->GetFailedElementCount() == 0;
    } else {
        // In order, the first failure ends the loop: the tasks after it never run, have no result
        // and add no cell. Results are gathered only after either loop has ended, so the tasks
        // never touch m_cells.
        for (CellGenerationTask *task : tasks)
            if (!task->Run()) {
                result = false;
                break;
            }
    }
    // Every cell that ran keeps its blob, even when another failed.
    for (CellGenerationTask *task : tasks)
        if (task->m_result) m_cells.PushBack(task->m_result);
    if (m_system.GetRunOptions().m_doProfile && m_system.GetProfilingStats())
        for (CellGenerationTask *task : tasks)
            m_system.GetProfilingStats()->Accumulate(task->m_timings.m_milliseconds, task->m_descriptor.cellX,
                                                     task->m_descriptor.cellY);
    return result;
}

// True does not mean that a blob exists: with no cell to gather, the element blob is null and the
// call still succeeds. Callers therefore test m_navMeshElement as well.
bool GeneratorNavDataElement::BuildNavMeshElementBlob(u32 mode) {
    m_blobMode = mode;
    Array<Ptr<BlobHandler>> gathered;
    for (const Ptr<BlobHandler> &cell : m_cells) {
        const NavCellBlob *blob = CellBlobOf(cell);
        if (!blob) continue;
        // In mode 1, three cells of which one has no floor give an element of two cells; m_cells
        // itself keeps all three.
        if (mode == 1 && blob->GetFloorCount() == 0) continue;
        gathered.PushBack(cell);
    }
    if (gathered.IsEmpty()) {
        m_navMeshElement.Reset();
        return true;
    }
    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<NavMeshElementBlob>());
    // A new handler replaces the old one instead of being built over it, so a view that still
    // holds the previous blob is unaffected. It is stored before the build, so after a failed
    // build the member is set although the result is false.
    m_navMeshElement = handler;
    if (!handler) return false;
    return NavMeshElementBlobWriter(m_system, m_key, gathered).Build(*handler) != nullptr;
}

namespace {

// The view the post-generation passes work on, over the element's cells as they stand (mode 0).
void FillElementView(GeneratorNavDataElementView &view, BlobHandler *element,
                     const Array<Ptr<BlobHandler>> &cells, u32 sectorCount, GeneratorSystem &system) {
    view.m_navMeshElement = element;
    for (const Ptr<BlobHandler> &cell : cells)
        if (CellBlobOf(cell)) view.m_cells.PushBack(cell);
    view.m_sectorCount = sectorCount;
    view.m_system = &system;
}

} // namespace

// The element blob built here serves only the integrator and is dropped at the end, because it
// describes the cells as they were before integration. Without cells or tag volumes nothing is
// integrated and the result is true.
bool GeneratorNavDataElement::IntegrateTagVolumes() {
    if (!BuildNavMeshElementBlob(0)) {
        OSTRA_LOG_ERROR("Could not generate NavMeshElement. Sector can't be built");
        m_navMeshElement.Reset();
        return false;
    }
    bool result = true;
    const Array<TagVolumeInitConfig> &volumes = m_owner.GetConsumedTagVolumes();
    if (m_navMeshElement && !volumes.IsEmpty()) {
        GeneratorNavDataElementView view;
        FillElementView(view, m_navMeshElement.Get(), m_cells, u32(m_key.m_guids.GetSize()), m_system);
        for (const TagVolumeInitConfig &config : volumes) {
            GeneratorNavDataElementView::TagVolume volume;
            volume.m_config = config;
            volume.m_sectorName = m_owner.GetSector().m_sectorName;
            view.m_tagVolumes.PushBack(volume);
        }
        result = GeneratorTagVolumeIntegrator(view).IntegrateTagVolumes();
        // A failed pass leaves m_cells as it was, whatever the view's own array holds by then.
        if (result) m_cells = view.m_cells;
    }
    m_navMeshElement.Reset();
    return result;
}

// Every GUID mask short of all of them, in increasing order; the elements of fewer sectors are
// filtered first, so theirs are the filtered blobs.
void GeneratorNavDataElement::CollectSubCombinations(GeneratorNavDataElementView &view) const {
    const u32 g = u32(m_key.m_guids.GetSize());
    view.m_guids = m_key.m_guids;
    // The shift below is defined only for fewer than 32 bits, so larger combinations get their
    // GUIDs in the view but no sub-combinations.
    if (g >= 32) return;
    // Bit i stands for GUID i of the key. For three GUIDs the masks run from 1 to 6, giving {0},
    // {1}, {0,1}, {2}, {0,2} and {1,2}; mask 7 would be this element itself.
    for (u32 mask = 1; mask + 1 < (1u << g); ++mask) {
        GuidCompound key;
        key.m_timeStamp = m_key.m_timeStamp;
        for (u32 i = 0; i < g; ++i)
            if (mask >> i & 1) key.AppendGuid(m_key.m_guids[i]);
        const GeneratorNavDataElement *other = m_system.GetNavDataElements().Find(key);
        // Combinations without an element or without a blob are skipped, so a position in
        // m_subCombinations cannot be turned back into a mask.
        if (other && other->m_navMeshElement) view.m_subCombinations.PushBack(other->m_navMeshElement);
    }
}

// Builds the element blob from the current cells, filters them through a view and builds the blob
// again from what is left. If the filter fails, m_cells and the first blob stay unfiltered.
bool GeneratorNavDataElement::FilterSeedOrSurface() {
    if (!BuildNavMeshElementBlob(0)) {
        OSTRA_LOG_ERROR("Could not generate NavMeshElement. Sector can't be built");
        return false;
    }
    if (!m_navMeshElement) return true;

    Array<Vec3f> seeds;
    // A single sector uses the seed points its builder holds. A combination joins the seed points
    // of all its sectors found in the input record; without a record, or without any seeds, the
    // surface filter below applies.
    if (m_key.m_guids.GetSize() == 1) {
        seeds = m_owner.GetConsumedSeedPoints();
    } else if (GeneratorInputOutput *record = m_system.GetInputOutput()) {
        for (const OvGuid &guid : m_key.m_guids)
            if (Ptr<GeneratorSector> sector = record->m_sectorList.GetSectorByGuid(guid))
                for (const Vec3f &seed : sector->m_seedPoints)
                    seeds.PushBack(seed);
    }
    GeneratorNavDataElementView view;
    FillElementView(view, m_navMeshElement.Get(), m_cells, u32(m_key.m_guids.GetSize()), m_system);
    // A single sector has no smaller combinations, so its view is left without GUIDs and
    // sub-combinations.
    if (m_key.m_guids.GetSize() >= 2) CollectSubCombinations(view);
    GeneratorNavDataFilter filter(view);
    const bool result =
        seeds.IsEmpty()
            ? filter.FilterWithMinNavigableSurface(m_system.GetParameters().m_advanced.m_minConnectedSurface)
            : filter.FilterWithSeedPoints(seeds);
    if (!result) return false;
    m_cells = view.m_cells;
    // The first blob still describes the unfiltered cells. The rebuilt one is what larger
    // combinations pick up in CollectSubCombinations, and it is null when the filter left no
    // cells.
    return BuildNavMeshElementBlob(0);
}

} // namespace Ostra
