/*
 * Gathers the figures of one world update and copies them into statistic groups and a text report.
 * The update writes each slot's current value, then AccumulateFrame folds the slots, recounts the
 * world's elements and refills the groups, in that order. Slots and counts work without any group;
 * each group pointer is tested before use. Attributes are addressed by number, so the name tables,
 * the numbers given in Init and the writes in UpdateGroups have to stay in step.
 */
#include "wendralruntime/world/worldprofiling.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/strings/formatter.h"
#include "wendralruntime/world/attributesmanager.h"
#include "wendralruntime/world/world.h"

#include <cstring>

namespace Ostra {

namespace {
// Indexed by the Slot enum, so a new slot needs its name at the same position. The leading blanks
// are part of the name and show which timings are nested inside others.
const char *const ProfilingSlotNames[WorldProfiling::SlotCount] = {
    "World::Update (ms)",           "      all but VisualDebug",   "         VisualDebugData",
    "      ProcessQueries",         "      FlushQueries",          "      UpdateDatabases",
    "      UpdateDynamicNavMesh",   "      UpdateSpatializations", "      UpdateBotsPathFollowing",
    "Overall query processing (ms)"};

// The position of a name is its attribute number in the counts group. The local array in
// UpdateGroups lists its values in this same order, so an insertion here needs one there too, or
// every later count appears under the wrong name.
const char *const ProfilingCountNames[] = {"NavDatas",
                                           "Active database count",
                                           "Max database count",
                                           "Bots",
                                           "Obstacles: Total",
                                           "      Obstacles: BoxObstacles",
                                           "      Obstacles: CylinderObstacles",
                                           "TagVolumes: Total",
                                           "      TagVolumes: ToBeIntegrated",
                                           "      TagVolumes: Integrated",
                                           "      TagVolumes: ToBeRemoved",
                                           "PointsOfInterest"};
} // namespace

void WorldProfiling::Init(World *world) {
    // Stored before the test for groups, so Recount still works in a world that has none.
    m_world = world;
    for (u32 i = 0; i < SlotCount; ++i)
        m_slots[i].Init(ProfilingSlotNames[i], FloatStat::DefaultWindowSize);
#ifdef WENDRAL_DEV
    AttributesManager *groups = world ? world->GetAttributesManager() : nullptr;
    if (!groups) return;
    m_summary = groups->FindOrCreate(" SDK: 1. Summary");
    if (m_summary) {
        // The second argument is the number UpdateGroups later writes to: time values go to 0 to 2
        // and integers to 3 to 7.
        m_summary->AddTimeAttribute("Navigation (ms)", 0);
        m_summary->AddTimeAttribute("VisualDebug (ms)", 1);
        m_summary->AddTimeAttribute("Queries (ms)", 2);
        m_summary->AddIntAttribute("NavData count", 3);
        m_summary->AddIntAttribute("Bot count", 4);
        m_summary->AddIntAttribute("Obstacle count", 5);
        m_summary->AddIntAttribute("TagVolume count", 6);
        m_summary->AddIntAttribute("Database count", 7);
    }
    m_profiling = groups->FindOrCreate(" SDK: 2. Profiling");
    // This group needs no numbering of its own, because the slot index serves as the attribute
    // number.
    if (m_profiling)
        for (u32 i = 0; i < SlotCount; ++i)
            m_profiling->AddTimeAttribute(ProfilingSlotNames[i], i);
    m_counts = groups->FindOrCreate(" SDK: 3. Counts");
    if (m_counts)
        for (u32 i = 0; i < sizeof(ProfilingCountNames) / sizeof(ProfilingCountNames[0]); ++i)
            m_counts->AddIntAttribute(ProfilingCountNames[i], i);
    m_settings = groups->FindOrCreate(" SDK: 7. Settings");
    if (m_settings) m_settings->AddIntAttribute("ShortcutTrajectory Periodic Update (nbFrames)", 0);
#endif
}

void WorldProfiling::AccumulateFrame() {
    // The slots are folded before the groups are refilled, so the copied statistics already
    // include this frame.
    for (FloatStat &slot : m_slots)
        slot.Update();
    Recount();
    UpdateGroups();
}

void WorldProfiling::Recount() {
    if (!m_world) return;
    // These three are summed over the databases and must restart from zero, while the counts
    // further down are plain assignments.
    m_navDataCount = m_botCount = m_activeDatabaseCount = 0;
    for (u32 i = 0; i < m_world->GetDatabaseCount(); ++i) {
        const Database *database = m_world->GetDatabase(i);
        // A place in the database list can be empty. It adds nothing to the sums but still counts
        // in m_maxDatabaseCount.
        if (!database) continue;
        // The NavData that are in the database, removal requested or not.
        const u32 navData = u32(database->m_inDatabase.GetSize() + database->m_removeRequests.GetSize() +
                                database->m_beingRemoved.GetSize());
        const u32 bots = u32(database->m_bots.GetSize());
        m_navDataCount += navData;
        m_botCount += bots;
        // Active means having both NavData and bots. With two databases, one of 3 NavData and 5
        // bots and one of 2 NavData and no bots, the totals are 5 and 5 but the active count is 1.
        if (navData && bots) ++m_activeDatabaseCount;
    }
    m_boxObstacleCount = u32(m_world->m_boxObstacles.GetSize());
    m_cylinderObstacleCount = u32(m_world->m_cylinderObstacles.GetSize());
    m_pointOfInterestCount = u32(m_world->m_pointsOfInterest.GetSize());
    m_tagVolumesToIntegrateCount = u32(m_world->m_tagVolumesToIntegrate.GetSize());
    m_tagVolumesIntegratedCount = u32(m_world->m_integratedTagVolumes.GetSize());
    m_tagVolumesToDeIntegrateCount = u32(m_world->m_tagVolumesToDeIntegrate.GetSize());
    m_maxDatabaseCount = m_world->GetDatabaseCount();
}

void WorldProfiling::UpdateGroups() {
    // The totals are derived here and not stored, so they cannot drift from their parts.
    const u32 obstacles = m_boxObstacleCount + m_cylinderObstacleCount;
    const u32 tagVolumes =
        m_tagVolumesToIntegrateCount + m_tagVolumesIntegratedCount + m_tagVolumesToDeIntegrateCount;
    if (m_summary) {
        m_summary->SetTimeValues(0, m_slots[Slot_AllButVisualDebug]);
        m_summary->SetTimeValues(1, m_slots[Slot_VisualDebug]);
        m_summary->SetTimeValues(2, m_slots[Slot_QueryProcessing]);
        m_summary->SetInt(3, i32(m_navDataCount));
        m_summary->SetInt(4, i32(m_botCount));
        m_summary->SetInt(5, i32(obstacles));
        m_summary->SetInt(6, i32(tagVolumes));
        m_summary->SetInt(7, i32(m_activeDatabaseCount));
    }
    if (m_profiling)
        for (u32 i = 0; i < SlotCount; ++i)
            m_profiling->SetTimeValues(i, m_slots[i]);
    if (m_counts) {
        // Same order as ProfilingCountNames, whose index is the attribute number.
        const u32 counts[] = {m_navDataCount,
                              m_activeDatabaseCount,
                              m_maxDatabaseCount,
                              m_botCount,
                              obstacles,
                              m_boxObstacleCount,
                              m_cylinderObstacleCount,
                              tagVolumes,
                              m_tagVolumesToIntegrateCount,
                              m_tagVolumesIntegratedCount,
                              m_tagVolumesToDeIntegrateCount,
                              m_pointOfInterestCount};
        for (u32 i = 0; i < sizeof(counts) / sizeof(counts[0]); ++i)
            m_counts->SetInt(i, i32(counts[i]));
    }
    if (m_settings && m_world) m_settings->SetInt(0, i32(m_world->GetShortcutTrajectoryUpdatePeriod()));
}

// Clears the slots and the counts only. The names, the world and the groups stay, and the groups
// keep showing their old figures until the next UpdateGroups.
void WorldProfiling::ResetAll() {
    for (FloatStat &slot : m_slots)
        slot.Reset();
    m_navDataCount = m_botCount = m_boxObstacleCount = m_cylinderObstacleCount = 0;
    m_pointOfInterestCount = m_tagVolumesToIntegrateCount = m_tagVolumesIntegratedCount = 0;
    m_tagVolumesToDeIntegrateCount = m_maxDatabaseCount = m_activeDatabaseCount = 0;
}

void WorldProfiling::AppendReport(String &text) const {
#ifndef WENDRAL_DEV
    (void)text;
#else
    text.AppendString(" SDK World profiling statistics (in ms):\n");
    uptr longest = 0;
    // The longest name sets the column width, so that the averages line up.
    for (const FloatStat &slot : m_slots)
        if (slot.GetName().GetSize() > longest) longest = slot.GetName().GetSize();
    char blanks[64];
    for (const FloatStat &slot : m_slots) {
        // With the names above, the longest has 29 characters and "World::Update (ms)" has 18, so
        // that line gets 11 blanks.
        uptr pad = longest - slot.GetName().GetSize();
        // At most 63 blanks, which leaves the last byte of the buffer for the terminating zero.
        if (pad >= sizeof(blanks)) pad = sizeof(blanks) - 1;
        std::memset(blanks, ' ', pad);
        blanks[pad] = 0;
        String line;
        Formatter f(FormatOutput::Of(line));
        f.Parse(" - {0}{1}\t average: {2}\t max: {3}\n");
        f.Arg(slot.GetName())
            .Arg(static_cast<const char *>(blanks))
            .Arg(double(slot.m_average))
            .Arg(double(slot.m_max));
        f.Finalize();
        text.AppendString(line.CStr(), iptr(line.GetSize()));
    }
#endif
}

} // namespace Ostra
