/*
 * Fills the debug blobs of a bot's trajectory and of its shortcut trajectory, and swaps their byte
 * order word by word. Each builder writes only while IsWriting holds, and the swap functions rely
 * on every field being one or more 32-bit words.
 */
#include "wendralruntime/pathfollower/trajectoryblob.h"

#include "wendralruntime/blob/blobswapper.h"
#include "wendralruntime/pathfollower/shortcuttrajectoryblob.h"
#include "wendralruntime/pathfollower/splinetrajectory.h"
#include "wendralruntime/pathfollower/trajectory.h"
#include "wendralruntime/world/bot.h"

namespace Ostra {

void TrajectoryBlobBuilder::DoBuild() {
    if (!IsWriting()) return;
    TrajectoryBlob &blob = *GetRoot();
    blob.m_trajectoryState[0] = m_trajectory.GetTrajectoryState()[0];
    blob.m_trajectoryState[1] = m_trajectory.GetTrajectoryState()[1];
    // In channel mode: the radius of the section the bot follows (a straight one's is FLT_MAX).
    blob.m_splineValue = 0.0f;
    const SplineTrajectory *spline = m_trajectory.GetSplineTrajectory();
    // The mode is tested too, because a spline trajectory kept from earlier could still hold a
    // section.
    if (m_trajectory.GetMode() == TrajectoryMode_Spline && spline && !spline->m_record.m_spline.IsEmpty() &&
        spline->m_record.m_projected.m_section)
        blob.m_splineValue = spline->m_record.m_projected.m_section->m_bubble.m_radius;
    blob.m_visualDebugId = m_bot.GetRegistryIndex();
}

void ShortcutTrajectoryBlobBuilder::DoBuild() {
    if (!IsWriting()) return;
    ShortcutTrajectoryBlob &blob = *GetRoot();
    blob.m_visualDebugId = m_visualDebugId;
    blob.m_targetPosition = m_target;
    blob.m_targetStatus = u32(m_status);
}

// All words; the swapper refuses a blob shorter than them.
void SwapEndianness(BlobSwapper &swapper, TrajectoryBlob &blob) {
    // Two state words, the spline value and the id; a new field must raise this count.
    swapper.Words(reinterpret_cast<u8 *>(&blob), 4);
}

void SwapEndianness(BlobSwapper &swapper, ShortcutTrajectoryBlob &blob) {
    // The id, three coordinates and the status.
    swapper.Words(reinterpret_cast<u8 *>(&blob), 5);
}

} // namespace Ostra
