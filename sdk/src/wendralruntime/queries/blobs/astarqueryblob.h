#pragma once

#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/navmesh/blobs/navcellblob.h"
#include "wendralruntime/queries/blobs/querytriangleblob.h"

namespace Ostra {

// A path as a path finder's record gives it: its measures and node positions.
struct AStarQueryPathBlob {
    u32 m_reserved = 0;
    float m_cost = 0.0f;
    float m_distance = 0.0f;
    BlobArray<Vec3f> m_nodePositions;
    BlobArray<u8> m_pathRecord; // the path's own record; none written yet
};
static_assert(sizeof(AStarQueryPathBlob) == 28);

// What a path finder's run has reached.
struct AStarQueryOutputBlob {
    u32 m_result = 0;
    u32 m_processingCallCount = 0;
    u32 m_databaseUpdateStamp = 0;
    QueryTriangleBlob m_startTriangle;
    QueryTriangleBlob m_destTriangle;
    AStarQueryPathBlob m_path;         // filled once a path is found
    AStarQueryPathBlob m_abstractPath; // the same
};
static_assert(sizeof(AStarQueryOutputBlob) == 196);

// The record of a path finder: its settings, then its output once it has started.
struct AStarQueryBlob {
    u32 m_queryId = 0xFFFFFFFF;
    u32 m_databaseIdx = 0xFFFFFFFF;
    float m_fromOutsideNavMeshDistance = 0.0f;
    float m_toOutsideNavMeshDistance = 0.0f;
    float m_propagationBoxExtent = 0.0f;
    u8 m_tryCanGoFirst = 0;
    u8 m_channelComputationMode = 0;
    u8 m_abstractGraphTraversalMode = 0;
    u8 m_debugDisplay = 0;
    Vec3f m_startPos{0.0f, 0.0f, 0.0f};
    Vec3f m_destPos{0.0f, 0.0f, 0.0f};
    float m_rangeAbove = 0.0f;
    float m_rangeBelow = 0.0f;
    BlobRef<AStarQueryOutputBlob> m_output; // byte size 0 when none
};
static_assert(sizeof(AStarQueryBlob) == 64);

} // namespace Ostra

#include "wendralruntime/queries/blobs/queryblobbuilder.h"

namespace Ostra {

class BaseAStarQuery;

class AStarQueryBlobBuilder final : public QueryRecordBuilder<AStarQueryBlob, BaseAStarQuery> {
public:
    using QueryRecordBuilder::QueryRecordBuilder;
    void DoBuild() override;
};

} // namespace Ostra
