#pragma once

#include "wendralruntime/queries/blobs/querytriangleblob.h"

#include <cfloat>

namespace Ostra {

// A floor of a query's output: its world box, cell, and whether it was still available.
struct QueryFloorBlob {
    Vec3f m_min{FLT_MAX, FLT_MAX, FLT_MAX};
    Vec3f m_max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    i32 m_cellX = 0;
    i32 m_cellY = 0;
    u16 m_unavailable = 1;
    u16 m_padding = 0;
};
static_assert(sizeof(QueryFloorBlob) == 36);

struct QueryNavTagSubsegmentBlob {
    Vec3f m_start{FLT_MAX, FLT_MAX, FLT_MAX};
    Vec3f m_end{FLT_MAX, FLT_MAX, FLT_MAX};
    NavTag m_navTag;
};
static_assert(sizeof(QueryNavTagSubsegmentBlob) == 36);

struct QueryCostMultiplierSubsegmentBlob {
    Vec3f m_start{FLT_MAX, FLT_MAX, FLT_MAX};
    Vec3f m_end{FLT_MAX, FLT_MAX, FLT_MAX};
    float m_costMultiplier = -1.0f;
};
static_assert(sizeof(QueryCostMultiplierSubsegmentBlob) == 28);

// One database's record of a spatialized point (ten words).
struct QuerySpatializedPointDatabaseBlob {
    u32 m_words[10] = {};
};

struct QuerySpatializedPointBlob {
    BlobArray<QuerySpatializedPointDatabaseBlob> m_databases;
    Vec3f m_position;
    u32 m_field0 = 0;
    u32 m_field1 = 0;
};
static_assert(sizeof(QuerySpatializedPointBlob) == 28);

// The blob form of a query's optional lists; always reached through an array of 0 or 1 of it in
// the enclosing query blob. Crossed half-edges and tag volumes are not recorded.
struct QueryDynamicOutputBlob {
    BlobArray<QueryFloorBlob> m_floors;
    BlobArray<QueryTriangleBlob> m_triangles;
    BlobArray<QueryNavTagSubsegmentBlob> m_navTagSubsegments;
    BlobArray<QueryCostMultiplierSubsegmentBlob> m_costMultiplierSubsegments;
    BlobArray<QuerySpatializedPointBlob> m_spatializedPoints;
};
static_assert(sizeof(QueryDynamicOutputBlob) == 40);

} // namespace Ostra
