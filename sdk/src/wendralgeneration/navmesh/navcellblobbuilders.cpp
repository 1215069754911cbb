/*
 * Serialises generated floors and their boundary records into cell blobs: from a fresh cell, from
 * a previous blob reduced to its kept floors, or from a blob with some floors replaced. The cell
 * builders allocate parallel arrays of boundary records and floor references, then delegate each
 * entry to a nested builder or a plain copy. Allocations and copies are requested whether or not
 * IsWriting() holds; direct writes to the root are guarded, because there may be no storage behind
 * it.
 */
#include "wendralgeneration/navmesh/navcellblobbuilders.h"

#include "wendralgeneration/navmesh/dynamicnavcell.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/navmesh/blobs/navfloorblobbuilder.h"
#include "wendralruntime/navmesh/blobs/navfloorboundaryblobbuilder.h"

#include <cfloat>
#include <cstring>

namespace Ostra {

void GeneratedNavFloorBlobBuilder::DoBuild() {
    if (IsWriting()) {
        NavFloorBlob *root = GetRoot();
        // Has to come before the content is built, since it clears the whole record. The minimum
        // starts above the maximum, which denotes an empty altitude range.
        std::memset(static_cast<void *>(root), 0, sizeof(NavFloorBlob));
        root->m_altMin = FLT_MAX;
        root->m_altMax = -FLT_MAX;
        std::memset(root->m_box, 0xFF, sizeof(root->m_box));
    }
    // OwnRecord is translated into the floor builder's own marker; another count, 0 included, is
    // passed on as it is.
    NavFloorBlobBuilder floor(
        m_floor, m_linkCount == OwnRecord ? NavFloorBlobBuilder::NoLinkTable : m_linkCount, m_heap);
    BuildContentWith(floor);
    if (IsWriting()) GetRoot()->m_rebuilt = m_flag;
    // A floor without vertices has no box: it keeps the head's.
    if (IsWriting() && m_floor.GetVertexCount() == 0)
        std::memset(GetRoot()->m_box, 0xFF, sizeof(GetRoot()->m_box));
}

void NavCellBlobFromDynamicNavCellBuilder::DoBuild() {
    NavCellBlob *root = GetRoot();
    const u32 n = u32(m_cell.m_floors.GetSize());
    if (IsWriting()) root->m_cellPos = {m_cell.m_descriptor.cellX, m_cell.m_descriptor.cellY};
    BlobRef<NavFloorBlob> *refs = AllocArray(BlobField(root, &NavCellBlob::m_floors), n);
    NavFloorBoundaryBlob *boundaries = AllocArray(BlobField(root, &NavCellBlob::m_floorBoundaries), n);
    // The boundary records number the boundary half-edges' links, which the floor blobs then use.
    for (u32 i = 0; i < n; ++i) {
        NavFloorBoundaryBlobBuilder boundary(m_cell.m_floors[i], m_heap);
        BuildRecordWith(boundary, BlobElement(boundaries, i));
    }
    for (u32 i = 0; i < n; ++i) {
        GeneratedNavFloorBlobBuilder floor(m_cell.m_floors[i], 0);
        BlobRef<NavFloorBlob> *ref = BlobElement(refs, i);
        // Without storage the reference is null and must not be dereferenced, yet the nested floor
        // is still built against a null target.
        BuildNestedRecord<NavFloorBlob>(ref ? &ref->m_array : nullptr, floor);
    }
}

void NavFloorBoundaryCopyBuilder::DoBuild() {
    NavFloorBoundaryBlob *to = GetRoot();
    if (to) {
        std::memcpy(to->m_firstEdge, m_source.m_firstEdge, sizeof(to->m_firstEdge));
        std::memcpy(to->m_edgeCount, m_source.m_edgeCount, sizeof(to->m_edgeCount));
    }
    // The arrays are copied outside the guard above, unlike the fixed-size group values, which
    // live in the root itself.
    CopyArray(BlobField(to, &NavFloorBoundaryBlob::m_edges), m_source.m_edges.GetValues(),
              m_source.m_edges.GetCount());
    CopyArray(BlobField(to, &NavFloorBoundaryBlob::m_vertices), m_source.m_vertices.GetValues(),
              m_source.m_vertices.GetCount());
    CopyArray(BlobField(to, &NavFloorBoundaryBlob::m_altitudes), m_source.m_altitudes.GetValues(),
              m_source.m_altitudes.GetCount());
}

void NavCellBlobWithDynamicFloorsBuilder::DoBuild() {
    NavCellBlob *root = GetRoot();
    const u32 n = m_source.GetFloorCount();
    if (IsWriting()) root->m_cellPos = m_source.m_cellPos;
    const NavFloorBoundaryBlob *source = m_source.m_floorBoundaries.GetValues();
    // A source may hold fewer boundary records than floors: with 3 floors and 2 records, 2 records
    // are copied and 3 floors written. Surplus records are dropped.
    const u32 records = m_source.m_floorBoundaries.GetCount() < n ? m_source.m_floorBoundaries.GetCount() : n;
    NavFloorBoundaryBlob *boundaries = AllocArray(BlobField(root, &NavCellBlob::m_floorBoundaries), records);
    for (u32 i = 0; i < records; ++i) {
        NavFloorBoundaryCopyBuilder copy(source[i]);
        BuildRecordWith(copy, BlobElement(boundaries, i));
    }
    BlobRef<NavFloorBlob> *refs = AllocArray(BlobField(root, &NavCellBlob::m_floors), n);
    for (u32 i = 0; i < n; ++i) {
        const BlobHandler *floor = m_floors[i];
        // A handler without a blob counts as no replacement, like a null one. The pointer and the
        // size below must test the same condition, or the bytes of one floor would be copied with
        // the length of the other.
        const u8 *bytes = floor && floor->GetBlob() ? static_cast<const u8 *>(floor->GetBlob())
                                                    : m_source.m_floors.GetValues()[i].m_array.GetValues();
        const u32 size = floor && floor->GetBlob() ? floor->GetDeepSize()
                                                   : m_source.m_floors.GetValues()[i].m_array.GetCount();
        BlobRef<NavFloorBlob> *ref = BlobElement(refs, i);
        CopyArray(BlobField(ref, &BlobRef<NavFloorBlob>::m_array), bytes, size);
    }
}

void FilteredNavCellBlobBuilder::DoBuild() {
    NavCellBlob *root = GetRoot();
    if (IsWriting()) root->m_cellPos = m_previous.m_cellPos;
    const NavFloorBoundaryBlob *previous = m_previous.m_floorBoundaries.GetValues();
    NavFloorBoundaryBlob *boundaries =
        AllocArray(BlobField(root, &NavCellBlob::m_floorBoundaries), m_keptCount);
    for (u32 i = 0; i < m_keptCount; ++i) {
        NavFloorBoundaryCopyBuilder copy(previous[m_kept[i]]);
        BuildRecordWith(copy, BlobElement(boundaries, i));
    }
    BlobRef<NavFloorBlob> *refs = AllocArray(BlobField(root, &NavCellBlob::m_floors), m_keptCount);
    for (u32 i = 0; i < m_keptCount; ++i) {
        // The kept list indexes the previous blob, while the rebuilt floors are indexed by
        // position. With kept floors {0, 2}, rebuilt floor 1 replaces previous floor 2 and takes
        // that floor's flag and boundary edge count.
        const u32 c = m_kept[i];
        const NavFloorBlob *old = m_previous.GetFloor(c);
        // The previous flag is normalised to 0 or 1; an absent floor gives 0.
        const u8 flag = old && old->m_rebuilt != 0 ? 1 : 0;
        GeneratedNavFloorBlobBuilder floor(m_rebuilt[i], flag, previous[c].m_edges.GetCount());
        BlobRef<NavFloorBlob> *ref = BlobElement(refs, i);
        BuildNestedRecord<NavFloorBlob>(ref ? &ref->m_array : nullptr, floor);
    }
}

} // namespace Ostra
