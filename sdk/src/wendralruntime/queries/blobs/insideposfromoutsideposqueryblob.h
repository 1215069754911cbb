#pragma once

#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/queries/blobs/querytriangleblob.h"

namespace Ostra {

// What a performed inside-position search gives.
struct InsidePosResultRecord {
    u32 m_result = 0;
    Vec3f m_insidePos{0.0f, 0.0f, 0.0f};
    QueryTriangleBlob m_insideTriangle;
};
static_assert(sizeof(InsidePosResultRecord) == 80);

// The record of an inside-position search: its inputs, then one result once performed.
struct InsidePosFromOutsidePosQueryBlob {
    u32 m_queryId = 0xFFFFFFFF;
    u32 m_databaseIdx = 0xFFFFFFFF;
    Vec3f m_outsidePos{0.0f, 0.0f, 0.0f};
    Vec2f m_direction{0.0f, 0.0f}; // FLT_MAX in both words for the plain search
    float m_distanceInside = 0.0f;
    float m_horizontalTolerance = 0.0f;
    float m_rangeAbove = 0.0f;
    float m_rangeBelow = 0.0f;
    BlobArray<InsidePosResultRecord> m_results; // 0 or 1
};
static_assert(sizeof(InsidePosFromOutsidePosQueryBlob) == 52);

} // namespace Ostra

#include "wendralruntime/queries/blobs/queryblobbuilder.h"

namespace Ostra {

class BaseInsidePosFromOutsidePosQuery;

class InsidePosFromOutsidePosQueryBlobBuilder final
    : public QueryRecordBuilder<InsidePosFromOutsidePosQueryBlob, BaseInsidePosFromOutsidePosQuery> {
public:
    using QueryRecordBuilder::QueryRecordBuilder;
    void DoBuild() override;
};

} // namespace Ostra
