#pragma once

#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/querysystem/iquery.h"
#include "wendralruntime/querysystem/querydynamicoutput.h"

namespace Ostra {

// Gathers the tag volumes at a position into a dynamic output.
class TagVolumesFromPosQuery : public IQuery {
public:
    static constexpr u32 Type = 25;

    ~TagVolumesFromPosQuery() override; // drops the dynamic output
    u32 GetType() const override { return Type; }
    void ProcessAPI(WorkingMemory *) override { m_processStatus = ProcessStatus_Done; }

    // Takes one count of the output (its holder's own count is not touched).
    void SetQueryDynamicOutput(QueryDynamicOutput *output);
    QueryDynamicOutput *GetQueryDynamicOutput() const { return m_queryDynamicOutput; }

private:
    Vec3f m_inputPos3f;
    QueryDynamicOutput *m_queryDynamicOutput = nullptr;
};

} // namespace Ostra
