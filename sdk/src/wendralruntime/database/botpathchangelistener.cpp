/*
 * Reacts to a database change by asking the affected bots to check their live paths again.
 * OnChange first drops changes and bots that need no test, then walks each remaining path from a
 * starting edge near the bot's progress and stops at the first edge that meets the changed area.
 * Navmesh edges are tested in fine integer coordinates, the others in whole cells.
 */
#include "wendralruntime/database/botpathchangelistener.h"

#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/path/positiononpath.h"

namespace Ostra {

namespace {

constexpr u32 NavGraphBlobEdgeCountOffset = 28;

bool CarriesGraphWithEdges(const NavData &navData) {
    const BlobCollection *graphs = navData.GetNavGraphCollection();
    for (uptr i = 0; graphs && i < graphs->GetCount(); ++i) {
        const BlobHandler *h = graphs->GetHandler(i);
        // The edge count is a 4-byte value at offset 28, so a blob must be at least 32 bytes deep
        // before it is read.
        if (h && h->GetBlob() && h->GetDeepSize() >= NavGraphBlobEdgeCountOffset + 4 &&
            LoadU32(static_cast<const u8 *>(h->GetBlob()) + NavGraphBlobEdgeCountOffset) != 0)
            return true;
    }
    return false;
}

bool Overlaps(const CellBox &a, const CellBox &b) {
    // Bounds are inclusive, so boxes that share a single row or column of cells overlap, while an
    // empty box overlaps nothing.
    return !a.IsEmpty() && !b.IsEmpty() && a.m_minX <= b.m_maxX && b.m_minX <= a.m_maxX &&
           a.m_minY <= b.m_maxY && b.m_minY <= a.m_maxY;
}

bool Contains(const CellBox &box, const CellPos &p) {
    return p.x >= box.m_minX && p.x <= box.m_maxX && p.y >= box.m_minY && p.y <= box.m_maxY;
}

// The first edge the change may concern: from a little behind the bot's progress.
bool FirstEdgeToTest(const BotLivePathView &view, u32 &first) {
    const Path &path = *view.currentPath;
    // Moving backward is done on this local position, not on the bot's own progress.
    PositionOnPath position = *view.progressOnPath;
    if (position.GetOnPathStatus() == OnPathStatus_OnPathNode && position.GetIndex() == 0) {
        first = 0;
        return true;
    }
    if (view.backwardCheckDistance > 0.0f) position.MoveBackwardOnPath(view.backwardCheckDistance);
    switch (position.GetOnPathStatus()) {
    case OnPathStatus_OnPathNode:
        // Node i starts edge i, but the last node starts none: on a path of 4 edges, node 4 falls
        // back to edge 3. The path must have an edge, which OnChange checks before calling.
        first = position.GetIndex() < path.GetEdgeCount() ? position.GetIndex() : path.GetEdgeCount() - 1;
        return true;
    case OnPathStatus_OnPathEdge:
        first = position.GetIndex();
        return true;
    default:
        OSTRA_LOG_ERROR("Error, The OnPathStatus is undefined");
        return false;
    }
}

i64 RadiusToInteger(float radius, const DatabaseGenMetrics &metrics) {
    const float v = radius * metrics.invIntegerPrecision;
    // The cast truncates toward zero, so adding half with the sign of v rounds to nearest: 2.5
    // gives 3 and -2.5 gives -3.
    return i64(v + (v >= 0.0f ? 0.5f : -0.5f));
}

} // namespace

bool HasNavGraphWithEdges(const DatabaseChangeSet &changes) {
    for (const Ptr<NavData> &n : changes.m_addedNavData)
        if (CarriesGraphWithEdges(*n)) return true;
    for (const Ptr<NavData> &n : changes.m_removedNavData)
        if (CarriesGraphWithEdges(*n)) return true;
    return false;
}

void BotPathChangeListener::OnChange(const DatabaseChangeSet &s) {
    if (!m_database || m_database->m_bots.IsEmpty()) return;
    const bool onlyGraphs = !s.IsSet(DatabaseChangeSet::Box_NavMesh) &&
                            !s.IsSet(DatabaseChangeSet::Box_AbstractGraph) &&
                            s.IsSet(DatabaseChangeSet::Box_NavGraph);
    // A change that touches only nav graphs matters here only if an added or removed graph has
    // edges.
    if (onlyGraphs && !HasNavGraphWithEdges(s)) return;
    const CellBox &general = s.m_boxes[DatabaseChangeSet::Box_General];
    const CellBox widened(general.m_minX - 1, general.m_minY - 1, general.m_maxX + 1, general.m_maxY + 1);

    for (const Ptr<Bot> &bot : m_database->m_bots) {
        BotLivePathView view;
        if (!bot->GetLivePathView(view) || !view.currentPath || view.computingPath || !view.progressOnPath)
            continue;
        Path &path = *view.currentPath;
        // This cheap test on whole boxes spares the edge loop for paths away from the change. It
        // also guarantees at least one edge for FirstEdgeToTest.
        if (path.GetEdgeCount() == 0 || !Overlaps(path.GetCellBox(), general)) continue;
        u32 first = 0;
        if (!FirstEdgeToTest(view, first)) continue;

        IntegerBox box;
        Database *pathDatabase = path.m_database;
        // The box in fine coordinates needs the path database's cell size and precision. Without a
        // database it stays unused, because the edge loop checks the same pointer before reading
        // it.
        if (pathDatabase) {
            const DatabaseGenMetrics &m = pathDatabase->m_genMetrics;
            const i64 size = m.GetCellSizeInCoordChecked();
            const i64 r = RadiusToInteger(view.radius, m);
            box = IntegerBox{widened.m_minX * size - r, widened.m_minY * size - r, widened.m_maxX * size + r,
                             widened.m_maxY * size + r};
        }
        for (u32 e = first; e < path.GetEdgeCount(); ++e) {
            const WorldIntegerPos &a = path.GetNodeIntegerPosition(e);
            const WorldIntegerPos &b = path.GetNodeIntegerPosition(e + 1);
            bool hit;
            if (pathDatabase && path.GetEdgeType(e) == PathEdgeType_OnNavMesh) {
                // The i64 size makes the products 64-bit, so far cells do not overflow. With a
                // size of 1000, cell 3 and offset 250 give 3250.
                const i64 size = pathDatabase->m_genMetrics.cellSizeInCoord;
                const CoordPos64 a64{a.m_cellPos.x * size + a.m_posInCell.x,
                                     a.m_cellPos.y * size + a.m_posInCell.y};
                const CoordPos64 b64{b.m_cellPos.x * size + b.m_posInCell.x,
                                     b.m_cellPos.y * size + b.m_posInCell.y};
                hit = Intersections::SegmentVsBoxCoordPos64(a64, b64, box);
            } else if (a.m_cellPos == b.m_cellPos) {
                // Both ends lie in one cell, so in cell units the segment is a single point, and
                // the test is whether the unwidened box contains that cell.
                hit = Contains(general, a.m_cellPos);
            } else {
                hit = Intersections::SegmentVsBoxCoordPos(CoordPos{a.m_cellPos.x, a.m_cellPos.y},
                                                          CoordPos{b.m_cellPos.x, b.m_cellPos.y}, widened);
            }
            if (hit) {
                // One hit is enough for the whole path; the break leaves only the edge loop, and
                // the next bot is still examined.
                bot->RequestPathValidityCheck();
                break;
            }
        }
    }
}

} // namespace Ostra
