/*
 * Walks the world's bots, cylinder obstacles and box obstacles, in that order, and has each
 * refresh its own spatialization. Bots are reached through their databases, obstacles through the
 * world's own lists.
 */
#include "wendralruntime/world/spatializationupdater.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/world/boxobstacle.h"
#include "wendralruntime/world/cylinderobstacle.h"
#include "wendralruntime/world/world.h"

namespace Ostra {

void SpatializationUpdater::UpdateAll() {
    UpdateBots();
    UpdateCylinderObstacles();
    UpdateBoxObstacles();
}

void SpatializationUpdater::UpdateBots() {
    for (u32 i = 0; i < m_world->GetDatabaseCount(); ++i) {
        Database *database = m_world->GetDatabase(i);
        // A database slot can be null; it is skipped and the later ones are still visited.
        if (!database) continue;
        for (uptr b = 0; b < database->m_bots.GetSize(); ++b)
            database->m_bots[b]->UpdateSpatialization();
    }
}

void SpatializationUpdater::UpdateCylinderObstacles() {
    for (uptr i = 0; i < m_world->m_cylinderObstacles.GetSize(); ++i)
        m_world->m_cylinderObstacles[i]->UpdateSpatialization();
}

void SpatializationUpdater::UpdateBoxObstacles() {
    for (uptr i = 0; i < m_world->m_boxObstacles.GetSize(); ++i)
        m_world->m_boxObstacles[i]->UpdateSpatialization();
}

} // namespace Ostra
