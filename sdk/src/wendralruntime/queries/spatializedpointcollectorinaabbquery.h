#pragma once

#include "wendralruntime/queries/utils/basespatializedpointcollectorinaabbquery.h"

namespace Ostra {

// Keeps every point found in the box.
struct AcceptAllSpatializedPointFilter {
    bool ShouldCollectSpatializedPoint(SpatializedPoint &) { return true; }
};

// The collector of one point filter: the points inside the box that the filter keeps, floor by
// floor in the order of the walk.
template <typename PointFilter = AcceptAllSpatializedPointFilter>
class SpatializedPointCollectorInAABBQuery final : public BaseSpatializedPointCollectorInAABBQuery {
public:
    void ProcessAPI(WorkingMemory *workingMemory) override {
        PerformQuery(workingMemory);
        m_processStatus = QueryProcessStatus_Done;
    }
    void PerformQuery(WorkingMemory *workingMemory = nullptr) {
        PerformQueryWith(workingMemory, &Accept, &m_filter);
    }
    PointFilter &GetFilter() { return m_filter; }

private:
    static bool Accept(void *filter, SpatializedPoint &point) {
        return static_cast<PointFilter *>(filter)->ShouldCollectSpatializedPoint(point);
    }

    PointFilter m_filter;
};

} // namespace Ostra
