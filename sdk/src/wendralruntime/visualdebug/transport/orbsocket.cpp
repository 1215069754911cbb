/*
 * Wraps a platform socket made by a factory in two classes, one for a stream connection and one
 * for datagrams. Each creates its implementation once and keeps it until destruction, so closing
 * ends the sockets but not the object. A server goes through CreateServer and then Accept before
 * bytes can flow, while a client is ready after CreateClient. Without an implementation, calls
 * fail with false, -1 or 0 or do nothing.
 */
#ifdef WENDRAL_DEV
#include "wendralruntime/visualdebug/transport/orbsocket.h"

#include "wendralruntime/strings/string.h"
#include "wendralruntime/threads/lock.h"

#include <cstdarg>
#include <cstdio>

namespace Ostra {

namespace {
void Report(String *message, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Report(String *message, const char *format, ...) {
    // Callers may pass no string. Text beyond 255 characters is cut off, and what the string
    // already holds stays in front.
    if (!message) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    message->AppendString(text);
}

SocketImplFactory &FactoryOrDefault(SocketImplFactory *factory) {
    return factory ? *factory : SocketImplFactory::GetDefault();
}
} // namespace

// m_factory is declared before m_impl, so it is already set when Create runs. The same factory
// destroys the implementation later and must therefore outlive this object.
OrbSocket::OrbSocket(bool initLibrary, SocketImplFactory *factory)
    : m_factory(&FactoryOrDefault(factory)), m_impl(m_factory->Create(0)), m_initLibrary(initLibrary) {
    if (m_initLibrary && m_impl) m_impl->Startup();
}

OrbSocket::~OrbSocket() {
    // The sockets close while the network library is still up, then the library is released, and
    // the implementation goes last because both steps call it.
    Close(0);
    if (m_initLibrary) Cleanup();
    if (m_impl) m_factory->Destroy(m_impl);
}

bool OrbSocket::Startup() {
    ScopedLock hold(m_lock);
    return m_impl && m_impl->Startup();
}

void OrbSocket::Cleanup() {
    ScopedLock hold(m_lock);
    if (m_impl) m_impl->Cleanup();
}

bool OrbSocket::Shutdown(i32 lingerMs) {
    ScopedLock hold(m_lock);
    return m_impl && m_impl->Shutdown(lingerMs);
}

bool OrbSocket::CreateClient(const char *dottedAddress, u16 port, String *message) {
    // Cleanup and Close below take this lock again through their own ScopedLock, so an installed
    // lock must allow re-entry by the thread that holds it.
    ScopedLock hold(m_lock);
    m_server = false;
    if (!m_impl || !m_impl->CreateStream(false)) {
        Report(message, "Could not create client socket. Error %d\n", m_impl ? m_impl->GetLastError() : 0);
        Cleanup();
        return false;
    }
    m_impl->SetAddress(port, dottedAddress);
    if (m_impl->Connect()) {
        Report(message, "Socket connection established on port %d\n", int(port));
        return true;
    }
    // The error is read before Close, whose own socket calls could replace it.
    Report(message, "Could not connect to server. Error %d\n", m_impl->GetLastError());
    Close(0);
    return false;
}

bool OrbSocket::CreateServer(u16 port, String *message) {
    ScopedLock hold(m_lock);
    // A listener that is already open is kept and port is not looked at: with one open on 6000, a
    // call for 7000 returns true and 6000 stays.
    if (m_impl && m_impl->IsListening()) return true;
    m_server = true;
    if (!m_impl || !m_impl->CreateStream(true)) {
        Report(message, "Socket: Could not create listener socket. Error %d\n",
               m_impl ? m_impl->GetLastError() : 0);
        Cleanup();
        return false;
    }
    m_impl->SetListenPort(port);
    if (!m_impl->Bind()) {
        Report(message,
               "Socket: Port %u already bound. Could not associate local address with listener socket. Error "
               "%d\n",
               unsigned(port), m_impl->GetLastError());
        Close(0);
        return false;
    }
    if (!m_impl->Listen(1)) {
        Report(message, "Socket: Could not place socket in listening state. Error %d\n",
               m_impl->GetLastError());
        Close(0);
        return false;
    }
    Report(message, "Socket listen connection on port %d\n", int(port));
    return true;
}

bool OrbSocket::Accept(i32 timeoutMs) {
    // m_server is false until CreateServer gets past its listening check, so true here does not
    // prove that a peer is connected.
    if (!m_server) return true;
    return m_impl && m_impl->Accept(timeoutMs);
}

void OrbSocket::Close(i32 lingerMs) {
    if (!m_impl) return;
    // The data socket and the listener are tested separately, since a server may hold either or
    // both. An accepted connection is ended before its listener.
    if (m_impl->IsValid()) Shutdown(lingerMs);
    if (m_impl->IsListening()) {
        ScopedLock hold(m_lock);
        m_impl->ShutdownListener(lingerMs);
    }
}

i32 OrbSocket::Send(const void *bytes, i32 count, bool moreFollows) {
    if (!m_impl) return -1;
    const i32 n = moreFollows ? m_impl->SendPart(bytes, count, true) : m_impl->Send(bytes, count);
    // Zero is not an error and passes through: -3 becomes -1, but 0 stays 0, which CanSend relies
    // on.
    return n < 0 ? -1 : n;
}

i32 OrbSocket::Receive(void *buffer, i32 size) {
    return m_impl ? m_impl->Receive(buffer, size) : -1;
}

bool OrbSocket::CanSend() {
    static const char none = 0;
    return Send(&none, 0) >= 0;
}

bool OrbSocket::IsValid() {
    return m_impl && m_impl->IsValid();
}

bool OrbSocket::IsListening() {
    return m_impl && m_impl->IsListening();
}

void OrbSocket::SetBlocking(bool blocking) {
    if (m_impl) m_impl->SetBlocking(blocking);
}

bool OrbSocket::CheckAbort() {
    return m_impl && m_impl->CheckAbort();
}

OrbBroadcastSocket::OrbBroadcastSocket(bool initLibrary, SocketImplFactory *factory)
    : m_factory(&FactoryOrDefault(factory)), m_impl(m_factory->Create(0)), m_initLibrary(initLibrary) {
    if (m_initLibrary && m_impl) m_impl->Startup();
}

OrbBroadcastSocket::~OrbBroadcastSocket() {
    if (!m_impl) return;
    if (m_impl->IsValid()) m_impl->Shutdown(0);
    if (m_initLibrary) m_impl->Cleanup();
    m_factory->Destroy(m_impl);
}

bool OrbBroadcastSocket::InitBroadcast(u16 port, bool sender) {
    if (!m_impl) return false;
    // A sender only needs its target port and the broadcast option, while a receiver has to bind.
    // The receiver is made non-blocking so that polling it with ReceiveBroadcast does not stall
    // the calling thread.
    m_impl->CreateDatagram(sender);
    if (sender) {
        m_impl->SetBroadcastPort(port);
        m_impl->SetBroadcast(true);
        return true;
    }
    m_impl->SetListenPort(port);
    if (m_impl->Bind()) {
        m_impl->SetBlocking(false);
        return true;
    }
    if (m_impl->IsValid()) m_impl->Shutdown(0);
    return false;
}

void OrbBroadcastSocket::CloseBroadcast() {
    // The implementation is kept, so InitBroadcast can be called again afterwards.
    if (m_impl && m_impl->IsValid()) m_impl->Shutdown(0);
}

i32 OrbBroadcastSocket::SendBroadcast(const void *bytes, i32 count) {
    // Negative results are handed on unchanged here, unlike in OrbSocket::Send, so test for below
    // zero rather than for -1.
    return m_impl ? m_impl->SendBroadcast(bytes, count) : -1;
}

i32 OrbBroadcastSocket::ReceiveBroadcast(void *buffer, i32 size) {
    return m_impl ? m_impl->ReceiveBroadcast(buffer, size) : -1;
}

u32 OrbBroadcastSocket::GetName(u16 *port, u32 *address, char *name, u32 nameSize) {
    return m_impl ? m_impl->GetName(port, address, name, nameSize) : 0;
}

bool OrbBroadcastSocket::IsValid() {
    return m_impl && m_impl->IsValid();
}

} // namespace Ostra
#endif
