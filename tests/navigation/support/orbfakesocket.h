// Sockets for the visual debug link's connection tests: streams go to the real loopback (the
// discovery service's fixed port is sent wherever the test listens), datagrams stay in memory.
#pragma once

#include "wendralruntime/visualdebug/transport/orbconnection.h"
#include "wendralruntime/visualdebug/transport/posixsocketimpl.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

namespace navtest {

// What every socket of one factory shares with the test.
struct FakeNetwork {
    // FakeSocket holds this lock for the three containers that follow, while the counters after
    // them are atomics and change without it.
    std::mutex mutex;
    std::deque<std::vector<Ostra::u8>> datagrams;   // handed out by ReceiveBroadcast
    std::vector<std::vector<Ostra::u8>> broadcasts; // what SendBroadcast sent
    std::vector<std::string> nameThreads;           // the thread of each GetName
    std::atomic<int> probeConnects{0};
    std::atomic<Ostra::u16> servicePort{0}; // where the discovery service's port leads; 0: nowhere
    std::atomic<Ostra::i32> largestSend{0};
    std::atomic<Ostra::i32> largestReceive{0};
    std::atomic<Ostra::i32> sendsWithMore{0}; // pieces sent with more of their packet behind them

    size_t BroadcastCount() {
        std::lock_guard<std::mutex> hold(mutex);
        return broadcasts.size();
    }
    void PushDatagram(std::vector<Ostra::u8> bytes) {
        std::lock_guard<std::mutex> hold(mutex);
        datagrams.push_back(std::move(bytes));
    }
    size_t DatagramsLeft() {
        std::lock_guard<std::mutex> hold(mutex);
        return datagrams.size();
    }
};

// A socket works in one of two modes, picked by the last Create call. In stream mode the calls
// pass on to m_real; in datagram mode the broadcast calls, GetName and IsValid answer from
// FakeNetwork and m_open instead.
class FakeSocket final : public Ostra::SocketInterface {
public:
    // Only a reference is kept, so the network must outlive every socket made on it.
    explicit FakeSocket(FakeNetwork &net) : m_net(net) {}
    bool CreateStream(bool listener) override {
        m_datagram = false;
        return m_real.CreateStream(listener);
    }
    // The chained assignment opens the datagram side and returns true. m_real is not created here,
    // which is why Bind, Shutdown and others test m_datagram before they reach for it.
    bool CreateDatagram(bool) override { return m_datagram = m_open = true; }
    bool Bind() override { return m_datagram ? true : m_real.Bind(); }
    bool Listen(Ostra::i32 backlog) override { return m_real.Listen(backlog); }
    bool Connect() override {
        if (m_probe) {
            // Counted before the port is looked at, so an attempt that leads nowhere counts too:
            // with servicePort at 0 the counter still goes up by one and Connect returns false.
            ++m_net.probeConnects;
            // Read at connect time and not in SetAddress, so a test can set or change the port
            // between the two calls.
            const Ostra::u16 to = m_net.servicePort.load();
            if (to == 0) return false;
            // Replaces the address SetAddress passed on, so a probe reaches the loopback whatever
            // host was named.
            m_real.SetAddress(to, "127.0.0.1");
        }
        return m_real.Connect();
    }
    bool Accept(Ostra::i32 timeoutMs) override { return m_real.Accept(timeoutMs); }
    Ostra::i32 Send(const void *bytes, Ostra::i32 count) override {
        // The size asked for is noted before the call, so a send that fails or is cut short counts
        // in full.
        Raise(m_net.largestSend, count);
        return m_real.Send(bytes, count);
    }
    Ostra::i32 SendPart(const void *bytes, Ostra::i32 count, bool moreFollows) override {
        Raise(m_net.largestSend, count);
        if (moreFollows) ++m_net.sendsWithMore;
        return m_real.SendPart(bytes, count, moreFollows);
    }
    Ostra::i32 Receive(void *buffer, Ostra::i32 size) override {
        Raise(m_net.largestReceive, size);
        return m_real.Receive(buffer, size);
    }
    Ostra::i32 SendBroadcast(const void *bytes, Ostra::i32 count) override {
        // m_open is set by CreateDatagram and cleared by Shutdown, so broadcasting before the one
        // or after the other fails with -1.
        if (!m_open) return -1;
        std::lock_guard<std::mutex> hold(m_net.mutex);
        const Ostra::u8 *b = static_cast<const Ostra::u8 *>(bytes);
        // The bytes are copied, so the caller may reuse its buffer at once.
        m_net.broadcasts.emplace_back(b, b + count);
        return count;
    }
    Ostra::i32 ReceiveBroadcast(void *buffer, Ostra::i32 size) override {
        if (!m_open) return -1;
        std::lock_guard<std::mutex> hold(m_net.mutex);
        // Nothing queued gives 0 at once, with no waiting. The queue belongs to the network, so a
        // pushed datagram goes to whichever socket asks first.
        if (m_net.datagrams.empty()) return 0;
        std::vector<Ostra::u8> d = std::move(m_net.datagrams.front());
        m_net.datagrams.pop_front();
        // A datagram larger than the buffer is cut and its rest is lost, because it has already
        // left the queue: 10 bytes read with a size of 4 return 4 and drop 6.
        const Ostra::i32 n = std::min(size, Ostra::i32(d.size()));
        std::copy(d.begin(), d.begin() + n, static_cast<Ostra::u8 *>(buffer));
        return n;
    }
    void SetListenPort(Ostra::u16 port) override { m_real.SetListenPort(port); }
    void SetBroadcastPort(Ostra::u16) override {}
    void SetAddress(Ostra::u16 port, const char *dotted) override {
        // Worked out anew on each call, so a later address with another port turns the redirection
        // off again.
        m_probe = port == Ostra::OrbConnection::DiscoveryServicePort;
        m_real.SetAddress(port, dotted);
    }
    void SetBlocking(bool blocking) override {
        // In datagram mode there is no real socket to switch, and ReceiveBroadcast returns at once
        // either way.
        if (!m_datagram) m_real.SetBlocking(blocking);
    }
    void SetBroadcast(bool) override {}
    Ostra::u32 GetName(Ostra::u16 *port, Ostra::u32 *address, char *name, Ostra::u32 nameSize) override {
        if (!m_datagram) return m_real.GetName(port, address, name, nameSize);
        // Linux limits a thread name to 16 bytes including its terminator, so this buffer holds
        // any name.
        char thread[16] = {};
        pthread_getname_np(pthread_self(), thread, sizeof(thread));
        {
            std::lock_guard<std::mutex> hold(m_net.mutex);
            // The name is stored as a string because the local buffer ends with this call.
            m_net.nameThreads.push_back(thread);
        }
        if (port) *port = 4999;
        if (address) *address = 0x0A000002u;
        // The copy is cut to fit and still terminated: a nameSize of 7 gives "viewer".
        if (name && nameSize) snprintf(name, nameSize, "%s", "viewer-host");
        return 0x0A000002u;
    }
    bool Shutdown(Ostra::i32 lingerMs) override {
        if (m_datagram) {
            // m_datagram stays set, so IsValid now answers false from m_open and does not turn to
            // m_real. Datagrams still queued stay in the network for other sockets.
            m_open = false;
            return true;
        }
        return m_real.Shutdown(lingerMs);
    }
    bool Startup() override { return m_real.Startup(); }
    void Cleanup() override { m_real.Cleanup(); }
    Ostra::i32 GetLastError() override { return m_real.GetLastError(); }
    bool IsValid() override { return m_datagram ? m_open : m_real.IsValid(); }
    bool IsListening() override { return !m_datagram && m_real.IsListening(); }
    bool ShutdownListener(Ostra::i32 lingerMs) override { return m_real.ShutdownListener(lingerMs); }
    bool CheckAbort() override { return false; }
    void SetBindAddress(Ostra::u32 address) override { m_real.SetBindAddress(address); }

private:
    // Lifts the maximum without a lock. A failed exchange reloads old, so the test runs again on
    // the newer value: with 10 stored and v at 30, if another thread stores 40 first, old becomes
    // 40 and the loop ends with 40 kept.
    static void Raise(std::atomic<Ostra::i32> &largest, Ostra::i32 v) {
        for (Ostra::i32 old = largest.load(); v > old && !largest.compare_exchange_weak(old, v);) {
        }
    }
    FakeNetwork &m_net;
    Ostra::PosixSocketImpl m_real;
    bool m_datagram = false;
    bool m_open = false;
    bool m_probe = false;
};

class FakeSocketFactory final : public Ostra::SocketImplFactory {
public:
    explicit FakeSocketFactory(FakeNetwork &net) : m_net(net) {}
    // The kind asked for is ignored, since the socket takes its mode from the later Create call.
    // The caller owns the result and hands it back through Destroy.
    Ostra::SocketInterface *Create(Ostra::i32) override { return new FakeSocket(m_net); }
    void Destroy(Ostra::SocketInterface *socket) override { delete socket; }

private:
    FakeNetwork &m_net;
};

} // namespace navtest
