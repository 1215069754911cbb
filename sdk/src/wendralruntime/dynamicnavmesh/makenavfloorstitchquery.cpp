#include "wendralruntime/dynamicnavmesh/makenavfloorstitchquery.h"

#include "wendralruntime/dynamicnavmesh/dynamicnavmeshquery.h"
#include "wendralruntime/navmesh/navcell.h"

namespace Ostra {

void MakeNavFloorStitchQuery::Initialize(NavCell *navCell) {
    CheckInitialize();
    m_navCell = navCell;
    m_results.ClearAndRelease();
    m_result = 1;
    m_processStatus = QueryProcessStatus_NotStarted;
}

void MakeNavFloorStitchQuery::ProcessAPI(WorkingMemory *) {
    if (m_processStatus == QueryProcessStatus_Done || m_processStatus == QueryProcessStatus_Canceled) return;
    m_results.ClearAndRelease();
    const NavCell *cell = m_navCell;
    const DynamicNavMeshQuery *rebuild = cell ? cell->m_dynamicNavMeshQuery : nullptr;
    if (rebuild && rebuild->HasResults()) {
        m_results.Resize(cell->m_floorCount);
        for (u32 f = 0; f < cell->m_floorCount; ++f)
            m_results[f] = rebuild->GetResultFloor(f);
    } else if (cell && !rebuild && cell->m_rebuiltFloorCount != 0) {
        m_results.Resize(cell->m_floorCount);
        for (u32 f = 0; f < cell->m_floorCount; ++f)
            m_results[f] = cell->m_floors[f].m_rebuiltBlob.Get();
    }
    for (u32 f = 0; cell && f < cell->m_floorCount; ++f)
        StitchFloor(f);
    m_result = 2;
    m_processStatus = QueryProcessStatus_Done;
}

} // namespace Ostra
