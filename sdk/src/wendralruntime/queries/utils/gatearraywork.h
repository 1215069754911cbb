// The gate array computer's steps, per traverse logic.
#pragma once

#include "wendralruntime/channel/gatearraycomputer.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/queries/utils/gatedefinitionwork.h"
#include "wendralruntime/world/world.h"

namespace Ostra {

// Does one step per call and leaves the next one in m_status, so the caller repeats it until a
// final status. Definitions come first, then the Start gate, then one definition widened per call,
// then the finishing pass. Statuses without a case, Status_Done among them, turn into
// Status_OutOfMemory, so the calls must stop once the work has ended.
template <typename TraverseLogic> void GateArrayComputer::Advance(WorkingMemory *workingMemory) {
    const float r = m_config.channelRadius();
    switch (m_status) {
    case Status_Initialised:
        Start();
        // The helpers are wired up only if Start moved on to the definitions; otherwise the status
        // it left stands.
        if (m_status != Status_ComputingDefinitions) return;
        m_definitionComputer.m_traverseLogicData = m_traverseLogicData;
        m_definitionComputer.m_turnSamplingAngle = m_definitionAngle;
        m_placement.m_channel = m_channel.Get();
        m_placement.m_database = m_database.Get();
        m_placement.m_traverseLogicData = m_traverseLogicData;
        m_placement.m_widener = &m_widener;
        m_placement.m_displayListManager = m_definitions->m_displayListManager;
        return;
    case Status_ComputingDefinitions: {
        const i32 state = m_definitionComputer.Advance<TraverseLogic>(workingMemory);
        // States below State_Done mean more steps are needed. Anything else but State_Done is
        // reported as too few definitions, whatever the cause.
        if (state < GateDefinitionComputer::State_Done) return;
        if (state != GateDefinitionComputer::State_Done) {
            m_status = Status_TooFewDefinitions;
            return;
        }
        // Definition 0 is the Start gate's, which has a step of its own, so widening begins at 1.
        m_nextDefinition = 1;
        m_definitionCount = m_definitions->GetCount();
        m_status = m_definitionCount >= 2 ? Status_CreatingStartGate : Status_TooFewDefinitions;
        if (m_display && m_definitions->m_displayListManager)
            m_definitions->Display(m_definitions->m_displayListManager, GateDefinitionDisplayConfig(),
                                   "GateDefinitionArray", "ChannelComputer", 0xFFFFFFFF);
        return;
    }
    case Status_CreatingStartGate: {
        // Fewer than two definitions stop in state 2, so the pulled string has its first edge.
        const TangentEdge &edge = m_bubbleList->m_edges[0];
        // The edge direction turned a quarter to the left. For direction (1, 0), start (5, 5) and
        // r = 2, n is (0, 1), the left end (5, 7) and the right end (5, 3).
        const Vec2f n{-edge.m_direction.y, edge.m_direction.x};
        Gate gate;
        gate.m_type = GateType_Start;
        gate.m_pathPos = edge.m_start;
        gate.m_leftPos = {edge.m_start.x + r * n.x, edge.m_start.y + r * n.y, edge.m_start.z};
        gate.m_rightPos = {edge.m_start.x - r * n.x, edge.m_start.y - r * n.y, edge.m_start.z};
        m_placement.m_previousDirection = n;
        // With no triangle to start from, the first cast has to work from the path position.
        m_placement.m_lastTriangle.Invalidate();
        ClampGateEnds<TraverseLogic>(workingMemory, m_placement, gate);
        // Copied after the clamp, so it keeps the Start gate's direction and triangle for the
        // second clamp in Status_Finishing, while m_placement moves on with the sections.
        m_startPlacement = m_placement;
        m_status = m_channel->m_gates.PushBack(gate) ? Status_WideningSections : Status_WideningFailed;
        return;
    }
    case Status_WideningSections: {
        if (m_nextDefinition >= m_definitionCount) {
            m_status = Status_Finishing;
            return;
        }
        const GateDefinition &d = (*m_definitions)[m_nextDefinition];
        const Vec3f &p = d.m_pathPos, &c = d.m_turnPos;
        const Vec2f &m = d.m_leftDir;
        const Vec3f outLeft{p.x + r * m.x, p.y + r * m.y, p.z}, outRight{p.x - r * m.x, p.y - r * m.y, p.z};
        // The range tests rely on the gate types of one turn side being declared next to each
        // other, from the small turn to the turn's end.
        const bool leftTurn = d.m_gateType >= GateType_SmallLeftTurn && d.m_gateType <= GateType_LeftTurnEnd;
        const bool rightTurn =
            d.m_gateType >= GateType_SmallRightTurn && d.m_gateType <= GateType_RightTurnEnd;
        m_currentType = d.m_gateType;
        m_currentPathPos = p;
        m_currentTurnPos = c;
        // In a turn the inner end is the turn point and the outer end lies r away from the path.
        // Without a turn both ends fall on the path position.
        m_currentLeft = leftTurn ? c : rightTurn ? outLeft : p;
        m_currentRight = leftTurn ? outRight : rightTurn ? c : p;
        // A turn's inner and end gates widen the outer side only; the others both sides.
        u32 sides = ChannelSectionWidener::Sides_Both;
        if (d.m_gateType == GateType_LeftTurnInterm || d.m_gateType == GateType_LeftTurnEnd)
            sides = ChannelSectionWidener::Sides_Right;
        else if (d.m_gateType == GateType_RightTurnInterm || d.m_gateType == GateType_RightTurnEnd)
            sides = ChannelSectionWidener::Sides_Left;
        if (WidenTowardsDefinition<TraverseLogic>(workingMemory, m_placement, d, sides))
            ++m_nextDefinition;
        else
            m_status = Status_WideningFailed;
        return;
    }
    case Status_Finishing: {
        // Widening sees only the borders past a gate's line: a hole corner right on the Start gate's
        // line would let its ends out through the corner, so they are cast again, as the End gate's.
        if (m_channel->GetGateCount() > 1)
            ClampGateEnds<TraverseLogic>(workingMemory, m_startPlacement, m_channel->m_gates[0]);
        // The copy has served its purpose, so its pointers and triangle are dropped.
        m_startPlacement = GatePlacementState();
        // By now m_placement holds the last section's direction and triangle. A channel with a
        // single gate skips the clamp above and is clamped here, once.
        if (m_channel->GetGateCount() != 0)
            ClampGateEnds<TraverseLogic>(workingMemory, m_placement, m_channel->m_gates.Back());
        SmoothNarrowGates();
        CentrePathPositions(m_database->m_genMetrics.integerPrecision);
        m_status = Status_Done;
        return;
    }
    default:
        m_status = Status_OutOfMemory;
        return;
    }
}

} // namespace Ostra
