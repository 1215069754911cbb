/*
 * Checks an abstract graph blob and reads nodes out of it. IsConsistent walks from the top arrays
 * down through cells and floors to the node records, testing each level before it reads the next.
 * The accessors then follow the same references without bounds of the blob, so they rely on data
 * that has the layout checked there. A node is addressed by its graph-wide index, and subtracting
 * its floor's first index gives its place in the floor's arrays.
 */
#include "wendralruntime/abstractgraph/blobs/abstractgraphblob.h"

#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/log/log.h"

namespace Ostra {

namespace {

// The step that keeps a node one coordinate inside its cell, per side.
constexpr i32 InsideStep[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};

// Follows a reference to a nested T, giving null unless its bytes lie in the bounds, are enough
// for one T and are aligned for it. Only the T itself is covered: arrays inside it need their own
// test before they are read.
template <typename T> const T *Nested(const BlobBounds &bounds, const BlobRef<T> &ref) {
    const u8 *bytes = bounds.Values(ref.m_array);
    if (!bytes || ref.m_array.GetCount() < sizeof(T) || (uptr(bytes) & (alignof(T) - 1))) return nullptr;
    return reinterpret_cast<const T *>(bytes);
}

bool Refuse(const char *what) {
    OSTRA_LOG_ERROR("AbstractGraphBlob refused: %s", what);
    return false;
}

} // namespace

bool AbstractGraphBlob::IsConsistent(u32 size) const {
    const BlobBounds bounds{reinterpret_cast<const u8 *>(this), reinterpret_cast<const u8 *>(this) + size};
    auto inside = [&bounds](const auto &array) { return array.GetCount() == 0 || bounds.Values(array); };
    // The size test stands first so that short-circuiting keeps the array fields unread when the
    // blob is too small to hold them.
    if (size < sizeof(AbstractGraphBlob) || !inside(m_coveredCellBits) || !inside(m_nodes) ||
        !inside(m_costs) || !inside(m_cells))
        return Refuse("an array lies outside the blob");
    // Every cell of the box has its covered bit, so the bits bound the box: a box from damaged data
    // would otherwise size the cell grid that takes the graph in.
    // (The counts are taken from the corners, as the grid takes them; the stored ones are not read.)
    const i64 countX = i64(m_cellBox.m_maxX) - m_cellBox.m_minX + 1;
    const i64 countY = i64(m_cellBox.m_maxY) - m_cellBox.m_minY + 1;
    // Each word holds 32 bits: a box of 10 by 7 cells needs 70 bits, so 3 words pass and 2 are
    // refused. A box with no extent on an axis needs none.
    if (countX > 0 && countY > 0 && u64(countX) * u64(countY) > u64(m_coveredCellBits.GetCount()) * 32)
        return Refuse("the cell box has more cells than covered-cell bits");
    const u64 nodeCount = m_nodes.GetCount();
    // Each unordered pair has one cost, so 4 nodes need 4 * 3 / 2 = 6 values. Zero nodes need
    // none, and the inner test keeps 0 - 1 from wrapping.
    if (m_costs.GetCount() != nodeCount * (nodeCount ? nodeCount - 1 : 0) / 2)
        return Refuse("the cost array does not hold one value per pair of nodes");
    for (u32 c = 0; c < m_cells.GetCount(); ++c) {
        const AbstractGraphCellBlob *cell = Nested(bounds, m_cells.GetValues()[c]);
        if (!cell || !inside(cell->m_floors)) return Refuse("a cell lies outside the blob");
        for (u32 f = 0; f < cell->m_floors.GetCount(); ++f) {
            const AbstractGraphFloorBlob *floor = Nested(bounds, cell->m_floors.GetValues()[f]);
            if (!floor || !inside(floor->m_altitudes) || !inside(floor->m_positions))
                return Refuse("a floor lies outside the blob");
            // Altitudes and positions are parallel arrays read with one local index, so their
            // lengths must match. The sum is made in 64 bits because a large first index could
            // wrap in 32 and seem in range.
            if (floor->m_altitudes.GetCount() != floor->m_positions.GetCount() ||
                u64(floor->m_firstNodeIdx) + floor->m_positions.GetCount() > nodeCount)
                return Refuse("a floor names nodes out of range");
            for (u32 side = 0; side < 4; ++side)
                if (u32(floor->m_firstNodeOnSide[side]) + floor->m_nodeCountOnSide[side] >
                    floor->m_positions.GetCount())
                    return Refuse("a floor names nodes out of range");
        }
    }
    for (u32 n = 0; n < nodeCount; ++n) {
        const AbstractGraphNodeBlob &node = m_nodes.GetValues()[n];
        // The cell loop has already shown every cell reference to be good, so Nested cannot give
        // null here once the cell index is in range.
        if (node.m_cellIdx >= m_cells.GetCount() ||
            node.m_floorIdx >= Nested(bounds, m_cells.GetValues()[node.m_cellIdx])->m_floors.GetCount())
            return Refuse("a node names a cell or floor out of range");
    }
    return true;
}

// Adds up the side counts until they pass the index, which relies on nodes being stored side by
// side from side 0. With counts 2, 0, 3, 1 the ends are 2, 2, 5, 6: index 2 is on side 2, and
// index 6 gives -1.
i32 AbstractGraphBlob::GetNodeCardinalDir(const AbstractGraphFloorBlob &floor, u32 localIdx) {
    u32 end = 0;
    for (i32 side = 0; side < 4; ++side) {
        end += floor.m_nodeCountOnSide[side];
        if (localIdx < end) return side;
    }
    return -1;
}

void AbstractGraphBlob::GetNodeFloorAndAltitude(u32 nodeIdx, AbstractGraphNodePosBlob &pos,
                                                float &altitude) const {
    // Nothing is range-checked here: nodeIdx must be below the node count and lie in the node
    // range of the floor its record names. In a floor whose first node is 12, node 14 reads entry
    // 2.
    const AbstractGraphNodeBlob &node = m_nodes.GetValues()[nodeIdx];
    const AbstractGraphCellBlob &cell = *m_cells.GetValues()[node.m_cellIdx].Get();
    const AbstractGraphFloorBlob &floor = *cell.m_floors.GetValues()[node.m_floorIdx].Get();
    pos = floor.m_positions.GetValues()[nodeIdx - floor.m_firstNodeIdx];
    altitude = floor.m_altitudes.GetValues()[nodeIdx - floor.m_firstNodeIdx];
}

Vec3f AbstractGraphBlob::GetNodePosition(const AbstractGraphCellBlob &cell, u32 nodeIdx, u32 floorIdx,
                                         const DatabaseGenMetrics &metrics) {
    if (!metrics.IsDefined()) {
        OSTRA_LOG_ERROR("You should insert at least a valid NavMesh first");
        return Vec3f{0.0f, 0.0f, 0.0f};
    }
    if (floorIdx >= cell.m_floors.GetCount()) return Vec3f{0.0f, 0.0f, 0.0f};
    const AbstractGraphFloorBlob &floor = *cell.m_floors.GetValues()[floorIdx].Get();
    const u32 local = nodeIdx - floor.m_firstNodeIdx;
    // An index below the floor's first node makes `local` wrap, so it is refused here before
    // `local` is used.
    if (nodeIdx < floor.m_firstNodeIdx || local >= floor.m_positions.GetCount() ||
        local >= floor.m_altitudes.GetCount())
        return Vec3f{0.0f, 0.0f, 0.0f};
    u32 side = 0;
    // The search stops at side 3 without testing it, so a node in none of the first three ranges
    // takes side 3's step.
    while (side < 3 && !(local >= floor.m_firstNodeOnSide[side] &&
                         local < u32(floor.m_firstNodeOnSide[side]) + floor.m_nodeCountOnSide[side]))
        ++side;
    const AbstractGraphNodePosBlob &pos = floor.m_positions.GetValues()[local];
    // A position unit is 128 coordinates. With a cell size of 25600, cell x 1 and pos.x 200 on
    // side 0, x is 25600 + 25600 - 1 = 51199, the last coordinate before cell 2. Without the step
    // the point would fall on the border and belong to the next cell. The sum is made in 64 bits
    // and scaled to world units last.
    const i64 x = i64(cell.m_cellPos.x) * metrics.cellSizeInCoord + 128 * i64(pos.x) + InsideStep[side][0];
    const i64 y = i64(cell.m_cellPos.y) * metrics.cellSizeInCoord + 128 * i64(pos.y) + InsideStep[side][1];
    return Vec3f{float(x) * metrics.integerPrecision, float(y) * metrics.integerPrecision,
                 floor.m_altitudes.GetValues()[local]};
}

} // namespace Ostra
