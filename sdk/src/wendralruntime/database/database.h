#pragma once

#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/world/worldelement.h"

namespace Ostra {

// The navigation database as the kernel sees it so far: its generation metrics, the floors it holds
// and its NavData by status.
class Database : public WorldElement {
public:
    static constexpr u32 Type = 7;
    using NavDataList = Array<Ptr<NavData>>;
    // Runs the NavData update at once; stands in for the world's update manager.
    using UpdateNavDataImmediateHook = void (*)(Database &database);

    Database() = default;
    Database(World *world, u32 databaseIndex) : m_databaseIndex(databaseIndex) { m_world = world; }
    ~Database() override;
    u32 GetType() const override { return Type; }
    const char *GetTypeName() const override { return "Database"; }

    bool HasMetrics() const { return m_genMetrics.cellSizeInPixel != INT_MAX; }
    // Whether a NavData that asks to be added can share this database's generation parameters
    // (with the metrics, or with the NavData already on their way in).
    bool CanAddNavData(const NavData &navData) const;
    void UpdateNavDataImmediate() {
        if (m_updateNavDataImmediateHook) m_updateNavDataImmediateHook(*this);
    }

    // The list of a status (1 to 5); null for any other.
    NavDataList *GetNavDataList(i32 status);
    // Appends with its collection index; removes by moving the last entry into the freed slot.
    static bool PushNavData(NavDataList &list, NavData *navData);
    static void RemoveNavData(NavDataList &list, NavData *navData);

    DatabaseGenMetrics m_genMetrics;
    Array<NavFloor *> m_floors;
    NavDataList m_addRequests;
    NavDataList m_beingAdded;
    NavDataList m_inDatabase;
    NavDataList m_removeRequests;
    NavDataList m_beingRemoved;
    u32 m_databaseIndex = 0;
    UpdateNavDataImmediateHook m_updateNavDataImmediateHook = nullptr;
};

} // namespace Ostra
