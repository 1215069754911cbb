#pragma once

#include "wendralruntime/containers/hashtable.h"
#include "wendralruntime/strings/string.h"
#include "wendralruntime/visualdebug/transport/socketinterface.h"

namespace Ostra {

// The network implementation over BSD sockets: TCP for the connection, UDP for announcements.
// Sends never raise SIGPIPE on a closed peer; would-block is not an error.
class PosixSocketImpl final : public SocketInterface {
public:
    static constexpr u32 LoopbackAddress = 0x7F000001u;

    PosixSocketImpl();
    ~PosixSocketImpl() override;

    bool CreateStream(bool listener) override;
    bool CreateDatagram(bool sender) override;
    bool Bind() override;
    bool Listen(i32 backlog) override;
    bool Connect() override;
    bool Accept(i32 timeoutMs) override;
    i32 Send(const void *bytes, i32 count) override;
    i32 SendPart(const void *bytes, i32 count, bool moreFollows) override;
    i32 Receive(void *buffer, i32 size) override;
    i32 SendBroadcast(const void *bytes, i32 count) override;
    i32 ReceiveBroadcast(void *buffer, i32 size) override;
    void SetListenPort(u16 port) override;
    void SetBroadcastPort(u16 port) override;
    void SetAddress(u16 port, const char *dottedAddress) override;
    void SetBlocking(bool blocking) override;
    void SetBroadcast(bool allow) override;
    u32 GetName(u16 *port, u32 *address, char *name, u32 nameSize) override;
    // A close with a positive linger drains the peer until it closes or pauses for the linger,
    // by CLOCK_MONOTONIC, and lasts LingerBound lingers at most.
    static constexpr i32 LingerBound = 2;
    bool Shutdown(i32 lingerMs) override;
    // Nothing to start on this system: only the process-wide count is kept.
    bool Startup() override;
    void Cleanup() override;
    i32 GetLastError() override { return m_lastError; }
    bool IsValid() override { return m_data >= 0; }
    bool IsListening() override { return m_listener >= 0; }
    // Closes at once, whatever the linger.
    bool ShutdownListener(i32 lingerMs) override;
    bool CheckAbort() override { return false; }
    void SetBindAddress(u32 address) override { m_bindAddress = address; }
    bool WaitForActivity(bool forWrite, i32 timeoutMs) override;
    void Wake() override;

    // Users counted by Startup (tests).
    static u32 GetStartupCount();

private:
    struct AddressHasher {
        static u64 Hash(u32 a) { return u64(a) * 0x9E3779B97F4A7C15ull; }
    };

    // Records errno for GetLastError; answers false.
    bool Fail();
    i32 IoResult(long result);
    void CloseSocket(i32 &fd, i32 lingerMs);
    void LearnLocalAddress();

    // The stored address, network order like the system's record.
    u16 m_family = 0;
    u16 m_port = 0;
    u32 m_address = 0;
    u32 m_bindAddress = LoopbackAddress; // host order
    i32 m_data = -1;
    i32 m_listener = -1;
    i32 m_lastError = 0;
    i32 m_wake = -1;        // an event descriptor that Wake makes readable
    u32 m_localAddress = 0; // host order; 0 until found
    HashTable<u32, String, AddressHasher> m_names;
};

} // namespace Ostra
