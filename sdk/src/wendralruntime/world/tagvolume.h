#pragma once

#include "wendralruntime/math/transform.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"
#include "wendralruntime/queries/utils/tagvolumedatabaseextent.h"
#include "wendralruntime/world/worldelement.h"

namespace Ostra {

class BoxObstacle;
class CylinderObstacle;
struct TagVolumeInitConfig;

enum TagVolumeIntegrationStatus : u32 {
    TagVolumeStatus_NotIntegrated = 0,
    TagVolumeStatus_ToBeIntegrated = 1,
    TagVolumeStatus_IntegrationInProcess = 2,
    TagVolumeStatus_Integrated = 3,
    TagVolumeStatus_ToBeDeIntegrated = 4,
    TagVolumeStatus_DeIntegrationInProcess = 5,
};

enum TagVolumeWorldStatus : u32 {
    TagVolumeWorldStatus_NotInitialized = 0,
    TagVolumeWorldStatus_AddedToWorld = 1,
    TagVolumeWorldStatus_NotAddedToWorld = 2,
};

// The membership change waiting for the running or pending integration step.
enum TagVolumeWorldRequest : u32 {
    TagVolumeWorldRequest_NeverInitialized = 0,
    TagVolumeWorldRequest_Add = 1,
    TagVolumeWorldRequest_Remove = 2,
    TagVolumeWorldRequest_None = 3,
};

enum TagVolumeObstacleType : u32 {
    TagVolumeObstacleType_Undefined = 0,
    TagVolumeObstacleType_BoxObstacle = 1,
    TagVolumeObstacleType_CylinderObstacle = 2,
};

// The owner's geometry, from which the contour is rebuilt with a margin.
struct TagVolumeOwnerShape {
    bool m_hasCentre = false;
    Vec2f m_centre{FLT_MAX, FLT_MAX};
    OrientedBox m_box; // box obstacles: local box and transform
};

const char *GetIntegrationStatusName(u32 status);
const char *GetWorldStatusName(u32 status);
const char *GetObstacleTypeName(u32 type);

// A NavTag stamped onto the navigation mesh inside a vertical prism (a clockwise contour and an
// altitude range). Adding or removing it only queues the change: the world's database update
// integrates it later, and both directions may be asked for again while a step runs, hence the
// world status, the pending request and the integration status.
class TagVolume : public WorldElement {
public:
    TagVolume();
    ~TagVolume() override;

    u32 GetType() const override { return 4; }
    const char *GetTypeName() const override { return "TagVolume"; }
    void DoSendVisualDebug(VisualDebugServer *server, u32 sendKind) override;

    // False on a volume that is integrated or on its way, or on a config whose points or altitudes
    // are not all finite; a volume only waiting for integration leaves the world first.
    bool Init(const TagVolumeInitConfig &config);
    void AddToWorld();
    void RemoveFromWorld();

    // The database update manager's calls for the volumes of its working lists.
    void OnIntegrationStart();
    void OnDeIntegrationStart();
    void OnIntegrationDone();
    void OnDeIntegrationDone();
    void OnIntegrationCancelled();
    void OnDeIntegrationCancelled();

    // For the world's teardown, once the volume is out of its lists: leaves as a cancelled
    // integration with a removal request would let it, whatever its status.
    void LeaveWorldAtOnce() { LeaveWorld(); }

    // The owner and the shape the contour is grown around: the box's local box and transform, the
    // cylinder's centre.
    void SetBoxObstacle(BoxObstacle *box, const OrientedBox &shape);
    void SetCylinderObstacle(CylinderObstacle *cylinder, const Vec2f &centre);
    void DetachFromObstacle();
    // The contour grown by the margin around its owner's shape (0 when the volume has no owner,
    // and out is left as it is; else 1).
    u32 ComputeExtrudedContour(float margin, float tolerance, Array<Vec2f> &out) const;

    u32 GetStatus() const { return m_integrationStatus; }
    // Integrated, and some rebuilt floor took the volume: only then does the mesh stand for its
    // owner. Integration alone registers the volume in its cells; the floors stay as they were
    // until a rebuild cuts them.
    bool IsCarriedByMesh() const {
        return m_integrationStatus == TagVolumeStatus_Integrated && m_carriedByMesh;
    }
    // Set by the update manager when a rebuild that took the volume gave its cell new floors.
    void SetCarriedByMesh() { m_carriedByMesh = true; }
    u32 GetWorldStatus() const { return m_worldStatus; }
    u32 GetWorldRequest() const { return m_worldRequest; }
    u32 GetObstacleType() const { return m_obstacleType; }
    void *GetOwner() const { return m_owner; }
    const TagVolumeOwnerShape &GetOwnerShape() const { return m_ownerShape; }
    bool IsContextChanged() const { return m_contextChanged; }
    bool IsGeometryChanged() const { return m_geometryChanged; }
    // The footprint in the database of that index in the world; null when it is not bound.
    const TagVolumeDatabaseExtent *GetDatabaseFootprint(u32 databaseIndexInWorld) const {
        return m_dbData.GetExtentOfDatabase(databaseIndexInWorld);
    }

    Box3f m_box;
    // Clockwise; closed when the config closed it.
    Array<Vec2f> m_contour;
    DynamicNavTag m_navTag;
    TagVolumeDatabaseExtents m_dbData;
    u32 m_extentFlags = TagVolumeExtent_ToleranceDown;

private:
    bool CheckStatus(bool condition) const;
    void LeaveWorld();
    void DropOwnerSpatialization();

    u32 m_obstacleType = TagVolumeObstacleType_Undefined;
    void *m_owner = nullptr;
    TagVolumeOwnerShape m_ownerShape;
    u32 m_worldStatus = TagVolumeWorldStatus_NotInitialized;
    u32 m_worldRequest = TagVolumeWorldRequest_NeverInitialized;
    u32 m_integrationStatus = TagVolumeStatus_NotIntegrated;
    bool m_contextChanged = false;
    bool m_geometryChanged = false;
    bool m_carriedByMesh = false;
};

} // namespace Ostra
