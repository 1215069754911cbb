/*
 * Measures, names and reports the times of a rebuild. ElapsedMs turns raw ticks into the
 * milliseconds that the steps add up, and two parallel tables give each time its label and its
 * member. Print and SendToVisualDebug both walk these tables by index, so the log and the visual
 * debug list the same times in the same order, followed by the edge count and the total.
 */
#include "wendralruntime/base/timer.h"
#include "wendralruntime/dynamicnavmesh/dynamicnavmeshquery.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"

#include <cstdio>

namespace Ostra {

namespace {

using Stats = DynamicNavMeshQueryStats;

// Parallel to Times: entry i names the member that Times[i] points to, so a time added, removed or
// moved in one table needs the same change in the other.
const char *const TimeNames[Stats::TimeCount] = {"inputDataExtraction",
                                                 "edgeIntersectTime",
                                                 "sweeplineTime",
                                                 "polygonBuildingTime",
                                                 "triangulatorInputConversion",
                                                 "triangulationTime",
                                                 "delaunay-isation",
                                                 "triangulatoroutPutConversionTime",
                                                 "navFloorBuilding",
                                                 "edgeTypeFixing",
                                                 "altitudeComputationTime",
                                                 "PixelBoxAndFloatComputation",
                                                 "StaticVertexBrowse",
                                                 "IsInsideTriangletest",
                                                 "edgeCaseResolution",
                                                 "blobBuilding"};

// The four parts of the altitude time.
bool IsAltitudePart(u32 i) {
    // Indexes 11 to 14 run from PixelBoxAndFloatComputation to edgeCaseResolution. They are
    // already contained in altitudeComputationTime at index 10, so adding up all the entries would
    // count them twice. The range has to follow any reordering of the tables.
    return i >= 11 && i <= 14;
}

} // namespace

// Pointers to members rather than values, so one static table serves every statistics object
// through this->*Times[i].
float DynamicNavMeshQueryStats::*const DynamicNavMeshQueryStats::Times[TimeCount] = {
    &Stats::m_inputDataExtraction,
    &Stats::m_edgeIntersectTime,
    &Stats::m_sweeplineTime,
    &Stats::m_polygonBuildingTime,
    &Stats::m_triangulatorInputConversion,
    &Stats::m_triangulationTime,
    &Stats::m_delaunayisation,
    &Stats::m_triangulatorOutputConversionTime,
    &Stats::m_navFloorBuilding,
    &Stats::m_edgeTypeFixing,
    &Stats::m_altitudeComputationTime,
    &Stats::m_pixelBoxAndFloatComputation,
    &Stats::m_staticVertexBrowse,
    &Stats::m_isInsideTriangleTest,
    &Stats::m_edgeCaseResolution,
    &Stats::m_blobBuilding,
};

float DynamicNavMeshQueryStats::ElapsedMs(i64 sinceRawTicks) {
    // Worked out in double and narrowed only at the end. At a frequency of 10,000,000 ticks a
    // second, a difference of 25,000 ticks gives 2.5 ms.
    return float(double(Timer::GetRawTicks() - sinceRawTicks) * 1000.0 / double(Timer::GetRawFrequency()));
}

void DynamicNavMeshQueryStats::Print() const {
    LogMessage(LogMessageId_Info, " --- DynamicNavMeshQuery Stats ---\n");
    for (u32 i = 0; i < TimeCount; ++i) {
        const float time = this->*Times[i];
        // No share of a total that is still zero.
        const float share = m_totalQueryTime > 0.0f ? time / m_totalQueryTime * 100.0f : 0.0f;
        if (IsAltitudePart(i)) {
            // Room enough for the longest part name, 27 characters, with its three-character
            // prefix and the terminator.
            char label[48];
            std::snprintf(label, sizeof(label), " - %s", TimeNames[i]);
            LogMessage(LogMessageId_Info, " \t%-40s: %.2f ms (%.1f %%)\n", label, double(time),
                       double(share));
        } else {
            LogMessage(LogMessageId_Info, " %-40s: %.2f ms (%.1f %%)\n", TimeNames[i], double(time),
                       double(share));
        }
    }
    LogMessage(LogMessageId_Info, " number of input edges: %i\n", m_inputEdgeCount);
    PrintTotal();
}

void DynamicNavMeshQueryStats::PrintTotal() const {
    LogMessage(LogMessageId_Info, " totalQueryTime : %.2f ms\n", double(m_totalQueryTime));
}

void DynamicNavMeshQueryStats::SendToVisualDebug(VisualDebugServer &server, const char *statGroup) const {
    char name[64];
    for (u32 i = 0; i < TimeCount; ++i) {
        char label[48];
        std::snprintf(label, sizeof(label), "%s%s", IsAltitudePart(i) ? " - " : "", TimeNames[i]);
        // Padded with spaces to 32 characters; a longer label would be kept whole, not cut.
        std::snprintf(name, sizeof(name), "%-32s", label);
        server.SetStatValue(name, this->*Times[i], statGroup);
    }
    std::snprintf(name, sizeof(name), "%-33s", "number of input edges");
    server.SetStatValue(name, i32(m_inputEdgeCount), statGroup);
    server.SetStatValue(" totalQueryTime", m_totalQueryTime, statGroup);
}

} // namespace Ostra
