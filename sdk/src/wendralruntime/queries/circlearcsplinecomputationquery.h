#pragma once

#include "wendralruntime/pathfollower/circlearcsplinecomputer.h"
#include "wendralruntime/querysystem/iquery.h"
#include "wendralruntime/querysystem/querytype.h"

namespace Ostra {

// One run of the circle-arc spline computer as a query: computed at once by its caller or on a
// query queue's thread. It has no query blob.
class CircleArcSplineComputationQuery : public IQuery {
public:
    static constexpr u32 Type = QueryType_CircleArcSplineComputation;
    enum Result : i32 {
        Result_NotInitialized = 0,
        Result_NotComputed = 1,
        Result_InvalidInputs = 2,
        Result_Failed = 3,
        Result_Done = 5,
    };

    CircleArcSplineComputationQuery();
    u32 GetType() const override { return Type; }
    void ProcessAPI(WorkingMemory *workingMemory) override;

    // The margin follows the database's precision: 15 integer steps.
    void BindToDatabase(Database *database);
    void Initialize(const Vec3f &startPos, const SplineChannelPosition &startChannelPos, const Vec3f &endPos,
                    const SplineChannelPosition &endChannelPos);
    // ProcessAPI while the result says not computed.
    void PerformQuery(WorkingMemory *workingMemory);
    // The query result for a computer result; the current one for an unknown code.
    static i32 MapComputerResult(u32 computerResult, i32 current);

    CircleArcSplineComputer m_computer;
    SplineComputationConfig m_config;
    Vec3f m_startPos;
    Vec3f m_endPos;
    SplineChannelPosition m_startChannelPos;
    SplineChannelPosition m_endChannelPos;
    Vec2f m_startTangent;
    Vec2f m_endTangent;
    i32 m_result = Result_NotInitialized;
    i32 m_computerResult = 0;
    // Copied into the computer at each run.
    DisplayListManager *m_displayListManager = nullptr;
    u32 m_displayElementId = 0xFFFFFFFFu;
    String m_displayGroupName;
    ChannelComputerDisplayConfig m_rawTurnListDisplay;
    ChannelComputerDisplayConfig m_enlargedTurnListDisplay;
    Ptr<SplineInputBlobDumper> m_inputDumper;

private:
    void ResetInputs();
};

} // namespace Ostra
