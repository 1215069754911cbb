// The visual debug link's connection: threaded and stepped ends over 127.0.0.1, the handshake,
// heartbeats and time-outs (on a clock the test moves), damaged input, announcements and discovery.
#ifdef WENDRAL_DEV
#include "navigation/support/basesystemtest.h"
#include "navigation/support/loopbackport.h"
#include "navigation/support/orbfakesocket.h"
#include "navigation/support/orbmessages.h"
#include "support/netns.h"

#include "wendralruntime/threads/thread.h"
#include "wendralruntime/visualdebug/transport/orbsocket.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Ostra;
using navtest::Owned;
using navtest::PacketOf;

namespace orbconnectiontest {

using Clock = std::chrono::steady_clock;
// What the millisecond clock the connection paces itself by may run ahead of this one, in seconds.
constexpr double CLOCK_SLACK = 0.01;
// A passing wait ends at its first success, so this long bound costs time only when a test is
// about to fail.
constexpr auto Generous = std::chrono::seconds(60);

u16 FreePort() {
    return navtest::FreeLoopbackPort();
}

// Polls until the condition holds or the generous bound passed.
template <typename F> bool Eventually(F condition) {
    // The condition is tried before the first sleep and again after each one, on a steady clock
    // that changes of the wall time do not disturb. It may have side effects, such as Collect
    // appending texts, because it is not called again once it has held.
    for (const auto end = Clock::now() + Generous; Clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(1)))
        if (condition()) return true;
    // One last try after the bound: a condition that came true during the final sleep still
    // counts.
    return condition();
}

// A handler that may be called from the connection's threads.
struct SafeRecorder final : IMessageHandler {
    explicit SafeRecorder(i32 mode_) : mode(mode_) {}
    // The added reference is the one the adopted pointer gives back, so a recorded message
    // outlives the caller's own hold on it. The lock covers the append, since the call may come
    // from a connection's thread while the test is counting.
    void Handle(Message *m) override {
        std::lock_guard<std::mutex> hold(mutex);
        m->AddRef();
        Ptr<Message> p;
        p.Adopt(m);
        seen.push_back(p);
    }
    i32 GetHandlingMode() const override { return mode; }
    // Safe to poll while threads are delivering. Tests that read the list itself do so after
    // stopping the connections, without this lock.
    size_t Count() {
        std::lock_guard<std::mutex> hold(mutex);
        return seen.size();
    }
    i32 mode;
    std::mutex mutex;
    std::vector<Ptr<Message>> seen;
};

// The clock every TestConnection reads; the tests that need it move it by hand.
std::atomic<u64> g_fakeNowUs{0};

// A connection whose clock can be replaced. One flag per object chooses the clock, but the fake
// time itself is shared, so two ends built with it see the same moment.
class TestConnection final : public OrbConnection {
public:
    TestConnection(SocketImplFactory *factory, const MessageTypeRegistry *extra, bool fakeClock)
        : OrbConnection(true, nullptr, nullptr, nullptr, factory, extra, -1, 0), m_fakeClock(fakeClock) {}
    // Stopping has to happen here and not just in the base class: once this destructor has run, a
    // virtual call to NowMicroseconds no longer reaches the override.
    ~TestConnection() override { Stop(); }

protected:
    u64 NowMicroseconds() override {
        return m_fakeClock ? g_fakeNowUs.load() : OrbConnection::NowMicroseconds();
    }

private:
    bool m_fakeClock;
};

// Owns the connections a test makes, so a test can leave early through a failed ASSERT and they
// are still released.
class OrbConnectionTest : public navtest::BaseSystemTest {
protected:
    // Releases the connections before the base fixture is taken down and before the fake network
    // and factory members are destroyed, as connections may hold sockets made from them.
    void TearDown() override {
        for (OrbConnection *c : made)
            c->Release();
        made.clear();
        BaseSystemTest::TearDown();
    }
    // The reference a new connection starts with belongs to the list, so callers use the returned
    // object without releasing it. It goes in TearDown, or earlier through Drop.
    TestConnection &Make(SocketImplFactory *factory = nullptr, const MessageTypeRegistry *extra = nullptr,
                         bool fakeClock = false) {
        TestConnection *c = new TestConnection(factory, extra, fakeClock);
        made.push_back(c);
        return *c;
    }
    static Ptr<Message> LogMessage(OrbConnection &c, const std::string &text) {
        // Creating the message through the connection's own registry gives it a type number there.
        // One built with plain new keeps NoTypeId and would be refused by SendMessage.
        MessageLog *log = c.GetRegistry().Create<MessageLog>(nullptr, !c.IsServer());
        log->SetLog(text.c_str(), 0, 0);
        return Owned<Message>(log);
    }
    // SendMessage returns false when it accepts a message and then takes over one reference. The
    // extra AddRef pays for that, so the caller's pointer stays valid. A failed ASSERT here leaves
    // just this helper, not the test that called it.
    static void Send(OrbConnection &c, const Ptr<Message> &m) {
        m->AddRef();
        ASSERT_FALSE(c.SendMessage(m.Get()));
    }
    // The delivered log texts, heartbeats left out.
    static void Collect(OrbConnection &c, std::vector<std::string> &texts) {
        // Each message taken from the queue comes with a reference that must be released, whatever
        // its type. Texts are appended, so repeated calls build one list in order of arrival.
        while (Message *m = c.GetNextReceivedMessage()) {
            if (!std::strcmp(m->GetTypeName(), MessageLog::TypeName))
                texts.push_back(static_cast<MessageLog *>(m)->GetText().CStr());
            m->Release();
        }
    }
    // Both ends stepped on their own threads until each is connected.
    static void ConnectStepped(OrbConnection &server, OrbConnection &client, u16 port) {
        // Both ends are configured before either one steps. A null address makes no difference to
        // the server's role, which each connection works out for itself; the client names the
        // loopback address.
        server.Configure(nullptr, port, 0);
        client.Configure("127.0.0.1", port, 0);
        // The server's handshake may end before its own setup has gone out (the client's came
        // first): it keeps stepping until the client's handshake is over too.
        std::atomic<bool> clientDone{false};
        // ConnectNow waits for the other end, so the two handshakes cannot run one after the other
        // on a single thread.
        std::thread s([&] {
            EXPECT_TRUE(server.ConnectNow(30000));
            while (!clientDone.load()) {
                server.Step(nullptr);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        bool ok = false;
        for (const auto end = Clock::now() + Generous; !ok && Clock::now() < end;)
            ok = client.ConnectNow(1000);
        // Set on failure too, otherwise the server's thread would step for ever and the join below
        // would not return.
        clientDone.store(true);
        // EXPECT and not ASSERT: returning here would destroy a thread that has not been joined,
        // which ends the whole program.
        EXPECT_TRUE(ok);
        s.join();
    }

    // Takes the connection off the list first, so TearDown does not release it a second time. It
    // must have come from Make and not been dropped before, since the search result is erased
    // without a check.
    void Drop(OrbConnection &c) {
        made.erase(std::find(made.begin(), made.end(), &c));
        c.Release();
    }

    // Connections are released before these go.
    navtest::FakeNetwork net;
    // Built from the network above, so it has to be declared after it; members are constructed in
    // that order and destroyed in reverse.
    navtest::FakeSocketFactory factory{net};
    // Holds one reference to each connection.
    std::vector<OrbConnection *> made;
};

// ---- Exchanges -----------------------------------------------------------------------------------

TEST_F(OrbConnectionTest, AThreadedPairExchangesTenThousandMessagesInOrder) {
    const u16 port = FreePort();
    OrbConnection &server = Make();
    OrbConnection &client = Make();
    ASSERT_TRUE(server.Start(nullptr, port, 0));
    ASSERT_TRUE(client.Start("127.0.0.1", port, 0));
    EXPECT_STREQ(server.GetSocketThread()->GetThreadName(), "Fennick Orb Socket Server");
    EXPECT_STREQ(client.GetSocketThread()->GetThreadName(), "Fennick Orb Socket Client");
    EXPECT_EQ(server.GetSocketThread()->GetStackSize(), 128u * 1024u);
    ASSERT_TRUE(Eventually([&] {
        return server.GetStatus() == OrbStatus_Connected && client.GetStatus() == OrbStatus_Connected;
    }));

    constexpr int Count = 10000;
    // Both directions are loaded at once, so each end has to send and receive at the same time.
    for (int i = 0; i < Count; ++i) {
        Send(server, LogMessage(server, "s" + std::to_string(i)));
        Send(client, LogMessage(client, "c" + std::to_string(i)));
    }
    std::vector<std::string> atClient, atServer;
    EXPECT_TRUE(Eventually([&] {
        Collect(client, atClient);
        Collect(server, atServer);
        // The client waits for one message more than the server, 10001 against 10000, because the
        // server's greeting arrives as a log text as well.
        return atClient.size() >= Count + 1 && atServer.size() >= Count;
    }));
    ASSERT_FALSE(atClient.empty());
    EXPECT_EQ(atClient[0], "Established Orb connection on port " + std::to_string(port) + "\n");
    ASSERT_EQ(atClient.size(), size_t(Count + 1));
    ASSERT_EQ(atServer.size(), size_t(Count));
    // The greeting shifts the client's list by one: atClient[1] is "s0" while atServer[0] is "c0".
    // Comparing by position catches loss, doubling and reordering alike.
    for (int i = 0; i < Count; ++i) {
        ASSERT_EQ(atClient[i + 1], "s" + std::to_string(i));
        ASSERT_EQ(atServer[i], "c" + std::to_string(i));
    }
    // Holds the thread object across Stop. The connection forgets its thread there, so without
    // this reference IsFinished could not be asked afterwards.
    Ptr<Thread> socketThread = server.GetSocketThread();
    client.Stop();
    server.Stop();
    EXPECT_TRUE(socketThread->IsFinished());
    EXPECT_EQ(server.GetSocketThread(), nullptr);
    EXPECT_EQ(server.GetStatus(), OrbStatus_Stopped);
}

// Over sockets that record their largest piece: a stepped pair, ten thousand small messages and
// one of a mebibyte, which needs many partial writes.
TEST_F(OrbConnectionTest, AStepperPairMovesEverythingInPiecesOfAtMost8192Bytes) {
    const u16 port = FreePort();
    OrbConnection &server = Make(&factory);
    OrbConnection &client = Make(&factory);
    ConnectStepped(server, client, port);
    ASSERT_EQ(server.GetStatus(), OrbStatus_Connected);

    constexpr int Count = 10000;
    for (int i = 0; i < Count; ++i)
        Send(client, LogMessage(client, std::to_string(i)));
    MessageCompressed *big = server.GetRegistry().Create<MessageCompressed>(nullptr, false);
    std::vector<u8> bytes(1u << 20);
    // The first term alone repeats every 256 bytes, so the second adds the number of the 4096-byte
    // block. Byte 0 is 0, byte 4096 is 1 and byte 8192 is 2. The 256 blocks of the mebibyte all
    // differ, so a swapped or repeated block shows in the comparison.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = u8(i * 7 + (i >> 12));
    ASSERT_TRUE(big->SetBytes(bytes.data(), u32(bytes.size())));
    // The created reference passes to the connection when it accepts the message, so nothing is
    // released here.
    ASSERT_FALSE(server.SendMessage(big));

    std::vector<std::string> atServer;
    std::vector<u8> arrived;
    std::atomic<bool> done{false};
    // The server is stepped on its own thread while the client is stepped below. A single thread
    // could not be stuck in one end and drain the other.
    std::thread serverSide([&] {
        while (!done.load()) {
            server.Step(nullptr);
            Collect(server, atServer);
        }
    });
    const auto end = Clock::now() + Generous;
    while (arrived.empty() && Clock::now() < end) {
        client.Step(nullptr);
        while (Message *m = client.GetNextReceivedMessage()) {
            if (!std::strcmp(m->GetTypeName(), MessageCompressed::TypeName)) {
                const Array<u8> &got = static_cast<MessageCompressed *>(m)->GetBytes();
                // The bytes are copied out before the message is released below, as the array
                // belongs to the message.
                arrived.assign(got.GetData(), got.GetData() + got.GetSize());
            }
            m->Release();
        }
    }
    // The large message may arrive while small ones are still queued at the client. Without these
    // steps the server would wait for texts that never leave.
    while (client.GetPendingSendCount() != 0 && Clock::now() < end)
        client.Step(nullptr);
    EXPECT_TRUE(Eventually([&] { return atServer.size() >= size_t(Count); }));
    done.store(true);
    serverSide.join();
    EXPECT_TRUE(arrived == bytes);
    ASSERT_EQ(atServer.size(), size_t(Count + 0));
    for (int i = 0; i < Count; ++i)
        ASSERT_EQ(atServer[i], std::to_string(i));
    EXPECT_LE(net.largestSend.load(), 8192);
    EXPECT_LE(net.largestReceive.load(), 8192);
    // Shows that the recording sockets were really used; with nothing recorded the two upper
    // bounds would hold by themselves. The count below is 1048576 / 8192 = 128: the payload alone
    // fills 128 pieces, and the packet's header pushes the end into a 129th, which is the one not
    // marked.
    EXPECT_GT(net.largestSend.load(), 0);
    // Every piece of the large packet but its last says more follows; no small packet does, so no
    // packet's end waits in the sender.
    EXPECT_EQ(net.sendsWithMore.load(), i32(bytes.size() / 8192));
}

TEST_F(OrbConnectionTest, AMessageThePeerDoesNotKnowIsRefusedAndNotQueued) {
    OrbConnection &c = Make();
    // Built without a registry, so it has no type number to be sent under.
    Ptr<Message> unknown = Owned<Message>(new MessageHeartbeat());
    EXPECT_EQ(unknown->GetTypeId(), Message::NoTypeId);
    // True means refused. The reference then stays with the caller, which is why the count below
    // is still one and no AddRef is needed here.
    EXPECT_TRUE(c.SendMessage(unknown.Get()));
    EXPECT_EQ(c.GetQueueCount(OrbConnection::Queue_Send), 0u);
    EXPECT_EQ(unknown->GetRefCount(), 1);
}

// ---- Handshake and the end of a connection -------------------------------------------------------

// A plain socket plays the client, so the test sees every packet as the server sent it.
struct RawPeer {
    // Negative means no open socket. A test that closes the socket itself sets this back to -1, so
    // the destructor does not close the number again.
    int fd = -1;
    std::vector<u8> pending;
    explicit RawPeer(u16 port) {
        // The server's thread may not be listening yet, so a refused attempt is repeated with a
        // new socket. If the bound passes, fd stays -1, which a caller has to check.
        for (const auto end = Clock::now() + Generous; fd < 0 && Clock::now() < end;) {
            fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) {
                close(fd);
                fd = -1;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        // Limits each receive to 60 seconds, so a server that sends nothing makes a test fail
        // instead of hanging.
        timeval t{60, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof(t));
    }
    ~RawPeer() {
        if (fd >= 0) close(fd);
    }
    void Write(const std::vector<u8> &bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error the assertion reports;
        // the default SIGPIPE would kill the test program.
        ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // The next packet, or none once the stream ended.
    std::vector<u8> NextPacket() {
        for (;;) {
            // The length in the first four bytes counts the whole packet, those four included. If
            // one receive brings packets of 12 and 20 bytes, this call returns the first 12 and
            // leaves 20 pending, and the next call returns those without touching the socket.
            if (pending.size() >= 4) {
                u32 length;
                std::memcpy(&length, pending.data(), 4);
                if (pending.size() >= length) {
                    std::vector<u8> p(pending.begin(), pending.begin() + length);
                    pending.erase(pending.begin(), pending.begin() + length);
                    return p;
                }
            }
            u8 chunk[65536];
            const ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
            // The end of the stream, an error and the receive time-out all look the same to the
            // caller, and a half-received packet is not returned.
            if (n <= 0) return {};
            pending.insert(pending.end(), chunk, chunk + n);
        }
    }
    // Reads and discards whatever the server had already sent, such as its setup and greeting,
    // until the connection ends. A reset counts as an end, because TCP may send one when a socket
    // is closed with unread input. A receive time-out gives false.
    bool StreamEnds() {
        for (;;) {
            u8 chunk[4096];
            const ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
            if (n <= 0) return n == 0 || errno == ECONNRESET;
        }
    }
};

// A peer the server has sent its registry to. The server closes its listener with each connection,
// so a peer that came while the last one was closing may be turned away and tries again.
std::unique_ptr<RawPeer> GreetedPeer(u16 port) {
    for (int tries = 0; tries < 100; ++tries) {
        auto peer = std::make_unique<RawPeer>(port);
        // The check uses up the first packet, so the returned peer's next one is what follows the
        // registry. An empty result means the connection was closed before the greeting, and the
        // peer is replaced.
        if (!peer->NextPacket().empty()) return peer;
    }
    return nullptr;
}

// The packet is read with the numbering of the registry given, so it has to be that of the end
// that sent it. The pointer stays empty if no message comes out, and callers check for that.
Ptr<Message> Parse(const MessageTypeRegistry &r, const std::vector<u8> &packet) {
    MessageBuffer b(packet.data(), u32(packet.size()));
    Ptr<Message> m;
    r.ParsePacket(b, false, m);
    return m;
}

TEST_F(OrbConnectionTest, AServerSendsItsNumberingSetupAndGreetingThenSaysGoodbyeOnStop) {
    const u16 port = FreePort();
    OrbConnection &server = Make();
    ASSERT_TRUE(server.Start(nullptr, port, 0));
    RawPeer peer(port);
    ASSERT_GE(peer.fd, 0);
    const MessageTypeRegistry &r = server.GetRegistry();
    Ptr<Message> first = Parse(r, peer.NextPacket());
    ASSERT_TRUE(first);
    ASSERT_STREQ(first->GetTypeName(), "MessageRegistry");
    const auto &entries = static_cast<MessageRegistry &>(*first).GetEntries();
    // A type's place in this list is its number on the wire: MessageSetup is 1 and MessageLog is
    // 6, the numbers the hand-made packets below use.
    const char *names[] = {"MessageRegistry",  "MessageSetup",      "MessageDisconnection",
                           "MessageHeartbeat", "MessageCompressed", "MessagePort",
                           "MessageLog"};
    // ASSERT, because the loop indexes seven entries and must not run past a shorter list.
    ASSERT_EQ(entries.GetSize(), 7u);
    for (u32 i = 0; i < 7; ++i)
        EXPECT_STREQ(entries[i].name.CStr(), names[i]);
    Ptr<Message> setup = Parse(r, peer.NextPacket());
    ASSERT_TRUE(setup);
    ASSERT_STREQ(setup->GetTypeName(), "MessageSetup");
    EXPECT_EQ(static_cast<MessageSetup &>(*setup).GetHeartbeatInterval(), 1000u);
    Ptr<Message> hello = Parse(r, peer.NextPacket());
    ASSERT_TRUE(hello);
    ASSERT_STREQ(hello->GetTypeName(), "MessageLog");
    EXPECT_EQ(std::string(static_cast<MessageLog &>(*hello).GetText().CStr()),
              "Established Orb connection on port " + std::to_string(port) + "\n");
    EXPECT_EQ(static_cast<MessageLog &>(*hello).GetKind(), 4096u);

    // The peer's own setup; then a log line that stays undelivered across Stop.
    MessageSetup reply;
    // These messages do not come from a registry, so their numbers are set by hand from the order
    // checked above.
    reply.SetTypeId(1);
    reply.SetHeartbeatInterval(1000);
    peer.Write(PacketOf(reply));
    MessageLog kept;
    kept.SetTypeId(6);
    kept.SetLog("kept", 0, 0);
    peer.Write(PacketOf(kept));
    // Just the log line counts: the peer's setup came first but is used up by the connection and
    // not handed to the owner. Waiting here also makes sure the line has arrived before Stop.
    ASSERT_TRUE(Eventually([&] { return server.GetQueueCount(OrbConnection::Queue_Delivered) == 1; }));
    EXPECT_TRUE(server.IsConnected());

    std::string last;
    // Stop waits for the peer while it closes, so the goodbye must be read on another thread. The
    // loop ends at the end of the stream, and the last type it could parse is left in the string,
    // which is read after the join.
    std::thread reader([&] {
        for (std::vector<u8> p; !(p = peer.NextPacket()).empty();)
            if (Ptr<Message> m = Parse(r, p)) last = m->GetTypeName();
        close(peer.fd); // ends the server's lingering close
        peer.fd = -1;
    });
    server.Stop();
    reader.join();
    EXPECT_EQ(last, "MessageDisconnection");
    // Stopping ends the connection but keeps what was already delivered for the owner to take.
    EXPECT_EQ(server.GetQueueCount(OrbConnection::Queue_Delivered), 1u);
    Ptr<Message> survivor = Owned(server.GetNextReceivedMessage());
    ASSERT_TRUE(survivor);
    EXPECT_STREQ(static_cast<MessageLog &>(*survivor).GetText().CStr(), "kept");
}

// Damaged input closes the connection at once, is logged, and the server listens again.
TEST_F(OrbConnectionTest, APacketThatCannotBeReadClosesTheConnection) {
    struct Case {
        const char *what;
        std::vector<u8> bytes;
    };
    MessageLog damagedLog;
    damagedLog.SetTypeId(6);
    damagedLog.SetLog("twelve chars", 0, 0);
    // The length at the packet's start stays right, so the packet arrives complete and the error
    // shows only when the text inside it is read.
    std::vector<u8> countPastEnd = PacketOf(damagedLog);
    const u32 huge = 0x7FFFFFFF;
    std::memcpy(&countPastEnd[12], &huge, 4); // the text's count
    // Lengths are little-endian. The first is 5, fewer than the twelve bytes sent; the second is
    // 0x10000000, which is 256 MiB and so above the limit.
    const std::vector<Case> cases = {
        {"length below a header", {5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"length above 64 MiB", {0, 0, 0, 0x10, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"count past the packet", countPastEnd},
    };
    const u16 port = FreePort();
    // One server takes all the cases in turn, so each case after the first also shows that it
    // listened again after the one before.
    OrbConnection &server = Make();
    ASSERT_TRUE(server.Start(nullptr, port, 0));
    u32 refused = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        navtest::WriteOrbSeed("orb_connection_stream", c.what, 0, c.bytes);
        std::unique_ptr<RawPeer> peer = GreetedPeer(port);
        ASSERT_TRUE(peer);
        peer->Write(c.bytes);
        EXPECT_TRUE(peer->StreamEnds());
        // The server's count runs on across the cases, so 1, 2 and 3 are expected. It is compared
        // once, without polling, so the server has to raise it before the peer can see the stream
        // end.
        EXPECT_EQ(server.GetRefusedPacketCount(), ++refused);
    }
    EXPECT_TRUE(log.Saw("cannot be read; the connection closes"));
    EXPECT_TRUE(GreetedPeer(port)); // still listening
}

// A client reads the server's numbering before anything behind it, and forgets it with the
// connection.
TEST_F(OrbConnectionTest, AClientMapsWithEachConnectionsOwnNumbering) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(a);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
    // The socket was bound to port 0, so the system chose the port; this reads it back for the
    // client.
    getsockname(listener, reinterpret_cast<sockaddr *>(&a), &size);
    listen(listener, 1);
    OrbConnection &client = Make();
    ASSERT_TRUE(client.Start("127.0.0.1", ntohs(a.sin_port), 0));

    // The server's list puts MessageLog at 9 and MessagePort at 6; the log follows in the same write.
    MessageRegistry list;
    list.SetTypeId(0);
    // Positions are the numbers again. The names this client has no type for fill the gaps, so
    // that MessageLog lands on 9.
    const char *order[] = {"MessageRegistry",
                           "MessageSetup",
                           "MessageDisconnection",
                           "MessageHeartbeat",
                           "MessageCompressed",
                           "Unknown",
                           "MessagePort",
                           "X",
                           "Y",
                           "MessageLog"};
    for (const char *n : order)
        list.AddEntry(n, 0);
    MessageLog mapped;
    // In the client's own numbering MessageLog is 6, so the line can be delivered only if the list
    // in front of it has been applied.
    mapped.SetTypeId(9);
    mapped.SetLog("mapped", 0, 0);
    std::vector<u8> stream = PacketOf(list);
    const std::vector<u8> tail = PacketOf(mapped);
    stream.insert(stream.end(), tail.begin(), tail.end());
    navtest::WriteOrbSeed("orb_connection_stream", "mapped registry", 0, stream);
    int fd = accept(listener, nullptr, nullptr);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, stream.data(), stream.size(), MSG_NOSIGNAL), ssize_t(stream.size()));
    Ptr<Message> got;
    // While the queue is empty the pointer is null, the condition is false and the poll goes on.
    // The first message ends it and stays in the pointer.
    ASSERT_TRUE(Eventually([&] { return bool(got = Owned(client.GetNextReceivedMessage())); }));
    ASSERT_STREQ(got->GetTypeName(), "MessageLog");
    EXPECT_STREQ(static_cast<MessageLog &>(*got).GetText().CStr(), "mapped");
    // Ends the first connection from the server's side, which makes the client come back to the
    // same listener.
    close(fd);

    // The next connection starts unmapped: id 6 is this end's own MessageLog again.
    fd = accept(listener, nullptr, nullptr); // the client reconnects after the time-out
    ASSERT_GE(fd, 0);
    MessageLog own;
    // A client that had kept the old list would read 6 as MessagePort, its place there, so the
    // type check below tells the two apart.
    own.SetTypeId(6);
    own.SetLog("own", 0, 0);
    const std::vector<u8> p = PacketOf(own);
    ASSERT_EQ(send(fd, p.data(), p.size(), MSG_NOSIGNAL), ssize_t(p.size()));
    got.Reset();
    ASSERT_TRUE(Eventually([&] { return bool(got = Owned(client.GetNextReceivedMessage())); }));
    ASSERT_STREQ(got->GetTypeName(), "MessageLog");
    EXPECT_STREQ(static_cast<MessageLog &>(*got).GetText().CStr(), "own");
    client.Stop();
    close(fd);
    close(listener);
}

TEST_F(OrbConnectionTest, StartingAgainOnThePortKeepsTheThreadAnotherConfigurationStopsIt) {
    const u16 port = FreePort();
    OrbConnection &server = Make();
    ASSERT_TRUE(server.Start(nullptr, port, 0));
    Ptr<Thread> first = server.GetSocketThread();
    // A second Start with the same settings succeeds and leaves the running thread alone; the
    // pointer comparison shows that no new one took its place.
    EXPECT_TRUE(server.Start(nullptr, port, 0));
    EXPECT_EQ(server.GetSocketThread(), first.Get());
    const u16 other = FreePort();
    // Configure with another port returns after the old thread has finished, so the checks below
    // need no polling.
    server.Configure(nullptr, other, 0);
    EXPECT_TRUE(first->IsFinished());
    EXPECT_EQ(server.GetSocketThread(), nullptr);
    EXPECT_EQ(server.GetPort(), other);
}

// ---- Heartbeats on a clock the test moves --------------------------------------------------------

class OrbHeartbeatTest : public OrbConnectionTest {
protected:
    // Steps both until nothing moves for a while (bytes cross the loopback in between).
    static void Settle(OrbConnection &a, OrbConnection *b) {
        // Counts passes in a row in which neither end did anything; any activity sets the count
        // back to zero. The 50 quiet passes sleep 200 microseconds each, so at least 10 ms of
        // stillness are needed for bytes still on their way to arrive. The fake clock does not
        // move meanwhile. Passing null for the second end keeps it silent.
        for (int quiet = 0; quiet < 50;) {
            bool moved = false, m2 = false;
            const bool took = a.Step(&moved);
            const bool took2 = b && b->Step(&m2);
            quiet = moved || m2 || took || took2 ? 0 : quiet + 1;
            if (!moved && !m2) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    // Empties the queue and throws away the other messages as well, so tests also call it just to
    // take what arrived.
    static int Heartbeats(OrbConnection &c) {
        int n = 0;
        while (Message *m = c.GetNextReceivedMessage()) {
            n += !std::strcmp(m->GetTypeName(), MessageHeartbeat::TypeName);
            m->Release();
        }
        return n;
    }
};

TEST_F(OrbHeartbeatTest, BothEndsSettleOnTheLargerIntervalOrOnNone) {
    struct Case {
        u32 server, client, agreed;
    };
    // Zero means no time-outs and wins over any interval: 0 with 3000 gives 0. Otherwise the
    // larger wins from either side, so 1000 with 3000 gives 3000.
    for (const Case c :
         {Case{1000, 3000, 3000}, Case{3000, 1000, 3000}, Case{0, 3000, 0}, Case{1000, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.server) + " / " + std::to_string(c.client));
        g_fakeNowUs = 1000000;
        OrbConnection &server = Make(nullptr, nullptr, true);
        OrbConnection &client = Make(nullptr, nullptr, true);
        // Set before connecting, because the interval travels in the setup message of the
        // handshake.
        server.SetHeartbeatInterval(c.server);
        client.SetHeartbeatInterval(c.client);
        ConnectStepped(server, client, FreePort());
        // The handshake calls may return with a setup message still on its way, so both ends are
        // stepped on until they are quiet.
        Settle(server, &client);
        EXPECT_EQ(server.GetHeartbeatInterval(), c.agreed);
        EXPECT_EQ(client.GetHeartbeatInterval(), c.agreed);
        server.Stop();
        client.Stop();
    }
}

TEST_F(OrbHeartbeatTest, WithoutTimeOutsHeartbeatsStillGoEveryFiveSeconds) {
    g_fakeNowUs = 1000000;
    OrbConnection &server = Make(nullptr, nullptr, true);
    OrbConnection &client = Make(nullptr, nullptr, true);
    // Zero at one end is enough to switch time-outs off for both, although the client keeps its
    // default.
    server.SetHeartbeatInterval(0);
    ConnectStepped(server, client, FreePort());
    Settle(server, &client);
    // Removes what the handshake left behind, so the counts below start from nothing.
    Heartbeats(server);
    Heartbeats(client);
    int atServer = 0, atClient = 0;
    // Sixty seconds in 240 steps of 250 ms. One heartbeat every five seconds makes 12, or 11 if
    // the last falls just past the end. The connection is settled after each step, so a heartbeat
    // that falls due is sent before the clock moves on.
    for (int ms = 0; ms < 60000; ms += 250) {
        g_fakeNowUs += 250000;
        Settle(server, &client);
        atServer += Heartbeats(server);
        atClient += Heartbeats(client);
    }
    EXPECT_GE(atServer, 11);
    EXPECT_LE(atServer, 12);
    EXPECT_GE(atClient, 11);
    EXPECT_LE(atClient, 12);
    EXPECT_TRUE(server.IsConnected());
    EXPECT_TRUE(client.IsConnected());
}

TEST_F(OrbHeartbeatTest, AnIdlePeerStaysASilentOneIsDroppedAfterTwoIntervals) {
    g_fakeNowUs = 1000000;
    OrbConnection &server = Make(nullptr, nullptr, true);
    OrbConnection &client = Make(nullptr, nullptr, true);
    ConnectStepped(server, client, FreePort());
    Settle(server, &client);
    Heartbeats(server);
    int beats = 0;
    // Ten seconds in steps of 100 ms with the default interval of 1000 ms: ten heartbeats, or nine
    // if the last falls past the end.
    for (int ms = 0; ms < 10000; ms += 100) {
        g_fakeNowUs += 100000;
        Settle(server, &client);
        beats += Heartbeats(server);
        // The client's queue is emptied too, because messages nobody has taken hold up the end of
        // a connection.
        Heartbeats(client);
    }
    EXPECT_GE(beats, 9);
    EXPECT_LE(beats, 10);
    EXPECT_TRUE(server.IsConnected());

    // The client's last word, then it goes quiet: only the server is stepped now.
    Send(client, LogMessage(client, "last"));
    Settle(server, &client);
    // 1.9 seconds of silence, still under the limit of two 1000 ms intervals.
    g_fakeNowUs += 1900000;
    Settle(server, nullptr);
    EXPECT_TRUE(server.IsConnected());
    EXPECT_EQ(server.GetStatus(), OrbStatus_Connected);
    // Past two intervals it lasts only while the owner has not taken what arrived.
    g_fakeNowUs += 200000;
    // The silence is now 2.1 seconds and past the limit, but the text "last" is still in the
    // queue, so the connection stays up.
    Settle(server, nullptr);
    EXPECT_TRUE(server.IsConnected());
    EXPECT_EQ(server.GetQueueCount(OrbConnection::Queue_Delivered), 1u);
    // Taking the message removes the last thing that held the connection, and the steps that
    // follow drop it without the clock moving again.
    Heartbeats(server);
    Settle(server, nullptr);
    EXPECT_FALSE(server.IsConnected());
    EXPECT_EQ(server.GetStatus(), OrbStatus_Waiting);
}

// ---- Announcements and discovery -----------------------------------------------------------------

TEST_F(OrbConnectionTest, AServerAnnouncesOnlyWhileNobodyIsConnected) {
    const u16 port = FreePort();
    // The server sends through the fake network, which keeps its broadcasts for the checks. The
    // client further down uses ordinary sockets and reaches the server over the loopback.
    OrbConnection &server = Make(&factory);
    server.SetApplicationInfo("arena", "second");
    const auto start = Clock::now();
    ASSERT_TRUE(server.Start(nullptr, port, 4887));
    ASSERT_TRUE(Eventually([&] { return server.GetAnnounceThread() != nullptr; }));
    EXPECT_STREQ(server.GetAnnounceThread()->GetThreadName(), "Orb Broadcast Server");
    ASSERT_TRUE(Eventually([&] { return net.BroadcastCount() >= 2; }));
    // The count is read before the time, so a broadcast sent in between cannot break the bound.
    // One may go at once and then one each second: after 2.3 seconds at most three are allowed.
    const size_t early = net.BroadcastCount();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_LE(double(early), seconds + 1.0 + CLOCK_SLACK); // at most one a second
    {
        // The announce thread may be adding to the list at this moment, so the first entry is read
        // under the network's lock.
        std::lock_guard<std::mutex> hold(net.mutex);
        Ptr<Message> m = Parse(server.GetRegistry(), net.broadcasts[0]);
        ASSERT_TRUE(m);
        const MessagePort &a = static_cast<MessagePort &>(*m);
        EXPECT_EQ(a.GetPort(), port);
        EXPECT_STREQ(a.GetApplicationName().CStr(), "arena");
        EXPECT_STREQ(a.GetSecondText().CStr(), "second");
        EXPECT_EQ(a.GetPlatform(), 1u);
    }

    OrbConnection &client = Make();
    ASSERT_TRUE(client.Start("127.0.0.1", port, 0));
    ASSERT_TRUE(Eventually([&] { return server.GetStatus() == OrbStatus_Connected; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // one already on its way may still go
    // The baseline is taken after the pause, so an announcement that was already under way is
    // included in it.
    const size_t connected = net.BroadcastCount();
    // Long enough for two more announcements at one a second, had they not stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(net.BroadcastCount(), connected);
    client.Stop();
    // The server's connection lasts while it holds undelivered messages: its owner takes them.
    EXPECT_TRUE(Eventually([&] {
        while (Message *m = server.GetNextReceivedMessage())
            m->Release();
        return net.BroadcastCount() > connected;
    }));
    Ptr<Thread> announcer = server.GetAnnounceThread();
    server.Stop();
    EXPECT_TRUE(announcer->IsFinished());
}

// Routes MessagePort messages to a recorder through an extra registry. The recorder handles them
// at once, so its list fills without the test taking anything from a connection's queue.
class OrbDiscoveryTest : public OrbConnectionTest {
protected:
    void SetUp() override {
        OrbConnectionTest::SetUp();
        recorder = Owned(new SafeRecorder(IMessageHandler::Handling_AtOnce));
        extra = new MessageTypeRegistry();
        extra->AddType<MessagePort>(recorder.Get());
    }
    void TearDown() override {
        // The threads must be stopped first, since they use the registry and recorder that are
        // taken apart next. The recorded messages go before the registry, and the connections
        // themselves are released by the base fixture.
        for (OrbConnection *c : made)
            c->Stop();
        recorder->seen.clear();
        delete extra;
        recorder.Reset();
        OrbConnectionTest::TearDown();
    }
    // A listener standing in for the local discovery service.
    struct Service {
        // Bound to port 0, so each service gets a port of its own and one case cannot meet the
        // listener of another.
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        u16 port = 0;
        Service() {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t size = sizeof(a);
            bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a));
            getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size);
            port = ntohs(a.sin_port);
            listen(fd, 4);
        }
        ~Service() { close(fd); }
    };
    Ptr<SafeRecorder> recorder;
    MessageTypeRegistry *extra = nullptr;
};

TEST_F(OrbDiscoveryTest, TheServiceTextGivesOnePortPerServerEntry) {
    struct Case {
        const char *text;
        std::vector<u32> ports;
    };
    // Other names and entries with a minus give nothing. In these texts a port is reported when
    // another entry follows it, as with 6005, 6010 and 7001, while 80 and 7002 stand at the very
    // end and are not.
    for (const Case &c :
         {Case{"+WendralOrb:6005-WendralOrb:0", {6005}}, Case{"+WendralOrb:80", {}},
          Case{"+WendralOrb:6010+Other:7000+WendralOrb:7001-WendralOrb:0+WendralOrb:7002", {6010, 7001}}}) {
        SCOPED_TRACE(c.text);
        Service service;
        // Set before discovery starts, so that its first probe already reaches this listener.
        net.servicePort = service.port;
        OrbConnection &c1 = Make(&factory, extra);
        c1.StartDiscovery(FreePort());
        EXPECT_STREQ(c1.GetDiscoveryThread()->GetThreadName(), "Orb Broadcast/Receive Server");
        const int fd = accept(service.fd, nullptr, nullptr);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send(fd, c.text, std::strlen(c.text), MSG_NOSIGNAL), ssize_t(std::strlen(c.text)));
        // A datagram after the text: once it is taken, the text has been read and parsed too.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Three bytes are no announcement, so this marker adds nothing to the recorder; it just
        // shows how far the discovery thread has come.
        net.PushDatagram({1, 2, 3});
        ASSERT_TRUE(Eventually([&] { return net.DatagramsLeft() == 0; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // parsed again on later passes
        // Stopped before the recorder's list is read without its lock, and dropped so that no
        // earlier connection is left over for the next case.
        c1.Stop();
        Drop(c1);
        close(fd);
        std::vector<u32> seen;
        for (const Ptr<Message> &m : recorder->seen) {
            const MessagePort &p = static_cast<MessagePort &>(*m);
            seen.push_back(p.GetPort());
            EXPECT_EQ(p.GetPeerAddress(), 0x7F000001u);
            EXPECT_STREQ(p.GetPeerName().CStr(), "localhost");
            EXPECT_EQ(p.GetPlatform(), 11u);
        }
        // The exact comparison also fails if a later pass reported the same entry again.
        EXPECT_EQ(seen, c.ports);
        // The recorder is shared by all cases, so its list has to start empty for each.
        recorder->seen.clear();
    }
}

TEST_F(OrbDiscoveryTest, OnlyDatagramsOfExactlyOnePacketAreAnnouncements) {
    // A registry filled with the connection's types supplies the number the receiver expects for
    // MessagePort.
    MessageTypeRegistry numbering;
    navtest::RegisterConnectionTypes(numbering);
    MessagePort announcement;
    announcement.SetTypeId(numbering.FindDescriptor("MessagePort")->GetLocalId());
    announcement.SetPort(4888);
    announcement.SetApplicationName("arena");
    const std::vector<u8> exact = PacketOf(announcement);
    std::vector<u8> longer = exact;
    longer.push_back(0);
    const std::vector<u8> shorter(exact.begin(), exact.end() - 1);
    navtest::WriteOrbSeed("orb_connection_stream", "announcement", 0, exact);
    // The two damaged sizes are queued ahead of the exact one, so by the time that one is recorded
    // they have been taken and turned down.
    net.PushDatagram(longer);
    net.PushDatagram(shorter);
    net.PushDatagram(exact);
    OrbConnection &c = Make(&factory, extra);
    const auto start = Clock::now();
    c.StartDiscovery(FreePort());
    ASSERT_TRUE(Eventually([&] { return net.DatagramsLeft() == 0 && recorder->Count() >= 1; }));
    // No service: the probe keeps trying, at most once a second, while datagrams still arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // A second announcement after several failed probes shows that looking for the service does
    // not block the receiving of datagrams.
    net.PushDatagram(exact);
    ASSERT_TRUE(Eventually([&] { return recorder->Count() >= 2; }));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const int probes = net.probeConnects.load();
    Ptr<Thread> discovery = c.GetDiscoveryThread();
    EXPECT_STREQ(discovery->GetThreadName(), "Orb Broadcast/Receive Server");
    c.Stop();
    EXPECT_TRUE(discovery->IsFinished());
    EXPECT_EQ(c.GetDiscoveryPort(), 0);
    EXPECT_GE(probes, 1);
    EXPECT_LE(double(probes), seconds + 1.0 + CLOCK_SLACK);
    // Four datagrams went in and two were recorded, so the one that was a byte too long and the
    // one a byte too short gave nothing.
    ASSERT_EQ(recorder->Count(), 2u);
    const MessagePort &p = static_cast<MessagePort &>(*recorder->seen[0]);
    EXPECT_EQ(p.GetPort(), 4888u);
    EXPECT_EQ(p.GetPeerAddress(), 0x0A000002u);
    EXPECT_STREQ(p.GetPeerName().CStr(), "viewer-host");
    std::lock_guard<std::mutex> hold(net.mutex);
    // Without this check the loop below would pass when no name had been looked up at all.
    ASSERT_FALSE(net.nameThreads.empty());
    // Linux keeps 15 characters of a thread's name, so "Orb Broadcast/Receive Server" appears here
    // as "Orb Broadcast/R".
    for (const std::string &t : net.nameThreads)
        EXPECT_EQ(t, "Orb Broadcast/R"); // names are looked up on the discovery thread only
}

// A real broadcast, inside a network namespace of the test's own.
TEST_F(OrbDiscoveryTest, ABroadcastAnnouncementIsHeardInANetworkNamespace) {
    ULM_IN_NETWORK_NAMESPACE([&] {
        // A new network namespace starts without a default route, and the broadcast needs one to
        // be sent.
        ASSERT_TRUE(tarrowen::test::netns_detail::add_default_route_via_loopback());
        const u16 port = FreePort();
        const u16 announcePort = FreePort();
        OrbConnection &listener = Make(nullptr, extra);
        listener.SetBindAddress(0); // broadcasts reach only sockets bound to every address
        // The listener starts before the server, so it is there for the first announcements; later
        // ones would also do, as they repeat while nobody is connected.
        listener.StartDiscovery(announcePort);
        OrbConnection &server = Make();
        ASSERT_TRUE(server.Start(nullptr, port, announcePort));
        ASSERT_TRUE(Eventually([&] { return recorder->Count() >= 1; }));
        // Both ends are stopped before the recorder's list is read directly, so no thread can
        // still be adding to it.
        server.Stop();
        listener.Stop();
        const MessagePort &p = static_cast<MessagePort &>(*recorder->seen[0]);
        EXPECT_EQ(p.GetPort(), port);
        EXPECT_EQ(p.GetPlatform(), 1u);
    });
}

} // namespace orbconnectiontest
#endif
