#pragma once

#include "wendralruntime/querysystem/querydynamicoutput.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"

namespace Ostra {

// Gathers a query's optional lists in working memory during its walk, for
// QueryDynamicOutput::SetFromWorkingMemory to copy into the query's output slot at the end.
class QueryDynamicOutputCollector {
public:
    explicit QueryDynamicOutputCollector(Ptr<QueryDynamicOutput> *outputSlot) : m_outputSlot(outputSlot) {}

    // Takes a buffer for each list the mode selects; false as soon as one finds none (the lists
    // after it are left alone): the query then ends with its lack of working memory.
    bool Init(WorkingMemory *workingMemory, u32 mode);
    QueryDynamicOutputCounts GetCounts() const;

    Ptr<QueryDynamicOutput> *m_outputSlot;
    WorkingMemArray<NavFloorPtr> m_floors;
    WorkingMemArray<NavTrianglePtr> m_triangles;
    WorkingMemArray<NavTagSubsegment> m_navTagSubsegments;
    WorkingMemArray<CostMultiplierSubsegment> m_costMultiplierSubsegments;
    WorkingMemArray<CrossedHalfEdge> m_halfEdges;
    WorkingMemArray<CountedObjectRef> m_spatializedPoints;
    WorkingMemArray<CountedObjectRef> m_tagVolumes;
};

} // namespace Ostra
