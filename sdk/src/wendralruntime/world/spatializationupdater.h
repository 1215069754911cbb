#pragma once

namespace Ostra {

class World;

// Refreshes, once per world update, where every moving element of the world stands.
class SpatializationUpdater {
public:
    explicit SpatializationUpdater(World *world) : m_world(world) {}
    void UpdateAll();
    void UpdateBots();
    void UpdateCylinderObstacles();
    void UpdateBoxObstacles();

private:
    World *m_world;
};

} // namespace Ostra
