/*
 * Runs the widening of one section once its borders are collected: simplify the requested sides,
 * then place the gates. One-sided widening moves the start gate and adds the end gate; two-sided
 * widening also builds a width profile and casts a ray for each gate in between.
 */
#pragma once

#include "wendralruntime/channel/channel.h"
#include "wendralruntime/channel/channelsectionwidener.h"
#include "wendralruntime/channel/edgebordercollector.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/queries/raycastqueryimpl.h"

namespace Ostra {

template <typename TraverseLogic>
bool ChannelSectionWidener::Widen(WorkingMemory *workingMemory, void *traverseLogicData,
                                  const EdgeBorderCollector &collector, u32 sides) {
    if (!m_channel) return false;
    if (sides != Sides_Right) SimplifySide(collector, true);
    if (sides != Sides_Left) SimplifySide(collector, false);
    if (sides != Sides_Both) {
        // Runs before both gate updates, so that they place the gates from the lowered side.
        WidthProfileBuilder(*this).LowerTurnSide(sides == Sides_Left);
        UpdateStartGate(sides);
        return AppendEndGate(sides);
    }
    // A triangle folded on one side with no profile there leaves the section as it is.
    if ((m_polygonKind == EdgeBorderCollector::Shape_RightCollapsed && !HasTwoDistinctPoints(m_right)) ||
        (m_polygonKind == EdgeBorderCollector::Shape_LeftCollapsed && !HasTwoDistinctPoints(m_left)))
        return true;
    return BuildWidthProfile() && EmitGates<TraverseLogic>(workingMemory, traverseLogicData);
}

template <typename TraverseLogic>
bool ChannelSectionWidener::EmitGates(WorkingMemory *workingMemory, void *traverseLogicData) {
    if (m_samples.GetSize() < 2) return false;
    // Has to precede the pushes below, as it changes the channel's last gate.
    UpdateStartGate(Sides_Both);
    if (m_samples.GetSize() > 2) {
        m_database->m_genMetrics.GetWorldIntegerPosFromVec3f(m_start, m_startIntegerPos);
        RayCastQuery<TraverseLogic> ray;
        // The first and last samples belong to the start and end gates. With 4 samples, rays are
        // cast for 1 and 2 only.
        for (uptr i = 1; i + 1 < m_samples.GetSize(); ++i) {
            const WidthSample &s = m_samples[i];
            ray.BindToDatabase(m_database);
            ray.SetTraverseLogicUserData(traverseLogicData);
            ray.Initialize(m_start, {s.m_x * m_direction.x, s.m_x * m_direction.y});
            ray.SetStartTrianglePtr(m_startTriangle);
            ray.SetStartIntegerPos(m_startIntegerPos);
            ray.template PerformQueryWithInputCoordPos<TraverseLogic>(workingMemory);
            // Gates pushed for earlier samples stay in the channel on this return.
            if (ray.GetResult() != RayCastQueryResult_Arrival) return false;
            const Vec3f p = ray.GetArrivalPos();
            Gate g;
            g.m_type = GateType_WidthAdjustment;
            g.m_pathPos = p;
            // Both widths are signed offsets to the left. At p = (4, 0) with direction (1, 0),
            // left 2 and right -1.5 give (4, 2) and (4, -1.5).
            g.m_leftPos = {p.x - s.m_left * m_direction.y, p.y + s.m_left * m_direction.x, p.z};
            g.m_rightPos = {p.x - s.m_right * m_direction.y, p.y + s.m_right * m_direction.x, p.z};
            m_channel->m_gates.PushBack(g);
            DisplayTempGate(g.m_leftPos, g.m_rightPos);
        }
    }
    return AppendEndGate(Sides_Both);
}

} // namespace Ostra
