#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

class Bot;
class PositionOnLivePath;
class PositionOnPath;

// A position on a path as the viewer reads it; status 0 undefined, 1 on a node, 2 on an edge.
struct PositionOnPathBlob {
    Vec3f m_position;
    u32 m_edgeIndex = 0xFFFFFFFFu;
    u32 m_onPathStatus = 0;
};
static_assert(sizeof(PositionOnPathBlob) == 20);

struct PositionOnLivePathBlob {
    PositionOnPathBlob m_positionOnPath;
    u32 m_eventIndex = 0xFFFFFFFFu;
    u32 m_eventListStatus = 0;
};
static_assert(sizeof(PositionOnLivePathBlob) == 28);

// A bot's progress and path-following state.
struct PathFollowerBlob {
    u32 m_visualDebugId = 0;
    PositionOnLivePathBlob m_progress;
    u8 m_progressStatus = 0;
    u8 m_pathFollowingActive = 0;
    u8 m_trajectoryEnabled = 0;
    u8 m_avoidanceResult = 0;
    u8 m_validityStatus = 0;
    u8 m_stopFlag = 0;
    u8 m_zero[2] = {0, 0};
    Vec3f m_outputVelocity;
    Vec2f m_outputFrontDirection;
};
static_assert(sizeof(PathFollowerBlob) == 60);

// Nothing for a position without path or of status 0: the record keeps its defaults.
void WritePositionOnPathBlob(const PositionOnPath &position, PositionOnPathBlob &blob);
void WritePositionOnLivePathBlob(const PositionOnLivePath &position, PositionOnLivePathBlob &blob);
// The value's low byte; a larger value is logged.
u8 ToEightBits(i64 value);

class PathFollowerBlobBuilder final : public BlobBuilder<PathFollowerBlob> {
public:
    explicit PathFollowerBlobBuilder(const Bot &bot) : m_bot(bot) {}
    void DoBuild() override;

private:
    const Bot &m_bot;
};

} // namespace Ostra
