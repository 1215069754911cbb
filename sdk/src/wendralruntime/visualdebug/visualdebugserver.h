#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

class BlobHandler;

// The sending side of the visual-debug server, which the navigation objects call. The transport to
// the remote viewer derives from it; without one the server is never connected and sends nothing.
class VisualDebugServer {
public:
    virtual ~VisualDebugServer() = default;

    // True when the server may send now; the enabled flag is tested first.
    bool IsConnected() const { return m_enabled && IsTransportConnected(); }
    bool IsStarted() const { return m_started; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

    // Queues the handler's blob; the server takes its own reference for as long as it needs one.
    // False when the blob was not taken.
    virtual bool SendBlob(BlobHandler &) { return false; }

protected:
    virtual bool IsTransportConnected() const { return false; }

    bool m_enabled = true;
    bool m_started = false;
};

} // namespace Ostra
