#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/visualsystem/displaylist.h"

namespace Ostra {

class VisualDebugServer;

// Hands out pooled display lists to scopes and takes them back when they are committed. The pool
// only grows; lists go back to the heap with the manager.
class DisplayListManager : public HeapAllocated {
public:
    explicit DisplayListManager(VisualDebugServer *server = nullptr) : m_server(server) {}
    DisplayListManager(const DisplayListManager &) = delete;
    DisplayListManager &operator=(const DisplayListManager &) = delete;
    virtual ~DisplayListManager();

    VisualDebugServer *GetVisualDebugServer() const { return m_server; }
    void SetVisualDebugServer(VisualDebugServer *server) { m_server = server; }
    // A server that is started and connected.
    bool IsVisualDebugConnected() const;

    // The first list without a scope, or a new one; null when the heap refuses.
    DisplayList *GetFreeDisplayList();
    // 1, 2, ... up to 0xFFFFFFFD, then 0 again: -1 and -2 are never given out.
    i32 GenerateDisplayListId();
    // Takes the list's shapes and texts; they are emptied, the name, ids and flags stay. An empty list
    // costs nothing. The blob that carries a list to the viewer is written by the sending side.
    virtual void CommitDisplayList(DisplayList &list);

    u32 GetPoolSize() const { return u32(m_lists.GetSize()); }

private:
    VisualDebugServer *m_server = nullptr;
    u32 m_listIdCounter = 0;
    Array<DisplayList *> m_lists;
};

} // namespace Ostra
