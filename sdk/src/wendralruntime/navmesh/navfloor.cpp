/*
 * Lays a floor out in one heap block and takes it through deactivation, release of its arrays and
 * the final free. ComputeMemorySize and Create describe the same layout and must change together;
 * Create compares its end position with the computed size. Offsets in the header lead to the links
 * and the nav-graph record, while the blob is only pointed to. A floor leaving use is deactivated
 * before ReleaseMemory, because clearing its nav-graph links needs the blob's triangle count.
 */
#include "wendralruntime/navmesh/navfloor.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/navmesh/navcell.h"
#include "wendralruntime/queries/utils/spatializedpoint.h"

#include <cstring>
#include <new>

namespace Ostra {

namespace {
constexpr u32 Align4(u32 n) {
    return (n + 3) & ~3u;
}
constexpr u32 HeaderSize = Align4(sizeof(NavFloor));
constexpr u32 GraphLinksSize = Align4(sizeof(NavFloorToNavGraphLinks));

// Sums the value words of the NavTags, which Create copies behind the tag records.
u32 NavTagValueCount(const NavFloorBlob &blob) {
    u32 n = 0;
    for (u32 t = 0; t < blob.m_navTags.GetCount(); ++t)
        n += blob.m_navTags.GetValues()[t].m_words.GetCount();
    return n;
}
} // namespace

u32 NavFloor::ComputeMemorySize(const NavFloorBlob &blob) {
    // Held in 64 bits so that 16 * links cannot wrap before the check. A layout that passes has at
    // most 4095 links, so Create's casts to u16 lose nothing.
    const u64 links = blob.GetLinkCount();
    // The links and the nav-graph record are found through u16 offsets.
    if (HeaderSize + 16 * links > 0xFFFF) return 0;
    // The 16 bytes per NavTag are its 12-byte record and its 4-byte word at the end of the block.
    // The triangle bits round up to whole words: 33 triangles take (33 + 31) / 32 = 2.
    const u64 size = HeaderSize + GraphLinksSize + 16 * links + 16 * u64(blob.m_navTags.GetCount()) +
                     4 * u64((blob.GetTriangleCount() + 31) / 32) + 4 * u64(NavTagValueCount(blob));
    return size > 0xFFFFFFFFu ? 0 : u32(size);
}

NavFloor *NavFloor::Create(const NavFloorConfig &config) {
    const NavFloorBlob &blob = *config.m_navFloorBlob;
    const u32 size = ComputeMemorySize(blob);
    if (size == 0) {
        OSTRA_LOG_ERROR("a floor of %u links cannot be addressed", blob.GetLinkCount());
        return nullptr;
    }
    MemoryHeap *heap = MemoryHeap::GetGlobalHeap();
    AllocInfo info;
    u8 *block = static_cast<u8 *>(heap->Alloc(size, 8, &info));
    if (!block) {
        OSTRA_LOG_ERROR("placement new failed !");
        return nullptr;
    }
    // The header sits at the start of the block, so Release can free the block through this.
    NavFloor *floor = new (block) NavFloor();
    floor->m_database = config.m_database;
    floor->m_navCell = config.m_navCell;
    floor->m_cellFloorSlot = config.m_cellFloorSlot;
    floor->m_navFloorBlob = &blob;
    floor->m_cellPos = config.m_cellPos;
    floor->m_altMin = blob.m_altMin;
    floor->m_altMax = blob.m_altMax;
    const u32 linkCount = blob.GetLinkCount();
    floor->m_linkCount = u16(linkCount);
    floor->m_unlinkedCount = u16(linkCount);
    floor->m_linkOffset = u16(HeaderSize);
    floor->m_navGraphLinksOffset = u16(HeaderSize + 16 * linkCount);

    u32 at = HeaderSize;
    for (u32 l = 0; l < linkCount; ++l, at += 16)
        new (block + at) NavHalfEdgeRawPtr();
    auto *graphLinks = new (block + at) NavFloorToNavGraphLinks();
    // Counted from the start of the nav-graph record; the bits follow directly behind it.
    graphLinks->m_bitArrayOffset = i32(GraphLinksSize);
    at += GraphLinksSize;
    const u32 bitWords = (blob.GetTriangleCount() + 31) / 32;
    std::memset(block + at, 0, 4 * bitWords);
    at += 4 * bitWords;

    // NavTag records, then all their values, then one word per NavTag.
    const u32 tagCount = blob.m_navTags.GetCount();
    floor->m_navTags = reinterpret_cast<NavTag *>(block + at);
    u32 valuesAt = at + 12 * tagCount;
    for (u32 t = 0; t < tagCount; ++t, at += 12) {
        const NavTag &source = blob.m_navTags.GetValues()[t];
        NavTag *copy = new (block + at) NavTag();
        std::memcpy(copy->m_flags, source.m_flags, 4);
        const u32 n = source.m_words.GetCount();
        copy->m_words.m_count = n;
        // The offset is counted from m_words, 4 bytes into the record, so the blob's own offset
        // would not fit here. With two tags at 200 and 212, the values start at 224: the first tag
        // gets 224 - 204 = 20, and if it has 3 values the second gets 236 - 216 = 20.
        copy->m_words.m_offset = n ? i32(valuesAt) - i32(at + 4) : 0;
        if (n) std::memcpy(block + valuesAt, source.m_words.GetValues(), 4 * n);
        valuesAt += 4 * n;
    }
    at = valuesAt;
    floor->m_navTagWords = reinterpret_cast<u32 *>(block + at);
    std::memset(block + at, 0xFF, 4 * tagCount);
    at += 4 * tagCount;

    if (at != size) {
        // The parts overlap or run past the block: nothing in it can be trusted.
        OSTRA_LOG_ERROR("an error occured. memory may be invalid");
        floor->ReleaseMemory();
        floor->~NavFloor();
        heap->Free(block);
        return nullptr;
    }
    return floor;
}

void NavFloor::Release() {
    // fetch_sub returns the count before the drop, so 1 means this was the last reference. The
    // acquire-release order makes other holders' earlier writes visible before the floor is
    // destroyed.
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // May already have run through DropFloor, so ReleaseMemory has to bear a second call.
    ReleaseMemory();
    this->~NavFloor();
    MemoryHeap::GetGlobalHeap()->Free(this);
}

Box3f NavFloor::ComputeWorldBox() const {
    const DatabaseGenMetrics &m = m_database->m_genMetrics;
    // In 64 bits, so that the cell position times the size is not cut to 32. Box bytes count steps
    // of 128 units from the cell's corner: at cell 2 with a size of 4096, a byte of 3 gives 8192 +
    // 384 = 8576 before scaling.
    const i64 size = m.GetCellSizeInCoordChecked();
    const u8 *box = m_navFloorBlob->m_box;
    const float x0 = float(m_cellPos.x * size + box[0] * 128) * m.integerPrecision;
    const float y0 = float(m_cellPos.y * size + box[1] * 128) * m.integerPrecision;
    const float x1 = float(m_cellPos.x * size + box[2] * 128) * m.integerPrecision;
    const float y1 = float(m_cellPos.y * size + box[3] * 128) * m.integerPrecision;
    return Box3f{{x0, y0, m_altMin}, {x1, y1, m_altMax}};
}

void NavFloor::OnDeactivate() {
    // No point may keep a floor that leaves; the array keeps its memory.
    for (SpatializedPoint *point : m_locatedObjects)
        point->InvalidateForDatabase(m_database);
    m_locatedObjects.Resize(0);
    GetNavGraphLinks()->Clear(GetTriangleCount());
    // Equal counts mean no link was made, so the loop can be skipped. This relies on the unlinked
    // count going down whenever a link is made.
    if (m_unlinkedCount != m_linkCount) {
        for (u32 l = 0; l < m_linkCount; ++l)
            GetLinks()[l].Invalidate();
        m_unlinkedCount = m_linkCount;
    }
    m_activeIdx = 0xFFFF;
}

// The header stays usable for whoever still holds a reference, but the triangle count then reads
// 0, GetOriginalNavFloor gives null and UnstitchBoundaryEdges does nothing.
void NavFloor::ReleaseMemory() {
    m_locatedObjects.ClearAndRelease();
    GetNavGraphLinks()->m_connections.ClearAndRelease();
    m_cellFloorSlot = nullptr;
    m_navFloorBlob = nullptr;
    m_navCell = nullptr;
}

NavFloor *NavFloor::GetOriginalNavFloor() const {
    // Also covers a floor whose index was never set: 0xFFFF is not below any 16-bit floor count.
    if (!m_navCell || m_floorIdx >= m_navCell->m_floorCount) return nullptr;
    return m_navCell->m_floors[m_floorIdx].m_staticFloor;
}

void NavFloor::UnstitchBoundaryEdges() {
    auto *record = static_cast<NavFloorRecord *>(m_cellFloorSlot);
    if (!record) return;
    for (u32 e = 0; e < record->m_linkCount; ++e) {
        NavFloorStaticLink &link = record->m_staticLinks[e];
        if (link.m_edgeIdx == 0xFFFF) continue;
        auto *other =
            link.m_navFloor ? static_cast<NavFloorRecord *>(link.m_navFloor->m_cellFloorSlot) : nullptr;
        // The other half goes first, since resetting this link wipes the edge index that finds it.
        // A neighbour that has already forgotten its slot is passed over, and only this half is
        // reset.
        if (other && link.m_edgeIdx < other->m_linkCount) other->m_staticLinks[link.m_edgeIdx].Reset();
        link.Reset();
    }
}

} // namespace Ostra
