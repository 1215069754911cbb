/*
 * Stitches the floors of one NavCell as a resumable state machine. The first ProcessAPI call after
 * Initialize fills m_results with the rebuilt blobs, if there are any, and goes on to stitch floor
 * 0; each later call takes the next floor. Initialize has to come first, because from a result
 * other than NotProcessed or Stitching the query ends without work.
 */
#include "wendralruntime/dynamicnavmesh/makenavfloorstitchquery.h"

#include "wendralruntime/dynamicnavmesh/dynamicnavmeshquery.h"
#include "wendralruntime/navmesh/navcell.h"

namespace Ostra {

void MakeNavFloorStitchQuery::Initialize(NavCell *navCell) {
    CheckInitialize();
    m_navCell = navCell;
    m_results.ClearAndRelease();
    m_result = MakeNavFloorStitchQueryResult_NotProcessed;
    m_processStatus = QueryProcessStatus_NotStarted;
}

void MakeNavFloorStitchQuery::ProcessAPI(WorkingMemory *) {
    if (m_processStatus == QueryProcessStatus_Done || m_processStatus == QueryProcessStatus_Canceled) return;
    m_processStatus = QueryProcessStatus_InProgress;
    const NavCell *cell = m_navCell;
    if (m_result == MakeNavFloorStitchQueryResult_NotProcessed) {
        m_results.ClearAndRelease();
        const DynamicNavMeshQuery *rebuild = cell ? cell->m_dynamicNavMeshQuery : nullptr;
        // An attached rebuild query goes before the floors' own m_rebuiltBlob. While it has no
        // results, neither source is copied and m_results starts empty.
        if (rebuild && rebuild->HasResults()) {
            m_results.Resize(cell->m_floorCount);
            for (u32 f = 0; f < cell->m_floorCount; ++f)
                m_results[f] = rebuild->GetResultFloor(f);
        } else if (cell && !rebuild && cell->m_rebuiltFloorCount != 0) {
            m_results.Resize(cell->m_floorCount);
            for (u32 f = 0; f < cell->m_floorCount; ++f)
                m_results[f] = cell->m_floors[f].m_rebuiltBlob.Get();
        }
        m_floorIdx = 0;
        m_result = MakeNavFloorStitchQueryResult_Stitching;
    } else if (m_result != MakeNavFloorStitchQueryResult_Stitching) {
        m_processStatus = QueryProcessStatus_Done;
        return;
    }
    const u32 floorCount = cell ? cell->m_floorCount : 0;
    if (m_floorIdx < floorCount) StitchFloor(m_floorIdx++);
    if (m_floorIdx < floorCount) return;
    m_result = MakeNavFloorStitchQueryResult_Done;
    m_processStatus = QueryProcessStatus_Done;
}

} // namespace Ostra
