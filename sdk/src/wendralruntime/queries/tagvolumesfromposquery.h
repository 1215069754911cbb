#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/querysystem/iquery.h"
#include "wendralruntime/querysystem/querydynamicoutput.h"

#include <cfloat>

namespace Ostra {

enum TagVolumesFromPosQueryResult : u32 {
    TagVolumesFromPosQueryResult_NotInitialized = 0,
    TagVolumesFromPosQueryResult_NotProcessed = 1,
    TagVolumesFromPosQueryResult_NoTagVolumeFound = 2,
    TagVolumesFromPosQueryResult_LackOfWorkingMemory = 3,
    TagVolumesFromPosQueryResult_TagVolumesFound = 4,
};

// Lists the tag volumes integrated in the position's cell whose box and contour hold the position,
// in the order of the cell's list, in its dynamic output's tag-volume list.
class TagVolumesFromPosQuery : public IQuery {
public:
    static constexpr u32 Type = QueryType_TagVolumesFromPos;

    TagVolumesFromPosQuery() : m_integerPos(InvalidWorldIntegerPos) {}
    u32 GetType() const override { return Type; }
    void ProcessAPI(WorkingMemory *workingMemory) override {
        PerformQuery(workingMemory);
        m_processStatus = QueryProcessStatus_Done;
    }

    void BindToDatabase(Database *database);
    void Initialize(const Vec3f &pos);
    // Null working memory: the database's.
    void PerformQuery(WorkingMemory *workingMemory = nullptr);
    // The query with its integer position already set.
    void PerformQueryWithInputCoordPos(WorkingMemory *workingMemory);

    void SetPerformQueryStat(u32 category) { m_queryStat = category; }
    void SetIntegerPos(const WorldIntegerPos &pos) { m_integerPos = pos; }
    u32 GetResult() const { return m_result; }
    const Vec3f &GetInputPos() const { return m_inputPos3f; }
    const WorldIntegerPos &GetIntegerPos() const { return m_integerPos; }

    // The query keeps one count of the output; the caller's own count is not touched.
    void SetQueryDynamicOutput(QueryDynamicOutput *output) { m_queryDynamicOutput = output; }
    QueryDynamicOutput *GetQueryDynamicOutput() const { return m_queryDynamicOutput.Get(); }

private:
    u32 CollectTagVolumes(WorkingMemory *workingMemory);

    u32 m_queryStat = PerformQueryStat_None;
    WorldIntegerPos m_integerPos;
    Vec3f m_inputPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    Ptr<QueryDynamicOutput> m_queryDynamicOutput;
    float m_rangeAbove = 0.0f;
    float m_rangeBelow = 0.0f;
    u32 m_result = TagVolumesFromPosQueryResult_NotInitialized;
};

} // namespace Ostra
