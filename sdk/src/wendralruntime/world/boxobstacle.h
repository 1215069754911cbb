#pragma once

#include "wendralruntime/math/transform.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"
#include "wendralruntime/world/spatializedcylinder.h"
#include "wendralruntime/world/tagvolume.h"
#include "wendralruntime/world/worldelement.h"

namespace Ostra {

struct BoxObstacleInitConfig;

enum BoxObstacleRotationMode : u32 {
    BoxObstacleRotationMode_Yaw = 0,
    BoxObstacleRotationMode_Free = 1,
};

// "Yaw(Horizontal)", "Free"; "Unknown" past them.
const char *GetBoxObstacleRotationModeName(u32 mode);

// A moving or static oriented box that bots avoid: spatialized as upright cylinders (a row of them
// along the box when it only turns about the vertical, one around it otherwise), and optionally
// stamped onto the mesh through a tag volume of its own, which once integrated replaces them.
class BoxObstacle : public WorldElement {
public:
    // More would only slow the spatialisation of one box; the radius grows so the row still covers it.
    static constexpr u32 MaxCylinderCount = 256;

    BoxObstacle() = default;
    explicit BoxObstacle(const BoxObstacleInitConfig &config) { Init(config); }
    ~BoxObstacle() override;

    u32 GetType() const override { return 3; }
    const char *GetTypeName() const override { return "BoxObstacle"; }
    void DoSendVisualDebug(VisualDebugServer *server, u32 sendKind) override;

    void Init(const BoxObstacleInitConfig &config);
    void AddToWorld();
    void RemoveFromWorld();

    void SetDoesTriggerTagVolume(bool trigger) { m_doesTriggerTagVolume = trigger; }
    void SetRotationModeAroundYawOnly(bool yawOnly) {
        m_rotationMode = yawOnly ? BoxObstacleRotationMode_Yaw : BoxObstacleRotationMode_Free;
    }
    void SetTransform(const Transform &transform) { m_transform = transform; }
    void SetLinearVelocity(const Vec3f &velocity) { m_linearVelocity = velocity; }
    void SetAngularVelocity(const Vec3f &velocity) { m_angularVelocity = velocity; }

    void UpdateSpatialization();
    // Every cylinder off the mesh; the tag volume calls it once integrated.
    void DropSpatialization();

    bool IsInWorld() const { return m_collectionIndex != -1; }
    const Transform &GetTransform() const { return m_transform; }
    u32 GetRotationMode() const { return m_rotationMode; }
    u32 GetBottomFace() const { return m_bottomFace; }
    const Vec3f &GetLocalCenter() const { return m_localCenter; }
    const Vec3f &GetLocalHalfExtents() const { return m_localHalfExtents; }
    const Vec3f &GetLinearVelocity() const { return m_linearVelocity; }
    const Vec3f &GetAngularVelocity() const { return m_angularVelocity; }
    TagVolume *GetTagVolume() const { return m_tagVolume.Get(); }
    DatabaseBinding *GetDatabaseBinding() const { return m_databaseBinding.Get(); }
    const SpatializedCylinder &GetBoundingCylinder() const { return m_boundingCylinder; }
    u32 GetCylinderCount() const { return m_cylinderCount; }
    const SpatializedCylinder &GetCylinder(u32 i) const { return m_spatializedCylinders[i]; }
    const Vec3f &GetCylinderCenter(u32 i) const { return m_cylinderCenters[i]; }
    // The bounding cylinder in free mode, else the row.
    u32 GetCylindersInUseCount() const;
    const SpatializedCylinder &GetCylinderInUse(u32 i) const;

private:
    // Tag volume, points and cylinders released, fields back to their defaults.
    void Reset();
    void ReleaseTagVolume();
    void ComputeCylinders();

    DatabaseBinding *BindingOrWorlds() const;

    Ptr<DatabaseBinding> m_databaseBinding;
    DynamicNavTag m_navTag{{}, 0, 255, 140, 0};
    Vec3f m_localCenter;
    Vec3f m_localHalfExtents;
    u32 m_bottomFace = 4;
    u32 m_rotationMode = BoxObstacleRotationMode_Free;
    bool m_doesTriggerTagVolume = false;
    Transform m_transform;
    Vec3f m_linearVelocity;
    Vec3f m_angularVelocity;
    Ptr<TagVolume> m_tagVolume;
    SpatializedCylinder m_boundingCylinder;
    Array<SpatializedCylinder> m_spatializedCylinders;
    Array<Vec3f> m_cylinderCenters;
    u32 m_cylinderCount = 0;
};

} // namespace Ostra
