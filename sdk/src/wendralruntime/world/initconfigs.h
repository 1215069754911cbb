#pragma once

#include "wendralruntime/math/transform.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"
#include "wendralruntime/world/databasebinding.h"

namespace Ostra {

class Database;
class World;
struct TagVolumeBlob;

// The records handed to the Init of tag volumes, bots and obstacles. A record starts with its
// defaults; Clear brings them back (the binding is released).

struct TagVolumeInitConfig {
    World *m_world = nullptr;
    Ptr<DatabaseBinding> m_databaseBinding; // null: the world's default binding
    DynamicNavTag m_navTag;
    Array<Vec2f, 131> m_points;
    float m_altitudeMin = 0.0f;
    float m_altitudeMax = 0.0f;
    u32 m_altitudeExtension = 2; // TagVolumeExtentFlags

    TagVolumeInitConfig();
    void Clear();

    // The contour builders. SetPoints copies the points and closes them when the last differs from
    // the first; nothing for none.
    void SetPoints(const Vec2f *points, u32 count);
    // Clockwise from centre - (u + v) / 2, u being the edge from which the other turns
    // counter-clockwise.
    void InitFromRectangle(const Vec2f &centre, const Vec2f &u, const Vec2f &v);
    void InitFromHexagon(const Vec2f &centre, const Vec2f &a, const Vec2f &b, const Vec2f &c);
    // The placed box's ground outline and altitude range, traced at a quarter of the smallest pixel
    // size of the listed databases that have a mesh (0.01 without any).
    void InitFromOrientedBox(const Transform &transform, const Vec3f &centre, const Vec3f &halfExtents,
                             const DatabaseBinding *binding);
    // From a tag volume's blob of deepSize bytes; false, the config unchanged, when an array of the
    // blob lies outside those bytes.
    bool InitFromBlob(const TagVolumeBlob &blob, u32 deepSize);
};

struct BotInitConfig {
    void *m_userData = nullptr;
    Database *m_database = nullptr;
    Ptr<DatabaseBinding> m_databaseBinding;
    u32 m_word = 0;
    Vec3f m_position;
    Vec3f m_velocity;
    Vec2f m_frontDirection{1.0f, 0.0f};
    DynamicNavTag m_navTag;

    BotInitConfig();
    void Clear();
};

struct BoxObstacleInitConfig {
    World *m_world = nullptr;
    Ptr<DatabaseBinding> m_databaseBinding;
    DynamicNavTag m_navTag;
    Vec3f m_localCenter;
    Vec3f m_localHalfExtents;
    Vec3f m_position;
    void *m_userData = nullptr;
    u32 m_rotationMode = 1; // BoxObstacleRotationMode
    u32 m_bottomFace = 4;

    BoxObstacleInitConfig();
    void Clear();
};

struct CylinderObstacleInitConfig {
    World *m_world = nullptr;
    Ptr<DatabaseBinding> m_databaseBinding;
    DynamicNavTag m_navTag;
    Vec3f m_position;
    void *m_userData = nullptr;
    float m_radius = 0.3f;
    float m_height = 1.8f;

    CylinderObstacleInitConfig();
    void Clear();
};

} // namespace Ostra
