#pragma once

#include "wendralruntime/base/refcount.h"

namespace Ostra {

class VisualDebugServer;
class World;

// The base of every object of a navigation world: its id in the world's element registry and its
// visual-debug state.
class WorldElement : public RefCountImpl {
public:
    static constexpr u32 NoRegistryIndex = 0xFFFFFFFFu;

    ~WorldElement() override = default;
    virtual u32 GetType() const = 0;
    virtual const char *GetTypeName() const = 0;
    virtual void DoSendVisualDebug(VisualDebugServer *server, u32 sendMode) {}

    // Sends everything again at the next visual-debug frame.
    void ForceSendAllVisualDebug() { m_forceSendAll = true; }
    bool IsForceSendAllPending() const { return m_forceSendAll; }

    u32 GetRegistryIndex() const { return m_registryIndex; }
    void SetRegistryIndex(u32 index) { m_registryIndex = index; }

protected:
    World *m_world = nullptr;
    u32 m_registryIndex = NoRegistryIndex;
    i32 m_visualDebugLevel = 1;
    i32 m_lastSentLevel = -1;
    bool m_forceSendAll = true;
    void *m_userData = nullptr;
};

} // namespace Ostra
