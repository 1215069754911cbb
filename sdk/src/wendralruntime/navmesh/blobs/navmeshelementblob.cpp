/*
 * Decides whether a nav mesh element blob can be read and whether its contents obey the mesh
 * rules. IsStructurallySound covers memory: bounds, alignment, matching counts and index ranges,
 * working from the whole blob down to single floors and logging the first fault. IsValid covers
 * geometry and pairing through the cells, and follows offsets and indices without testing them, so
 * a blob of unknown content has to pass IsStructurallySound first.
 */
#include "wendralruntime/navmesh/blobs/navmeshelementblob.h"

#include "wendralruntime/log/log.h"

namespace Ostra {

bool NavMeshElementBlob::IsValid() const {
    for (u32 c = 0; c < GetCellCount(); ++c)
        if (!GetCell(c)->IsValid()) return false;
    return true;
}

namespace {
// With a limit of 0 only an empty array passes, which the floor checks rely on when a table has no
// entries to point at.
template <typename T> bool AllBelow(const BlobArray<T> &a, u32 limit) {
    const T *v = a.GetValues();
    for (u32 i = 0; i < a.GetCount(); ++i)
        if (u32(v[i]) >= limit) return false;
    return true;
}

// The bounds walk does not look at alignment; the readers use the arrays as typed memory.
template <typename T> bool Aligned(const BlobArray<T> &a) {
    // An empty array passes because nothing is read through it. A u32 array at an address ending
    // in 6 fails, as 6 & 3 is 2.
    return a.GetCount() == 0 || (uptr(a.GetValues()) & (alignof(T) - 1)) == 0;
}
bool Aligned4(const void *p) {
    return (uptr(p) & 3) == 0;
}

// The two vertex arrays are not tested because a NavVertex is a pair of bytes and can sit at any
// address. The tag array itself is tested before the loop reads the tags in it.
bool FloorAligned(const NavFloorBlob &f, const NavFloorBoundaryBlob &record) {
    if (!Aligned(f.m_triangleNavTagIndices) || !Aligned(f.m_navTags) || !Aligned(f.m_halfEdges) ||
        !Aligned(f.m_altitudes) || !Aligned(f.m_linkEdgeIndices) || !Aligned(f.m_linkHalfEdges) ||
        !Aligned(f.m_edgeGroupFirst) || !Aligned(f.m_edgeGroupCount) || !Aligned(record.m_edges) ||
        !Aligned(record.m_altitudes))
        return false;
    for (u32 t = 0; t < f.m_navTags.GetCount(); ++t)
        if (!Aligned(f.m_navTags.GetValues()[t].m_words)) return false;
    return true;
}

// Returns the text of the first broken rule, or null for a sound floor; the caller adds the floor
// and cell numbers. Alignment comes first because the later rules read the arrays.
const char *FloorFault(const NavFloorBlob &f, const NavFloorBoundaryBlob &record) {
    if (!FloorAligned(f, record)) return "misaligned array";
    const u32 halfEdgeCount = f.GetHalfEdgeCount();
    const u32 vertexCount = f.GetVertexCount();
    const u32 linkCount = f.GetLinkCount();
    const u32 recordEdgeCount = f.m_edgeGroupFirst.GetCount();
    // In 32 bits a triangle count of 1431655766 would triple to 2 and match a floor with two
    // half-edges.
    if (halfEdgeCount != 3 * u64(f.GetTriangleCount())) return "half-edge count is not three per triangle";
    if (f.m_altitudes.GetCount() != vertexCount) return "altitude count differs from vertex count";
    if (!AllBelow(f.m_triangleNavTagIndices, f.m_navTags.GetCount())) return "NavTag index out of range";
    for (u32 h = 0; h < halfEdgeCount; ++h) {
        const u32 word = f.GetHalfEdgeWord(h);
        if (NavHalfEdgeWord::GetStartVertex(word) >= vertexCount) return "vertex index out of range";
        const u32 index = NavHalfEdgeWord::GetIndex(word);
        // The index counts links in a link word and half-edges in any other. With 6 half-edges and
        // 3 links, 5 is a good pair index but not a good link index.
        if (NavHalfEdgeWord::IsLink(word) ? index >= linkCount : index >= halfEdgeCount)
            return NavHalfEdgeWord::IsLink(word) ? "link index out of range" : "pair index out of range";
    }
    if (f.m_linkEdgeIndices.GetCount() != linkCount || f.m_edgeGroupCount.GetCount() != recordEdgeCount)
        return "link tables differ in size";
    if (!AllBelow(f.m_linkHalfEdges, halfEdgeCount)) return "link half-edge out of range";
    if (!AllBelow(f.m_linkEdgeIndices, recordEdgeCount)) return "link edge index out of range";
    // A group may end exactly at the last link: with 5 links, first 3 and count 2 pass, while
    // first 4 and count 2 are refused.
    for (u32 e = 0; e < recordEdgeCount; ++e)
        if (u32(f.m_edgeGroupFirst.GetValues()[e]) + f.m_edgeGroupCount.GetValues()[e] > linkCount)
            return "link group out of range";
    // A floor with no record-edge groups passes here whatever the record holds; the checks above
    // have then already forced its link tables to be empty.
    if (recordEdgeCount != 0 && recordEdgeCount != record.m_edges.GetCount())
        return "link tables do not match the boundary record";
    const u32 recordVertexCount = record.m_vertices.GetCount();
    if (record.m_altitudes.GetCount() != recordVertexCount) return "boundary altitude count differs";
    for (u32 e = 0; e < record.m_edges.GetCount(); ++e) {
        const u32 edge = record.m_edges.GetValues()[e];
        if (NavFloorBoundaryBlob::EdgeStart(edge) >= recordVertexCount ||
            NavFloorBoundaryBlob::EdgeEnd(edge) >= recordVertexCount)
            return "boundary vertex index out of range";
    }
    for (u32 group = 0; group < 5; ++group)
        if (u32(record.m_firstEdge[group]) + record.m_edgeCount[group] > record.m_edges.GetCount())
            return "boundary group out of range";
    return nullptr;
}
} // namespace

bool NavMeshElementBlob::IsStructurallySound(u32 byteSize) const {
    // The order matters: the size is tested before any field is read, and the bounds walk comes
    // before the cell array is used.
    if (byteSize < sizeof(NavMeshElementBlob) || !Aligned4(this) ||
        !CheckNativeBlobOfType<NavMeshElementBlob>(this, byteSize) || !Aligned(m_cells)) {
        OSTRA_LOG_ERROR("NavMeshElementBlob refused: some part lies outside its %u bytes", byteSize);
        return false;
    }
    // The cell size divides every coordinate split and is shifted left by 7; the precision scales
    // every position.
    const NavMeshGenParameters &p = m_genParameters;
    // The precision tests are negated so that NaN, which fails every comparison, is refused along
    // with infinity. The largest cell size let through is 16777215, and shifted left by 7 it is
    // 2147483520, still within int.
    if (p.m_cellSizeInPixel <= 0 || p.m_cellSizeInPixel > (INT_MAX >> 7) || !(p.m_integerPrecision > 0.0f) ||
        !(p.m_integerPrecision < FLT_MAX)) {
        OSTRA_LOG_ERROR("NavMeshElementBlob refused: cell size %i or integer precision %f out of range",
                        int(p.m_cellSizeInPixel), double(p.m_integerPrecision));
        return false;
    }
    for (u32 c = 0; c < GetCellCount(); ++c) {
        // An unset cell has no blob behind its offset, so this comes before GetCell is used.
        if (!m_cells.GetValues()[c].IsSet()) {
            OSTRA_LOG_ERROR("NavMeshElementBlob refused: cell %u is missing", c);
            return false;
        }
        if (!Aligned4(GetCell(c))) {
            OSTRA_LOG_ERROR("NavMeshElementBlob refused: cell %u is misaligned", c);
            return false;
        }
        const NavCellBlob &cell = *GetCell(c);
        if (!Aligned(cell.m_floorBoundaries) || !Aligned(cell.m_floors)) {
            OSTRA_LOG_ERROR("NavMeshElementBlob refused: cell %u is misaligned", c);
            return false;
        }
        // Floor f is checked against boundary record f, so equal counts keep the record lookup
        // below in range.
        if (cell.m_floorBoundaries.GetCount() != cell.GetFloorCount()) {
            OSTRA_LOG_ERROR("NavMeshElementBlob refused: cell %u has %u boundary records for %u floors", c,
                            cell.m_floorBoundaries.GetCount(), cell.GetFloorCount());
            return false;
        }
        for (u32 f = 0; f < cell.GetFloorCount(); ++f) {
            if (!cell.m_floors.GetValues()[f].IsSet()) {
                OSTRA_LOG_ERROR("NavMeshElementBlob refused: floor %u of cell %u is missing", f, c);
                return false;
            }
            // The floor's own address is tested before FloorFault reads any of its fields.
            const char *fault = Aligned4(cell.GetFloor(f))
                                    ? FloorFault(*cell.GetFloor(f), cell.m_floorBoundaries.GetValues()[f])
                                    : "misaligned floor";
            if (fault) {
                OSTRA_LOG_ERROR("NavMeshElementBlob refused: floor %u of cell %u: %s", f, c, fault);
                return false;
            }
        }
    }
    return true;
}

} // namespace Ostra
