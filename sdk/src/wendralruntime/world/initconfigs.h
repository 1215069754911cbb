#pragma once

#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"
#include "wendralruntime/world/databasebinding.h"

namespace Ostra {

class Database;
class World;

// The records handed to the Init of tag volumes, bots and obstacles. A record starts with its
// defaults; Clear brings them back (the binding is released).

struct TagVolumeInitConfig {
    World *m_world = nullptr;
    Ptr<DatabaseBinding> m_databaseBinding; // null: the world's default binding
    DynamicNavTag m_navTag;
    Array<Vec2f, 131> m_points;
    float m_altitudeMin = 0.0f;
    float m_altitudeMax = 0.0f;
    u32 m_word = 2;

    TagVolumeInitConfig();
    void Clear();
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
    Vec3f m_vectors[3]; // the last one is the position
    void *m_userData = nullptr;
    u32 m_settings[2] = {1, 4};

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
