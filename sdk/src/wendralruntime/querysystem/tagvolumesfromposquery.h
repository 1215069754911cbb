#pragma once

#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/querysystem/iquery.h"
#include "wendralruntime/querysystem/querydynamicoutput.h"

namespace Ostra {

// Gathers the tag volumes at a position into a dynamic output.
class TagVolumesFromPosQuery : public IQuery {
public:
    static constexpr u32 Type = QueryType_TagVolumesFromPos;

    u32 GetType() const override { return Type; }
    void ProcessAPI(WorkingMemory *) override { m_processStatus = QueryProcessStatus_Done; }

    // The query keeps one count of the output; the caller's own count is not touched.
    void SetQueryDynamicOutput(QueryDynamicOutput *output) { m_queryDynamicOutput = output; }
    QueryDynamicOutput *GetQueryDynamicOutput() const { return m_queryDynamicOutput.Get(); }

private:
    Vec3f m_inputPos3f;
    Ptr<QueryDynamicOutput> m_queryDynamicOutput;
};

} // namespace Ostra
