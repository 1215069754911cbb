// Gate definitions and their placement on the navmesh, per traverse logic.
#pragma once

#include "wendralruntime/channel/channel.h"
#include "wendralruntime/channel/gatedefinitioncomputer.h"
#include "wendralruntime/queries/diskcastqueryimpl.h"
#include "wendralruntime/queries/trianglefromposquery.h"
#include "wendralruntime/queries/utils/channelwidenerwork.h"

#include <cmath>

namespace Ostra {

// Puts p on the navmesh and sets its altitude, leaving x and y alone. With a valid last triangle
// it casts a ray from the last position; otherwise it looks the position up. A ray that does not
// arrive fails the call without trying the lookup, so a position cut off from the previous one is
// refused. On failure p is unchanged.
template <typename TraverseLogic>
bool GateDefinitionComputer::FindPositionOnNavMesh(Vec3f &p, WorkingMemory *workingMemory) {
    // Must precede the validity test, so that a pointer that no longer holds leads to the lookup
    // instead of starting a ray.
    m_lastTriangle.ValidateOrRelease();
    if (m_lastTriangle.IsValid()) {
        RayCastQuery<TraverseLogic> ray;
        ray.BindToDatabase(m_database);
        ray.SetTraverseLogicUserData(m_traverseLogicData);
        ray.SetPerformQueryStat(PerformQueryStat_Channel);
        ray.Initialize(m_lastPosition, {p.x - m_lastPosition.x, p.y - m_lastPosition.y});
        ray.SetStartTrianglePtr(m_lastTriangle);
        ray.PerformQuery(workingMemory);
        if (ray.GetResult() == RayCastQueryResult_Arrival) {
            p.z = ray.GetArrivalPos().z;
            // Triangle and position are replaced together, because the next ray starts from that
            // position in that triangle.
            m_lastTriangle = ray.GetArrivalTrianglePtr();
            m_lastPosition = p;
            return true;
        }
    } else {
        TriangleFromPosQuery lookup;
        lookup.BindToDatabase(m_database);
        lookup.Initialize(p);
        lookup.PerformQuery(workingMemory);
        if (lookup.GetResult() == TriangleFromPosResult_TriangleFound) {
            p.z = lookup.GetResultAltitude();
            m_lastTriangle = lookup.GetResultTrianglePtr();
            m_lastPosition = p;
            return true;
        }
    }
    // The next lookup starts afresh from the position alone.
    Forget();
    return false;
}

// Works on its own copy of the definition, so the caller's keeps its altitude. False means either
// that the position could not be placed or that the array refused it.
template <typename TraverseLogic>
bool GateDefinitionComputer::Place(WorkingMemory *workingMemory, GateDefinition definition) {
    if (!FindPositionOnNavMesh<TraverseLogic>(definition.m_pathPos, workingMemory)) return false;
    if (!definition.IsTurn()) definition.m_turnPos = definition.m_pathPos;
    return m_gateDefinitions->PushBack(definition);
}

// Runs one state per call, and in State_Turns one bubble per call. The final states fall to the
// default case, so further calls just return them again. Definitions stored before a failure stay
// in the array.
template <typename TraverseLogic> i32 GateDefinitionComputer::Advance(WorkingMemory *workingMemory) {
    const StringPullResult *result = m_stringPullResult;
    switch (m_state) {
    case State_Initialized:
        m_state = State_Start;
        // The angle is read here, so it has to be set before the first call.
        SetSamplingAngleFromDegrees(m_turnSamplingAngle);
        // With an integer precision of 0.02 this gives 0.3.
        m_minTurnRadius = 15.0f * m_database->m_genMetrics.integerPrecision;
        break;
    case State_Start: {
        // Forces the first position through the lookup, not through a ray from an earlier run.
        m_lastTriangle.Invalidate();
        if (!result || result->m_edges.IsEmpty() || !m_gateDefinitions) {
            m_state = State_Failed;
            break;
        }
        const TangentEdge &e = result->m_edges[0];
        const Vec2f &d = e.m_direction;
        if (!Place<TraverseLogic>(workingMemory, {GateType_Start, e.m_start, {-d.y, d.x}})) {
            m_state = State_Failed;
            break;
        }
        m_state = State_Turns;
        m_bubbleCursor = 1;
        // The first and last bubbles get no turn. With 5 bubbles the cursor runs from 1 to 3 and
        // the last edge is 3; with 2 it passes the limit of 0 at once and State_End uses edge 0.
        // The subtraction is unsigned, so the list needs at least 2.
        m_lastBubbleIdx = u32(result->m_bubbles.GetSize()) - 2;
        break;
    }
    case State_Turns: {
        if (m_bubbleCursor > m_lastBubbleIdx) {
            m_state = State_End;
            break;
        }
        const u32 b = m_bubbleCursor;
        // Bubble b joins edge b - 1, which arrives at it, to edge b, which leaves it.
        ComputeTurnDefinitions(result->m_bubbles[b], result->m_edges[b - 1], result->m_edges[b], m_turn);
        for (const GateDefinition &d : m_turn)
            if (!Place<TraverseLogic>(workingMemory, d)) {
                m_state = State_Failed;
                return m_state;
            }
        ++m_bubbleCursor;
        break;
    }
    case State_End: {
        Vec3f p = result->m_edges[m_lastBubbleIdx].m_end;
        if (!FindPositionOnNavMesh<TraverseLogic>(p, workingMemory)) {
            m_state = State_Failed;
            break;
        }
        const GateDefinitionArray &defs = *m_gateDefinitions;
        // State_Start has stored a definition by now, so there is a last one.
        const Vec3f &last = defs[defs.GetCount() - 1].m_pathPos;
        const Vec2f v{p.x - last.x, p.y - last.y};
        const float L = std::sqrt(v.x * v.x + v.y * v.y);
        // The End gate stands across the line from the last definition: for v = (3, 4), L is 5 and
        // left is (-0.8, 0.6). A zero length would divide by zero, so it takes a default vector.
        const Vec2f left = L == 0.0f ? Vec2f() : Vec2f{-v.y / L, v.x / L};
        m_state = m_gateDefinitions->PushBack({GateType_End, p, left}) ? State_Done : State_Failed;
        break;
    }
    default:
        break;
    }
    return m_state;
}

// Pulls the gate's ends back to where a small disk cast from the path position stops. The ends
// must lie along m_previousDirection, which the caller sets first.
template <typename TraverseLogic>
void ClampGateEnds(WorkingMemory *workingMemory, GatePlacementState &state, Gate &gate) {
    const Vec2f n = state.m_previousDirection;
    const float radius = 15.0f * state.m_database->m_genMetrics.integerPrecision;
    for (int side = 0; side < 2; ++side) {
        Vec3f &end = side == 0 ? gate.m_leftPos : gate.m_rightPos;
        const Vec2f d = side == 0 ? n : Vec2f{-n.x, -n.y};
        // Positive on both sides: for path (5, 5), n (0, 1) and ends (5, 7) and (5, 3), both
        // distances are 2.
        const float distance = (end.x - gate.m_pathPos.x) * d.x + (end.y - gate.m_pathPos.y) * d.y;
        DiskCastQuery<TraverseLogic> cast;
        cast.BindToDatabase(state.m_database);
        cast.SetTraverseLogicUserData(state.m_traverseLogicData);
        cast.Initialize(gate.m_pathPos, radius, d, distance);
        cast.SetStartTrianglePtr(state.m_lastTriangle);
        cast.PerformQuery(workingMemory);
        const u32 r = cast.GetResult();
        // An arrival keeps the end as it was, a collision moves it to where the disk stopped, and
        // any other result folds it onto the path position.
        if (r == DiskCastQueryResult_Collision)
            end = cast.GetArrivalPos();
        else if (r != DiskCastQueryResult_Arrival)
            end = gate.m_pathPos;
        // The triangle under the path position, where both casts and the next widening walk start:
        // the triangle an end reached would start them from a point it does not hold.
        state.m_lastTriangle = cast.GetStartTrianglePtr();
    }
}

// Widens the section between the channel's last gate and the definition. The state changes only
// after every step has succeeded, and a section of almost no length succeeds without touching it.
template <typename TraverseLogic>
bool WidenTowardsDefinition(WorkingMemory *workingMemory, GatePlacementState &state,
                            const GateDefinition &definition, u32 mode) {
    Channel &channel = *state.m_channel;
    if (channel.GetGateCount() == 0 || !state.m_widener) return false;
    // A copy, so it stays the same even if the channel's gates change during the widening.
    const Vec3f from = channel.GetGate(channel.GetGateCount() - 1).m_pathPos;
    const Vec3f &to = definition.m_pathPos;
    const Vec2f v{to.x - from.x, to.y - from.y};
    const float L = std::sqrt(v.x * v.x + v.y * v.y);
    // On the last gate's position there is no section to widen.
    if (L < 1e-6f) return true;
    NavTrianglePtr start = state.m_lastTriangle, reached;
    Ptr<QueryDynamicOutput> crossed;
    // The crossed triangles are passed on below as a raw array, so this pointer has to hold them
    // until the borders are collected.
    if (!DiagonalStripComputer::FindEdgeEndTriangle<TraverseLogic>(
            workingMemory, state.m_database, state.m_traverseLogicData, from, to, start, reached, crossed) ||
        !crossed)
        return false;
    ChannelSectionWidener &widener = *state.m_widener;
    if (!widener.SetupSection(state.m_database, &channel, {v.x / L, v.y / L}, L, from, to,
                              state.m_previousDirection, definition.m_leftDir, definition.m_gateType,
                              definition.m_turnPos))
        return false;
    widener.SetStartTriangle(start);
    if (!CollectWidenerBorders<TraverseLogic>(workingMemory, state.m_traverseLogicData,
                                              crossed->m_triangles.m_first, crossed->m_triangles.GetCount(),
                                              widener, mode, state.m_displayListManager))
        return false;
    // The next section starts from this definition's direction and from the triangle under its
    // path position.
    state.m_previousDirection = definition.m_leftDir;
    state.m_lastTriangle = reached;
    return true;
}

} // namespace Ostra
