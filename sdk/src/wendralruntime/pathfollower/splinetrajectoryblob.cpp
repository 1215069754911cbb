/*
 * Packs a spline trajectory into its viewer blob: nested builders handle the spline and four
 * positions on it, a string copy handles the radius profile's name, and the plain fields follow.
 * DoBuild may run without writing, and then it stops after the nested parts.
 */
#include "wendralruntime/pathfollower/splinetrajectoryblob.h"

#include "wendralruntime/pathfollower/splinetrajectory.h"
#include "wendralruntime/world/bot.h"

namespace Ostra {

void SplineTrajectoryBlobBuilder::DoBuild() {
    const SplineTrajectory &t = m_trajectory;
    SplineTrajectoryBlob *root = GetRoot();
    CircleArcSplineBlobBuilder spline(t.m_record.m_spline);
    BuildRecordWith(spline, BlobField(root, &SplineTrajectoryBlob::m_spline));
    PositionOnCircleArcSplineBlobBuilder projected(m_visualDebugId, t.m_record.m_projected);
    BuildRecordWith(projected, BlobField(root, &SplineTrajectoryBlob::m_projected));
    PositionOnCircleArcSplineBlobBuilder lookAhead(m_visualDebugId, t.m_record.m_lookAhead);
    BuildRecordWith(lookAhead, BlobField(root, &SplineTrajectoryBlob::m_lookAhead));
    PositionOnCircleArcSplineBlobBuilder restart(m_visualDebugId, t.m_restart.m_position);
    BuildRecordWith(restart, BlobField(root, &SplineTrajectoryBlob::m_restart));
    PositionOnCircleArcSplineBlobBuilder saved(m_visualDebugId, t.m_saved.m_position);
    BuildRecordWith(saved, BlobField(root, &SplineTrajectoryBlob::m_saved));
    CopyString(BlobField(root, &SplineTrajectoryBlob::m_radiusProfileName), t.m_radiusProfile.m_name.CStr());
    // The nested parts above are handled in either kind of run; root's plain fields are assigned
    // only when writing.
    if (!IsWriting()) return;
    root->m_visualDebugId = m_visualDebugId;
    const Bot *bot = t.GetBot();
    // Guards both index reads below: without a valid channel position, the bot's section is not
    // read and both indices become all bits set.
    const bool valid = t.IsBotChannelPositionValid();
    root->m_channelIdx = valid ? u32(bot->m_progressOnPathChannelSection.m_channelIndex) : 0xFFFFFFFFu;
    root->m_channelSectionIdx = valid ? u32(bot->m_progressOnPathChannelSection.m_sectionIndex) : 0xFFFFFFFFu;
    root->m_channelPosValid = valid ? 1 : 0;
    // States run from 0 to 5, so one byte holds them.
    root->m_state = u8(t.m_record.m_state);
}

} // namespace Ostra
