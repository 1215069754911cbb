/*
 * Gives a fixed position in the world its spatialized point, its place in the world's list and its
 * picture in the remote viewer. InitFromConfig has to come first, because AddToWorld and
 * RemoveFromWorld only log an error while m_world is null. Removal keeps the world and the point,
 * so the element can be added again, whereas Clear drops both and calls for a new InitFromConfig.
 */
#include "wendralruntime/world/pointofinterest.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/world/databasebinding.h"
#include "wendralruntime/world/pointofinterestblob.h"
#include "wendralruntime/world/spatializedcylinderblobs.h"
#include "wendralruntime/world/world.h"
#include "wendralruntime/world/worldelementlist.h"

namespace Ostra {

PointOfInterest::~PointOfInterest() {
    if (m_spatializedPoint) m_spatializedPoint->Clear();
}

void PointOfInterest::InitFromConfig(const PointOfInterestInitConfig &config) {
    m_world = config.m_world;
    m_userData = config.m_userData;
    m_poiType = config.m_poiType;
    m_position = config.m_position;
    // The config's own binding wins over the world's default. With neither a binding nor a world,
    // the point is set up with a null binding.
    DatabaseBinding *binding = config.m_databaseBinding ? config.m_databaseBinding.Get()
                               : m_world                ? m_world->GetDatabaseBinding()
                                                        : nullptr;
    SpatializedPointConfig point;
    point.InitFromPointOfInterest(binding, this, config.m_height);
    // The old point is cleared before it is replaced, so that a second InitFromConfig does not
    // leave it on the floors' lists.
    if (m_spatializedPoint) m_spatializedPoint->Clear();
    m_spatializedPoint.Adopt(new SpatializedPoint());
    m_spatializedPoint->InitFromConfig(point);
    m_spatializedPoint->SetPosition(m_position);
}

void PointOfInterest::AddToWorld() {
    if (!m_world) {
        OSTRA_LOG_ERROR("You must initialize the PointOfInterest before calling AddToWorld");
        return;
    }
    if (IsInWorld()) {
        OSTRA_LOG_WARNING("PointOfInterest has already been added to the world");
        return;
    }
    // Holds a reference until the method returns, so the element outlives the list and registry
    // changes below.
    Ptr<PointOfInterest> keep(this);
    PushWorldElement(m_world->m_pointsOfInterest, this);
    RegisterInWorld();
}

void PointOfInterest::RemoveFromWorld() {
    if (!m_world) {
        OSTRA_LOG_ERROR(
            "You must initialize the PointOfInterest before calling AddToWorld() or RemoveFromWorld()");
        return;
    }
    if (!IsInWorld()) return;
    Ptr<PointOfInterest> keep(this);
    // The point leaves the floors but is kept, together with m_world.
    if (m_spatializedPoint) m_spatializedPoint->UnregisterFromAllFloors();
    UnregisterFromWorld();
    TakeWorldElement(m_world->m_pointsOfInterest, this);
}

u32 PointOfInterest::Clear() {
    // m_position keeps its value. Call RemoveFromWorld before this: once m_world is null it can no
    // longer reach the world's list.
    if (m_spatializedPoint) m_spatializedPoint->Clear();
    m_spatializedPoint.Reset();
    m_world = nullptr;
    m_userData = nullptr;
    m_poiType = 0;
    ForceSendAllVisualDebug();
    return 0;
}

void PointOfInterest::DoSendVisualDebug(VisualDebugServer *server, u32 sendKind) {
#ifdef WENDRAL_DEV
    // A level change sends the point alone; the spatialization results follow only when everything
    // is asked for. Both blobs carry the registry index as their id, which ties them together.
    if (sendKind != SendKind_LevelChanged && sendKind != SendKind_Everything) return;
    PointOfInterestBlobBuilder point(*this);
    server->BuildAndSend(point);
    if (sendKind != SendKind_Everything) return;
    SpatializationResultBlobBuilder results(GetRegistryIndex(), m_spatializedPoint.Get());
    server->BuildAndSend(results);
#else
    (void)server, (void)sendKind;
#endif
}

} // namespace Ostra
