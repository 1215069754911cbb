// The path finder's base with a search that does nothing, for the tests of what the base owns.
#pragma once

#include "wendralruntime/queries/utils/baseastarquery.h"

namespace navtest {

class TestAStarQuery final : public Ostra::BaseAStarQuery {
public:
    void ProcessAPI(Ostra::WorkingMemory *) override { m_processStatus = Ostra::QueryProcessStatus_Done; }
    void SetPath(Ostra::Path *path) { m_path = path; }
    void SetCellFilter(Ostra::CellBoxFilter *filter) { m_cellFilter = filter; }
};

} // namespace navtest
