#pragma once

#include "wendralruntime/containers/array.h"

namespace Ostra {

class Database;
class DisplayListManager;
class VisualDebugServer;
class WorldElementRegistry;

// The navigation world as its elements reach it so far: the registry that gives them their ids and
// the visual-debug server they send to, its display-list manager and its databases in index order.
// They belong to whoever runs the world; any may be absent.
class World {
public:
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

private:
    WorldElementRegistry *m_elementRegistry = nullptr;
    VisualDebugServer *m_visualDebugServer = nullptr;
    DisplayListManager *m_displayListManager = nullptr;
    Array<Database *> m_databases;
};

} // namespace Ostra
