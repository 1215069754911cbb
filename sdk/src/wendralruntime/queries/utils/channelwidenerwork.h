#pragma once

#include "wendralruntime/channel/channelsectionwidenerimpl.h"
#include "wendralruntime/channel/diagonalstripcomputer.h"
#include "wendralruntime/queries/raycangoqueryimpl.h"
#include "wendralruntime/queries/utils/channelcorridorwalk.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <cmath>

namespace Ostra {

// Moves each end of the profile d inwards along its segment, or drops it when its segment is no
// longer than 2d. A single point is left as it is.
void TrimProfileEnds(ChannelPointList &list, float d);

// The widener's section: the borders around its collection polygon, walked from the seeds (the
// triangles the section crosses), then the gates of `sides`.
template <typename TraverseLogic>
bool CollectWidenerBorders(WorkingMemory *workingMemory, void *traverseLogicData, const NavTrianglePtr *seeds,
                           u32 seedCount, ChannelSectionWidener &widener, u32 sides,
                           DisplayListManager *displayListManager = nullptr) {
    // "temp Gates" is drawn while visual debugging is on (a manager given) and committed here.
    DisplayListScope tempGates(displayListManager, displayListManager != nullptr);
    tempGates.SetNameAndGroup("temp Gates", "ChannelSectionWidener");
    widener.m_tempGates = tempGates.IsOpen() ? &tempGates : nullptr;
    EdgeBorderCollector &collector = widener.m_collector;
    ChannelCorridorWalk<TraverseLogic> walk(workingMemory, widener.m_database, traverseLogicData);
    const bool ok = widener.BuildCollectionPolygon(collector) &&
                    walk.CollectBordersInCorridor(seeds, seedCount, collector) &&
                    widener.template Widen<TraverseLogic>(workingMemory, traverseLogicData, collector, sides);
    widener.m_tempGates = nullptr;
    // The borders hold their floors: none is kept past the section.
    collector.ReleaseIntervals();
    return ok;
}

// The free space beyond a channel's end gate, from `from` to `to` (the gate's ends): `from`, the
// left profile of the borders within channelRadius, then `to`.
template <typename TraverseLogic>
bool ComputeExtremityPolyline(WorkingMemory *workingMemory, Database *database, void *traverseLogicData,
                              float channelRadius, float borderSlopeAngle, const Vec3f &pathPos,
                              const Vec3f &from, const Vec3f &to, Array<Vec2f> &polyline) {
    const bool fromIsPath = from.x == pathPos.x && from.y == pathPos.y && from.z == pathPos.z;
    NavTrianglePtr startTriangle, endTriangle;
    Ptr<QueryDynamicOutput> crossed;
    if (!DiagonalStripComputer::FindEdgeEndTriangle<TraverseLogic>(workingMemory, database, traverseLogicData,
                                                                   pathPos, fromIsPath ? to : from,
                                                                   startTriangle, endTriangle, crossed) ||
        !crossed)
        return false;

    Vec2f u{to.x - from.x, to.y - from.y};
    const float length = u.GetNormalized(u);
    const Vec3f v{-u.y * channelRadius, u.x * channelRadius, 0.0f};
    const float precision = database->m_genMetrics.integerPrecision;
    EdgeBorderCollector collector;
    if (!collector.InitializeQuad(precision, from, to, {from.x + v.x, from.y + v.y, from.z},
                                  {to.x + v.x, to.y + v.y, to.z}, {from.x - v.x, from.y - v.y, from.z},
                                  {to.x - v.x, to.y - v.y, to.z}))
        return false;
    ChannelCorridorWalk<TraverseLogic> walk(workingMemory, database, traverseLogicData);
    if (!walk.CollectBordersInCorridor(crossed->m_triangles.m_first, crossed->m_triangles.GetCount(),
                                       collector))
        return false;

    ChannelSectionWidener widener;
    widener.Setup(precision, from, u, length);
    widener.SetSlopeAngle(2.0f * borderSlopeAngle);
    widener.m_cap = channelRadius;
    widener.m_minLength = 0.1f * length;
    widener.m_samplingStep = 2.0f * channelRadius;
    Array<BorderSegment> borders;
    ChannelSectionWidener::BordersOf(collector, true, borders);
    BorderExtremities ends;
    widener.Simplify(borders.GetSize() ? &borders[0] : nullptr, u32(borders.GetSize()), true, ends);
    TrimProfileEnds(widener.m_left, widener.GetTolerance());

    polyline.Clear();
    polyline.PushBack({from.x, from.y});
    for (const ChannelPointList::Node *n = widener.m_left.GetFirst(); n != widener.m_left.GetEnd();
         n = n->m_next) {
        const Vec3f w = widener.ToWorld(n->m_value, true);
        polyline.PushBack({w.x, w.y});
    }
    polyline.PushBack({to.x, to.y});
    return true;
}

} // namespace Ostra
