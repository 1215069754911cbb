/*
 * Runs the circle-arc spline computer as a query. The inputs are held here and copied into the
 * computer at each run, then its detailed code is reduced to the query's own result. Binding
 * resets the inputs, so it has to come before Initialize and before any tangent or configuration
 * is set.
 */
#include "wendralruntime/queries/circlearcsplinecomputationquery.h"

#include "wendralruntime/database/database.h"

#include <cfloat>

namespace Ostra {

CircleArcSplineComputationQuery::CircleArcSplineComputationQuery() {
    ResetInputs();
}

void CircleArcSplineComputationQuery::ResetInputs() {
    m_config.SetDefaultRadiusProfiles();
    m_config.SetDefaults();
    // FLT_MAX marks positions that were not given yet.
    m_startPos = m_endPos = {FLT_MAX, FLT_MAX, FLT_MAX};
    m_startChannelPos = SplineChannelPosition();
    m_endChannelPos = SplineChannelPosition();
    m_startTangent = m_endTangent = Vec2f();
    m_result = Result_NotInitialized;
}

void CircleArcSplineComputationQuery::BindToDatabase(Database *database) {
    BindToDatabaseBase(database);
    m_computer.Clear();
    if (database) m_computer.m_widthMargin = 15.0f * database->m_genMetrics.integerPrecision;
    // Also puts the result back to not initialized, so no outcome survives a change of database.
    ResetInputs();
}

void CircleArcSplineComputationQuery::Initialize(const Vec3f &startPos,
                                                 const SplineChannelPosition &startChannelPos,
                                                 const Vec3f &endPos,
                                                 const SplineChannelPosition &endChannelPos) {
    // Only the end points and their channel positions are stored; tangents, configuration and the
    // last result stay as they were.
    m_startPos = startPos;
    m_startChannelPos = startChannelPos;
    m_endPos = endPos;
    m_endChannelPos = endChannelPos;
}

i32 CircleArcSplineComputationQuery::MapComputerResult(u32 r, i32 current) {
    switch (r) {
    case CircleArcSplineComputer_NotComputed:
        return Result_NotComputed;
    case CircleArcSplineComputer_Success:
    // A spline computed with a warning counts as done; m_computerResult still tells the two apart.
    case CircleArcSplineComputer_Warning:
        return Result_Done;
    case CircleArcSplineComputer_Failed_InvalidInputs:
        return Result_InvalidInputs;
    case CircleArcSplineComputer_Failed_BubbleArrayBuildError:
    case CircleArcSplineComputer_Failed_StringPullerError:
    case CircleArcSplineComputer_Failed_InvalidStringPulledBubbleList:
    case CircleArcSplineComputer_Failed_TurnListConstructionError:
    case CircleArcSplineComputer_Failed_TurnListRadiusAdjustmentError:
    case CircleArcSplineComputer_Failed_CircleArcSplineBuildError:
    case CircleArcSplineComputer_Failed_InvalidSpline:
        return Result_Failed;
    default:
        // An unknown code changes nothing: a query at Result_Done stays at Result_Done.
        return current;
    }
}

void CircleArcSplineComputationQuery::ProcessAPI(WorkingMemory *) {
    SetProcessStatus(QueryProcessStatus_InProgress);
    m_computer.m_displayListManager = m_displayListManager;
    // Initialize puts the computer's own width margin back over the binding's.
    m_computer.Initialize(&m_config, m_startPos, m_startChannelPos, m_endPos, m_endChannelPos);
    // These members are set after Initialize, as it puts some of the computer's state back to its
    // own values.
    m_computer.m_displayElementId = m_displayElementId;
    if (m_displayListManager) m_computer.m_displayGroupName = m_displayGroupName;
    m_computer.m_rawTurnListDisplay = m_rawTurnListDisplay;
    m_computer.m_enlargedTurnListDisplay = m_enlargedTurnListDisplay;
    m_computer.m_inputDumper = m_inputDumper;
    m_computer.m_startTangent = m_startTangent;
    m_computer.m_endTangent = m_endTangent;
    // The raw code is kept beside the mapped result, since seven different failures all become
    // Result_Failed.
    m_computerResult = i32(m_computer.Compute());
    m_result = MapComputerResult(u32(m_computerResult), m_result);
    // Done means that the run has ended, even when it failed; success has to be read from
    // m_result.
    SetProcessStatus(QueryProcessStatus_Done);
}

void CircleArcSplineComputationQuery::PerformQuery(WorkingMemory *workingMemory) {
    // Runs at least once; a computer that reports nothing computed runs once more at most.
    for (u32 runs = 0; runs < 2; ++runs) {
        ProcessAPI(workingMemory);
        // Any outcome other than not computed ends the loop, so invalid inputs or a failure are
        // not tried again.
        if (m_result != Result_NotComputed) break;
    }
}

} // namespace Ostra
