#pragma once

#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/navmesh/blobs/navcellblob.h"
#include "wendralruntime/queries/blobs/querydynamicoutputblob.h"

namespace Ostra {

// What a performed collector gives, as a nested blob: its own arrays follow it inside its bytes.
struct SpatializedPointCollectorInAABBOutputBlob {
    u32 m_result = 0;
    QueryTriangleBlob m_centerTriangle;
    QueryDynamicOutputBlob m_dynamicOutput; // in place; five empty arrays without an output
};
static_assert(sizeof(SpatializedPointCollectorInAABBOutputBlob) == 108);

// The record of a collector: its inputs, then a reference to its output once performed.
struct SpatializedPointCollectorInAABBQueryBlob {
    u32 m_queryId = 0xFFFFFFFF;
    u32 m_databaseIdx = 0xFFFFFFFF;
    Vec3f m_center{0.0f, 0.0f, 0.0f};
    float m_extentBox[6] = {}; // towards -x, -y, -z, then +x, +y, +z
    float m_rangeAbove = 0.0f;
    float m_rangeBelow = 0.0f;
    BlobRef<SpatializedPointCollectorInAABBOutputBlob> m_output; // byte size 0 before it was performed

    // Null without an output, or when its bytes cannot hold the record.
    const SpatializedPointCollectorInAABBOutputBlob *GetOutput() const {
        return m_output.m_array.GetCount() >= sizeof(SpatializedPointCollectorInAABBOutputBlob)
                   ? m_output.Get()
                   : nullptr;
    }
};
static_assert(sizeof(SpatializedPointCollectorInAABBQueryBlob) == 60);

} // namespace Ostra

#include "wendralruntime/queries/blobs/queryblobbuilder.h"

namespace Ostra {

class BaseSpatializedPointCollectorInAABBQuery;

// Records the collector's inputs, and its output once it was performed.
class SpatializedPointCollectorInAABBQueryBlobBuilder final
    : public QueryRecordBuilder<SpatializedPointCollectorInAABBQueryBlob,
                                BaseSpatializedPointCollectorInAABBQuery> {
public:
    using QueryRecordBuilder::QueryRecordBuilder;
    void DoBuild() override;
};

} // namespace Ostra
