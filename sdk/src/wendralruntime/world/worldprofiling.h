#pragma once

#include "wendralruntime/querysystem/floatstat.h"

namespace Ostra {

class AttributeGroup;
class AttributesManager;
class String;
class World;

// The timing slots of the world update, in milliseconds, and the element counts, copied each frame
// into the world's statistic groups. Slot 6 is kept for the dynamic navmesh and not written by the
// update.
class WorldProfiling {
public:
    enum Slot : u32 {
        Slot_Update = 0,
        Slot_AllButVisualDebug = 1,
        Slot_VisualDebug = 2,
        Slot_ProcessQueries = 3,
        Slot_FlushQueries = 4,
        Slot_UpdateDatabases = 5,
        Slot_UpdateDynamicNavMesh = 6,
        Slot_UpdateSpatializations = 7,
        Slot_UpdateBotsPathFollowing = 8,
        Slot_QueryProcessing = 9,
        SlotCount = 10,
    };

    // Names the slots and, when the world has statistic groups, creates and describes its four.
    void Init(World *world);
    // Folds every slot's frame value into its window, recounts, refills the groups.
    void AccumulateFrame();
    void UpdateGroups();
    void ResetAll();
    // " SDK World profiling statistics (in ms):" and one line per slot.
    void AppendReport(String &text) const;

    // Null for an index past the slots.
    FloatStat *GetSlot(u32 slot) { return slot < SlotCount ? &m_slots[slot] : nullptr; }

    u32 m_navDataCount = 0;
    u32 m_botCount = 0;
    u32 m_boxObstacleCount = 0;
    u32 m_cylinderObstacleCount = 0;
    u32 m_pointOfInterestCount = 0;
    u32 m_tagVolumesToIntegrateCount = 0;
    u32 m_tagVolumesIntegratedCount = 0;
    u32 m_tagVolumesToDeIntegrateCount = 0;
    u32 m_maxDatabaseCount = 0;
    u32 m_activeDatabaseCount = 0;

private:
    void Recount();

    World *m_world = nullptr;
    FloatStat m_slots[SlotCount];
    AttributeGroup *m_summary = nullptr;
    AttributeGroup *m_profiling = nullptr;
    AttributeGroup *m_counts = nullptr;
    AttributeGroup *m_settings = nullptr;
};

} // namespace Ostra
