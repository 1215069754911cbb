#pragma once

#include "wendralruntime/queries/utils/spatializedpoint.h"
#include "wendralruntime/world/worldelement.h"

namespace Ostra {

struct PointOfInterestInitConfig {
    World *m_world = nullptr;
    Ptr<DatabaseBinding> m_databaseBinding; // null: the world's default binding
    void *m_userData = nullptr;
    Vec3f m_position;
    float m_height = 0.0f;
    u32 m_poiType = 0; // the owner's value, shown by the viewer
};

// A fixed position of interest in a world: spatialised on the mesh of its databases, listed in its
// world and shown in the remote viewer. It neither moves nor plans.
class PointOfInterest : public WorldElement {
public:
    static constexpr u32 Type = 5; // the world element kinds 1-4, 6-9 are taken

    PointOfInterest() = default;
    ~PointOfInterest() override;
    u32 GetType() const override { return Type; }
    const char *GetTypeName() const override { return "PointOfInterest"; }
    void DoSendVisualDebug(VisualDebugServer *server, u32 sendKind) override;

    void InitFromConfig(const PointOfInterestInitConfig &config);
    void AddToWorld();
    void RemoveFromWorld();
    // Forgets the world, the spatialisation and the owner's values. Returns 0.
    u32 Clear();

    bool IsInWorld() const { return m_collectionIndex != -1; }
    const Vec3f &GetPosition() const { return m_position; }
    SpatializedPoint *GetSpatializedPoint() const { return m_spatializedPoint.Get(); }
    u32 GetPoiType() const { return m_poiType; }

private:
    Vec3f m_position;
    Ptr<SpatializedPoint> m_spatializedPoint;
    u32 m_poiType = 0;
};

} // namespace Ostra
