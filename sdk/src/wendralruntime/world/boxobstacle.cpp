/*
 * Keeps a box obstacle registered on the navigation floors as upright cylinders and, on request,
 * as a tag volume built from the same box. Init copies the configuration and sizes one bounding
 * cylinder, AddToWorld lists the obstacle, and the setters only store values until
 * UpdateSpatialization applies them. That update uses the bounding cylinder in free mode and a row
 * of cylinders in yaw mode, and takes the unused kind off the floors. Init must come before
 * UpdateSpatialization, which uses the bounding cylinder's point without checking it. Removal and
 * reset let go of the tag volume before anything else.
 */
#include "wendralruntime/world/boxobstacle.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/obstacleblobs.h"
#include "wendralruntime/world/tagvolume.h"
#include "wendralruntime/world/world.h"
#include "wendralruntime/world/worldelementlist.h"

#include <cmath>

namespace Ostra {

namespace {

float Component(const Vec3f &v, u32 axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}
Vec3f Axis(u32 axis, float length) {
    return Vec3f{axis == 0 ? length : 0.0f, axis == 1 ? length : 0.0f, axis == 2 ? length : 0.0f};
}
Vec3f Add(const Vec3f &a, const Vec3f &b) {
    return Vec3f{a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3f Cross(const Vec3f &a, const Vec3f &b) {
    return Vec3f{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
bool IsFinite(const Vec3f &v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

const char *GetBoxObstacleRotationModeName(u32 mode) {
    return mode == BoxObstacleRotationMode_Yaw    ? "Yaw(Horizontal)"
           : mode == BoxObstacleRotationMode_Free ? "Free"
                                                  : "Unknown";
}

BoxObstacle::~BoxObstacle() {
    Reset();
}

// The volume is detached first, so that it no longer refers to this obstacle while it leaves the
// world. RemoveFromWorld is called only for the AddedToWorld status; in any other status the
// reference is just dropped.
void BoxObstacle::ReleaseTagVolume() {
    if (!m_tagVolume) return;
    m_tagVolume->DetachFromObstacle();
    if (m_tagVolume->GetWorldStatus() == TagVolumeWorldStatus_AddedToWorld) m_tagVolume->RemoveFromWorld();
    m_tagVolume.Reset();
}

// Leaves m_world, the collection index, the nav tag and the local box alone; Init deals with
// those. Setting m_cylinderCount to 0 matters most, because it makes the next yaw update lay out
// the row again for the new extents.
void BoxObstacle::Reset() {
    ReleaseTagVolume();
    for (SpatializedCylinder &cylinder : m_spatializedCylinders)
        cylinder.Release();
    m_spatializedCylinders.ClearAndRelease();
    m_cylinderCenters.ClearAndRelease();
    m_cylinderCount = 0;
    m_boundingCylinder.Release();
    m_databaseBinding.Reset();
    m_bottomFace = 4;
    m_transform = Transform();
    m_linearVelocity = m_angularVelocity = Vec3f();
    m_rotationMode = BoxObstacleRotationMode_Free;
    m_doesTriggerTagVolume = false;
}

void BoxObstacle::Init(const BoxObstacleInitConfig &config) {
    // Leaving the world gives up the list's reference, which may be the last one, so this one
    // keeps the object alive until Init returns.
    Ptr<BoxObstacle> keep(this);
    if (m_world) {
        // Must run while m_world still points to the old world, since RemoveFromWorld needs it to
        // find the list.
        if (IsInWorld()) RemoveFromWorld();
        Reset();
        m_world = nullptr;
        m_collectionIndex = -1;
        m_forceSendAll = true;
    }
    m_navTag.m_words.Clear();
    for (u32 word : config.m_navTag.m_words)
        m_navTag.m_words.PushBack(word);
    m_navTag.m_flags = config.m_navTag.m_flags;
    m_navTag.SetColor(config.m_navTag.m_colorR, config.m_navTag.m_colorG, config.m_navTag.m_colorB);
    m_localCenter = config.m_localCenter;
    m_localHalfExtents = config.m_localHalfExtents;
    m_world = config.m_world;
    m_userData = config.m_userData;
    m_bottomFace = config.m_bottomFace;
    m_rotationMode = config.m_rotationMode;
    // Only the translation comes from the configuration; a rotation has to be given through
    // SetTransform.
    m_transform.m_translation = config.m_position;
    // The configuration's own binding wins, then the world's, and without a world it stays null.
    // The choice is made once here.
    m_databaseBinding = config.m_databaseBinding ? config.m_databaseBinding.Get()
                        : m_world                ? m_world->GetDatabaseBinding()
                                                 : nullptr;

    // A sphere about the box's origin that holds the box.
    const Vec3f &c = m_localCenter, &h = m_localHalfExtents;
    // The farthest the box reaches from its origin on each axis, wherever its centre lies. With
    // centre (1, 0, 0) and half extents (2, 4, 0) the reach is (3, 4, 0), so r is 5 and the
    // cylinder is 10 high. The sphere is about the origin, so it holds the box under any rotation.
    const Vec3f reach{std::fabs(c.x) + h.x, std::fabs(c.y) + h.y, std::fabs(c.z) + h.z};
    const float r = std::sqrt(reach.x * reach.x + reach.y * reach.y + reach.z * reach.z);
    SpatializedPointConfig point;
    point.InitFromBoxObstacle(m_databaseBinding.Get(), this, 0, 2.0f * r);
    point.m_radius = r;
    m_boundingCylinder.InitFromConfig(point);
    m_boundingCylinder.m_spatializedPoint->SetPosition(m_transform.m_translation);
    ForceSendAllVisualDebug();
}

void BoxObstacle::AddToWorld() {
    if (!m_world) {
        OSTRA_LOG_ERROR("You must initialize the BoxObstacle before calling AddToWorld");
        return;
    }
    if (IsInWorld()) {
        OSTRA_LOG_WARNING("BoxObstacle has already been added to the world");
        return;
    }
    PushWorldElement(m_world->m_boxObstacles, this);
    RegisterInWorld();
}

void BoxObstacle::RemoveFromWorld() {
    if (!m_world) {
        OSTRA_LOG_ERROR(
            "You must initialize the BoxObstacle before calling AddToWorld() or RemoveFromWorld()");
        return;
    }
    if (!IsInWorld()) return;
    // The world's list may hold the last reference, and TakeWorldElement below gives it up.
    Ptr<BoxObstacle> keep(this);
    ReleaseTagVolume();
    if (m_boundingCylinder.m_spatializedPoint)
        m_boundingCylinder.m_spatializedPoint->UnregisterFromAllFloors();
    // The cylinders leave the floors but are not released, so an obstacle added again can reuse
    // its row without another Init.
    for (SpatializedCylinder &cylinder : m_spatializedCylinders)
        cylinder.m_spatializedPoint->UnregisterFromAllFloors();
    UnregisterFromWorld();
    TakeWorldElement(m_world->m_boxObstacles, this);
}

void BoxObstacle::DropSpatialization() {
    if (m_boundingCylinder.m_spatializedPoint)
        m_boundingCylinder.m_spatializedPoint->UnregisterFromAllFloors();
    for (SpatializedCylinder &cylinder : m_spatializedCylinders)
        cylinder.m_spatializedPoint->UnregisterFromAllFloors();
    ForceSendAllVisualDebug();
}

// Lays a row of equal cylinders along the longer horizontal side of the box, in local space. Half
// extents (4, 1, 1) on bottom face 4 give length 8, width 2 and 4 cylinders of radius 1.414,
// centred at x = -3, -1, 1 and 3. On the early return the count stays 0, so the obstacle has no
// cylinders in yaw mode and the next update tries again.
void BoxObstacle::ComputeCylinders() {
    const Vec3f &c = m_localCenter, &h = m_localHalfExtents;
    // A face that does not exist, or a box that is not a number, has no cylinders.
    if (m_bottomFace > 5 || !IsFinite(c) || !IsFinite(h)) return;
    // Faces come in pairs per axis: 0 and 1 for x, 2 and 3 for y, 4 and 5 for z. The even one is
    // on the negative side, so the default 4 is the face at the lowest z, and the cylinders' bases
    // lie on it.
    const u32 up = m_bottomFace / 2;
    const float upHalf = Component(h, up);
    const Vec3f base = Add(c, Axis(up, (m_bottomFace % 2) ? upHalf : -upHalf));
    const float height = 2.0f * upHalf;
    u32 row = (up + 1) % 3, across = (up + 2) % 3;
    // After this swap length is never less than width, which the ratio below relies on.
    if (Component(h, across) > Component(h, row)) {
        const u32 t = row;
        row = across;
        across = t;
    }
    const float length = 2.0f * Component(h, row);
    float width = 2.0f * Component(h, across);
    u32 count = 1;
    // Half the diagonal of a square with side width, so one cylinder covers a whole square slice
    // of the box, corners included.
    float radius = width * 0.70710677f;
    if (width <= 1e-6f && length > 0.0f) {
        radius = length / 2.0f; // a wall without thickness: one cylinder around it
    } else if (length > width) {
        const float ratio = length / width;
        // Compared as a float, so that a huge ratio never reaches the cast to u32. A length of
        // 1000 and a width of 1 give 256 cylinders of width 3.90625.
        if (ratio > float(MaxCylinderCount)) {
            count = MaxCylinderCount;
            width = length / float(MaxCylinderCount); // wider cylinders, so that the row still covers it
            radius = width * 0.70710677f;
        } else {
            // Rounded up, so that neighbours overlap rather than leave gaps: length 5 and width 2
            // give 3 cylinders spaced 1.5 apart.
            count = u32(std::ceil(ratio));
        }
    }
    // The first and last slices end flush with the box's ends, hence length minus one width. A
    // single cylinder needs no spacing, and the test avoids dividing by zero.
    const float spacing = count < 2 ? 0.0f : (length - width) / float(count - 1);
    m_spatializedCylinders.Resize(count);
    m_cylinderCenters.Resize(count);
    const float start = -spacing * float(count - 1) / 2.0f;
    for (u32 i = 0; i < count; ++i) {
        m_cylinderCenters[i] = Add(base, Axis(row, start + spacing * float(i)));
        SpatializedPointConfig point;
        point.InitFromBoxObstacle(m_databaseBinding.Get(), this, i, height);
        point.m_radius = radius;
        m_spatializedCylinders[i].InitFromConfig(point);
    }
    m_cylinderCount = count;
}

// Applies the stored transform, velocities, rotation mode and tag volume request; call it after
// changing any of them.
void BoxObstacle::UpdateSpatialization() {
    if (!m_doesTriggerTagVolume && m_tagVolume &&
        m_tagVolume->GetWorldStatus() == TagVolumeWorldStatus_AddedToWorld)
        ReleaseTagVolume();
    // The volume takes its shape from the transform at this moment, and a later SetTransform does
    // not rebuild it here. The obstacle is linked to it before AddToWorld, so the volume knows its
    // owner once it is in the world.
    if (m_doesTriggerTagVolume && !m_tagVolume) {
        TagVolumeInitConfig config;
        config.m_world = m_world;
        config.m_databaseBinding = m_databaseBinding;
        for (u32 word : m_navTag.m_words)
            config.m_navTag.m_words.PushBack(word);
        config.m_navTag.m_flags = m_navTag.m_flags;
        config.m_navTag.SetColor(m_navTag.m_colorR, m_navTag.m_colorG, m_navTag.m_colorB);
        config.m_altitudeExtension = TagVolumeExtent_ToleranceDown | TagVolumeExtent_HeightDown;
        config.InitFromOrientedBox(m_transform, m_localCenter, m_localHalfExtents, m_databaseBinding.Get());
        m_tagVolume.Adopt(new TagVolume());
        m_tagVolume->Init(config);
        OrientedBox shape;
        shape.m_transform = m_transform;
        const Vec3f &c = m_localCenter, &h = m_localHalfExtents;
        shape.m_localBox.m_min = Vec3f{c.x - h.x, c.y - h.y, c.z - h.z};
        shape.m_localBox.m_max = Vec3f{c.x + h.x, c.y + h.y, c.z + h.z};
        m_tagVolume->SetBoxObstacle(this, shape);
        m_tagVolume->AddToWorld();
    }
    // The mesh itself now carries the box; until its floors are cut the cylinders stay live.
    if (m_tagVolume && m_tagVolume->IsCarriedByMesh()) return;

    if (m_rotationMode == BoxObstacleRotationMode_Free) {
        Vec3f position = m_transform.m_translation;
        // The point marks the cylinder's base, while the sphere is centred on the box's origin.
        // With radius 5 and origin z = 10, the cylinder stands from 5 to 15.
        position.z -= m_boundingCylinder.m_radius;
        m_boundingCylinder.m_spatializedPoint->UpdateSpatialization(position);
        m_boundingCylinder.m_velocity = m_linearVelocity;
        // Takes the row off the floors in case the mode was yaw at the previous update; otherwise
        // the box would be registered twice.
        for (SpatializedCylinder &cylinder : m_spatializedCylinders)
            cylinder.m_spatializedPoint->UnregisterFromAllFloors();
    } else {
        if (m_cylinderCount == 0) ComputeCylinders();
        const Vec3f *R = m_transform.m_axes;
        for (u32 i = 0; i < m_cylinderCount; ++i) {
            const Vec3f &p = m_cylinderCenters[i];
            // The angular velocity is taken in the box's own axes; the product is then turned into
            // world axes by R and added to the linear velocity. With angular (0, 0, 1), centre (3,
            // 0, 0), no rotation and linear (1, 0, 0), the cylinder moves at (1, 3, 0).
            const Vec3f w = Cross(m_angularVelocity, p);
            const Vec3f velocity{w.x * R[0].x + w.y * R[1].x + w.z * R[2].x + m_linearVelocity.x,
                                 w.x * R[0].y + w.y * R[1].y + w.z * R[2].y + m_linearVelocity.y,
                                 w.x * R[0].z + w.y * R[1].z + w.z * R[2].z + m_linearVelocity.z};
            m_spatializedCylinders[i].m_spatializedPoint->UpdateSpatialization(m_transform.Apply(p));
            m_spatializedCylinders[i].m_velocity = velocity;
        }
        m_boundingCylinder.m_spatializedPoint->UnregisterFromAllFloors();
    }
    ForceSendAllVisualDebug();
}

// In yaw mode this is 0 until UpdateSpatialization has laid out the row.
u32 BoxObstacle::GetCylindersInUseCount() const {
    return m_rotationMode == BoxObstacleRotationMode_Free ? 1 : m_cylinderCount;
}

// The index is ignored in free mode; in yaw mode it must be below GetCylindersInUseCount().
const SpatializedCylinder &BoxObstacle::GetCylinderInUse(u32 i) const {
    return m_rotationMode == BoxObstacleRotationMode_Free ? m_boundingCylinder : m_spatializedCylinders[i];
}

} // namespace Ostra

namespace Ostra {

// A level change resends only the box; the cylinders, their configurations and their results go
// out only with SendKind_Everything. Other kinds send nothing.
void BoxObstacle::DoSendVisualDebug(VisualDebugServer *server, u32 sendKind) {
    if (sendKind == SendKind_LevelChanged || sendKind == SendKind_Everything) {
        BoxObstacleBlobBuilder box(*this);
        server->BuildAndSend(box);
    }
    if (sendKind != SendKind_Everything) return;
    BoxObstacleSpatializedCylindersBlobBuilder cylinders(*this);
    server->BuildAndSend(cylinders);
    BoxObstacleSpatializedCylinderConfigsBlobBuilder configs(*this);
    server->BuildAndSend(configs);
    BoxObstacleSpatializationResultsBlobBuilder results(*this);
    server->BuildAndSend(results);
}

} // namespace Ostra
