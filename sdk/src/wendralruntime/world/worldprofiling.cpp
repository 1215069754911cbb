#include "wendralruntime/world/worldprofiling.h"

namespace Ostra {

void WorldProfiling::Init(World *world) {
    static const char *const names[SlotCount] = {
        "World::Update (ms)",           "      all but VisualDebug",   "         VisualDebugData",
        "      ProcessQueries",         "      FlushQueries",          "      UpdateDatabases",
        "      UpdateDynamicNavMesh",   "      UpdateSpatializations", "      UpdateBotsPathFollowing",
        "Overall query processing (ms)"};
    m_world = world;
    for (u32 i = 0; i < SlotCount; ++i)
        m_slots[i].Init(names[i], FloatStat::DefaultWindowSize);
}

void WorldProfiling::AccumulateFrame() {
    for (FloatStat &slot : m_slots)
        slot.Update();
}

} // namespace Ostra
