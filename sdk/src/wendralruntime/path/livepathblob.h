#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/channel/channelblob.h"
#include "wendralruntime/pathfollower/pathfollowerblob.h"

namespace Ostra {

class Bot;
class Path;

// The bot's current path finder query: zero with a type of -1 when it has none.
struct LivePathQueryBlob {
    Vec3f m_startPosition;
    Vec3f m_destinationPosition;
    u32 m_queryType = 0;
    u32 m_result = 0;
    BlobArray<char> m_resultText; // with its NUL
    u8 m_hasQuery = 0;
    u8 m_zero[3] = {0, 0, 0};
};
static_assert(sizeof(LivePathQueryBlob) == 44);

// The validity interval: its bounds and its events (kind byte, and the values of kind-1 events
// when one carries any).
struct LivePathValidityBlob {
    u32 m_newPathSource = 0;
    PositionOnPathBlob m_lowerBound;
    PositionOnPathBlob m_upperBound;
    BlobArray<PositionOnPathBlob> m_eventPositions;
    BlobArray<u8> m_eventKinds;
    BlobArray<Vec2f> m_eventValues;
};
static_assert(sizeof(LivePathValidityBlob) == 68);

struct LivePathBlob {
    u32 m_visualDebugId = 0;
    float m_height = 0.0f;
    Vec3f m_position;
    LivePathQueryBlob m_query;
    BlobArray<LivePathValidityBlob> m_validity; // one record
    u32 m_followedPathSource = 0;
    u32 m_validityStatus = 0;
};
static_assert(sizeof(LivePathBlob) == 80);

// A path node: its position and the type of the edge leaving it (0xFFFFFFFF at the last node).
struct PathNodeBlob {
    Vec3f m_position;
    u32 m_outgoingEdgeType = 0xFFFFFFFFu;
};
static_assert(sizeof(PathNodeBlob) == 16);

struct PathBlob {
    u32 m_visualDebugId = 0;
    float m_pathDistance = 0.0f; // FLT_MAX for a path without node
    float m_pathCost = 0.0f;
    BlobArray<PathNodeBlob> m_nodes;
    BlobArray<ChannelArrayBlob> m_channels; // one record when the path carries a channel
};
static_assert(sizeof(PathBlob) == 28);

class LivePathBlobBuilder final : public BlobBuilder<LivePathBlob> {
public:
    explicit LivePathBlobBuilder(const Bot &bot) : m_bot(bot) {}
    void DoBuild() override;

private:
    const Bot &m_bot;
};

// Only the vd id without a path.
class PathBlobBuilder final : public BlobBuilder<PathBlob> {
public:
    PathBlobBuilder(u32 visualDebugId, const Path *path) : m_visualDebugId(visualDebugId), m_path(path) {}
    void DoBuild() override;

private:
    u32 m_visualDebugId;
    const Path *m_path;
};

} // namespace Ostra
