#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"

namespace Ostra {

class Bot;
class Trajectory;

// A bot's trajectory for the remote viewer.
struct TrajectoryBlob {
    u32 m_trajectoryState[2] = {0, 0};
    float m_splineValue = 0.0f; // the followed section's radius in channel mode, else 0
    u32 m_visualDebugId = 0;
};
static_assert(sizeof(TrajectoryBlob) == 16);

class TrajectoryBlobBuilder final : public BlobBuilder<TrajectoryBlob> {
public:
    TrajectoryBlobBuilder(const Trajectory &trajectory, const Bot &bot)
        : m_trajectory(trajectory), m_bot(bot) {}
    void DoBuild() override;

private:
    const Trajectory &m_trajectory;
    const Bot &m_bot;
};

} // namespace Ostra
