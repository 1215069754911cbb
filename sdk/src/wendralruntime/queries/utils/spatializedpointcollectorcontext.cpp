#include "wendralruntime/queries/utils/spatializedpointcollectorcontext.h"

#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/navmesh/navcell.h"
#include "wendralruntime/navmesh/navfloor.h"

#include <cstring>

namespace Ostra {

namespace {
constexpr u32 None = 0xFFFFFFFFu;
constexpr u32 MaxWords = 1u << 28;
} // namespace

bool SpatializedPointCollectorContext::Words::Take(WorkingMemory *workingMemory) {
    GiveBack();
    if (!workingMemory) return false;
    const u32 index = workingMemory->TakeFreeBuffer();
    if (index == WorkingMemory::InvalidBufferIndex) return false;
    m_workingMemory = workingMemory;
    m_bufferIndex = index;
    if (!workingMemory->GetBufferMemory(index) && !workingMemory->ResizeBuffer(index, 0)) {
        GiveBack();
        return false;
    }
    return true;
}

void SpatializedPointCollectorContext::Words::GiveBack() {
    if (!m_workingMemory) return;
    m_workingMemory->GiveBackBuffer(m_bufferIndex);
    m_workingMemory = nullptr;
    m_bufferIndex = WorkingMemory::InvalidBufferIndex;
}

u32 *SpatializedPointCollectorContext::Words::Get() const {
    return m_workingMemory ? static_cast<u32 *>(m_workingMemory->GetBufferMemory(m_bufferIndex)) : nullptr;
}

u32 SpatializedPointCollectorContext::Words::GetCapacity() const {
    return m_workingMemory ? m_workingMemory->GetBufferSize(m_bufferIndex) / 4 : 0;
}

bool SpatializedPointCollectorContext::Words::Grow(u32 count, u32 keep) {
    if (count <= GetCapacity()) return true;
    if (!m_workingMemory || count > MaxWords) return false;
    u32 *old = Get();
    u32 *grown = static_cast<u32 *>(m_workingMemory->ResizeBuffer(m_bufferIndex, count * 4));
    if (!grown) return false;
    if (old) {
        std::memcpy(grown, old, uptr(keep) * 4);
        MemoryHeap::GetGlobalHeap()->Free(old);
    }
    return true;
}

bool SpatializedPointCollectorContext::Init(WorkingMemory *workingMemory, Database *database,
                                            const CellBox &cellBox) {
    ReleaseWorkingMemory();
    m_cellBox = cellBox;
    m_database = database;
    m_queueFirst = m_queueLast = 0;
    const bool queue = m_queue.Take(workingMemory) && m_queue.GetCapacity() >= 2;

    m_graphCount = database && database->m_activeNavFloorGrid
                       ? u32(database->m_activeNavFloorGrid->m_linkedNavGraphs.GetSize())
                       : 0;
    const u64 cells = cellBox.IsEmpty() ? 0 : u64(u32(cellBox.m_countX)) * u32(cellBox.m_countY);
    const u64 entries = m_graphCount + cells;
    bool visits = entries < MaxWords && m_visits.Take(workingMemory) && m_visits.Grow(u32(entries), 0);
    if (visits) {
        std::memset(m_visits.Get(), 0xFF, uptr(entries) * 4);
        m_visitWords = u32(entries);
    }
    const bool floors = m_floors.Init(workingMemory);
    const bool edges = m_edges.Init(workingMemory);

    if (!visits) {
        OSTRA_LOG_WARNING("Not enough working memory for storing Status for NavGraphEdge edge or NavFloor");
    } else if (!queue) {
        OSTRA_LOG_WARNING("Not enough working memory for storing all the CollectorTraversalNodeIdx");
    } else if (!floors) {
        OSTRA_LOG_WARNING(
            "Not enough working memory for storing the NavFloorRawPtr associated to a TraversalNode");
    } else if (!edges) {
        OSTRA_LOG_WARNING(
            "Not enough working memory for storing the NavGraphEdgeRawPtr associated to a TraversalNode");
    }
    return visits && queue && floors && edges;
}

void SpatializedPointCollectorContext::ReleaseWorkingMemory() {
    m_visits.GiveBack();
    m_queue.GiveBack();
    m_floors.ReleaseWorkingMemoryBuffer();
    m_edges.ReleaseWorkingMemoryBuffer();
    m_visitWords = 0;
    m_graphCount = 0;
    m_queueFirst = m_queueLast = 0;
}

u32 *SpatializedPointCollectorContext::CellEntry(const CellPos &pos) const {
    const CellBox &b = m_cellBox;
    if (b.IsEmpty() || pos.x < b.m_minX || pos.x > b.m_maxX || pos.y < b.m_minY || pos.y > b.m_maxY ||
        !m_visits.Get())
        return nullptr;
    const u64 cell = u64(i64(pos.y) - b.m_minY) * u32(b.m_countX) + u64(i64(pos.x) - b.m_minX);
    return m_visits.Get() + m_graphCount + cell;
}

u32 SpatializedPointCollectorContext::AppendArea(u32 count, u32 value) {
    const u64 end = u64(m_visitWords) + count;
    if (end >= MaxWords || !m_visits.Grow(u32(end), m_visitWords)) return None;
    const u32 start = m_visitWords;
    std::memset(m_visits.Get() + start, value ? 0xFF : 0, uptr(count) * 4);
    m_visitWords = u32(end);
    return start;
}

// A cell can hold several active NavCells whose floors are numbered from 0 each, so a cell's marks
// come in one area per NavCell met there, chained from the cell's entry: the NavCell's address (two
// words), the next area (None at the end), the area's mark word count, then the marks.
namespace {
enum : u32 { AreaCellLow = 0, AreaCellHigh = 1, AreaNext = 2, AreaWordCount = 3, AreaHeader = 4 };
} // namespace

u32 SpatializedPointCollectorContext::FindFloorArea(const NavFloor *floor) const {
    const u32 *entry = floor && floor->m_navCell ? CellEntry(floor->m_cellPos) : nullptr;
    if (!entry) return None;
    const u64 cell = u64(uptr(floor->m_navCell));
    // Areas link only to areas appended before them, so the chain ends.
    for (u32 area = *entry; area != None; area = m_visits.Get()[area + AreaNext]) {
        const u32 *header = m_visits.Get() + area;
        if ((u64(header[AreaCellHigh]) << 32 | header[AreaCellLow]) == cell) return area;
    }
    return None;
}

bool SpatializedPointCollectorContext::IsFloorVisited(const NavFloor *floor) const {
    const u32 area = floor && floor->m_floorIdx != 0xFFFF ? FindFloorArea(floor) : None;
    if (area == None) return false;
    const u32 f = floor->m_floorIdx;
    const u32 *words = m_visits.Get() + area;
    return f / 32 < words[AreaWordCount] && (words[AreaHeader + f / 32] >> (f % 32)) & 1;
}

bool SpatializedPointCollectorContext::MarkFloorVisited(const NavFloor *floor) {
    if (!floor || !floor->m_navCell || floor->m_floorIdx == 0xFFFF || !CellEntry(floor->m_cellPos))
        return false;
    const u32 f = floor->m_floorIdx;
    u32 area = FindFloorArea(floor);
    if (area == None) {
        const u32 floorCount = floor->m_navCell->m_floorCount > f ? floor->m_navCell->m_floorCount : f + 1;
        const u32 wordCount = (floorCount + 31) / 32;
        area = AppendArea(AreaHeader + wordCount, 0);
        if (area == None) return false;
        // The buffer may have moved: everything is read again through it.
        u32 *entry = CellEntry(floor->m_cellPos);
        u32 *header = m_visits.Get() + area;
        const u64 cell = u64(uptr(floor->m_navCell));
        header[AreaCellLow] = u32(cell);
        header[AreaCellHigh] = u32(cell >> 32);
        header[AreaNext] = *entry;
        header[AreaWordCount] = wordCount;
        *entry = area;
    }
    u32 *words = m_visits.Get() + area;
    if (f / 32 >= words[AreaWordCount]) return false; // the NavCell gained floors since
    words[AreaHeader + f / 32] |= 1u << (f % 32);
    return true;
}

bool SpatializedPointCollectorContext::IsGraphEdgeVisited(const NavGraphEdgeRawPtr &edge) const {
    const NavGraph *graph = edge.m_navGraph;
    if (!graph || graph->m_linkedIndex >= m_graphCount || !m_visits.Get()) return true;
    const u32 *words = m_visits.Get();
    const u32 vertexTable = words[graph->m_linkedIndex];
    if (vertexTable == None) return false;
    const u32 bits = words[vertexTable + edge.m_startVertexIdx];
    if (bits == None) return false;
    const u32 k = edge.m_neighborNumber;
    return (words[bits + k / 32] >> (k % 32)) & 1;
}

bool SpatializedPointCollectorContext::MarkGraphEdgeVisited(const NavGraphEdgeRawPtr &edge) {
    NavGraph *graph = edge.m_navGraph;
    if (!graph || graph->m_linkedIndex >= m_graphCount || !m_visits.Get()) return false;
    if (!graph->m_navGraphBlob) {
        OSTRA_LOG_ERROR("You Cannot call this function if graph has been unloaded");
        return false;
    }
    const u32 v = edge.m_startVertexIdx, k = edge.m_neighborNumber;
    const u32 vertexCount = graph->GetVertexCount();
    const u32 edgeCount = graph->GetNeighborCount(v);
    if (v >= vertexCount || k >= edgeCount) return false;
    if (m_visits.Get()[graph->m_linkedIndex] == None) {
        const u32 table = AppendArea(vertexCount, None);
        if (table == None) return false;
        m_visits.Get()[graph->m_linkedIndex] = table;
    }
    if (m_visits.Get()[m_visits.Get()[graph->m_linkedIndex] + v] == None) {
        const u32 bits = AppendArea((edgeCount + 31) / 32, 0);
        if (bits == None) return false;
        m_visits.Get()[m_visits.Get()[graph->m_linkedIndex] + v] = bits;
    }
    u32 *words = m_visits.Get();
    words[words[words[graph->m_linkedIndex] + v] + k / 32] |= 1u << (k % 32);
    return true;
}

bool SpatializedPointCollectorContext::PushNode(u32 node) {
    const u32 size = m_queue.GetCapacity();
    if (size < 2) return false;
    if ((m_queueLast + 1) % size == m_queueFirst) {
        // Full: unroll the waiting entries at the start of a buffer one step bigger.
        WorkingMemory *memory = m_queue.m_workingMemory;
        u32 *old = m_queue.Get();
        u32 *grown = static_cast<u32 *>(memory->ResizeBuffer(m_queue.m_bufferIndex, (size + 1) * 4));
        if (!grown) return false;
        const u32 count = size - 1;
        for (u32 i = 0; i < count; ++i)
            grown[i] = old[(m_queueFirst + i) % size];
        MemoryHeap::GetGlobalHeap()->Free(old);
        m_queueFirst = 0;
        m_queueLast = count;
    }
    m_queue.Get()[m_queueLast] = node;
    m_queueLast = (m_queueLast + 1) % m_queue.GetCapacity();
    return true;
}

bool SpatializedPointCollectorContext::PopNode(u32 &node) {
    if (IsQueueEmpty()) return false;
    node = m_queue.Get()[m_queueFirst];
    m_queueFirst = (m_queueFirst + 1) % m_queue.GetCapacity();
    return true;
}

} // namespace Ostra
