#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgeptr.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"

#include <cfloat>

namespace Ostra {

class QueryDynamicOutputCollector;

// Which optional lists a query gathers.
enum QueryDynamicOutputMode : u32 {
    QueryDynamicOutputMode_None = 0,
    QueryDynamicOutputMode_Triangles = 0x04,
    QueryDynamicOutputMode_NavTagSubsegments = 0x08,
    QueryDynamicOutputMode_HalfEdges = 0x10,
    QueryDynamicOutputMode_CostMultiplierSubsegments = 0x20,
    QueryDynamicOutputMode_SpatializedPoints = 0x40,
    QueryDynamicOutputMode_TagVolumes = 0x80,
};

inline constexpr Vec3f UnsetPos3f{FLT_MAX, FLT_MAX, FLT_MAX};

// The stretch of a walk over one triangle's NavTag.
struct NavTagSubsegment {
    NavTrianglePtr m_triangle;
    Vec3f m_start = UnsetPos3f;
    Vec3f m_end = UnsetPos3f;
};
static_assert(sizeof(NavTagSubsegment) == 40);

struct CrossedHalfEdge {
    NavHalfEdgePtr m_halfEdge;
    Vec3f m_position = UnsetPos3f;
};
static_assert(sizeof(CrossedHalfEdge) == 32);

// The stretch of a walk with one cost multiplier.
struct CostMultiplierSubsegment {
    Vec3f m_start = UnsetPos3f;
    Vec3f m_end = UnsetPos3f;
    float m_costMultiplier = -1.0f;
};
static_assert(sizeof(CostMultiplierSubsegment) == 28);

// Spatialized points and tag volumes are counted objects of the world; their lists hold them
// through the counted base, and their own code casts them back.
using CountedObjectRef = Ptr<RefCountImpl>;

template <typename T> struct QueryDynamicOutputList {
    T *m_first = nullptr; // null while the count is 0
    u32 m_count = 0;

    u32 GetCount() const { return m_count; }
    T &operator[](u32 i) const { return m_first[i]; }
};

// The record counts of a block, in the header's list order.
struct QueryDynamicOutputCounts {
    u32 floors = 0;
    u32 triangles = 0;
    u32 navTagSubsegments = 0;
    u32 halfEdges = 0;
    u32 costMultiplierSubsegments = 0;
    u32 spatializedPoints = 0;
    u32 tagVolumes = 0;

    bool IsZero() const {
        return (floors | triangles | navTagSubsegments | halfEdges | costMultiplierSubsegments |
                spatializedPoints | tagVolumes) == 0;
    }
};

// The optional lists a query hands back, in one global-heap block: this 120-byte header, then the
// records list after list. The count is plain: a block is used by one thread at a time, and the
// last release clears it and frees it.
class QueryDynamicOutput {
public:
    // 120 plus the records; a list of 8-aligned records after the cost-multiplier list starts at
    // the next multiple of 8, so the size is 4 more when that list has an odd count.
    static u32 ComputeByteSize(const QueryDynamicOutputCounts &counts);
    // A new laid-out block of count 1 with every record unfilled; null when the heap refuses.
    static QueryDynamicOutput *Create(const QueryDynamicOutputCounts &counts);
    // Copies the collected lists into the collector's output slot: nothing while the slot is empty
    // and nothing was collected; in place when the slot's block is big enough; else a new block
    // that the slot takes.
    static void SetFromWorkingMemory(QueryDynamicOutputCollector &collector);

    void AddRef() { ++m_refCount; }
    void Release();
    // Releases what the records hold, last first per list, and empties every list; the block stays.
    void Clear();
    bool IsEmpty() const { return GetCounts().IsZero(); }
    QueryDynamicOutputCounts GetCounts() const;
    u32 GetByteCapacity() const { return m_byteCapacity; }
    u32 GetRefCount() const { return m_refCount; }

    QueryDynamicOutputList<NavFloorPtr> m_floors;
    QueryDynamicOutputList<NavTrianglePtr> m_triangles;
    QueryDynamicOutputList<NavTagSubsegment> m_navTagSubsegments;
    QueryDynamicOutputList<CrossedHalfEdge> m_halfEdges;
    QueryDynamicOutputList<CostMultiplierSubsegment> m_costMultiplierSubsegments;
    QueryDynamicOutputList<CountedObjectRef> m_spatializedPoints;
    QueryDynamicOutputList<CountedObjectRef> m_tagVolumes;

private:
    QueryDynamicOutput() = default;
    ~QueryDynamicOutput() = default;
    // Places every list in memory order after the header and fills it with unfilled records.
    void LayOut(const QueryDynamicOutputCounts &counts);

    u32 m_byteCapacity = 0;
    u32 m_refCount = 1;
};
static_assert(sizeof(QueryDynamicOutput) == 120);

} // namespace Ostra
