/*
 * Records reached triangles, floors and graph edges as bits in one growing word buffer. After Init
 * takes the buffer, the graph count must be set and Clear called before any mark, as Clear lays
 * out the graph and cell entries. Marks are reached from an entry through word indices, and the
 * first mark of a cell, graph or vertex appends its area. Growing can move the buffer, so pointers
 * into it are fetched again after each append. Without a buffer marks fail, triangles and floors
 * read as unvisited, and edges as visited.
 */
#include "wendralruntime/queries/utils/traversalvisitset.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/navgraph/navgraphedgerawptr.h"
#include "wendralruntime/navmesh/navcell.h"
#include "wendralruntime/navmesh/navfloor.h"

#include <cstring>

namespace Ostra {

namespace {
// Its bytes are all 0xFF, so memset can write it, and area starts stay below MaxWords and never
// equal it.
constexpr u32 None = 0xFFFFFFFFu;
// At four bytes a word this is 2^30 bytes, so the byte sizes in Grow fit in 32 bits.
constexpr u32 MaxWords = 1u << 28;
// A cell can hold several active NavCells whose floors are numbered from 0 each, so a cell's
// marks come in areas chained from the cell's entry, each keyed by its NavCell's address (0 for
// the cell's triangle bits): the key (two words), the next area (None at the end), the area's mark
// word count, then the marks. Areas link only to areas appended before them, so a chain ends.
enum : u32 { AreaKeyLow = 0, AreaKeyHigh = 1, AreaNext = 2, AreaWordCount = 3, AreaHeader = 4 };
constexpr u64 TriangleKey = 0;
} // namespace

void TraversalVisitSet::Init(WorkingMemory *workingMemory, const CellBox &cellBox) {
    GiveBack();
    m_cellBox = cellBox;
    m_usedWords = 0;
    if (!workingMemory) return;
    const u32 index = workingMemory->TakeFreeBuffer();
    if (index == WorkingMemory::InvalidBufferIndex) return;
    m_workingMemory = workingMemory;
    m_bufferIndex = index;
    // A free buffer may have no memory yet; if it cannot get some, it goes back at once so that no
    // unusable buffer is held.
    if (!workingMemory->GetBufferMemory(index) && !workingMemory->ResizeBuffer(index, 0)) GiveBack();
}

void TraversalVisitSet::GiveBack() {
    if (m_workingMemory) m_workingMemory->GiveBackBuffer(m_bufferIndex);
    m_workingMemory = nullptr;
    m_bufferIndex = WorkingMemory::InvalidBufferIndex;
    m_usedWords = 0;
}

u32 *TraversalVisitSet::Words() const {
    return m_workingMemory ? static_cast<u32 *>(m_workingMemory->GetBufferMemory(m_bufferIndex)) : nullptr;
}

u32 TraversalVisitSet::CapacityWords() const {
    return m_workingMemory ? m_workingMemory->GetBufferSize(m_bufferIndex) / 4 : 0;
}

bool TraversalVisitSet::Grow(u32 words) {
    if (words <= CapacityWords()) return true;
    if (!m_workingMemory || words > MaxWords) return false;
    return m_workingMemory->GrowBufferKeepingContent(m_bufferIndex, words * 4, m_usedWords * 4) != nullptr;
}

bool TraversalVisitSet::Clear() {
    const u64 cells = m_cellBox.IsEmpty() ? 0 : u64(u32(m_cellBox.m_countX)) * u32(m_cellBox.m_countY);
    const u64 entries = m_graphCount + cells;
    // Reset before growing, so that no old marks are copied. With 3 graphs and a box of 4 by 5
    // cells, words 0 to 22 become None and the first area starts at 23.
    m_usedWords = 0;
    if (!m_workingMemory || entries >= MaxWords || !Grow(u32(entries))) {
        GiveBack();
        return false;
    }
    if (entries) std::memset(Words(), 0xFF, uptr(entries) * 4);
    m_usedWords = u32(entries);
    return true;
}

u32 *TraversalVisitSet::CellEntry(const CellPos &pos) const {
    const CellBox &b = m_cellBox;
    if (b.IsEmpty() || pos.x < b.m_minX || pos.x > b.m_maxX || pos.y < b.m_minY || pos.y > b.m_maxY ||
        !Words() || m_usedWords == 0)
        return nullptr;
    // Row by row after the graph entries: with 3 graphs and a box from (10, 5) that is 4 cells
    // wide, cell (12, 6) is entry 1 * 4 + 2 = 6, at word 9.
    const u64 cell = u64(i64(pos.y) - b.m_minY) * u32(b.m_countX) + u64(i64(pos.x) - b.m_minX);
    return Words() + m_graphCount + cell;
}

// The value must be 0 or None, since memset repeats one byte. The returned index stays valid when
// the buffer moves.
u32 TraversalVisitSet::AppendArea(u32 count, u32 value) {
    const u64 end = u64(m_usedWords) + count;
    if (end >= MaxWords || !Grow(u32(end))) return None;
    const u32 start = m_usedWords;
    std::memset(Words() + start, value ? 0xFF : 0, uptr(count) * 4);
    m_usedWords = u32(end);
    return start;
}

u32 TraversalVisitSet::FindArea(const CellPos &pos, u64 key) const {
    const u32 *entry = CellEntry(pos);
    if (!entry) return None;
    for (u32 area = *entry; area != None; area = Words()[area + AreaNext]) {
        const u32 *header = Words() + area;
        if ((u64(header[AreaKeyHigh]) << 32 | header[AreaKeyLow]) == key) return area;
    }
    return None;
}

u32 TraversalVisitSet::FindOrAddArea(const CellPos &pos, u64 key, u32 bits) {
    // Tested first, so a cell outside the box appends nothing.
    if (!CellEntry(pos)) return None;
    u32 area = FindArea(pos, key);
    if (area != None) return area;
    // Rounded up: 40 bits take 2 words, or 6 with the header. An area keeps this size, whatever
    // bit count later calls pass.
    const u32 wordCount = (bits + 31) / 32;
    area = AppendArea(AreaHeader + wordCount, 0);
    if (area == None) return None;
    // The buffer may have moved: everything is read again through it.
    u32 *entry = CellEntry(pos);
    u32 *header = Words() + area;
    header[AreaKeyLow] = u32(key);
    header[AreaKeyHigh] = u32(key >> 32);
    // The new area becomes the head of the chain, so the old head must be saved here before the
    // entry is overwritten.
    header[AreaNext] = *entry;
    header[AreaWordCount] = wordCount;
    *entry = area;
    return area;
}

// Bit 37 is bit 5 of mark word 1. Bits past the area's end read as unset.
bool TraversalVisitSet::TestBit(u32 area, u32 bit) const {
    if (area == None) return false;
    const u32 *words = Words() + area;
    return bit / 32 < words[AreaWordCount] && (words[AreaHeader + bit / 32] >> (bit % 32)) & 1;
}

bool TraversalVisitSet::IsTriangleVisited(const CellPos &cell, u32 triangleIdx) const {
    return TestBit(FindArea(cell, TriangleKey), triangleIdx);
}

bool TraversalVisitSet::MarkTriangleVisited(const CellPos &cell, u32 triangleIdx, u32 triangleCount) {
    // The room covers triangleIdx even when triangleCount is too small for it.
    const u32 area =
        FindOrAddArea(cell, TriangleKey, triangleCount > triangleIdx ? triangleCount : triangleIdx + 1);
    if (area == None) return false;
    u32 *words = Words() + area;
    // The area was sized by the cell's first mark, so a later, larger index may not fit.
    if (triangleIdx / 32 >= words[AreaWordCount]) return false;
    words[AreaHeader + triangleIdx / 32] |= 1u << (triangleIdx % 32);
    return true;
}

bool TraversalVisitSet::IsFloorVisited(const NavFloor *floor) const {
    if (!floor || !floor->m_navCell || floor->m_floorIdx == 0xFFFF) return false;
    return TestBit(FindArea(floor->m_cellPos, u64(uptr(floor->m_navCell))), floor->m_floorIdx);
}

bool TraversalVisitSet::MarkFloorVisited(const NavFloor *floor) {
    if (!floor || !floor->m_navCell || floor->m_floorIdx == 0xFFFF) return false;
    const u32 f = floor->m_floorIdx;
    const u32 floorCount = floor->m_navCell->m_floorCount > f ? floor->m_navCell->m_floorCount : f + 1;
    const u32 area = FindOrAddArea(floor->m_cellPos, u64(uptr(floor->m_navCell)), floorCount);
    if (area == None) return false;
    u32 *words = Words() + area;
    if (f / 32 >= words[AreaWordCount]) return false; // the NavCell gained floors since
    words[AreaHeader + f / 32] |= 1u << (f % 32);
    return true;
}

bool TraversalVisitSet::IsGraphEdgeVisited(const NavGraphEdgeRawPtr &edge) const {
    const NavGraph *graph = edge.m_navGraph;
    // True here keeps a walk from entering an edge that could not be marked.
    if (!graph || graph->m_linkedIndex >= m_graphCount || !Words() || m_usedWords == 0) return true;
    const u32 *words = Words();
    const u32 vertexTable = words[graph->m_linkedIndex];
    if (vertexTable == None) return false;
    const u32 bits = words[vertexTable + edge.m_startVertexIdx];
    if (bits == None) return false;
    const u32 k = edge.m_neighborNumber;
    return (words[bits + k / 32] >> (k % 32)) & 1;
}

// Goes through two levels made on demand: the graph's entry names a table with one word per
// vertex, and that word names the vertex's edge bits. Neighbor 35 of vertex 2 is bit 3 of the
// second word named by table word 2.
bool TraversalVisitSet::MarkGraphEdgeVisited(const NavGraphEdgeRawPtr &edge) {
    NavGraph *graph = edge.m_navGraph;
    if (!graph || graph->m_linkedIndex >= m_graphCount || !Words() || m_usedWords == 0) return false;
    if (!graph->m_navGraphBlob) {
        // Without its data the graph's vertex and edge counts are unknown: the walk stops here.
        OSTRA_LOG_ERROR("You Cannot call this function if graph has been unloaded");
        return false;
    }
    const u32 v = edge.m_startVertexIdx, k = edge.m_neighborNumber;
    const u32 vertexCount = graph->GetVertexCount();
    const u32 edgeCount = graph->GetNeighborCount(v);
    if (v >= vertexCount || k >= edgeCount) return false;
    const u32 g = graph->m_linkedIndex;
    if (Words()[g] == None) {
        const u32 table = AppendArea(vertexCount, None);
        if (table == None) return false;
        Words()[g] = table;
    }
    // Edge bits are made per vertex, so a vertex not yet reached costs one table word.
    if (Words()[Words()[g] + v] == None) {
        const u32 bits = AppendArea((edgeCount + 31) / 32, 0);
        if (bits == None) return false;
        Words()[Words()[g] + v] = bits;
    }
    u32 *words = Words();
    words[words[words[g] + v] + k / 32] |= 1u << (k % 32);
    return true;
}

} // namespace Ostra
