/*
 * Ties a shortcut target to the event list of its bot's live path, if there is a bot, and puts the
 * target back to its cleared state.
 */
#include "wendralruntime/pathfollower/shortcuttrajectory.h"

#include "wendralruntime/pathfollower/trajectory.h"
#include "wendralruntime/world/bot.h"

namespace Ostra {

ShortcutTrajectory::ShortcutTrajectory(Trajectory *trajectory) : m_trajectory(trajectory) {
    m_target.Clear();
    if (Bot *bot = GetBot())
        m_target.m_positionOnLivePath.SetEventList(&bot->m_livePath.m_validityInterval.m_eventList);
}

void ShortcutTrajectory::Reset() {
    m_config = ShortcutTrajectoryConfig();
    m_targetIsForced = false;
    m_decision = 0;
    // Set so that SendVisualDebug, once it finds no located target, sends a removal to the viewer.
    m_blobSent = true;
    m_target.Clear();
    m_targetPosition = Vec3f();
}

void ShortcutTrajectory::ResetTarget() {
    m_decision = 0;
    m_blobSent = true;
    m_target.Clear();
    if (!m_targetIsForced) m_targetPosition = Vec3f();
}

Bot *ShortcutTrajectory::GetBot() const {
    return m_trajectory ? m_trajectory->GetBot() : nullptr;
}

} // namespace Ostra
