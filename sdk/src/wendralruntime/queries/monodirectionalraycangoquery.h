#pragma once

#include "wendralruntime/queries/raycangoquery.h"

namespace Ostra {

// The ray-can-go query whose margin test, in each triangle it enters, looks at the half-edge the
// ray does not leave by instead of the one it leaves by. Same type, blob and results.
template <typename TraverseLogic = DefaultTraverseLogic>
class MonodirectionalRayCanGoQuery final : public BaseRayCanGoQuery {
public:
    void ProcessAPI(WorkingMemory *workingMemory) override {
        PerformQuery(workingMemory);
        m_processStatus = QueryProcessStatus_Done;
    }
    void PerformQuery(WorkingMemory *workingMemory = nullptr) {
        PerformQueryWith<TraverseLogic>(workingMemory, RayCanGoMarginSide::OtherEdge);
    }
};

} // namespace Ostra
