#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/threads/lock.h"

namespace Ostra {

class Database;
class DatabaseUpdateManager;
class DisplayListManager;
class IQuery;
class TagVolume;
class VisualDebugServer;
class WorkingMemory;
class WorldElementRegistry;

// The navigation world as its elements reach it so far: the registry that gives them their ids and
// the visual-debug server they send to, its display-list manager and its databases in index order.
// They belong to whoever runs the world; any may be absent.
class World {
public:
    using TagVolumeList = Array<Ptr<TagVolume>>;

    World();
    ~World();
    World(const World &) = delete;
    World &operator=(const World &) = delete;

    WorldElementRegistry *GetWorldElementRegistry() const { return m_elementRegistry; }
    VisualDebugServer *GetVisualDebugServer() const { return m_visualDebugServer; }
    void SetWorldElementRegistry(WorldElementRegistry *registry) { m_elementRegistry = registry; }
    void SetVisualDebugServer(VisualDebugServer *server) { m_visualDebugServer = server; }
    DisplayListManager *GetDisplayListManager() const { return m_displayListManager; }
    void SetDisplayListManager(DisplayListManager *manager) { m_displayListManager = manager; }

    u32 GetDatabaseCount() const { return u32(m_databases.GetSize()); }
    // Null at or past the count.
    Database *GetDatabase(u32 index) const {
        return index < m_databases.GetSize() ? m_databases[index] : nullptr;
    }
    void AddDatabase(Database *database) { m_databases.PushBack(database); }

    // Counts the world updates; the databases take it at every update of their data.
    u32 GetUpdateStamp() const { return m_updateStamp; }
    void SetUpdateStamp(u32 stamp) { m_updateStamp = stamp; }
    DatabaseUpdateManager *GetDatabaseUpdateManager() const { return m_databaseUpdateManager; }
    void SetDatabaseUpdateManager(DatabaseUpdateManager *manager) { m_databaseUpdateManager = manager; }

    // Tag volumes on their way in, in, and on their way out; moved by their own transitions.
    TagVolumeList m_tagVolumesToIntegrate;
    TagVolumeList m_integratedTagVolumes;
    TagVolumeList m_tagVolumesToDeIntegrate;
    // Takes the volume out of the list, the last entry moving into its place; nothing when absent.
    static void TakeTagVolume(TagVolumeList &list, TagVolume *volume);

    // Queries handed to another thread, by queue index (2 "DynamicNavMesh"). Each queue is a locked
    // list that whoever serves it drains with ProcessAsyncQueries. A query already in a queue is
    // refused; cancelling one that waits drops it (process status 3), and one in no queue is refused.
    static constexpr u32 AsyncQueueCount = 4;
    bool PushAsyncQuery(IQuery *query, u32 queueIndex);
    void CancelAsyncQuery(IQuery *query);
    // Runs every query waiting in the queue to its end on the calling thread, in push order, then
    // tells its done observer; the number processed.
    u32 ProcessAsyncQueries(u32 queueIndex, WorkingMemory *workingMemory);
    u32 GetAsyncQueryCount(u32 queueIndex);

private:
    WorldElementRegistry *m_elementRegistry = nullptr;
    VisualDebugServer *m_visualDebugServer = nullptr;
    DisplayListManager *m_displayListManager = nullptr;
    Array<Database *> m_databases;
    u32 m_updateStamp = 0;
    DatabaseUpdateManager *m_databaseUpdateManager = nullptr;
    Lock m_asyncQueryLock;
    Array<Ptr<IQuery>> m_asyncQueries[AsyncQueueCount];
};

} // namespace Ostra
