#pragma once

#include "wendralruntime/base/refcount.h"

namespace Ostra {

// The one narrow interface through which the transport reaches the network or a capture file.
// The data socket is the connected stream or the datagram socket; the listener is the listening
// or receiving socket. The stored address is the one Bind, Connect and SendBroadcast use, and the
// last peer's after Accept and ReceiveBroadcast.
class SocketInterface : public HeapAllocated {
public:
    virtual ~SocketInterface() = default;
    virtual bool CreateStream(bool listener) = 0;
    // A receiver's socket is also its listener.
    virtual bool CreateDatagram(bool sender) = 0;
    virtual bool Bind() = 0;
    virtual bool Listen(i32 backlog) = 0;
    virtual bool Connect() = 0;
    // A negative timeout waits without limit.
    virtual bool Accept(i32 timeoutMs) = 0;
    // Bytes moved; 0 when the call would block; -1 on an error or without a data socket.
    virtual i32 Send(const void *bytes, i32 count) = 0;
    // Send, told whether more bytes of the same packet follow at once, so that the stream may go
    // in fewer segments; the bytes on the stream are the same.
    virtual i32 SendPart(const void *bytes, i32 count, bool /*moreFollows*/) { return Send(bytes, count); }
    virtual i32 Receive(void *buffer, i32 size) = 0;
    virtual i32 SendBroadcast(const void *bytes, i32 count) = 0;
    // The sender's address replaces the stored address.
    virtual i32 ReceiveBroadcast(void *buffer, i32 size) = 0;
    // Stored address: the bind address (SetBindAddress), port.
    virtual void SetListenPort(u16 port) = 0;
    // Stored address: 255.255.255.255, port.
    virtual void SetBroadcastPort(u16 port) = 0;
    // Stored address: a dotted IPv4 text (no name lookup), port.
    virtual void SetAddress(u16 port, const char *dottedAddress) = 0;
    virtual void SetBlocking(bool blocking) = 0;
    virtual void SetBroadcast(bool allow) = 0;
    // Port and IPv4 address (host order) of the stored address, and its host name when a buffer
    // is given; answers the stored address. The out address reads 127.0.0.1 for this machine.
    virtual u32 GetName(u16 *port, u32 *address, char *name, u32 nameSize) = 0;
    // A linger above 0 lets the peer's last bytes drain for up to that long first.
    virtual bool Shutdown(i32 lingerMs) = 0;
    virtual bool Startup() = 0;
    virtual void Cleanup() = 0;
    virtual i32 GetLastError() = 0;
    virtual bool IsValid() = 0;
    virtual bool IsListening() = 0;
    virtual bool ShutdownListener(i32 lingerMs) = 0;
    // True when the transport must stop (a capture file full or used up).
    virtual bool CheckAbort() = 0;
    // The local address SetListenPort binds to (IPv4, host order). The owner configures it; the
    // network implementation starts on 127.0.0.1, never on every interface unasked.
    virtual void SetBindAddress(u32) {}
    // Waits at most the time-out until the data socket has bytes to read, takes bytes again (when
    // asked) or Wake is called. False when this implementation cannot wait so: the caller then
    // waits its own way.
    virtual bool WaitForActivity(bool /*forWrite*/, i32 /*timeoutMs*/) { return false; }
    // Ends a WaitForActivity at once, or the next one; any thread may call it.
    virtual void Wake() {}
};

// Makes and deletes socket implementations. Wherever a factory may be given, none means the
// default one, which makes network sockets.
class SocketImplFactory : public HeapAllocated {
public:
    virtual ~SocketImplFactory() = default;
    virtual SocketInterface *Create(i32 kind) = 0;
    virtual void Destroy(SocketInterface *socket) = 0;

    static SocketImplFactory &GetDefault();
};

} // namespace Ostra
