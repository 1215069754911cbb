/*
 * Ties a rebuild query to its NavCell and drives it from call to call. Initialize links the two
 * and resets the query, after which each ProcessAPI call runs at most one step and adds its time
 * to the statistics. Once the result says the query has ended, the status becomes Done and the
 * working memory's context is released, while the link to the cell stays. CancelProcessing drops
 * both the link and the context.
 */
#include "wendralruntime/dynamicnavmesh/dynamicnavmeshquery.h"

#include "wendralruntime/base/timer.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/dynamicnavmesh/dynamicnavmeshcontext.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/navcell.h"
#include "wendralruntime/querysystem/workingmemory.h"
#include "wendralruntime/world/tagvolume.h"

namespace Ostra {

DynamicNavMeshQuery::~DynamicNavMeshQuery() = default; // a linked NavCell holds a count: none here

void DynamicNavMeshQuery::Initialize(NavCell *navCell, PooledList<TagVolume *> *cellTagVolumes,
                                     const TagVolumeList *extraTagVolumes) {
    CheckInitialize();
    UnlinkFromNavCell();
    if (navCell && navCell->m_dynamicNavMeshQuery) navCell->m_dynamicNavMeshQuery->UnlinkFromNavCell();
    m_navCell = navCell;
    if (navCell) {
        // The count taken here belongs to the NavCell; UnlinkFromNavCell gives it back.
        AddRef();
        navCell->m_dynamicNavMeshQuery = this;
    }
    m_cellTagVolumes = cellTagVolumes;
    m_extraTagVolumes = extraTagVolumes;
    m_results.ClearAndRelease();
    m_result = DynamicNavMeshQueryResult_NotProcessed;
    m_reportedSlicingFailure = false;
    m_processStatus = QueryProcessStatus_NotStarted;
}

void DynamicNavMeshQuery::UnlinkFromNavCell() {
    NavCell *navCell = m_navCell;
    if (!navCell) return;
    if (navCell->m_dynamicNavMeshQuery != this) {
        OSTRA_LOG_ERROR("Error in double referencement");
        return;
    }
    // Both pointers are cleared before the count is given back, because Release may destroy this
    // object and no member may be touched after it.
    m_navCell = nullptr;
    navCell->m_dynamicNavMeshQuery = nullptr;
    Release(); // the NavCell's count; may be the last one
}

void DynamicNavMeshQuery::CollectTagVolumes(Array<TagVolume *> &volumes) const {
    volumes.Clear();
    for (uptr i = 0; m_cellTagVolumes && i < m_cellTagVolumes->GetSize(); ++i) {
        TagVolume *volume = (*m_cellTagVolumes)[i];
        if (volume && volume->GetStatus() != TagVolumeStatus_DeIntegrationInProcess) volumes.PushBack(volume);
    }
    // The extra volumes are tested by cell position and database index; without either, only the
    // registered volumes are returned.
    if (!m_extraTagVolumes || !m_navCell || !m_database) return;
    const CellPos &pos = m_navCell->GetCellPos();
    // A box of a single cell: for cell (4, -2) both corners are (4, -2).
    const CellBox cell(pos.x, pos.y, pos.x, pos.y);
    const u32 databaseIndex = m_database->m_databaseIndex;
    for (const Ptr<TagVolume> &volume : *m_extraTagVolumes) {
        const TagVolumeDatabaseExtent *extent = volume->GetDatabaseFootprint(databaseIndex);
        if (extent && extent->m_cellBox.Contains(cell)) volumes.PushBack(volume.Get());
    }
}

void DynamicNavMeshQuery::ProcessAPI(WorkingMemory *workingMemory) {
    if (m_processStatus == QueryProcessStatus_Done || m_processStatus == QueryProcessStatus_Canceled) return;
    m_processStatus = QueryProcessStatus_InProgress;
    const i64 start = Timer::GetRawTicks();
    if (!HasEnded()) ProcessStep(workingMemory);
    m_stats.m_totalQueryTime += DynamicNavMeshQueryStats::ElapsedMs(start);
    // A query with steps left stays InProgress and keeps its context for the next call.
    if (!HasEnded()) return;
    m_processStatus = QueryProcessStatus_Done;
    ReleaseContext(workingMemory);
}

void DynamicNavMeshQuery::CancelProcessing(WorkingMemory *workingMemory) {
    UnlinkFromNavCell();
    ReleaseContext(workingMemory);
}

void DynamicNavMeshQuery::ReleaseContext(WorkingMemory *workingMemory) const {
    DynamicNavMeshContext *context = workingMemory ? workingMemory->GetDynamicNavMeshContext() : nullptr;
    // The context may by now hold a later query's rebuild, which must not be wiped.
    if (context && context->m_query == this) context->Release();
}

} // namespace Ostra
