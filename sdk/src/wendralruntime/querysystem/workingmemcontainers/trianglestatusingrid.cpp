/*
 * Records visited triangles as bits in one working buffer. A table with one word per cell of the
 * box leads to a table with one word per floor, which leads to the floor's bit set; both lower
 * levels are appended on the first visit. Links are distances from the word that holds them, so
 * they survive a move of the buffer. Release empties the cell words that were set, so that the
 * next Init can take over the table without filling it.
 */
#include "wendralruntime/querysystem/workingmemcontainers/trianglestatusingrid.h"

#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/identifiers/navtrianglerawptr.h"
#include "wendralruntime/navmesh/navfloor.h"

#include <cstring>

namespace Ostra {

bool TriangleStatusInGrid::Init(WorkingMemory *workingMemory, const CellBox &cellBox) {
    ReleaseWorkingMemoryBuffer();
    if (!workingMemory || cellBox.IsEmpty()) return false;
    const u64 cells = u64(cellBox.m_countX) * u64(cellBox.m_countY);
    if (cells * 4 > 0xFFFFFFF0u) return false;
    u32 blankBytes = 0;
    const u32 index = workingMemory->TakeFreeBuffer(blankBytes);
    if (index == WorkingMemory::InvalidBufferIndex) return false;
    m_workingMemory = workingMemory;
    m_bufferIndex = index;
    m_cellBox = cellBox;
    m_usedBytes = 0;
    m_setCellCount = 0;
    // The leading bytes are already None from an earlier release, so the table is only claimed.
    if (cells * 4 <= blankBytes) {
        m_usedBytes = u32(cells * 4);
    } else if (Append(u32(cells), 0xFF) == None) {
        ReleaseWorkingMemoryBuffer();
        return false;
    }
    m_tableBytes = m_usedBytes;
    return true;
}

void TriangleStatusInGrid::ReleaseWorkingMemoryBuffer() {
    if (!m_workingMemory) return;
    u32 blankBytes = 0;
    // With more cells set than the list can hold, the table cannot be emptied from it, and 0 blank
    // bytes are reported.
    if (m_tableBytes != 0 && m_setCellCount <= MaxSetCells) {
        u32 *table = reinterpret_cast<u32 *>(Memory());
        for (u32 i = 0; i < m_setCellCount; ++i)
            table[m_setCells[i]] = None;
        blankBytes = m_tableBytes;
    }
    m_workingMemory->GiveBackBuffer(m_bufferIndex, blankBytes);
    m_workingMemory = nullptr;
    m_bufferIndex = WorkingMemory::InvalidBufferIndex;
    m_usedBytes = 0;
    m_tableBytes = 0;
    m_setCellCount = 0;
}

u32 TriangleStatusInGrid::Append(u32 words, u8 fill) {
    const u64 needed = u64(m_usedBytes) + u64(words) * 4;
    if (needed > 0xFFFFFFFFu) return None;
    // Each pass grows the buffer and keeps the used bytes, until the request fits.
    while (m_workingMemory->GetBufferSize(m_bufferIndex) < needed)
        if (!m_workingMemory->GrowBufferKeepingContent(m_bufferIndex, 0, m_usedBytes)) return None;
    const u32 offset = m_usedBytes;
    if (words == 1) { // a floor's bit set mostly: no call for four bytes
        // Repeats the fill byte four times: 0xFF gives 0xFFFFFFFF, 0 gives 0.
        const u32 word = 0x01010101u * fill;
        std::memcpy(Memory() + offset, &word, 4);
    } else {
        std::memset(Memory() + offset, fill, uptr(words) * 4);
    }
    m_usedBytes = u32(needed);
    return offset;
}

TriangleStatusInGrid::Code TriangleStatusInGrid::SetTriangleVisited(const ActiveNavFloorGrid &grid,
                                                                    const NavTriangleRawPtr &triangle,
                                                                    bool &newlyVisited) {
    newlyVisited = false;
    const NavFloor *floor = triangle.m_navFloor;
    const u32 *cellWord = floor ? CellWord(floor->m_cellPos) : nullptr;
    const ActiveNavFloorCollection *collection = floor ? grid.GetCollection(floor->m_cellPos) : nullptr;
    // Checked before anything is written: the floor's index picks a word in a table sized by the
    // collection's count.
    if (!cellWord || !collection || floor->m_activeIdx >= collection->GetCount()) {
        OSTRA_LOG_ERROR(
            "Invalid CellBox provided to the traversal. Aborting the traversal since it would lead to "
            "memory corruption.");
        return Code_OutsideCellBox;
    }
    const u32 cellOffset = u32(reinterpret_cast<const u8 *>(cellWord) - Memory());
    const u32 floorIdx = floor->m_activeIdx;
    const u32 triangleIdx = triangle.m_triangleIndex;
    // The usual case, where both links exist and nothing is appended, so plain pointers hold.
    // Triangle 70 is bit 6 of word 2.
    if (*cellWord != None) {
        u32 *floorWord = Follow(const_cast<u32 *>(cellWord)) + floorIdx;
        if (*floorWord != None) {
            u32 *bits = Follow(floorWord) + triangleIdx / 32;
            const u32 bit = 1u << (triangleIdx % 32);
            newlyVisited = (*bits & bit) == 0;
            *bits |= bit;
            return Code_Done;
        }
    }
    // Without a bit set for the floor, none of its triangles has been recorded.
    newlyVisited = true;
    // Offsets, not pointers: appending may move the buffer.
    auto wordAt = [this](u32 offset) { return reinterpret_cast<u32 *>(Memory() + offset); };
    if (*wordAt(cellOffset) == None) {
        const u32 table = Append(collection->GetCount(), 0xFF);
        if (table == None) return Code_LackOfWorkingMemory;
        *wordAt(cellOffset) = table - cellOffset;
        // Kept as a word index, the form release uses on the table. The count stops one above the
        // maximum, which marks the list as incomplete.
        if (m_setCellCount < MaxSetCells) m_setCells[m_setCellCount] = cellOffset / 4;
        if (m_setCellCount <= MaxSetCells) ++m_setCellCount;
    }
    const u32 floorOffset = cellOffset + *wordAt(cellOffset) + floorIdx * 4;
    const u32 triangleCount = floor->GetTriangleCount();
    // Filled with 0, unlike the tables, as a clear bit means not visited. The size rounds up: 70
    // triangles take 101 / 32 = 3 words.
    const u32 bitset = Append((triangleCount + 31) / 32, 0);
    // A floor table made just above stays linked, with this floor's word still None, so a later
    // call can go on from there.
    if (bitset == None) return Code_LackOfWorkingMemory;
    *wordAt(floorOffset) = bitset - floorOffset;
    wordAt(bitset)[triangleIdx / 32] |= 1u << (triangleIdx % 32);
    return Code_Done;
}

} // namespace Ostra
