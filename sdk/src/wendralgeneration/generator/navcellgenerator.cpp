/*
 * Drives one cell from its input triangles to a NavCellBlob. The constructor builds a sorted tag
 * table and writes table indices into the triangles; Generate then creates each stage's product
 * just before the stage that fills it and frees both rasters once later stages can do without
 * them. The stages share m_isEmpty, which lets an empty cell pass through the remaining ones
 * without a product. Each return of Generate goes through one lambda that releases the products
 * and supplies a floorless blob when the holder has none.
 */
#include "wendralgeneration/generator/navcellgenerator.h"

#include "wendralgeneration/boundary/boundarygraph.h"
#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/cellgenerationtask.h"
#include "wendralgeneration/generator/inputcellblob.h"
#include "wendralgeneration/navmesh/dynamicnavcell.h"
#include "wendralgeneration/navmesh/dynamicnavcellbuilder.h"
#include "wendralgeneration/navmesh/floorheightfield.h"
#include "wendralgeneration/navmesh/navcellblobbuilders.h"
#include "wendralgeneration/navraster/dynamicnavrastercell.h"
#include "wendralgeneration/raster/cellinputrastersource.h"
#include "wendralgeneration/raster/rastercell.h"
#include "wendralruntime/base/quicksort.h"
#include "wendralruntime/base/timer.h"
#include "wendralruntime/log/log.h"

namespace Ostra {

namespace {
// These wrappers add HeapAllocated to the stage classes. The generator's members point to the
// plain base, so the release methods cast back to the wrapper before deleting: the object must be
// deleted as the type it was created as.
struct HeapRasterCell final : HeapAllocated, RasterCell {
    using RasterCell::RasterCell;
};
struct HeapNavRasterCell final : HeapAllocated, DynamicNavRasterCell {
    using DynamicNavRasterCell::DynamicNavRasterCell;
};
struct HeapFloorHeightFieldSet final : HeapAllocated, FloorHeightFieldSet {
    using FloorHeightFieldSet::FloorHeightFieldSet;
};
struct HeapBoundaryGraph final : HeapAllocated, BoundaryGraph {
    using BoundaryGraph::BoundaryGraph;
};

// Exclusive first; then word by word as unsigned numbers, a prefix before the longer tag.
bool IsNavTagBefore(const NavTag *a, const NavTag *b) {
    const bool ea = (a->m_flags[0] & 1) != 0, eb = (b->m_flags[0] & 1) != 0;
    if (ea != eb) return ea;
    // Words {3, 9} sort before {4}, and {3} before {3, 0}.
    const u32 na = a->m_words.GetCount(), nb = b->m_words.GetCount();
    for (u32 i = 0; i < na && i < nb; ++i) {
        const u32 wa = a->m_words.GetValues()[i], wb = b->m_words.GetValues()[i];
        if (wa != wb) return wa < wb;
    }
    return na < nb;
}

// Elapsed milliseconds added to a stage's accumulator, which starts at 0.
class StageTiming {
public:
    // A null accumulator turns timing off, and the clock is then not read at all. Otherwise the
    // old value is reset, so it ends up holding this run only.
    explicit StageTiming(float *accumulator) : m_accumulator(accumulator) {
        if (m_accumulator) {
            *m_accumulator = 0.0f;
            m_start = Timer::GetRawTicks();
        }
    }
    // Stopping in the destructor covers every return of a stage, including the work done in its
    // return expression.
    ~StageTiming() {
        if (!m_accumulator) return;
        const double frequency = double(Timer::GetRawFrequency());
        // Ticks become microseconds, then milliseconds: 25,000 ticks at 10 MHz are 2,500
        // microseconds, stored as 2.5.
        if (frequency > 0.0)
            *m_accumulator += float(double(Timer::GetRawTicks() - m_start) * 1.0e6 / frequency * 0.001);
    }

private:
    float *m_accumulator;
    i64 m_start = 0;
};

} // namespace

bool NavCellGenerator::IsFloorWithinBounds(const DynamicNavFloor &floor) {
    if (floor.GetHalfEdgeCount() > DynamicNavFloor::MaxHalfEdgeCount ||
        floor.GetVertexCount() > DynamicNavFloor::MaxVertexCount)
        return false;
    for (const DynamicNavFloorHalfEdge &h : floor.m_halfEdges) {
        // Types 0 to 7 and vertices 0 to 4095 pass, the ranges of 3 and 12 bits.
        if (h.m_type > 7 || h.m_startVertex >= 4096) return false;
        // The pair and the side are tested only for the half-edge type that uses them; on other
        // types their values do not fail the floor.
        if (h.m_type == DynamicNavHalfEdgeType_Paired && h.m_pair > 65535) return false;
        if (h.m_type == DynamicNavHalfEdgeType_CellBoundary && h.m_cardinalDir > 3) return false;
    }
    return floor.IsStorable();
}

bool CellGenerationTask::Run() {
    // The generator keeps references to the task and its inputs, so both must stay in place until
    // it is destroyed at the end of this call.
    NavCellGenerator generator(*this, m_inputs);
    return generator.Generate(m_result) != 0;
}

NavCellGenerator::NavCellGenerator(CellGenerationTask &task, const Array<const InputCellBlob *> &inputs)
    : m_task(task), m_inputs(inputs) {
    ReleaseStageProducts();
    if (!BuildNavTagTable()) {
        // Without the whole table no index may be trusted: the raster is not entered.
        m_navTagBlobs.Clear();
        m_navTags.Clear();
    }
}

NavCellGenerator::~NavCellGenerator() {
    // The stage products go first because the raster cells were given pointers to the tag arrays
    // released below.
    ReleaseStageProducts();
    m_navTagBlobs.ClearAndRelease();
    m_navTags.ClearAndRelease();
    m_colourToNavTag.ClearAndRelease();
}

u32 NavCellGenerator::GetNavTagIndex(const NavTag &navTag) const {
    // A linear scan by equality, not by sort order, so it also works while the table is still
    // being collected. Each lookup costs up to one comparison per distinct tag.
    for (uptr i = 0; i < m_navTagBlobs.GetSize(); ++i)
        if (m_navTagBlobs[i]->IsEqual(navTag)) return u32(i);
    return 0xFFFFFFFFu;
}

bool NavCellGenerator::BuildNavTagTable() {
    for (const InputCellBlob *input : m_inputs) {
        const GeneratorInputTriangle *t = input->m_triangles.GetValues();
        // Bit 0 of the first flag byte marks an exclusive tag. Such tags stay out of the table,
        // and their triangles keep the index they came with. The table stores pointers into the
        // input blobs, which must outlive it.
        for (u32 i = 0; i < input->m_triangles.GetCount(); ++i)
            if ((t[i].m_navTag.m_flags[0] & 1) == 0 && GetNavTagIndex(t[i].m_navTag) == 0xFFFFFFFFu)
                if (!m_navTagBlobs.PushBack(&t[i].m_navTag)) return false;
    }
    // Sorting has to precede the index assignment because it moves the entries. Triangles tagged
    // {7}, {2}, {7} collect {7}, {2}, sort to {2}, {7} and receive the indices 1, 0, 1.
    QuickSort(m_navTagBlobs.GetData(), 0, m_navTagBlobs.GetSize(), IsNavTagBefore);
    if (!m_navTags.Resize(m_navTagBlobs.GetSize())) return false;
    for (uptr i = 0; i < m_navTagBlobs.GetSize(); ++i) {
        const NavTag &blob = *m_navTagBlobs[i];
        DynamicNavTag &tag = m_navTags[i];
        if (!tag.m_words.Resize(blob.m_words.GetCount())) return false;
        for (u32 w = 0; w < blob.m_words.GetCount(); ++w)
            tag.m_words[w] = blob.m_words.GetValues()[w];
        // The first flag byte is kept as flags; the other three are the colour.
        tag.m_flags = blob.m_flags[0];
        tag.SetColor(blob.m_flags[1], blob.m_flags[2], blob.m_flags[3]);
    }
    // The indices go into the cell's input, which the generator lends to this cell alone.
    for (const InputCellBlob *input : m_inputs) {
        GeneratorInputTriangle *t = const_cast<GeneratorInputTriangle *>(input->m_triangles.GetValues());
        for (u32 i = 0; i < input->m_triangles.GetCount(); ++i)
            if ((t[i].m_navTag.m_flags[0] & 1) == 0) t[i].m_navTagIndex = i32(GetNavTagIndex(t[i].m_navTag));
    }
    return true;
}

float *NavCellGenerator::StageTimer(u32 entry) {
    return m_task.m_timings.m_enabled ? &m_task.m_timings.m_milliseconds[entry] : nullptr;
}

void NavCellGenerator::ReleaseRasterCell() {
    delete static_cast<HeapRasterCell *>(m_rasterCell);
    // Clearing the pointer makes a second release harmless: Generate frees the rasters early, and
    // its exit lambda releases everything again.
    m_rasterCell = nullptr;
}

void NavCellGenerator::ReleaseNavRasterCell() {
    delete static_cast<HeapNavRasterCell *>(m_navRasterCell);
    m_navRasterCell = nullptr;
}

void NavCellGenerator::ReleaseStageProducts() {
    ReleaseRasterCell();
    ReleaseNavRasterCell();
    delete static_cast<HeapFloorHeightFieldSet *>(m_heightFields);
    m_heightFields = nullptr;
    delete static_cast<HeapBoundaryGraph *>(m_boundaryGraph);
    m_boundaryGraph = nullptr;
}

void NavCellGenerator::MakeEmptyResult() {
    if (!m_result) return;
    Ptr<BlobHandler> &holder = *m_result;
    // A blob that is already there is kept, so the floors written by GenerateNavCell are not
    // replaced by an empty cell.
    if (holder && holder->GetBlob()) return;
    if (!holder) holder.Adopt(new TypedBlobHandler<NavCellBlob>());
    if (!holder) return;
    DynamicNavCell cell;
    // The descriptor is all the empty cell is given, so the blob still belongs to the right cell
    // although it has no floors.
    cell.m_descriptor = m_task.m_descriptor;
    NavCellBlobFromDynamicNavCellBuilder(cell).Build(*holder);
}

int NavCellGenerator::Generate(Ptr<BlobHandler> &result) {
    m_result = &result;
    GeneratorSystem &system = *m_task.m_system;
    const GeneratorCellDescriptor &d = m_task.m_descriptor;
    // MakeEmptyResult works through m_result, so the pointer is cleared only after it; the
    // caller's holder is not referenced once Generate has returned.
    const auto finish = [&](int value) {
        ReleaseStageProducts();
        MakeEmptyResult();
        m_result = nullptr;
        return value;
    };
    if (system.HasSelectedCells() && !system.IsCellSelected(d.cellX, d.cellY)) return finish(1);

    m_rasterCell = new HeapRasterCell(system.GetParameters(), d, &m_inputs, &m_navTags);
    if (!GenerateRaster()) {
        OSTRA_LOG_ERROR("cell(%d,%d).GenerateRaster() FAILED", d.cellX, d.cellY);
        return finish(0);
    }
    // Whether the cell is empty is known only after the raster stage, so each product is created
    // between two stages. m_colourToNavTag belongs to the generator because BuildNavCell takes it
    // after this nav raster cell is gone.
    if (!m_isEmpty) m_navRasterCell = new HeapNavRasterCell(system, *m_rasterCell, d, &m_colourToNavTag);
    if (!GenerateNavRaster()) {
        OSTRA_LOG_ERROR("cell(%d,%d).GenerateNavRaster() FAILED", d.cellX, d.cellY);
        return finish(0);
    }
    if (!m_isEmpty) m_heightFields = new HeapFloorHeightFieldSet(system);
    if (!GenerateHeightField()) {
        OSTRA_LOG_ERROR("cell(%d,%d).GenerateHeightField() FAILED", d.cellX, d.cellY);
        return finish(0);
    }
    ReleaseRasterCell(); // its spans are no longer needed
    if (!m_isEmpty) m_boundaryGraph = new HeapBoundaryGraph(*m_navRasterCell);
    if (!GenerateBoundaries()) {
        OSTRA_LOG_ERROR("cell(%d,%d).GenerateBoundaries() FAILED", d.cellX, d.cellY);
        return finish(0);
    }
    // The boundary graph was built from the nav raster, so that could not go earlier. The height
    // fields and the graph stay, since BuildNavCell takes both.
    ReleaseNavRasterCell();
    if (!GenerateNavCell()) {
        OSTRA_LOG_ERROR("cell(%d,%d).GenerateNavCell() FAILED", d.cellX, d.cellY);
        return finish(0);
    }
    return finish(1);
}

bool NavCellGenerator::GenerateRaster() {
    if (!m_rasterCell) return false;
    StageTiming timing(StageTimer(GeneratorProfilingStats::Raster));
    CellInputRasterSource source(*m_rasterCell, *m_task.m_system, m_inputs);
    if (!RasterSource::Run(*m_rasterCell, source)) return false;
    m_isEmpty = m_rasterCell->IsEmpty() ? 1 : 0;
    // An empty raster succeeds without writing an intermediate; for any other, a failed write
    // fails the stage.
    return m_isEmpty || m_rasterCell->WriteIntermediate(*m_task.m_system);
}

bool NavCellGenerator::GenerateNavRaster() {
    // The empty test must come before the null test: an empty cell has no nav raster cell and
    // still counts as success.
    if (m_isEmpty) return true;
    if (!m_navRasterCell) return false;
    // This stage passes its accumulators on instead of using StageTiming, as painting has a timer
    // of its own.
    m_navRasterCell->SetTimers(StageTimer(GeneratorProfilingStats::NavRaster),
                               StageTimer(GeneratorProfilingStats::NavRasterPainting));
    if (!m_navRasterCell->GenerateNavRaster()) return false;
    m_isEmpty = m_navRasterCell->IsEmpty() ? 1 : 0;
    return m_isEmpty || m_navRasterCell->WriteIntermediate(*m_task.m_system);
}

bool NavCellGenerator::GenerateHeightField() {
    if (m_isEmpty) return true;
    if (!m_heightFields) return false;
    StageTiming timing(StageTimer(GeneratorProfilingStats::HeightField));
    m_heightFields->Build(*m_navRasterCell);
    return true;
}

bool NavCellGenerator::GenerateBoundaries() {
    if (m_isEmpty) return true;
    if (!m_boundaryGraph) return false;
    StageTiming timing(StageTimer(GeneratorProfilingStats::Boundaries));
    if (!m_boundaryGraph->Build()) {
        // A failed build also marks the cell empty, so IsEmpty does not report floors that were
        // never completed.
        m_isEmpty = 1;
        return false;
    }
    m_isEmpty = m_boundaryGraph->GetFloors().IsEmpty() ? 1 : 0;
    return m_isEmpty || m_boundaryGraph->WriteIntermediate(*m_task.m_system);
}

bool NavCellGenerator::GenerateNavCell() {
    StageTiming timing(StageTimer(GeneratorProfilingStats::NavCellBlob));
    // An empty cell has no graph: it is written floorless by the empty result.
    if (!m_boundaryGraph) return m_isEmpty != 0;
    DynamicNavCell cell;
    cell.m_descriptor = m_task.m_descriptor;
    DynamicNavCellBuilder builder(*m_task.m_system, m_task.m_descriptor);
    if (builder.BuildNavCell(*m_boundaryGraph, cell, m_colourToNavTag, m_navTags, m_heightFields) != 1)
        return false;
    // All floors are checked before the blob is built. One floor out of range fails the whole
    // cell, and an unfilled holder then receives the floorless blob.
    for (const DynamicNavFloor &floor : cell.m_floors)
        if (!IsFloorWithinBounds(floor)) {
            OSTRA_LOG_ERROR(
                "Some indexes are outside bounds in this dynamicNavCell. Please reduce the cellSize "
                "and check your inputs.");
            return false;
        }
    bool any = false;
    for (const DynamicNavFloor &floor : cell.m_floors)
        any = any || floor.GetTriangleCount() || floor.GetHalfEdgeCount();
    // Floors without a triangle or half-edge make the cell count as empty, yet its blob is still
    // built below from the same cell.
    if (!any) m_isEmpty = 1;
    Ptr<BlobHandler> &holder = *m_result;
    if (!holder) holder.Adopt(new TypedBlobHandler<NavCellBlob>());
    // Success needs both a handler and a built blob.
    return holder && NavCellBlobFromDynamicNavCellBuilder(cell).Build(*holder) != nullptr;
}

} // namespace Ostra
