/*
 * Moves one navigation layer's NavData through five status lists and keeps the bots and generation
 * metrics that go with it. Requests wait in an add or remove list until an update runs, either
 * through the world's update manager or, without one, through the start, stitch and finalize
 * passes called here in that order. The lists and the bot array are unordered: each entry stores
 * its own slot number, so a removal that moves the last entry must also rewrite that entry's
 * index. Metrics, once set, stay fixed until Clear, which takes bots and NavData out before it
 * empties the grids.
 */
#include "wendralruntime/database/database.h"

#include "wendralruntime/abstractgraph/abstractgraphcellgrid.h"

#include "wendralruntime/database/botpathchangelistener.h"
#include "wendralruntime/database/databaseupdatemanager.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/database/navgraphmanager.h"
#include "wendralruntime/database/navmeshelementmanager.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/navmesh/blobs/navmeshelementblob.h"
#include "wendralruntime/navmesh/itrianglecostmap.h"
#include "wendralruntime/world/world.h"

#include <cmath>
#include <new>

namespace Ostra {

namespace {

// Builds the object in place in global heap memory, with T's own alignment and the database as its
// argument. A failed allocation gives null and runs no constructor.
template <typename T> T *CreateOwned(Database *database) {
    void *memory = MemoryHeap::GetGlobalHeap()->Alloc(sizeof(T), alignof(T), nullptr);
    return memory ? new (memory) T(database) : nullptr;
}

// Counterpart of CreateOwned: the destructor is called by hand because the memory goes back to
// MemoryHeap and not through delete. The pointer is taken by reference and nulled, so a second
// call does nothing.
template <typename T> void DestroyOwned(T *&object) {
    if (!object) return;
    object->~T();
    MemoryHeap::GetGlobalHeap()->Free(object);
    object = nullptr;
}

// Zero passes; the finiteness test turns away NaN and infinity.
bool IsFiniteNonNegative(float v) {
    return std::isfinite(v) && v >= 0.0f;
}

} // namespace

Database::Database(World *world, u32 databaseIndex) : m_databaseIndex(databaseIndex) {
    m_world = world;
    m_positionSpatializationRange.Bind(&m_genMetrics);
    m_activeNavFloorGrid = CreateOwned<ActiveNavFloorGrid>(this);
    // NavCellGrid is built only when ActiveNavFloorGrid exists, and the destructor takes the two
    // down in the opposite order.
    if (m_activeNavFloorGrid) m_navCellGrid = CreateOwned<NavCellGrid>(this);
    m_navMeshElementManager = CreateOwned<NavMeshElementManager>(this);
    m_navGraphManager = CreateOwned<NavGraphManager>(this);
    m_abstractGraphCellGrid = CreateOwned<AbstractGraphCellGrid>(this);
    m_geometryBuildingManager.Bind(this, i32(databaseIndex));
    m_changeListener.Adopt(new BotPathChangeListener(this));
}

Database::~Database() {
    // Bound maps outlive their database unbound.
    while (!m_triangleCostMaps.IsEmpty())
        m_triangleCostMaps[m_triangleCostMaps.GetSize() - 1]->UnbindFromDatabase();
    // Clear still works through the grids and managers, so it has to run before they are
    // destroyed.
    Clear();
    DestroyOwned(m_navGraphManager);
    DestroyOwned(m_abstractGraphCellGrid);
    DestroyOwned(m_navMeshElementManager);
    DestroyOwned(m_navCellGrid);
    DestroyOwned(m_activeNavFloorGrid);
    m_geometryBuildingManager.Clear();
    for (NavDataList *list :
         {&m_addRequests, &m_beingAdded, &m_inDatabase, &m_removeRequests, &m_beingRemoved}) {
        // A NavData held elsewhere can outlive the list, so its index must not go on naming a slot
        // in a released array.
        for (Ptr<NavData> &navData : *list)
            navData->SetCollectionIndex(-1);
        list->ClearAndRelease();
    }
    m_bots.ClearAndRelease();
}

// The metrics are written only after every check has passed, so a refusal changes nothing and the
// caller can try again with other parameters.
bool Database::SetupGenMetrics(const NavMeshGenParameters &p) {
    if (HasMetrics()) {
        OSTRA_LOG_ERROR("DatabaseGenMetrics cannot be changed, Database must be cleared first");
        return false;
    }
    // Each bad value is named; any of them refuses the parameters, since the cell split divides by
    // the cell size and scales by the precision.
    bool ok = true;
    if (!IsFiniteNonNegative(p.m_entityRadius)) {
        OSTRA_LOG_ERROR("Invalid EntityRadius value in NavMeshGenParameters");
        ok = false;
    }
    if (!IsFiniteNonNegative(p.m_entityHeight)) {
        OSTRA_LOG_ERROR("Invalid EntityHeight value in NavMeshGenParameters");
        ok = false;
    }
    if (!IsFiniteNonNegative(p.m_altitudeTolerance)) {
        OSTRA_LOG_ERROR("Invalid AltitudeTolerance value in NavMeshGenParameters");
        ok = false;
    }
    if (!std::isfinite(p.m_integerPrecision) || !(p.m_integerPrecision > 0.0f)) {
        OSTRA_LOG_ERROR("Invalid IntegerPrecision value in NavMeshGenParameters");
        ok = false;
    }
    // The cell size in coordinates is this value shifted left by 7 and must fit in 32 bits:
    // 16777215 gives 2147483520, while 16777216 would give 2147483648, one past INT_MAX. The bound
    // also keeps out INT_MAX itself, which HasMetrics reads as unset.
    if (p.m_cellSizeInPixel < 1 || p.m_cellSizeInPixel > (INT_MAX >> 7)) {
        OSTRA_LOG_ERROR("Invalid CellSizeInPixel value in NavMeshGenParameters");
        ok = false;
    }
    if (!ok) return false;
    m_genMetrics.SetFromNavMeshGenParameters(p);
    // Comes after the metrics are filled, since the constructor bound the range to them.
    if (!m_positionSpatializationRange.m_userSet) m_positionSpatializationRange.SetToDefault();
    NotifyBotsGenMetricsSet();
    return true;
}

void Database::UpdateNavDataImmediate() {
    if (DatabaseUpdateManager *manager = m_world ? m_world->GetDatabaseUpdateManager() : nullptr) {
        manager->ProcessCurrentStep();
        manager->UpdateNavDataImmediate(m_databaseIndex);
        return;
    }
    if (m_addRequests.IsEmpty() && m_removeRequests.IsEmpty()) return;
    // Without a manager the three passes run here, with queries kept synchronous. The step goes
    // back to 0 only after the last pass, so it is non-zero for as long as the update runs.
    DatabaseUpdateProgress &progress = *m_updateProgress;
    progress.m_step = 1;
    StartNavDataAddRemoveUpdate(false);
    progress.m_step = 3;
    StitchUpdatedNavMesh(false);
    progress.m_step = 5;
    FinalizeNavDataAddRemoveUpdate();
    progress.m_step = 0;
}

void Database::RemoveAllNavData() {
    if (DatabaseUpdateManager *manager = m_world ? m_world->GetDatabaseUpdateManager() : nullptr)
        manager->ProcessCurrentStep();
    // Entry 0 is taken each time because RemoveNavData refills that slot from the end of the list.
    // The local Ptr keeps the NavData alive for SetStatus once its list entry is gone.
    while (!m_addRequests.IsEmpty()) {
        Ptr<NavData> navData = m_addRequests[0];
        RemoveNavData(m_addRequests, navData.Get());
        navData->SetStatus(NavDataStatus_NotInDatabase);
    }
    while (!m_inDatabase.IsEmpty()) {
        Ptr<NavData> navData = m_inDatabase[0];
        // Removal comes before the push because a NavData has a single collection index: pushing
        // first would overwrite it with a slot of m_removeRequests, and RemoveNavData would then
        // look in the wrong place.
        RemoveNavData(m_inDatabase, navData.Get());
        PushNavData(m_removeRequests, navData.Get());
        navData->SetStatus(NavDataStatus_RemoveRequested);
    }
    if (!m_removeRequests.IsEmpty()) UpdateNavDataImmediate();
    if (!m_beingAdded.IsEmpty() || !m_beingRemoved.IsEmpty())
        OSTRA_LOG_ERROR("Error, the update must be finished here");
    if (!m_addRequests.IsEmpty() || !m_removeRequests.IsEmpty())
        OSTRA_LOG_ERROR("Error, the update must be finished here");
    if (!m_inDatabase.IsEmpty()) OSTRA_LOG_ERROR("We should have removed all the navData");
}

void Database::Clear() {
    RemoveAllBots();
    RemoveAllNavData();
    if (DatabaseUpdateManager *manager = m_world ? m_world->GetDatabaseUpdateManager() : nullptr) {
        if (!m_world->m_tagVolumesToIntegrate.IsEmpty() || !m_world->m_integratedTagVolumes.IsEmpty() ||
            !m_world->m_tagVolumesToDeIntegrate.IsEmpty())
            manager->IntegrateTagVolumesImmediate();
    }
    if (m_navCellGrid) m_navCellGrid->Clear();
    if (m_navGraphManager) m_navGraphManager->Clear();
    if (m_abstractGraphCellGrid) m_abstractGraphCellGrid->Clear();
    if (m_navMeshElementManager) m_navMeshElementManager->Clear();
    // The default cellSizeInPixel of INT_MAX makes HasMetrics false again, which lets
    // SetupGenMetrics accept new parameters.
    m_genMetrics = DatabaseGenMetrics();
    m_geometryBuildingManager.Clear();
    m_queryStatistics.Reset();
}

void Database::AddBot(Bot *bot) {
    bot->SetCollectionIndex(i32(m_bots.GetSize()));
    m_bots.PushBack(Ptr<Bot>(bot));
}

void Database::RemoveBot(Bot *bot) {
    const i32 index = bot->GetCollectionIndex();
    // An index that does not lead back to this very bot means it is not in this database, and
    // nothing changes.
    if (index < 0 || uptr(index) >= m_bots.GetSize() || m_bots[uptr(index)].Get() != bot) return;
    Ptr<Bot> keep(bot);
    // With bots A, B, C and A leaving, C takes slot 0 and index 0, and the array becomes C, B. A
    // bot in the last slot is assigned to itself, so its index can become -1 only after these
    // steps.
    m_bots[uptr(index)] = m_bots.Back();
    m_bots[uptr(index)]->SetCollectionIndex(index);
    m_bots.PopBack();
    bot->SetCollectionIndex(-1);
}

void Database::RemoveAllBots() {
    while (!m_bots.IsEmpty()) {
        const uptr before = m_bots.GetSize();
        Ptr<Bot> bot = m_bots[0];
        bot->RemoveFromDatabase();
        // A bot that did not take itself out would hold the loop forever.
        if (m_bots.GetSize() == before) RemoveBot(bot.Get());
    }
}

void Database::NotifyBotsGenMetricsSet() {
    for (Ptr<Bot> &bot : m_bots)
        bot->CheckRadiusAndHeight();
}

void Database::UpdateBotsPathFollowing(float simulationTimeStep) {
    // The size is read again at each turn, so the index stays in range if a bot's update changes
    // the array.
    for (uptr i = 0; i < m_bots.GetSize(); ++i)
        m_bots[i]->UpdatePathFollowing(simulationTimeStep);
}

Database::NavDataList *Database::GetNavDataList(i32 status) {
    switch (status) {
    case NavDataStatus_AddRequested:
        return &m_addRequests;
    case NavDataStatus_BeingAdded:
        return &m_beingAdded;
    case NavDataStatus_InDatabase:
        return &m_inDatabase;
    case NavDataStatus_RemoveRequested:
        return &m_removeRequests;
    case NavDataStatus_BeingRemoved:
        return &m_beingRemoved;
    default:
        return nullptr;
    }
}

bool Database::PushNavData(NavDataList &list, NavData *navData) {
    // A failed append leaves the NavData's index untouched.
    if (!list.PushBack(Ptr<NavData>(navData))) return false;
    navData->SetCollectionIndex(i32(list.GetSize() - 1));
    return true;
}

void Database::RemoveNavData(NavDataList &list, NavData *navData) {
    const i32 index = navData->GetCollectionIndex();
    if (index < 0 || uptr(index) >= list.GetSize() || list[uptr(index)].Get() != navData) return;
    Ptr<NavData> keep(navData); // the list's count goes with the entry
    const uptr last = list.GetSize() - 1;
    // In a list of four, removing index 1 moves entry 3 there and gives it index 1; removing index
    // 3 only shortens the list.
    if (uptr(index) != last) {
        list[uptr(index)] = list[last];
        list[uptr(index)]->SetCollectionIndex(index);
    }
    list.Resize(last);
    navData->SetCollectionIndex(-1);
}

bool Database::CanAddNavData(const NavData &navData) const {
    if (!HasMetrics()) {
        // The first NavData with a navmesh on its way in decides, the waiting ones before the
        // ones being added.
        for (const NavDataList *list : {&m_addRequests, &m_beingAdded})
            for (const Ptr<NavData> &waiting : *list)
                if (waiting->HasNavMeshElements()) return waiting->IsCompatibleWith(navData);
        return true;
    }
    const BlobCollection *elements = navData.GetNavMeshElementCollection();
    // A null collection skips the loop, so NavData without navmesh elements is accepted whatever
    // the metrics. Otherwise one mismatching blob refuses the whole NavData.
    for (uptr i = 0; elements && i < elements->GetCount(); ++i) {
        const auto *blob = static_cast<const NavMeshElementBlob *>(elements->GetHandler(i)->GetBlob());
        if (!blob->m_genParameters.IsCompatibleWith(m_genMetrics)) {
            OSTRA_LOG_ERROR(
                "Difference in generation parameters prevents to load the NavMeshElementBlob with the "
                "data currently in the Database");
            return false;
        }
    }
    return true;
}

} // namespace Ostra
