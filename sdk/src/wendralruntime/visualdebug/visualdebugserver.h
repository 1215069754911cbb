#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/blob/blobtypemap.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

// The sending side of the visual-debug server, which the navigation objects call. The transport to
// the remote viewer derives from it; without one the server is never connected and sends nothing.
// It keeps one blob handler per blob type, made on first use, into which each send is built.
class VisualDebugServer {
public:
    VisualDebugServer() = default;
    VisualDebugServer(const VisualDebugServer &) = delete;
    VisualDebugServer &operator=(const VisualDebugServer &) = delete;
    virtual ~VisualDebugServer();

    // True when the server may send now; the enabled flag is tested first.
    bool IsConnected() const { return m_enabled && IsTransportConnected(); }
    bool IsStarted() const { return m_started; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

    // Queues the handler's blob; the server takes its own reference for as long as it needs one.
    // False when the blob was not taken.
    virtual bool SendBlob(BlobHandler &) { return false; }
    // Sets a named statistic of the group, sent with the frame.
    virtual void SetStatValue(const char *name, float value, const char *statGroup) {}
    virtual void SetStatValue(const char *name, u32 value, const char *statGroup) {}
    // A timing: its current, average, maximum and minimum values.
    virtual void SetStatValue(const char *name, float current, float average, float maximum, float minimum,
                              const char *statGroup) {}

    // The handler kept for blobs of type T; null when the type's name space or category is not
    // registered (the map has no slot for it).
    template <typename T> BlobHandler *GetBlobHandler() {
        if (BlobHandler *handler = m_handlerMap.Find(BlobTypeTraits<T>::typeId)) return handler;
        Ptr<BlobHandler> created;
        created.Adopt(new TypedBlobHandler<T>());
        return created && InsertAndKeep(BlobTypeTraits<T>::typeId, created.Get()) ? created.Get() : nullptr;
    }
    // Builds a blob into its type's handler and sends it; false when it could not be built or sent.
    template <typename Root> bool BuildAndSend(BlobBuilder<Root> &builder) {
        BlobHandler *handler = GetBlobHandler<Root>();
        return handler && builder.Build(*handler) && SendBlob(*handler);
    }

protected:
    virtual bool IsTransportConnected() const { return false; }

    bool m_enabled = true;
    bool m_started = false;

private:
    // Puts the handler in the map and keeps one more reference to it; false when the map refuses.
    bool InsertAndKeep(BlobTypeId id, BlobHandler *handler);

    BlobTypeMap<BlobHandler> m_handlerMap;
    Array<Ptr<BlobHandler>> m_handlers;
};

} // namespace Ostra
