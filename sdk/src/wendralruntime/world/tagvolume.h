#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/queries/utils/tagvolumedatabaseextent.h"

namespace Ostra {

class World;

enum TagVolumeIntegrationStatus : u32 {
    TagVolumeStatus_NotIntegrated = 0,
    TagVolumeStatus_ToBeIntegrated = 1,
    TagVolumeStatus_IntegrationInProcess = 2,
    TagVolumeStatus_Integrated = 3,
    TagVolumeStatus_ToBeDeIntegrated = 4,
    TagVolumeStatus_DeIntegrationInProcess = 5,
};

// A volume cut into the navigation mesh of the cells it covers, as the update manager moves it
// through its integration: its box, extent flags, status and, per database of its world, the
// extent it covers there. The world's three lists hold it while it is on its way in or out.
class TagVolume : public RefCountImpl {
public:
    TagVolume(const Box3f &box, u32 extentFlags) : m_box(box), m_extentFlags(extentFlags) {}

    // Into the world: "To be Integrated", in its to-integrate list, extents sized per database.
    void AddToWorld(World *world);
    // Out of the world: at once while only waiting; from the integrated list to the
    // to-de-integrate one; during an integration or de-integration, once it ends.
    void RequestRemoval();

    // The update manager's transitions; a wrong status is reported and nothing changes.
    void OnIntegrationStart();
    void OnIntegrationEnd();
    void OnIntegrationCancel();
    void OnDeIntegrationStart();
    void OnDeIntegrationEnd();
    void OnDeIntegrationCancel();

    // For the world's teardown, once the volume is out of its lists: leaves as a cancelled
    // integration with a removal request would let it, whatever its status.
    void LeaveWorldAtOnce() { LeaveWorld(); }

    u32 GetStatus() const { return m_status; }
    bool IsRemovalRequested() const { return m_removalRequested; }
    World *GetWorld() const { return m_world; }

    Box3f m_box;
    u32 m_extentFlags;
    // The horizontal outline as a closed polyline (last point equal to the first); empty: the box's.
    Array<Vec2f> m_contour;
    TagVolumeDatabaseExtents m_dbData;

private:
    bool CheckStatus(u32 expected) const;
    void LeaveWorld();

    World *m_world = nullptr;
    u32 m_status = TagVolumeStatus_NotIntegrated;
    bool m_removalRequested = false;
};

} // namespace Ostra
