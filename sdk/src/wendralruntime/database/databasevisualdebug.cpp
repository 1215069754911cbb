/*
 * Feeds the visual debug server with a database's active data and dynamic floors, and hands the
 * database's geometry to a caller's IVisualGeometry. NavCellGrid queues one blob per changed set
 * of NavCells in m_pendingDynamicFloorBlobs, and DoSendVisualDebug later flushes that queue. A
 * send of everything walks the grid instead and builds the floor blobs afresh.
 */
#include "wendralruntime/database/activedatablob.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/navmesh/dynamicfloorsatcellposblob.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/world/world.h"

#include "wendralruntime/visualsystem/databasegeometrybuilder.h"

namespace Ostra {

void Database::DoSendVisualDebug(VisualDebugServer *server, u32 sendKind) {
    const bool everything = sendKind == SendKind_Everything;
    if (server && (everything || m_resendActiveData)) {
        ActiveDataBlobBuilder activeData(*this);
        server->BuildAndSend(activeData);
        // Cleared only once the blob has been handed over, so a request made while there is no
        // server stays pending for a later call.
        m_resendActiveData = false;
    }
    if (server && everything) {
        SendDynamicFloorsOfAllCells(server);
    } else if (server) {
        for (Ptr<BlobHandler> &pending : m_pendingDynamicFloorBlobs)
            server->SendBlob(*pending);
    }
    // Emptied on every path, even without a server or after a full send, so queued blobs neither
    // pile up nor go out twice.
    m_pendingDynamicFloorBlobs.Clear();
}

void Database::SendDynamicFloorsOfAllCells(VisualDebugServer *server) {
    if (!server || !m_navCellGrid) return;
    const CellBox &box = m_navCellGrid->GetCellBox();
    // The emptiness test sits in the loop condition, so an empty box gives no iteration at all.
    for (i32 x = box.m_minX; !box.IsEmpty() && x <= box.m_maxX; ++x)
        for (i32 y = box.m_minY; y <= box.m_maxY; ++y) {
            NavCellGridEntry *entry = m_navCellGrid->GetEntry(CellPos{x, y});
            if (!entry || entry->m_navCells.GetCount() == 0) continue;
            const PooledList<TagVolume *> *volumes = m_navCellGrid->GetTagVolumes(*entry, false);
            if (!volumes || volumes->GetSize() == 0) continue;
            DynamicFloorsAtCellPosBlobBuilder builder(entry->m_navCells.GetAll(),
                                                      entry->m_navCells.GetCount(), m_databaseIndex);
            server->BuildAndSend(builder);
        }
}

void NavCellGrid::QueueDynamicFloorsBlob(NavCell *const *navCells, u32 count) {
    World *world = m_database->GetWorld();
    VisualDebugServer *server = world ? world->GetVisualDebugServer() : nullptr;
    // Without a connected server nothing is built, which spares the cost of the blob and keeps the
    // queue from growing.
    if (!server || !server->IsConnected()) return;
    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<DynamicFloorsAtCellPosBlob>());
    DynamicFloorsAtCellPosBlobBuilder builder(navCells, count, m_database->m_databaseIndex);
    // A blob whose build fails is not queued.
    if (builder.Build(*handler)) m_database->m_pendingDynamicFloorBlobs.PushBack(handler);
}

void Database::BuildVisualGeometry(IVisualGeometry *geometry, u16 option0, u16 option1) {
    if (!geometry) return;
    DatabaseGeometryBuilder builder(this);
    // The options are the builder's two settings words, as the geometry building manager's are.
    builder.SetAltitudeOffsetAndLevel(AltitudeOffsetAndLevel::FromWords(option0, option1));
    builder.SetVisualGeometry(geometry);
    builder.BuildGeometry();
}

} // namespace Ostra
