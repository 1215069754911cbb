#pragma once

#include "wendralruntime/queries/blobs/raycastqueryblob.h"

namespace Ostra {

// The record of a disk cast: its inputs, then one result (in the ray cast's form) once performed.
struct DiskCastQueryBlob {
    u32 m_queryId = 0xFFFFFFFF;
    u32 m_databaseIdx = 0xFFFFFFFF;
    Vec3f m_startPos{0.0f, 0.0f, 0.0f};
    float m_radius = 0.0f;
    Vec2f m_direction{0.0f, 0.0f};
    float m_distance = 0.0f;
    float m_rangeAbove = 0.0f;
    float m_rangeBelow = 0.0f;
    float m_safetyDistance = 0.0f;
    u32 m_dynamicOutputMode = 0;
    BlobArray<RayCastQueryResultBlob> m_results; // 0 or 1
};
static_assert(sizeof(DiskCastQueryBlob) == 60);

class BaseDiskCastQuery;

class DiskCastQueryBlobBuilder final : public QueryRecordBuilder<DiskCastQueryBlob, BaseDiskCastQuery> {
public:
    using QueryRecordBuilder::QueryRecordBuilder;
    void DoBuild() override;
};

} // namespace Ostra
