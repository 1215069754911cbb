#pragma once

#include "wendralruntime/querysystem/floatstat.h"

namespace Ostra {

class World;

// The timing slots of the world update, in milliseconds. Slot 6 is kept for the dynamic navmesh
// and not written by the update.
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

    void Init(World *world);
    // Folds every slot's frame value into its window.
    void AccumulateFrame();

    // Null for an index past the slots.
    FloatStat *GetSlot(u32 slot) { return slot < SlotCount ? &m_slots[slot] : nullptr; }

private:
    World *m_world = nullptr;
    FloatStat m_slots[SlotCount];
};

} // namespace Ostra
