#pragma once

#include "wendralruntime/navmesh/dynamicnavtag.h"
#include "wendralruntime/world/spatializedcylinder.h"
#include "wendralruntime/world/tagvolume.h"
#include "wendralruntime/world/worldelement.h"

namespace Ostra {

struct CylinderObstacleInitConfig;

// A moving or static upright cylinder that bots avoid: one spatialized cylinder, and optionally a
// hexagonal tag volume of its own stamped onto the mesh, which once integrated takes the cylinder
// off the mesh.
class CylinderObstacle : public WorldElement {
public:
    CylinderObstacle() = default;
    explicit CylinderObstacle(const CylinderObstacleInitConfig &config) { Init(config); }
    ~CylinderObstacle() override;

    u32 GetType() const override { return 2; }
    const char *GetTypeName() const override { return "CylinderObstacle"; }
    void DoSendVisualDebug(VisualDebugServer *server, u32 sendKind) override;

    // Keeps the velocity set earlier.
    void Init(const CylinderObstacleInitConfig &config);
    void AddToWorld();
    void RemoveFromWorld();

    void SetPosition(const Vec3f &position) { m_position = position; }
    void SetVelocity(const Vec3f &velocity) { m_velocity = velocity; }
    void SetDoesTriggerTagVolume(bool trigger) { m_doesTriggerTagVolume = trigger; }

    void UpdateSpatialization();
    // The cylinder off the mesh; the tag volume calls it once integrated.
    void DropSpatialization();

    bool IsInWorld() const { return m_collectionIndex != -1; }
    const Vec3f &GetPosition() const { return m_position; }
    const Vec3f &GetVelocity() const { return m_velocity; }
    bool DoesTriggerTagVolume() const { return m_doesTriggerTagVolume; }
    TagVolume *GetTagVolume() const { return m_tagVolume.Get(); }
    DatabaseBinding *GetDatabaseBinding() const { return m_databaseBinding.Get(); }
    const SpatializedCylinder &GetSpatializedCylinder() const { return m_spatializedCylinder; }

private:
    void ReleaseTagVolume();

    Vec3f m_position;
    Vec3f m_velocity;
    bool m_doesTriggerTagVolume = false;
    DynamicNavTag m_navTag{{}, 0, 255, 140, 0};
    Ptr<DatabaseBinding> m_databaseBinding;
    Ptr<TagVolume> m_tagVolume;
    SpatializedCylinder m_spatializedCylinder;
};

} // namespace Ostra
