/*
 * Runs the life of a cylinder obstacle. Init copies the config and builds the spatialized point,
 * and the two world methods move the obstacle in and out of the world's cylinder list.
 * UpdateSpatialization applies the position, velocity and trigger flag that the setters merely
 * store, and creates the tag volume when one is wanted. Init has to come before the update, which
 * dereferences the spatialized point unchecked.
 */
#include "wendralruntime/world/cylinderobstacle.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/obstacleblobs.h"
#include "wendralruntime/world/tagvolume.h"
#include "wendralruntime/world/world.h"
#include "wendralruntime/world/worldelementlist.h"

namespace Ostra {

CylinderObstacle::~CylinderObstacle() {
    ReleaseTagVolume();
    m_spatializedCylinder.Release();
}

void CylinderObstacle::ReleaseTagVolume() {
    if (!m_tagVolume) return;
    // Reset drops just this obstacle's reference, so the volume is first detached and, if its
    // status is AddedToWorld, taken out of the world.
    m_tagVolume->DetachFromObstacle();
    if (m_tagVolume->GetWorldStatus() == TagVolumeWorldStatus_AddedToWorld) m_tagVolume->RemoveFromWorld();
    m_tagVolume.Reset();
}

void CylinderObstacle::Init(const CylinderObstacleInitConfig &config) {
    // RemoveFromWorld below takes the obstacle out of the world's list, whose reference could be
    // the last one; this one lasts until Init returns.
    Ptr<CylinderObstacle> keep(this);
    // A repeated Init leaves the old world first: RemoveFromWorld needs both m_world and the
    // spatialized point, which the next lines give up.
    if (m_world) {
        if (IsInWorld()) RemoveFromWorld();
        m_spatializedCylinder.Release();
        ReleaseTagVolume();
        m_world = nullptr;
        m_collectionIndex = -1;
    }
    // The loop appends, so without this a second Init would keep the words of the first.
    m_navTag.m_words.Clear();
    for (u32 word : config.m_navTag.m_words)
        m_navTag.m_words.PushBack(word);
    m_navTag.m_flags = config.m_navTag.m_flags;
    m_navTag.SetColor(config.m_navTag.m_colorR, config.m_navTag.m_colorG, config.m_navTag.m_colorB);
    m_position = config.m_position;
    m_world = config.m_world;
    m_userData = config.m_userData;
    // Init switches the trigger off, so SetDoesTriggerTagVolume(true) has to come after it.
    m_doesTriggerTagVolume = false;
    // The config's binding wins, then the world's own; with neither, the binding is null.
    m_databaseBinding = config.m_databaseBinding ? config.m_databaseBinding.Get()
                        : m_world                ? m_world->GetDatabaseBinding()
                                                 : nullptr;
    SpatializedPointConfig point;
    point.InitFromCylinderObstacle(m_databaseBinding.Get(), this, config.m_height);
    point.m_radius = config.m_radius;
    m_spatializedCylinder.InitFromConfig(point);
    m_spatializedCylinder.m_spatializedPoint->SetPosition(m_position);
    ForceSendAllVisualDebug();
}

void CylinderObstacle::AddToWorld() {
    if (!m_world) {
        OSTRA_LOG_ERROR("You must initialize the CylinderObstacle before calling AddToWorld");
        return;
    }
    if (IsInWorld()) {
        OSTRA_LOG_WARNING("CylinderObstacle has already been added to the world");
        return;
    }
    PushWorldElement(m_world->m_cylinderObstacles, this);
    RegisterInWorld();
}

void CylinderObstacle::RemoveFromWorld() {
    if (!m_world) {
        OSTRA_LOG_ERROR(
            "You must initialize the CylinderObstacle before calling AddToWorld() or RemoveFromWorld()");
        return;
    }
    // Removing an obstacle that is not in the world is a silent no-op, whereas adding one twice
    // logs a warning.
    if (!IsInWorld()) return;
    Ptr<CylinderObstacle> keep(this);
    ReleaseTagVolume();
    m_spatializedCylinder.m_spatializedPoint->UnregisterFromAllFloors();
    UnregisterFromWorld();
    TakeWorldElement(m_world->m_cylinderObstacles, this);
}

void CylinderObstacle::DropSpatialization() {
    // Tolerates a missing point, unlike RemoveFromWorld. The obstacle stays in the world's list
    // and keeps its tag volume.
    if (m_spatializedCylinder.m_spatializedPoint)
        m_spatializedCylinder.m_spatializedPoint->UnregisterFromAllFloors();
    ForceSendAllVisualDebug();
}

void CylinderObstacle::DoSendVisualDebug(VisualDebugServer *server, u32 sendKind) {
    const u32 id = GetRegistryIndex();
    CylinderObstacleBlobBuilder obstacle(*this);
    server->BuildAndSend(obstacle);
    SpatializedCylinderBlobBuilder cylinder(id, m_spatializedCylinder);
    server->BuildAndSend(cylinder);
    // Config and results go out only with SendKind_Everything; other kinds end with the two blobs
    // above.
    if (sendKind != SendKind_Everything) return;
    SpatializedCylinderConfigBlobBuilder config(id, m_spatializedCylinder);
    server->BuildAndSend(config);
    SpatializationResultBlobBuilder results(id, m_spatializedCylinder);
    server->BuildAndSend(results);
}

void CylinderObstacle::UpdateSpatialization() {
    SpatializedPoint &point = *m_spatializedCylinder.m_spatializedPoint;
    // A volume whose status is not AddedToWorld is kept here even with the trigger off; a later
    // update drops it once it has that status.
    if (!m_doesTriggerTagVolume && m_tagVolume &&
        m_tagVolume->GetWorldStatus() == TagVolumeWorldStatus_AddedToWorld)
        ReleaseTagVolume();
    if (m_doesTriggerTagVolume && !m_tagVolume) {
        TagVolumeInitConfig config;
        config.m_world = m_world;
        config.m_databaseBinding = m_databaseBinding;
        for (u32 word : m_navTag.m_words)
            config.m_navTag.m_words.PushBack(word);
        config.m_navTag.m_flags = m_navTag.m_flags;
        config.m_navTag.SetColor(m_navTag.m_colorR, m_navTag.m_colorG, m_navTag.m_colorB);
        // The volume spans the cylinder's height: a position z of 2 and a height of 1.8 give the
        // range 2 to 3.8.
        config.m_altitudeMin = m_position.z;
        config.m_altitudeMax = m_position.z + point.GetHeight();
        config.m_altitudeExtension = TagVolumeExtent_ToleranceDown | TagVolumeExtent_HeightDown;
        // The regular hexagon whose inscribed circle is the cylinder's.
        const float s = m_spatializedCylinder.m_radius / 0.8660254f;
        // The offsets are three neighbouring corners. A radius of 0.3 gives s of about 0.346 and
        // corners (0.3, 0.173), (0, 0.346) and (-0.3, 0.173), so the flat sides lie at x = ±0.3,
        // touching the circle.
        config.InitFromHexagon(Vec2f{m_position.x, m_position.y}, Vec2f{0.8660254f * s, 0.5f * s},
                               Vec2f{0.0f, s}, Vec2f{-0.8660254f * s, 0.5f * s});
        m_tagVolume.Adopt(new TagVolume());
        m_tagVolume->Init(config);
        // The link is set before the volume enters the world, because the volume uses it to call
        // DropSpatialization once integrated.
        m_tagVolume->SetCylinderObstacle(this, Vec2f{m_position.x, m_position.y});
        m_tagVolume->AddToWorld();
    }
    // Once the mesh carries the cylinder the point follows without standing on it.
    if (m_tagVolume && m_tagVolume->IsCarriedByMesh())
        point.SetPosition(m_position);
    else
        point.UpdateSpatialization(m_position);
    // A velocity given to SetVelocity is copied to the spatialized cylinder here, not in the
    // setter.
    m_spatializedCylinder.m_velocity = m_velocity;
    ForceSendAllVisualDebug();
}

} // namespace Ostra
