/*
 * Finds the tag volumes that hold a position by looking only at the list of the grid cell the
 * position falls in. PerformQuery converts the float position to an integer one and passes on to
 * PerformQueryWithInputCoordPos, which rejects cells without an entry and lets CollectTagVolumes
 * do the search. The integer position picks the cell, while the float position is tested against
 * the volumes, so the two must describe the same place. Matches gather in working memory and are
 * then moved to the query's dynamic output.
 */
#include "wendralruntime/queries/tagvolumesfromposquery.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/polygonpredicates.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/querysystem/querydynamicoutputcollector.h"
#include "wendralruntime/querysystem/querystatistics.h"
#include "wendralruntime/querysystem/workingmemory.h"
#include "wendralruntime/world/tagvolume.h"

#include <cmath>

namespace Ostra {

namespace {

// The box test is cheap and settles the altitude; the contour then narrows x and y only. Box
// bounds are inclusive: with z from 0 to 2, a point at 2 passes and one at 2.1 fails.
bool ContainsPos(const TagVolume &volume, const Vec3f &p) {
    const Box3f &b = volume.m_box;
    if (p.x < b.m_min.x || p.x > b.m_max.x || p.y < b.m_min.y || p.y > b.m_max.y || p.z < b.m_min.z ||
        p.z > b.m_max.z)
        return false;
    // A volume without a contour is its box alone.
    if (volume.m_contour.GetSize() == 0) return true;
    return IsPointInsidePolygon2d(Vec2f{p.x, p.y}, volume.m_contour.GetData(),
                                  u32(volume.m_contour.GetSize()));
}

// The extra buffer of the search, given back on every way out.
struct ScopedWorkingBuffer {
    // May end up with no buffer at all, so Ready has to be asked before use.
    ScopedWorkingBuffer(WorkingMemory *memory) : m_memory(memory), m_index(memory->TakeFreeBuffer()) {}
    // Gives back only what was really taken.
    ~ScopedWorkingBuffer() {
        if (m_index != WorkingMemory::InvalidBufferIndex) m_memory->GiveBackBuffer(m_index);
    }
    bool Ready() {
        if (m_index == WorkingMemory::InvalidBufferIndex) return false;
        // A buffer just taken may have no memory yet; it then gets one granule, and a failed
        // resize makes this false.
        return m_memory->GetBufferMemory(m_index) ||
               m_memory->ResizeBuffer(m_index, m_memory->GetGranularity()) != nullptr;
    }
    WorkingMemory *m_memory;
    u32 m_index;
};

} // namespace

void TagVolumesFromPosQuery::BindToDatabase(Database *database) {
    CheckBindToDatabase(database);
    BindToDatabaseBase(database);
    m_rangeAbove = database ? database->m_positionSpatializationRange.m_rangeAbove : 0.0f;
    m_rangeBelow = database ? database->m_positionSpatializationRange.m_rangeBelow : 0.0f;
    m_inputPos3f = Vec3f{FLT_MAX, FLT_MAX, FLT_MAX};
    m_integerPos = InvalidWorldIntegerPos;
    m_queryDynamicOutput.Reset();
    m_result = TagVolumesFromPosQueryResult_NotInitialized;
}

// Releases the dynamic output and clears the integer position, so SetQueryDynamicOutput and
// SetIntegerPos take effect only when called after this.
void TagVolumesFromPosQuery::Initialize(const Vec3f &pos) {
    CheckInitialize();
    m_processStatus = QueryProcessStatus_NotStarted;
    m_inputPos3f = pos;
    m_integerPos = InvalidWorldIntegerPos;
    m_queryDynamicOutput.Reset();
    m_result = TagVolumesFromPosQueryResult_NotProcessed;
}

void TagVolumesFromPosQuery::PerformQuery(WorkingMemory *workingMemory) {
    // Runs once per Initialize; later calls leave the result and output alone.
    if (m_result != TagVolumesFromPosQueryResult_NotProcessed) return;
    // Misuse was reported at binding; a position that is not a number lies in no cell.
    if (!m_database || !m_database->HasMetrics() || !std::isfinite(m_inputPos3f.x) ||
        !std::isfinite(m_inputPos3f.y) || !std::isfinite(m_inputPos3f.z)) {
        m_result = TagVolumesFromPosQueryResult_NoTagVolumeFound;
        return;
    }
    if (!workingMemory) workingMemory = &m_database->m_workingMemory;
    m_database->m_genMetrics.GetWorldIntegerPosFromVec3f(m_inputPos3f, m_integerPos);
    PerformQueryWithInputCoordPos(workingMemory);
}

// Skips the conversion but still needs the float position from Initialize, because the containment
// tests read it.
void TagVolumesFromPosQuery::PerformQueryWithInputCoordPos(WorkingMemory *workingMemory) {
    if (m_result != TagVolumesFromPosQueryResult_NotProcessed) return;
    if (!m_database || !m_database->HasMetrics() || !m_database->m_navCellGrid) {
        m_result = TagVolumesFromPosQueryResult_NoTagVolumeFound;
        return;
    }
    if (!workingMemory) workingMemory = &m_database->m_workingMemory;
    ScopedQueryStat stat(Type, m_database, m_queryStat);
    // A cell without an entry has no volumes, so the query ends before touching working memory.
    if (!m_database->m_navCellGrid->GetEntry(m_integerPos.m_cellPos)) {
        m_result = TagVolumesFromPosQueryResult_NoTagVolumeFound;
        return;
    }
    m_result = CollectTagVolumes(workingMemory);
}

u32 TagVolumesFromPosQuery::CollectTagVolumes(WorkingMemory *workingMemory) {
    QueryUtils utils(m_database, workingMemory, m_traverseLogicUserData);
    utils.SetPerformQueryStat(m_queryStat);
    QueryDynamicOutputCollector collector(&m_queryDynamicOutput);
    // Early returns leave only the lambda, so the collector is always handed on below.
    const u32 result = [&]() -> u32 {
        if (!collector.Init(workingMemory, QueryDynamicOutputMode_TagVolumes)) {
            OSTRA_LOG_WARNING("This query reached the maximum size of working memory");
            return TagVolumesFromPosQueryResult_LackOfWorkingMemory;
        }
        // Lives inside the lambda, so its buffer is back in working memory before the output is
        // built.
        ScopedWorkingBuffer extra(workingMemory);
        if (!extra.Ready()) {
            OSTRA_LOG_WARNING("This query reached the maximum size of working memory");
            return TagVolumesFromPosQueryResult_LackOfWorkingMemory;
        }
        NavCellGrid &grid = *m_database->m_navCellGrid;
        NavCellGridEntry *entry = grid.GetEntry(m_integerPos.m_cellPos);
        // Null covers both a missing entry and an entry without a list.
        PooledList<TagVolume *> *volumes = entry ? grid.GetTagVolumes(*entry, false) : nullptr;
        if (!volumes) return TagVolumesFromPosQueryResult_NoTagVolumeFound;
        for (uptr i = 0; i < volumes->GetSize(); ++i) {
            TagVolume *volume = (*volumes)[i];
            // Empty slots in the list are skipped.
            if (!volume || !ContainsPos(*volume, m_inputPos3f)) continue;
            // When memory runs out here, the volumes already gathered stay in the collector and
            // still go through SetFromWorkingMemory, so a LackOfWorkingMemory result may come with
            // a partial list.
            if (!collector.m_tagVolumes.PushBack(CountedObjectRef(volume))) {
                OSTRA_LOG_WARNING("This query reached the maximum size of working memory");
                return TagVolumesFromPosQueryResult_LackOfWorkingMemory;
            }
        }
        // A cell that has volumes, none of which holds the position, gives the same result as an
        // empty cell.
        return collector.m_tagVolumes.GetCount() ? TagVolumesFromPosQueryResult_TagVolumesFound
                                                 : TagVolumesFromPosQueryResult_NoTagVolumeFound;
    }();
    QueryDynamicOutput::SetFromWorkingMemory(collector);
    return result;
}

} // namespace Ostra
