#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

class VisualDebugServer;
class World;

// The base of every object of a navigation world: its place in its owner's collection, its id in
// the world's element registry, and how much it sends to the visual-debug server each frame.
class WorldElement : public RefCountImpl {
public:
    static constexpr u32 NoRegistryIndex = 0xFFFFFFFFu;

    // What a send must cover.
    enum SendKind : u32 {
        SendKind_Changes = 0,      // the level is unchanged: only what changed
        SendKind_LevelChanged = 1, // the level changed between two non-zero levels
        SendKind_Everything = 2,   // first send, after level 0, or forced
    };

    ~WorldElement() override = default;
    virtual u32 GetType() const = 0;
    virtual const char *GetTypeName() const = 0;
    // The element's own send; the base sends nothing.
    virtual void DoSendVisualDebug(VisualDebugServer *server, u32 sendKind) {}

    // Once per visual-debug frame: sends at the kind the level history calls for. Level 0 sends
    // nothing and keeps a pending forced send.
    void SendVisualDebug(VisualDebugServer *server);
    // Sends everything again at the next visual-debug frame.
    void ForceSendAllVisualDebug() { m_forceSendAll = true; }
    bool IsForceSendAllPending() const { return m_forceSendAll; }

    // Takes an id from the world's registry (when there is one) and asks for a full send.
    void RegisterInWorld();
    // Tells the viewer to drop the element's data (when the world has a server), then leaves the
    // registry.
    void UnregisterFromWorld();
    // At level 2 sends where the detailed display goes; once back at level 1 after 2, removes it.
    // The send result, or the level when nothing was sent.
    i32 SendLodMaxBlob(VisualDebugServer *server, const Vec3f &position);

    World *GetWorld() const { return m_world; }
    void SetWorld(World *world) { m_world = world; }
    // The element id given by the registry; NoRegistryIndex while not registered.
    u32 GetRegistryIndex() const { return m_registryIndex; }
    void SetRegistryIndex(u32 index) { m_registryIndex = index; }
    i32 GetCollectionIndex() const { return m_collectionIndex; }
    void SetCollectionIndex(i32 index) { m_collectionIndex = index; }
    i32 GetVisualDebugLevel() const { return m_visualDebugLevel; }
    void SetVisualDebugLevel(i32 level) { m_visualDebugLevel = level; }
    i32 GetLastSentLevel() const { return m_lastSentLevel; }
    void *GetUserData() const { return m_userData; }
    void SetUserData(void *data) { m_userData = data; }

protected:
    World *m_world = nullptr;
    i32 m_collectionIndex = -1;
    u32 m_registryIndex = NoRegistryIndex;
    i32 m_visualDebugLevel = 1;
    i32 m_lastSentLevel = -1;
    bool m_forceSendAll = true;
    void *m_userData = nullptr;
};

} // namespace Ostra
