#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/pathfollower/avoidanceworkspace.h"
#include "wendralruntime/world/worldprofiling.h"

#include <atomic>

namespace Ostra {

class AttributesManager;
class BoxObstacle;
class CollisionWorld;
class CylinderObstacle;
class Database;
class DatabaseBinding;
class DatabaseUpdateManager;
class DisplayListManager;
class IQuery;
class IQueryQueueProvider;
class NavigationProfile;
class PointOfInterest;
class QueryQueueArray;
class SpatializationUpdater;
class TagVolume;
class VisualDebugServer;
struct VisualDebugServerConfig;
class WorldElementRegistry;

// One navigation world: its databases, the elements added to it, its navigation profiles and query
// queues, and the machinery its once-a-frame Update drives (the database update manager, the
// spatialization of moving elements, path following and the visual-debug sends). Everything of a
// world runs on the thread that updates it; only the worker-thread queues are processed elsewhere,
// between two updates.
class World {
public:
    using TagVolumeList = Array<Ptr<TagVolume>>;
    using QueryQueueArrayList = Array<Ptr<QueryQueueArray>>;
    static constexpr u32 RefusedProfile = 0xFFFFFFFFu;

    // A world of databaseCount databases with every part of its own. The visual-debug server is the
    // caller's (SetVisualDebugServer).
    explicit World(u32 databaseCount);
    // A world assembled by hand, for fixtures and tools: its query queues, profiles and profiling,
    // but no databases, element registry, update manager or display-list manager of its own; the
    // caller sets the ones it needs and keeps them.
    World();
    ~World();
    World(const World &) = delete;
    World &operator=(const World &) = delete;

    // --- Configuration
    // The profile's index, or RefusedProfile (the caller keeps its reference) when its traverse
    // logic still declares a removed function.
    u32 AddNavigationProfile(NavigationProfile *profile);
    u32 GetNavigationProfileCount() const { return u32(m_navigationProfiles.GetSize()); }
    NavigationProfile *GetNavigationProfile(u32 index) const {
        return index < m_navigationProfiles.GetSize() ? m_navigationProfiles[index].Get() : nullptr;
    }
    // Null changes nothing. The current provider's queues go first.
    void SetQueryQueueProvider(IQueryQueueProvider *provider);
    IQueryQueueProvider *GetQueryQueueProvider() const { return m_queryQueueProvider.Get(); }

    // Creates the world's own server when it has none and starts it; 0 when the start failed (the
    // stopped server stays for the next start). The global log forwards to it unless it has one.
    int StartVisualDebug(const VisualDebugServerConfig &config);
    // Detaches the visual-debug server from the world, its display lists and the global log; the
    // world's own server is stopped and freed.
    void StopVisualDebug();
    // Every element out of the world, the databases cleared, the queues emptied.
    void RemoveAllElements();

    // --- The frame
    void Update(float timeStep);
    // False when the query is already queued or no queue takes it: nobody will run it.
    bool PushAsyncQuery(IQuery *query, u32 queueIndex, void *extra = nullptr);
    void CancelAsyncQuery(IQuery *query);
    // From the user's own thread between two updates; refused while an update runs.
    void ProcessQueuesInWorkerThread();
    void ProcessQueuesInWorldUpdate();
    void FlushQueries();
    void UpdateDatabases();
    void UpdateSpatializations();
    void UpdateBotsPathFollowing(float timeStep);
    void SendVisualDebugData(float timeStep);
    // The update's whole time and its time without the visual debug data, then the frame's statistics.
    void RecordUpdateTime(float milliseconds);
    void ProcessMainThreadQueueCommands();
    void ProcessWorkerThreadQueueCommands();
    void ClearQueryQueues();
    // Commands waiting plus queries in every queue of every array.
    u32 GetPendingQueryCount() const;
    // The update manager's current step, then every database (or the one at the index) cleared.
    void ClearDatabases();
    void ClearDatabase(u32 index);
    // Stitching finished, queues cleared and their working memory checked, then every database's,
    // and the bots' pending path computations cancelled.
    void ReleaseQueryResources();

    // --- Access
    WorldElementRegistry *GetWorldElementRegistry() const { return m_elementRegistry; }
    VisualDebugServer *GetVisualDebugServer() const { return m_visualDebugServer; }
    void SetWorldElementRegistry(WorldElementRegistry *registry) { m_elementRegistry = registry; }
    // The server stays the caller's; the display lists follow it.
    void SetVisualDebugServer(VisualDebugServer *server);
    DisplayListManager *GetDisplayListManager() const { return m_displayListManager; }
    void SetDisplayListManager(DisplayListManager *manager) { m_displayListManager = manager; }

    u32 GetDatabaseCount() const { return u32(m_databases.GetSize()); }
    // Null at or past the count.
    Database *GetDatabase(u32 index) const {
        return index < m_databases.GetSize() ? m_databases[index] : nullptr;
    }
    // For a world assembled by hand; the database stays the caller's.
    void AddDatabase(Database *database) { m_databases.PushBack(database); }
    DatabaseBinding *GetDatabaseBinding() const { return m_databaseBinding.Get(); }

    // The frame index: 0 at construction, +1 at the start of every update. The databases take it
    // at every update of their data.
    u32 GetUpdateStamp() const { return m_frameIndex; }
    u32 GetFrameIndex() const { return m_frameIndex; }
    void SetUpdateStamp(u32 stamp) { m_frameIndex = stamp; }
    DatabaseUpdateManager *GetDatabaseUpdateManager() const { return m_databaseUpdateManager; }
    void SetDatabaseUpdateManager(DatabaseUpdateManager *manager) { m_databaseUpdateManager = manager; }

    QueryQueueArrayList &GetQueryQueueArrays() { return m_queryQueueArrays; }
    const QueryQueueArrayList &GetQueryQueueArrays() const { return m_queryQueueArrays; }
    WorldProfiling &GetProfiling() { return m_profiling; }
    // The world's statistic groups; null for a world assembled by hand.
    AttributesManager *GetAttributesManager() const { return m_attributesManager; }
    CollisionWorld *GetCollisionWorld() const { return m_collisionWorld.Get(); }
    AvoidanceWorkspace &GetAvoidanceWorkspace() { return m_avoidanceWorkspace; }
    bool IsUpdateInProgress() const { return m_updateInProgress.load(std::memory_order_acquire); }
    bool HasSentLastFrame() const { return m_sentLastFrame != 0; }
    u64 GetOwnerThreadId() const { return m_ownerThreadId; }
    u32 GetShortcutTrajectoryUpdatePeriod() const { return m_shortcutTrajectoryUpdatePeriod; }

    // Obstacles in the world, in the order they were added (a removal moves the last one up).
    Array<Ptr<CylinderObstacle>> m_cylinderObstacles;
    Array<Ptr<BoxObstacle>> m_boxObstacles;
    Array<Ptr<PointOfInterest>> m_pointsOfInterest;
    // Tag volumes on their way in, in, and on their way out; moved by their own transitions.
    TagVolumeList m_tagVolumesToIntegrate;
    TagVolumeList m_integratedTagVolumes;
    TagVolumeList m_tagVolumesToDeIntegrate;
    // Appends the volume, which keeps its index in the list.
    static void PushTagVolume(TagVolumeList &list, TagVolume *volume);
    // Takes the volume out of the list, the last entry moving into its place and taking its index;
    // nothing when absent.
    static void TakeTagVolume(TagVolumeList &list, TagVolume *volume);

private:
    // The parts every world has, whether built whole or by hand.
    void ConstructCommon();
    void RemoveAllTagVolumes();
    void RemoveTagVolumesOf(TagVolumeList &list);
    // Times f into the slot (set to 0 first).
    template <typename F> void Timed(u32 slot, F f);

    Array<Ptr<NavigationProfile>> m_navigationProfiles;
    u32 m_frameIndex = 0;
    u32 m_shortcutTrajectoryUpdatePeriod = 1;
    Array<Database *> m_databases; // counted while the world owns them
    bool m_ownsParts = false;
    Ptr<DatabaseBinding> m_databaseBinding;
    Ptr<CollisionWorld> m_collisionWorld;
    QueryQueueArrayList m_queryQueueArrays;
    SpatializationUpdater *m_spatializationUpdater = nullptr;
    Ptr<NavigationProfile> m_defaultNavigationProfile;
    VisualDebugServer *m_visualDebugServer = nullptr;
    bool m_ownsVisualDebugServer = false;
    u8 m_sentLastFrame = 0;
    DisplayListManager *m_displayListManager = nullptr;
    WorldElementRegistry *m_elementRegistry = nullptr;
    AttributesManager *m_attributesManager = nullptr;
    WorldProfiling m_profiling;
    DatabaseUpdateManager *m_databaseUpdateManager = nullptr;
    AvoidanceWorkspace m_avoidanceWorkspace;
    Ptr<IQueryQueueProvider> m_queryQueueProvider;
    // Read by the worker thread's processing while the update thread sets it.
    std::atomic<bool> m_updateInProgress{false};
    // Worker-thread processing under way; an update that starts meanwhile waits for its end.
    std::atomic<u32> m_workerProcessing{0};
    u64 m_ownerThreadId = 0;
};

} // namespace Ostra
