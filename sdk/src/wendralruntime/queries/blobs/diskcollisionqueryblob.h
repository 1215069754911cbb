#pragma once

#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/queries/blobs/querydynamicoutputblob.h"
#include "wendralruntime/queries/blobs/querytriangleblob.h"

namespace Ostra {

// What a performed disk-collision test gives.
struct DiskCollisionResultRecord {
    u32 m_result = 0;
    QueryTriangleBlob m_centerTriangle;
    BlobArray<QueryDynamicOutputBlob> m_dynamicOutputs; // 0 or 1
};
static_assert(sizeof(DiskCollisionResultRecord) == 76);

// The record of a disk-collision test: its inputs, then one result once performed.
struct DiskCollisionQueryBlob {
    u32 m_queryId = 0xFFFFFFFF;
    u32 m_databaseIdx = 0xFFFFFFFF;
    Vec3f m_center{0.0f, 0.0f, 0.0f};
    float m_radius = 0.0f;
    float m_rangeAbove = 0.0f;
    float m_rangeBelow = 0.0f;
    u32 m_dynamicOutputMode = 0;
    BlobArray<DiskCollisionResultRecord> m_results; // 0 or 1
};
static_assert(sizeof(DiskCollisionQueryBlob) == 44);

} // namespace Ostra

#include "wendralruntime/queries/blobs/queryblobbuilder.h"

namespace Ostra {

class BaseDiskCollisionQuery;

class DiskCollisionQueryBlobBuilder final
    : public QueryRecordBuilder<DiskCollisionQueryBlob, BaseDiskCollisionQuery> {
public:
    using QueryRecordBuilder::QueryRecordBuilder;
    void DoBuild() override;
};

} // namespace Ostra
