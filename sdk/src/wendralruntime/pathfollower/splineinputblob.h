#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/channel/channelblob.h"
#include "wendralruntime/pathfollower/splinecomputationconfig.h"

namespace Ostra {

class CircleArcSplineComputer;

// Everything one spline computation read: the start's channel, the settings, both ends with their
// tangents (zero: free) and sections. Type 288, version 0.
struct CircleArcSplineComputerInputBlob {
    ChannelBlob m_channel;
    SplineComputationConfigBlob m_config;
    Vec3f m_startPos;
    Vec3f m_endPos;
    Vec2f m_startTangent;
    Vec2f m_endTangent;
    u32 m_startSectionIdx = 0;
    u32 m_endSectionIdx = 0;
};
static_assert(sizeof(CircleArcSplineComputerInputBlob) == 104);

// The computer's inputs; nothing is written for a computer without a channel or a configuration.
class CircleArcSplineComputerInputBlobBuilder final : public BlobBuilder<CircleArcSplineComputerInputBlob> {
public:
    explicit CircleArcSplineComputerInputBlobBuilder(const CircleArcSplineComputer &computer)
        : m_computer(computer) {}
    void DoBuild() override;

private:
    const CircleArcSplineComputer &m_computer;
};

} // namespace Ostra
