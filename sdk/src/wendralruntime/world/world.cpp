/*
 * Builds a navigation world, swaps its query queue provider and visual-debug server, and empties
 * or tears it down. Construction sets up the shared parts in ConstructCommon, and a world that
 * owns its parts adds a registry, databases and an update manager around that call. The clearing
 * methods share one rule: the update manager processes its current step before the data or queues
 * it works on are cleared. Elements leave through their own RemoveFromWorld, which is expected to
 * take them out of the world's lists.
 */
#include "wendralruntime/world/world.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/database/databaseupdatemanager.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/querysystem/defaultqueryqueueprovider.h"
#include "wendralruntime/querysystem/iquery.h"
#include "wendralruntime/threads/thread.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/visualsystem/displaylistmanager.h"
#include "wendralruntime/world/attributesmanager.h"
#include "wendralruntime/world/botcomponentfactory.h"
#include "wendralruntime/world/boxobstacle.h"
#include "wendralruntime/world/collisionworld.h"
#include "wendralruntime/world/cylinderobstacle.h"
#include "wendralruntime/world/databasebinding.h"
#include "wendralruntime/world/pointofinterest.h"
#include "wendralruntime/world/spatializationupdater.h"
#include "wendralruntime/world/tagvolume.h"
#include "wendralruntime/world/worldelementlist.h"
#include "wendralruntime/world/worldelementregistry.h"

#include <new>
#include <utility>

namespace Ostra {

namespace {

// The world's own parts that are not counted objects live in the global heap.
template <typename T, typename... Args> T *NewPart(Args &&...args) {
    // A failed allocation gives null and no constructor runs. Parts made here must end in
    // DeletePart, since their memory goes back to the global heap.
    void *memory = MemoryHeap::GetGlobalHeap()->Alloc(sizeof(T));
    return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

// The field is cleared first: a part's destructor may clear it through the world as well.
template <typename T> void DeletePart(T *&field) {
    T *part = field;
    field = nullptr;
    if (!part) return;
    part->~T();
    MemoryHeap::GetGlobalHeap()->Free(part);
}

} // namespace

World::World() {
    ConstructCommon();
}

World::World(u32 databaseCount) : m_ownsParts(true) {
    m_elementRegistry = NewPart<WorldElementRegistry>();
    m_attributesManager = NewPart<AttributesManager>();
    m_displayListManager = new DisplayListManager();
    m_databaseBinding.Adopt(new DatabaseBinding());
    // A count of 0 is only logged; construction goes on and the world has no databases.
    if (databaseCount == 0) OSTRA_LOG_ERROR("A world must be constructed with at least one database!");
    m_databases.Resize(databaseCount);
    for (u32 i = 0; i < databaseCount; ++i) {
        Database *database = new Database(this, i); // the world keeps the creation reference
        database->RegisterInWorld();
        m_databases[i] = database;
        m_databaseBinding->AddDatabase(database);
    }
    ConstructCommon();
    // Made last, once the databases and the common parts exist.
    m_databaseUpdateManager = NewPart<DatabaseUpdateManager>(this);
}

void World::ConstructCommon() {
    m_spatializationUpdater = NewPart<SpatializationUpdater>(this);
    m_defaultNavigationProfile.Adopt(new DefaultBotComponentFactory());
    // First profile of an empty list, so the default takes index 0 when it is accepted.
    AddNavigationProfile(m_defaultNavigationProfile.Get());
    m_collisionWorld.Adopt(new CollisionWorld());
    Ptr<IQueryQueueProvider> provider;
    provider.Adopt(new DefaultQueryQueueProvider());
    SetQueryQueueProvider(provider.Get());
    m_profiling.Init(this);
    m_ownerThreadId = GetCurrentThreadId();
}

// Order matters here. The elements leave while the databases, the updater and the update manager
// still exist, because their removal and the clearing use them. The databases are released next,
// and visual debugging stops before the display-list manager it detaches from is deleted. A world
// assembled by hand skips the owned parts, which remain the caller's, and merely drops its
// references to the elements.
World::~World() {
    if (m_queryQueueProvider) m_queryQueueProvider->DestroyQueues();
    if (m_ownsParts) {
        RemoveAllElements();
        for (Database *&database : m_databases) {
            database->UnregisterFromWorld();
            database->Release();
        }
        m_databases.ClearAndRelease();
        m_databaseBinding.Reset();
    }
    StopVisualDebug();
    DeletePart(m_spatializationUpdater);
    if (m_ownsParts) {
        m_elementRegistry->Clear();
        DeletePart(m_elementRegistry);
        DeletePart(m_attributesManager);
        DeletePart(m_databaseUpdateManager);
        delete m_displayListManager;
        m_displayListManager = nullptr;
    }
    m_queryQueueProvider.Reset();
    m_avoidanceWorkspace.m_colliders.ClearAndRelease();
    m_avoidanceWorkspace.m_distantColliders.ClearAndRelease();
    m_defaultNavigationProfile.Reset();
    m_queryQueueArrays.ClearAndRelease();
    m_boxObstacles.ClearAndRelease();
    m_cylinderObstacles.ClearAndRelease();
    m_pointsOfInterest.ClearAndRelease();
    m_tagVolumesToDeIntegrate.ClearAndRelease();
    m_integratedTagVolumes.ClearAndRelease();
    m_tagVolumesToIntegrate.ClearAndRelease();
    m_collisionWorld.Reset();
    m_navigationProfiles.ClearAndRelease();
}

u32 World::AddNavigationProfile(NavigationProfile *profile) {
    // Checked before the index is set, so a refused profile is left unnumbered by this world.
    if (!profile->CheckTraverseLogic()) {
        OSTRA_LOG_ERROR("This NavigationProfile won't be added.");
        return RefusedProfile;
    }
    // The index is the position in the list: with two profiles present, the next one gets 2.
    const u32 index = u32(m_navigationProfiles.GetSize());
    profile->SetIndex(index);
    m_navigationProfiles.PushBack(Ptr<NavigationProfile>(profile));
    return index;
}

void World::SetQueryQueueProvider(IQueryQueueProvider *provider) {
    if (!provider) return;
    Ptr<IQueryQueueProvider> keep = provider; // the old provider may be the same one
    // The old queues go before the new ones are created, so setting the same provider again
    // rebuilds its queues.
    if (m_queryQueueProvider) m_queryQueueProvider->DestroyQueues();
    m_queryQueueProvider = provider;
    provider->SetWorld(this);
    provider->CreateQueues();
}

void World::SetVisualDebugServer(VisualDebugServer *server) {
    // The world's own server is stopped when another server or null replaces it; passing that same
    // server again keeps it running.
    if (m_ownsVisualDebugServer && server != m_visualDebugServer) StopVisualDebug();
    m_visualDebugServer = server;
    if (m_displayListManager) m_displayListManager->SetVisualDebugServer(server);
}

void World::StopVisualDebug() {
    if (!m_visualDebugServer) return;
    // The display lists and the global log are detached only if they use this server, and before
    // it is deleted, so neither keeps a dangling pointer. One attached elsewhere is left alone.
    if (m_displayListManager && m_displayListManager->GetVisualDebugServer() == m_visualDebugServer)
        m_displayListManager->SetVisualDebugServer(nullptr);
    Log *log = Log::GetGlobalLog();
    if (log && log->GetVisualDebugServer() == m_visualDebugServer) log->SetVisualDebugServer(nullptr);
    VisualDebugServer *server = m_visualDebugServer;
    m_visualDebugServer = nullptr;
    m_sentLastFrame = 0;
    // A server set by the caller is only forgotten, neither stopped nor deleted.
    if (m_ownsVisualDebugServer) {
        m_ownsVisualDebugServer = false;
        server->Stop();
        delete server;
    }
}

int World::StartVisualDebug(const VisualDebugServerConfig &config) {
    // A server already set is started as it is and keeps its owner; the flag is raised only for
    // one created here. After a failed start that server stays, and the next call reuses it.
    if (!m_visualDebugServer) {
        m_visualDebugServer = new VisualDebugServer();
        m_ownsVisualDebugServer = true;
    }
    if (!m_visualDebugServer->Start(config)) return 0;
    m_visualDebugServer->SetOwnerThreadId(m_ownerThreadId);
    m_sentLastFrame = 0;
    if (m_displayListManager) m_displayListManager->SetVisualDebugServer(m_visualDebugServer);
    Log *log = Log::GetGlobalLog();
    if (log && !log->GetVisualDebugServer()) {
        VisualDebugServer::InstallLogForwarder();
        log->SetVisualDebugServer(m_visualDebugServer);
    }
    return 1;
}

void World::PushTagVolume(TagVolumeList &list, TagVolume *volume) {
    PushWorldElement(list, volume);
}

void World::TakeTagVolume(TagVolumeList &list, TagVolume *volume) {
    TakeWorldElement(list, volume);
}

void World::RemoveTagVolumesOf(TagVolumeList &list) {
    while (!list.IsEmpty()) {
        // This reference keeps the volume alive when its removal drops the one held by the list.
        Ptr<TagVolume> volume = list[0];
        bool reported = false;
        if (volume->GetWorldRequest() == TagVolumeWorldRequest_Remove) {
            OSTRA_LOG_ERROR("Error in TagVolume management.");
            reported = true;
        }
        volume->RemoveFromWorld();
        // Another volume at the front means this one has left and the loop can go on. With A and B
        // in the list, A's departure brings B to index 0. If A is still there it is forced out
        // below, so the loop cannot stall on it.
        if (list.IsEmpty() || list[0] != volume) continue;
        // Still first: its removal waits for an integration that will not come. It leaves now,
        // as a cancelled integration would let it.
        if (!reported) OSTRA_LOG_ERROR("Error in TagVolume management.");
        // Taken out of the list first, as LeaveWorldAtOnce expects a volume that is no longer
        // listed.
        TakeTagVolume(list, volume.Get());
        volume->LeaveWorldAtOnce();
    }
}

void World::RemoveAllTagVolumes() {
    if (m_tagVolumesToIntegrate.IsEmpty() && m_integratedTagVolumes.IsEmpty() &&
        m_tagVolumesToDeIntegrate.IsEmpty())
        return;
    // A running integration is abandoned first, so that the volumes are back at rest.
    if (m_databaseUpdateManager && m_databaseUpdateManager->GetStep() >= 6 &&
        m_databaseUpdateManager->GetStep() <= 10)
        m_databaseUpdateManager->ProcessCurrentStep();
    RemoveTagVolumesOf(m_tagVolumesToIntegrate);
    RemoveTagVolumesOf(m_integratedTagVolumes);
}

void World::RemoveAllElements() {
    // Tag volumes go first, while the databases still hold their data; clearing the databases
    // comes after the elements have left.
    RemoveAllTagVolumes();
    for (Database *database : m_databases)
        if (database) database->RemoveAllBots();
    // Each of these loops ends only because RemoveFromWorld takes the element out of its list. The
    // temporary Ptr keeps the element alive during the call.
    while (!m_pointsOfInterest.IsEmpty())
        Ptr<PointOfInterest>(m_pointsOfInterest[0])->RemoveFromWorld();
    while (!m_cylinderObstacles.IsEmpty())
        Ptr<CylinderObstacle>(m_cylinderObstacles[0])->RemoveFromWorld();
    while (!m_boxObstacles.IsEmpty())
        Ptr<BoxObstacle>(m_boxObstacles[0])->RemoveFromWorld();
    ClearDatabases();
    ClearQueryQueues();
    if (m_collisionWorld) m_collisionWorld->Clear();
}

void World::ClearDatabases() {
    // The update manager goes first, so that its current step does not run on over emptied
    // databases.
    if (m_databaseUpdateManager) m_databaseUpdateManager->ProcessCurrentStep();
    for (Database *database : m_databases)
        if (database) database->Clear();
}

void World::ClearDatabase(u32 index) {
    // An index past the end returns before the update manager is touched.
    if (index >= m_databases.GetSize()) return;
    if (m_databaseUpdateManager) m_databaseUpdateManager->ProcessCurrentStep();
    if (m_databases[index]) m_databases[index]->Clear();
}

void World::ClearQueryQueues() {
    // The update manager waits for its queued queries to report back; cleared, they never would.
    // Its running update is brought to its end (or its integration cancelled) first.
    if (m_databaseUpdateManager && m_databaseUpdateManager->GetStep() != 0)
        m_databaseUpdateManager->ProcessCurrentStep();
    for (Ptr<QueryQueueArray> &array : m_queryQueueArrays)
        array->Clear();
}

u32 World::GetPendingQueryCount() const {
    u32 count = 0;
    for (const Ptr<QueryQueueArray> &array : m_queryQueueArrays)
        count += array->GetPendingQueryCount();
    return count;
}

void World::ReleaseQueryResources() {
    // Only steps 6 to 10 are handled here. If the manager is still at a step other than 0
    // afterwards, ClearQueryQueues processes it once more.
    if (m_databaseUpdateManager && m_databaseUpdateManager->GetStep() >= 6 &&
        m_databaseUpdateManager->GetStep() <= 10)
        m_databaseUpdateManager->ProcessCurrentStep();
    ClearQueryQueues();
    // The queues must already be empty here, since a query still waiting or running could hold
    // working memory.
    for (Ptr<QueryQueueArray> &array : m_queryQueueArrays)
        array->ClearAndCheckWorkingMemory();
    for (Database *database : m_databases) {
        if (!database) continue;
        database->m_workingMemory.CheckAllBuffersReleased();
        // A bot without a computation waiting does nothing.
        for (uptr i = 0; i < database->m_bots.GetSize(); ++i)
            database->m_bots[i]->CancelPathComputation();
    }
}

} // namespace Ostra
