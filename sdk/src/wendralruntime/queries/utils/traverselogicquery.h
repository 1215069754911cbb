#pragma once

#include "wendralruntime/querysystem/iquery.h"

namespace Ostra {

// The query of one traverse logic over a base that holds its inputs, outputs and walk: performing
// runs the base's walk instantiated for that logic. `WalkArgs` are passed to the walk after the
// working memory (a ray-can-go's margin side, say).
template <typename Base, typename TraverseLogic, auto... WalkArgs> class TraverseLogicQuery : public Base {
public:
    void ProcessAPI(WorkingMemory *workingMemory) override {
        PerformQuery(workingMemory);
        this->m_processStatus = QueryProcessStatus_Done;
    }
    // Null working memory stands for the database's.
    void PerformQuery(WorkingMemory *workingMemory = nullptr) {
        this->template PerformQueryWith<TraverseLogic>(workingMemory, WalkArgs...);
    }
};

} // namespace Ostra
