#pragma once

#include "wendralruntime/visualdebug/transport/socketinterface.h"

namespace Ostra {

class Lock;
class String;

// The connection's socket: serves (CreateServer) or connects (CreateClient). Connect, listen and
// close run under the owner's lock when one is installed; sends and receives never take it.
class OrbSocket : public HeapAllocated {
public:
    // With initLibrary the network library is started now and released at destruction.
    OrbSocket(bool initLibrary, SocketImplFactory *factory);
    ~OrbSocket();
    OrbSocket(const OrbSocket &) = delete;
    OrbSocket &operator=(const OrbSocket &) = delete;

    void SetLock(Lock *lock) { m_lock = lock; }

    // Each appends what happened to message when one is given.
    bool CreateClient(const char *dottedAddress, u16 port, String *message);
    bool CreateServer(u16 port, String *message);
    // A client is connected already; a server waits for one peer.
    bool Accept(i32 timeoutMs);
    void Close(i32 lingerMs);

    // Any negative result reads -1.
    // moreFollows: more bytes of the same packet come with the next send (SocketInterface::SendPart).
    i32 Send(const void *bytes, i32 count, bool moreFollows = false);
    i32 Receive(void *buffer, i32 size);
    // Whether the data socket still takes writes (a send of no bytes).
    bool CanSend();
    bool IsValid();
    bool IsListening();
    void SetBlocking(bool blocking);
    bool CheckAbort();
    // The implementation's wait for the data socket (SocketInterface::WaitForActivity); false
    // when it has none.
    bool WaitForActivity(bool forWrite, i32 timeoutMs) {
        return m_impl && m_impl->WaitForActivity(forWrite, timeoutMs);
    }
    void Wake() {
        if (m_impl) m_impl->Wake();
    }
    bool IsServer() const { return m_server; }

    bool Startup();
    void Cleanup();
    bool Shutdown(i32 lingerMs);

    SocketInterface *GetImpl() const { return m_impl; }

private:
    SocketImplFactory *m_factory;
    SocketInterface *m_impl;
    Lock *m_lock = nullptr;
    bool m_server = false;
    bool m_initLibrary;
};

// The datagram socket of announcements: a sender broadcasts, a receiver listens on a port.
class OrbBroadcastSocket : public HeapAllocated {
public:
    OrbBroadcastSocket(bool initLibrary, SocketImplFactory *factory);
    ~OrbBroadcastSocket();
    OrbBroadcastSocket(const OrbBroadcastSocket &) = delete;
    OrbBroadcastSocket &operator=(const OrbBroadcastSocket &) = delete;

    bool InitBroadcast(u16 port, bool sender);
    void CloseBroadcast();
    i32 SendBroadcast(const void *bytes, i32 count);
    i32 ReceiveBroadcast(void *buffer, i32 size);
    u32 GetName(u16 *port, u32 *address, char *name, u32 nameSize);
    bool IsValid();

    SocketInterface *GetImpl() const { return m_impl; }

private:
    SocketImplFactory *m_factory;
    SocketInterface *m_impl;
    bool m_initLibrary;
};

} // namespace Ostra
