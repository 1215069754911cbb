#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

struct SpatializedCylinder;
class SpatializedPoint;

// Records that an array writer adds without a source are all zero.

// Where a bot's or obstacle's cylinder stands and how it moves.
struct SpatializedCylinderBlob {
    u32 m_visualDebugId = 0;
    Vec3f m_position;
    Vec2f m_velocity2d;
    float m_velocityZ = 0.0f;
};
static_assert(sizeof(SpatializedCylinderBlob) == 28);

struct SpatializedCylinderConfigBlob {
    u32 m_visualDebugId = 0;
    float m_height = 0.0f;
    float m_radius = 0.0f;
};
static_assert(sizeof(SpatializedCylinderConfigBlob) == 12);

// The triangle found under the point in one database of its binding.
struct SpatializationResultRecordBlob {
    u32 m_found = 0;
    u32 m_databaseIndex = 0xFFFFFFFFu;
    Vec3f m_triangleCenter;
    Vec3f m_triangleNormal; // not normalised
    float m_rangeAbove = 0.0f;
    float m_rangeBelow = 0.0f;
};
static_assert(sizeof(SpatializationResultRecordBlob) == 40);

struct SpatializationResultBlob {
    u32 m_visualDebugId = 0;
    BlobArray<SpatializationResultRecordBlob> m_results; // one per bound database, in binding order
};
static_assert(sizeof(SpatializationResultBlob) == 12);

// Each writes the blob of one cylinder under an element's id. Write also fills an element of a
// parent's array (nothing for null, as in the counting pass).
class SpatializedCylinderBlobBuilder final : public BlobBuilder<SpatializedCylinderBlob> {
public:
    SpatializedCylinderBlobBuilder(u32 id, const SpatializedCylinder &cylinder)
        : m_id(id), m_cylinder(cylinder) {}
    void DoBuild() override { Write(GetRoot()); }
    void Write(SpatializedCylinderBlob *root) const;

private:
    u32 m_id;
    const SpatializedCylinder &m_cylinder;
};

class SpatializedCylinderConfigBlobBuilder final : public BlobBuilder<SpatializedCylinderConfigBlob> {
public:
    SpatializedCylinderConfigBlobBuilder(u32 id, const SpatializedCylinder &cylinder)
        : m_id(id), m_cylinder(cylinder) {}
    void DoBuild() override { Write(GetRoot()); }
    void Write(SpatializedCylinderConfigBlob *root) const;

private:
    u32 m_id;
    const SpatializedCylinder &m_cylinder;
};

class SpatializationResultBlobBuilder final : public BlobBuilder<SpatializationResultBlob> {
public:
    SpatializationResultBlobBuilder(u32 id, const SpatializedCylinder &cylinder);
    SpatializationResultBlobBuilder(u32 id, const SpatializedPoint *point) : m_id(id), m_point(point) {}
    void DoBuild() override;

private:
    u32 m_id;
    const SpatializedPoint *m_point;
};

// The point's results, one per database of its binding; the records array is that long.
u32 GetSpatializationResultCount(const SpatializedPoint *point);
void WriteSpatializationResults(const SpatializedPoint *point, SpatializationResultRecordBlob *records);
u32 GetSpatializationResultCount(const SpatializedCylinder &cylinder);
void WriteSpatializationResults(const SpatializedCylinder &cylinder, SpatializationResultRecordBlob *records);

} // namespace Ostra
