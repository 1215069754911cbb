/*
 * Maps what a search reaches to node indices through links kept in one growing buffer.
 * InitWorkingMemory lays out a header of empty words; the GetOrCreate functions follow a header
 * word to a block, going through a floor table for triangles, and append what is lacking. Because
 * appending can move the buffer, positions are carried as offsets and turned into pointers again
 * after each allocation. Release empties only the header words that were written and tells the
 * working memory how many leading bytes are blank, which lets the next InitWorkingMemory skip the
 * fill.
 */
#include "wendralruntime/querysystem/workingmemcontainers/nodeindexingrid.h"

#include "wendralruntime/abstractgraph/abstractgraph.h"
#include "wendralruntime/abstractgraph/abstractgraphcellgrid.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/navgraphmanager.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/utils/pathfinderconfig.h"

#include <cstring>

namespace Ostra {

namespace {

u32 NavGraphCountOf(const Database &database) {
    return database.m_navGraphManager ? u32(database.m_navGraphManager->m_graphs.GetSize()) : 0;
}

u32 AbstractGraphCountOf(const Database &database) {
    return database.m_abstractGraphCellGrid ? database.m_abstractGraphCellGrid->GetAbstractGraphCount() : 0;
}

u64 CellCount(const CellBox &box) {
    return box.IsEmpty() ? 0 : u64(u32(box.m_countX)) * u64(u32(box.m_countY));
}

bool BoxHolds(const CellBox &box, const CellPos &cell) {
    return !box.IsEmpty() && cell.x >= box.m_minX && cell.x <= box.m_maxX && cell.y >= box.m_minY &&
           cell.y <= box.m_maxY;
}

// Row by row from the lowest corner: in a box with minimum (10, 5) and 4 columns, cell (12, 6)
// gives 1 * 4 + 2 = 6. The cell must be inside the box, or the unsigned differences wrap.
u64 EntryIndex(const CellBox &box, const CellPos &cell) {
    return u64(u32(cell.y - box.m_minY)) * u64(u32(box.m_countX)) + u64(u32(cell.x - box.m_minX));
}

// Gives 0 for a cell without a collection, so a reached cell that had a nonzero stamp and then
// lost its collection compares as changed.
u32 CellStamp(const Database &database, const CellPos &cell) {
    const ActiveNavFloorCollection *collection =
        database.m_activeNavFloorGrid ? database.m_activeNavFloorGrid->GetCollection(cell) : nullptr;
    return collection ? collection->m_stamp : 0;
}

} // namespace

// When this is false, InitWorkingMemory lays out no abstract graph slots and no extra boxes, and
// lookups of abstract graphs fail.
bool NodeIndexInGrid::IsAbstractGraphTraversalActive(const PathFinderConfig &config) {
    const CellBox &b = config.m_propagationCellBox;
    return config.m_boundedByAbstractGraphs == 1 && b.m_countX > 0 && b.m_countY > 0 &&
           !config.m_destinationCellBoxes.IsEmpty();
}

bool NodeIndexInGrid::InitWorkingMemory(WorkingMemory *workingMemory, Database *database,
                                        const PathFinderConfig &config) {
    // A buffer still held is given back first, while the old header sizes that its cleanup needs
    // are intact.
    ReleaseWorkingMemoryBuffer();
    if (!workingMemory || !database) return false;
    u32 blankBytes = 0;
    const u32 index = workingMemory->TakeFreeBuffer(blankBytes);
    if (index == WorkingMemory::InvalidBufferIndex) return false;
    m_workingMemory = workingMemory;
    m_bufferIndex = index;
    m_database = database;
    // The counters and the graph count are frozen here: IsOutdated compares against the first, and
    // a graph whose index lies beyond the second has no slot.
    m_databaseStamps[0] = database->m_publishedCounters[1];
    m_databaseStamps[1] = database->m_publishedCounters[2];
    m_navGraphCount = NavGraphCountOf(*database);
    m_cellBox = config.m_propagationCellBox;
    m_abstractCellBoxes.Clear();
    m_abstractGraphCount = 0;
    m_abstractGraphsTraversed = IsAbstractGraphTraversalActive(config);
    if (m_abstractGraphsTraversed) {
        m_abstractGraphCount = AbstractGraphCountOf(*database);
        m_abstractCellBoxes = config.m_destinationCellBoxes;
    }
    m_usedBytes = 0;
    // Sizes in 64 bits: a box set by a script can hold more cells than 32 bits of bytes.
    u64 bytes = (u64(m_navGraphCount) + m_abstractGraphCount) * 4 + CellCount(m_cellBox) * 8;
    // With 3 nav graphs, 2 abstract graphs, a main box of 4 by 5 cells and no extra box, the
    // header takes 5 * 4 + 20 * 8 = 180 bytes.
    for (uptr i = 0; i < m_abstractCellBoxes.GetSize(); ++i)
        bytes += CellCount(m_abstractCellBoxes[i]) * 8;
    m_setHeaderCount = 0;
    // Stays 0 until the header is laid out, so the failure exits below give the buffer back with
    // no blank bytes claimed.
    m_headerBytes = 0;
    // Splits the header: offsets below it are one-word graph slots, those from it on are two-word
    // cell entries. Release and GetOrCreateBlock rely on this.
    m_slotBytes = (m_navGraphCount + m_abstractGraphCount) * 4;
    if (bytes > 0xFFFFFFF0u) {
        ReleaseWorkingMemoryBuffer();
        return false;
    }
    // The last search left its header blank: nothing to fill.
    if (bytes <= blankBytes && workingMemory->GetBufferMemory(index)) {
        // Only the header counts as used, even if more bytes are blank; the first block starts
        // right behind it.
        m_usedBytes = u32(bytes);
    } else if (!Allocate(u32(bytes))) {
        ReleaseWorkingMemoryBuffer();
        return false;
    }
    m_headerBytes = u32(bytes);
    return true;
}

void NodeIndexInGrid::ReleaseWorkingMemoryBuffer() {
    if (!m_workingMemory) return;
    u32 blankBytes = 0;
    // A count above the maximum means that some written words are not in the list. The header then
    // cannot be emptied word by word, so 0 blank bytes are reported and the next search fills it
    // again.
    if (m_headerBytes != 0 && m_setHeaderCount <= MaxSetHeaderWords && Memory()) {
        for (u32 i = 0; i < m_setHeaderCount; ++i) {
            const u32 offset = m_setHeaderWords[i];
            *WordAt(offset) = None;
            // A cell entry has a second word, the stamp, which must be emptied too.
            if (offset >= m_slotBytes) *WordAt(offset + 4) = None;
        }
        // Blocks behind the header keep their old content. That does no harm, as no header word
        // leads to them any more and Allocate fills the bytes it hands out.
        blankBytes = m_headerBytes;
    }
    m_workingMemory->GiveBackBuffer(m_bufferIndex, blankBytes);
    m_workingMemory = nullptr;
    m_bufferIndex = WorkingMemory::InvalidBufferIndex;
    m_usedBytes = 0;
    m_headerBytes = 0;
    m_setHeaderCount = 0;
}

u32 *NodeIndexInGrid::Allocate(u32 byteCount) {
    if (!m_workingMemory) return nullptr;
    const u64 needed = u64(m_usedBytes) + byteCount;
    if (needed > 0xFFFFFFFFu) return nullptr;
    // Growing may move the buffer, which invalidates pointers obtained earlier, including those
    // from previous calls.
    if (m_workingMemory->GetBufferSize(m_bufferIndex) < needed || !Memory()) {
        if (!m_workingMemory->GrowBufferKeepingContent(m_bufferIndex, u32(needed), m_usedBytes))
            return nullptr;
    }
    u8 *p = Memory() + m_usedBytes;
    // Each word becomes None, so a new table has no links and a new block has no nodes.
    std::memset(p, 0xFF, byteCount);
    m_usedBytes = u32(needed);
    return reinterpret_cast<u32 *>(p);
}

// A link is the distance from its own word: a slot at offset 8 whose block starts at 180 holds
// 172. On failure the slot stays empty and a later call can try again.
bool NodeIndexInGrid::GetOrCreateBlock(u32 slotOffset, u32 words, u32 *&block) {
    block = nullptr;
    if (*WordAt(slotOffset) == None) {
        // Checked in 64 bits because the product passed to Allocate is computed in 32.
        if (u64(words) * 4 > 0xFFFFFFFFu) return false;
        u32 *made = Allocate(words * 4);
        if (!made) return false;
        *WordAt(slotOffset) = u32(reinterpret_cast<u8 *>(made) - Memory()) - slotOffset;
        // Slots inside floor tables lie behind the header and need no note: emptying the cell's
        // entry already cuts them off.
        if (slotOffset < m_slotBytes) NoteHeaderWrite(slotOffset);
    }
    block = WordAt(slotOffset + *WordAt(slotOffset));
    return true;
}

bool NodeIndexInGrid::GetOrCreateNavGraphVertexSlot(const NavGraph *graph, u32 *&block) {
    block = nullptr;
    if (!m_workingMemory || !graph || graph->m_indexInManager < 0 ||
        u32(graph->m_indexInManager) >= m_navGraphCount)
        return false;
    const u32 slot = u32(graph->m_indexInManager) * 4;
    // The vertex count is needed to size a new block, so an unloaded graph is refused only while
    // it has none.
    if (*WordAt(slot) == None && !graph->IsLoaded()) {
        OSTRA_LOG_ERROR("You Cannot call this function if graph has been unloaded");
        return false;
    }
    return GetOrCreateBlock(slot, graph->GetVertexCount(), block);
}

bool NodeIndexInGrid::GetOrCreateAbstractGraphSlot(const AbstractGraph *graph, u32 *&block) {
    block = nullptr;
    if (!m_workingMemory || !graph || graph->m_indexInGrid < 0 ||
        u32(graph->m_indexInGrid) >= m_abstractGraphCount)
        return false;
    // Abstract slots follow the nav graph slots: with 3 nav graphs, abstract graph 1 has its slot
    // at byte (3 + 1) * 4 = 16.
    return GetOrCreateBlock((m_navGraphCount + u32(graph->m_indexInGrid)) * 4, graph->GetNodeCount(), block);
}

// Walks the boxes in the order InitWorkingMemory laid them out. The first box that holds the cell
// wins, so a cell in overlapping boxes uses a single entry. The 32-bit results cannot overflow,
// since larger headers were refused.
u32 NodeIndexInGrid::CellEntryOffset(const CellPos &cell) const {
    u64 offset = (u64(m_navGraphCount) + m_abstractGraphCount) * 4;
    if (BoxHolds(m_cellBox, cell)) return u32(offset + EntryIndex(m_cellBox, cell) * 8);
    offset += CellCount(m_cellBox) * 8;
    for (uptr i = 0; i < m_abstractCellBoxes.GetSize(); ++i) {
        const CellBox &box = m_abstractCellBoxes[i];
        if (BoxHolds(box, cell)) return u32(offset + EntryIndex(box, cell) * 8);
        offset += CellCount(box) * 8;
    }
    return None;
}

// Goes from the cell's entry to its floor table, then from the floor's word there to the block.
bool NodeIndexInGrid::GetOrCreateTriangleSlot(const NavFloor *floor, u32 *&block) {
    block = nullptr;
    if (!m_workingMemory || !floor || !m_database || !m_database->m_activeNavFloorGrid) return false;
    const u32 entry = CellEntryOffset(floor->m_cellPos);
    if (entry == None) return false;
    const ActiveNavFloorCollection *collection =
        m_database->m_activeNavFloorGrid->GetCollection(floor->m_cellPos);
    // The floor's index picks a word in a table with one word per floor of the collection; a
    // larger index would reach past it.
    if (!collection || floor->m_activeIdx >= collection->GetCount()) return false;
    // The usual case: the floor's block exists.
    u8 *memory = Memory();
    const u32 *cellWords = reinterpret_cast<const u32 *>(memory + entry);
    if (cellWords[0] != None && cellWords[1] == collection->m_stamp) {
        const u32 floorSlot = entry + cellWords[0] + u32(floor->m_activeIdx) * 4;
        const u32 link = *reinterpret_cast<const u32 *>(memory + floorSlot);
        if (link != None) {
            block = reinterpret_cast<u32 *>(memory + floorSlot + link);
            return true;
        }
    }
    if (*WordAt(entry) == None) {
        // From here on the buffer may move, so the pointers read above are no longer used.
        u32 *table = Allocate(collection->GetCount() * 4);
        if (!table) return false;
        *WordAt(entry) = u32(reinterpret_cast<u8 *>(table) - Memory()) - entry;
        *WordAt(entry + 4) = collection->m_stamp;
        NoteHeaderWrite(entry);
    } else if (*WordAt(entry + 4) != collection->m_stamp) {
        // The table was sized for the cell's floors before they changed: the search is outdated.
        return false;
    }
    const u32 floorSlot = entry + *WordAt(entry) + u32(floor->m_activeIdx) * 4;
    // Three words per triangle: a floor of 10 triangles gets 30 words, 120 bytes. If this
    // allocation fails, the floor table stays and serves the next call.
    return GetOrCreateBlock(floorSlot, floor->GetTriangleCount() * 3, block);
}

u32 NodeIndexInGrid::GetCellStamp(const CellPos &cell) const {
    const u32 entry = m_workingMemory ? CellEntryOffset(cell) : None;
    return entry == None || *WordAt(entry) == None ? 0 : *WordAt(entry + 4);
}

// Takes the same path as GetOrCreateTriangleSlot but gives null at the first missing link, and
// also when the cell's stamp has changed since its table was made.
u32 *NodeIndexInGrid::FindFloorBlock(const NavFloor *floor) const {
    if (!m_workingMemory || !floor || !m_database || !m_database->m_activeNavFloorGrid) return nullptr;
    const u32 entry = CellEntryOffset(floor->m_cellPos);
    if (entry == None || *WordAt(entry) == None) return nullptr;
    const ActiveNavFloorCollection *collection =
        m_database->m_activeNavFloorGrid->GetCollection(floor->m_cellPos);
    if (!collection || *WordAt(entry + 4) != collection->m_stamp ||
        floor->m_activeIdx >= collection->GetCount())
        return nullptr;
    const u32 floorSlot = entry + *WordAt(entry) + u32(floor->m_activeIdx) * 4;
    if (*WordAt(floorSlot) == None) return nullptr;
    return WordAt(floorSlot + *WordAt(floorSlot));
}

bool NodeIndexInGrid::IsOutdated(const Database &database) const {
    if (!database.HasMetrics() || database.m_publishedCounters[1] != m_databaseStamps[0]) return true;
    if (m_abstractGraphsTraversed && database.m_publishedCounters[2] != m_databaseStamps[1]) return true;
    if (!m_workingMemory || m_cellBox.IsEmpty()) return false;
    // The main box's entries start right after the graph slots and are stored row by row, so the
    // offset advances with the loops and needs no lookup per cell.
    u32 entry = (m_navGraphCount + m_abstractGraphCount) * 4;
    for (i32 y = m_cellBox.m_minY; y <= m_cellBox.m_maxY; ++y)
        for (i32 x = m_cellBox.m_minX; x <= m_cellBox.m_maxX; ++x, entry += 8)
            if (*WordAt(entry) != None && *WordAt(entry + 4) != CellStamp(database, CellPos{x, y}))
                return true;
    return false;
}

} // namespace Ostra
