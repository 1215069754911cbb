#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/visualsystem/displaylist.h"
#include "wendralruntime/visualsystem/displaylistblob.h"

namespace Ostra {

class IVisualGeometry;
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
    // Writes the list's blob, sends it to a started and connected server, keeps a copy while a local
    // geometry is set, then empties the list's shapes and texts; name, ids and flags stay. An empty
    // list costs nothing.
    virtual void CommitDisplayList(DisplayList &list);
    // Ends a persistent list on the viewer; -1 or no server sends nothing.
    void RemoveDisplayList(i32 listId);
    void RemoveDisplayListFromName(const char *name, const char *group, u32 elementId);

    // Takes a reference on the geometry and releases the old one; null stops the local copies.
    void SetVisualGeometry(IVisualGeometry *geometry);
    IVisualGeometry *GetVisualGeometry() const { return m_geometry; }
    void ClearLocalBuffer() { m_localBuffer.ClearAndRelease(); }
    // The blob of the local buffer's record at offset, which moves past it; null at the end.
    const DisplayListBlob *GetNextLocalBlob(uptr &offset) const;
    // Draws the local buffer's lists into the local geometry, when there is one.
    void BuildLocalGeometry();
    // Records {u32 size, blob bytes}, one per commit, in commit order.
    const Array<u8> &GetLocalBuffer() const { return m_localBuffer; }
    // The blob of the last commit.
    const BlobHandler &GetBlobHandler() const { return m_blobHandler; }

    u32 GetPoolSize() const { return u32(m_lists.GetSize()); }

private:
    VisualDebugServer *m_server = nullptr;
    u32 m_listIdCounter = 0;
    TypedBlobHandler<DisplayListBlob> m_blobHandler;
    Array<DisplayList *> m_lists;
    Array<u8> m_localBuffer;
    IVisualGeometry *m_geometry = nullptr;
};

} // namespace Ostra
