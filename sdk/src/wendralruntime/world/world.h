#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

class VisualDebugServer;
class WorldElementRegistry;

// The navigation world as its elements reach it so far: the registry that gives them their ids and
// the visual-debug server they send to. Both belong to whoever runs the world; either may be absent.
class World {
public:
    WorldElementRegistry *GetWorldElementRegistry() const { return m_elementRegistry; }
    VisualDebugServer *GetVisualDebugServer() const { return m_visualDebugServer; }
    void SetWorldElementRegistry(WorldElementRegistry *registry) { m_elementRegistry = registry; }
    void SetVisualDebugServer(VisualDebugServer *server) { m_visualDebugServer = server; }

private:
    WorldElementRegistry *m_elementRegistry = nullptr;
    VisualDebugServer *m_visualDebugServer = nullptr;
};

} // namespace Ostra
