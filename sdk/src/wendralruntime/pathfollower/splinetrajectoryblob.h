#pragma once

#include "wendralruntime/pathfollower/circlearcsplineblob.h"

namespace Ostra {

class Bot;
class SplineTrajectory;

// A bot's spline trajectory for the remote viewer: the spline, the bot's projection and look-ahead
// on it, the restart position and the one the pending computation started from.
struct SplineTrajectoryBlob {
    u32 m_visualDebugId = 0;
    CircleArcSplineBlob m_spline;
    PositionOnCircleArcSplineBlob m_projected;
    PositionOnCircleArcSplineBlob m_lookAhead;
    PositionOnCircleArcSplineBlob m_restart;
    PositionOnCircleArcSplineBlob m_saved;
    u32 m_channelIdx = 0;
    u32 m_channelSectionIdx = 0;
    u8 m_channelPosValid = 0;
    u8 m_state = 0;
    u8 m_unused[2];
    BlobArray<char> m_radiusProfileName;
};
static_assert(sizeof(SplineTrajectoryBlob) == 148);
static_assert(offsetof(SplineTrajectoryBlob, m_radiusProfileName) == 140);

class SplineTrajectoryBlobBuilder final : public BlobBuilder<SplineTrajectoryBlob> {
public:
    SplineTrajectoryBlobBuilder(const SplineTrajectory &trajectory, u32 visualDebugId)
        : m_trajectory(trajectory), m_visualDebugId(visualDebugId) {}
    void DoBuild() override;

private:
    const SplineTrajectory &m_trajectory;
    u32 m_visualDebugId;
};

} // namespace Ostra
