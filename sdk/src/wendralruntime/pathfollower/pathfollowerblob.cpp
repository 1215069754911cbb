/*
 * Copies a bot's path progress, status values and output motion into a blob, with DoBuild filling
 * the root and the two position writers filling the nested records, which they leave untouched
 * when there is no defined position.
 */
#include "wendralruntime/pathfollower/pathfollowerblob.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/world/bot.h"

namespace Ostra {

void WritePositionOnPathBlob(const PositionOnPath &position, PositionOnPathBlob &blob) {
    if (!position.GetPath()) return;
    switch (position.GetOnPathStatus()) {
    case OnPathStatus_OnPathNode:
        blob.m_position = position.GetPosition();
        // A node is stored as the edge leading to it: node 5 gives edge 4, while nodes 0 and 1
        // both give edge 0.
        blob.m_edgeIndex = position.GetIndex() > 1 ? position.GetIndex() - 1 : 0;
        blob.m_onPathStatus = 1;
        break;
    case OnPathStatus_OnPathEdge:
        blob.m_position = position.GetPosition();
        blob.m_edgeIndex = position.GetIndex();
        blob.m_onPathStatus = 2;
        break;
    default:
        break;
    }
}

void WritePositionOnLivePathBlob(const PositionOnLivePath &position, PositionOnLivePathBlob &blob) {
    const PositionOnPath &onPath = position.GetPositionOnPath();
    if (!onPath.GetPath() || onPath.GetOnPathStatus() == OnPathStatus_Undefined) return;
    WritePositionOnPathBlob(onPath, blob.m_positionOnPath);
    blob.m_eventIndex = position.GetEventListIndex();
    blob.m_eventListStatus = u32(position.GetOnEventListStatus());
}

u8 ToEightBits(i64 value) {
    // Too large a value is reported but still stored by its low byte, so 256 becomes 0. Negative
    // values wrap without a report: -1 becomes 255.
    if (value > 255) OSTRA_LOG_ERROR("this value cannot be stored on 8 bits!");
    return u8(u64(value) & 0xFFu);
}

void PathFollowerBlobBuilder::DoBuild() {
    PathFollowerBlob *root = GetRoot();
    // GetRoot is called on every pass, but the fields are filled only on a writing one.
    if (!IsWriting()) return;
    const Bot &bot = m_bot;
    root->m_visualDebugId = bot.GetRegistryIndex();
    WritePositionOnLivePathBlob(bot.m_progressOnPath, root->m_progress);
    root->m_progressStatus = ToEightBits(bot.m_progressOnPathStatus);
    root->m_pathFollowingActive = bot.m_pathFollowingActive ? 1 : 0;
    root->m_trajectoryEnabled = bot.m_trajectoryEnabled ? 1 : 0;
    root->m_avoidanceResult = ToEightBits(bot.m_avoidanceResult);
    root->m_validityStatus = ToEightBits(bot.m_livePath.m_validityInterval.m_validityStatus);
    root->m_stopFlag = bot.m_trajectoryStopFlag ? 1 : 0;
    root->m_outputVelocity = bot.GetOutputVelocity();
    root->m_outputFrontDirection = bot.GetOutputFrontDirection();
}

} // namespace Ostra
