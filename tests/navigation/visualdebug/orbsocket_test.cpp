// The sockets of the visual debug link on 127.0.0.1, and the capture files that stand in for them.
#ifdef WENDRAL_DEV
#include "navigation/support/basesystemtest.h"
#include "navigation/support/memoryfile.h"
#include "navigation/support/orbregistrytest.h"

#include "wendralruntime/visualdebug/transport/filesocketimpl.h"
#include "wendralruntime/visualdebug/transport/orbsocket.h"
#include "wendralruntime/visualdebug/transport/posixsocketimpl.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Ostra;
using navtest::MemoryFile;
using navtest::Owned;
using navtest::PacketOf;

namespace {

// A TCP socket of the test's own on 127.0.0.1 with a port the system chose.
struct HeldPort {
    // A failed socket call leaves -1 here; bind then fails too and port stays 0, which a test can
    // check for.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    u16 port = 0;
    // The address is zeroed, so bind sees port 0 and the system picks a free one. getsockname then
    // writes the bound address back into the same variable, still in network byte order, hence the
    // ntohs.
    explicit HeldPort(bool listening) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(a);
        if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size) == 0)
            port = ntohs(a.sin_port);
        if (listening) listen(fd, 1);
    }
    // Setting fd to -1 makes a second call do nothing. The destructor calls this again after an
    // explicit release, and closing the old number twice could hit a descriptor that was opened in
    // between. The port member keeps its value, so a test can still bind that port afterwards.
    void Release() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    ~HeldPort() { Release(); }
};

// The temporary socket lives until the end of the return statement: its port is copied out first,
// then the destructor closes it, so the caller gets a number it can bind itself.
u16 FreePort() {
    return HeldPort(false).port;
}

// Fixture for the tests below. Its helpers poll with a bounded number of tries instead of
// blocking, so one thread can play both ends of a connection and a stuck socket ends in a failed
// check, not in a hang.
class OrbSocketTest : public navtest::OrbRegistryTest {
protected:
    // The server accepts a plain socket of the test's own.
    static void AcceptPlainPeer(OrbSocket &server, int &peer) {
        // connect succeeds before Accept is called, because the system completes the handshake for
        // a listening socket by itself; that is why no second thread is needed. The ASSERT macros
        // return only from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE. The
        // descriptor in peer is the caller's to close.
        const u16 port = FreePort();
        ASSERT_TRUE(server.CreateServer(port, nullptr));
        peer = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(peer, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
        ASSERT_TRUE(server.Accept(5000));
    }
    // Send may take fewer bytes than offered. With 100 bytes and a first Send of 60, the next call
    // offers the 40 from offset 60. A result of 0 means try again, a negative one fails at once,
    // and running out of tries shows in the final size check.
    static void SendAll(OrbSocket &s, const std::vector<u8> &bytes) {
        size_t at = 0;
        for (int tries = 0; at < bytes.size() && tries < 1000000; ++tries) {
            const i32 n = s.Send(bytes.data() + at, i32(bytes.size() - at));
            ASSERT_GE(n, 0);
            at += size_t(n);
        }
        ASSERT_EQ(at, bytes.size());
    }
    // Receives until count messages came out (the bytes were all sent before).
    std::vector<Ptr<Message>> ReceiveMessages(OrbSocket &s, bool client, size_t count) {
        // The chunks read here need not end where a packet ends, so the bytes gather in one buffer
        // that outlives each read. A caller has to compare the size of the result with count: it
        // is smaller when the tries ran out, and can be larger when extra packets sat in the last
        // chunk.
        std::vector<Ptr<Message>> out;
        MessageBuffer collected;
        collected.Clear();
        u8 chunk[8192];
        // Reads that bring data do not count as idle, so a long stream in many pieces is not cut
        // short; the limit applies to empty and failed reads.
        for (int idle = 0; out.size() < count && idle < 1000000;) {
            const i32 n = s.Receive(chunk, sizeof(chunk));
            EXPECT_GE(n, 0);
            if (n <= 0) {
                ++idle;
                sched_yield();
                continue;
            }
            EXPECT_TRUE(collected.Append(chunk, u32(n)));
            Ptr<Message> m;
            // Takes out each complete packet before the next read. Parse_Incomplete leaves the
            // started packet in the buffer, and the next chunk is appended behind it.
            for (MessageTypeRegistry::ParseResult r; (r = registry->ParsePacket(collected, client, m)) !=
                                                     MessageTypeRegistry::Parse_Incomplete;) {
                EXPECT_EQ(r, MessageTypeRegistry::Parse_Message);
                // On the client side a message with type id 0 is the peer's registry. It is
                // applied right away, before the next packet is parsed, so that the packets behind
                // it are read with the peer's type mapping in place.
                if (m && m->GetTypeId() == 0 && client)
                    registry->ApplyRemoteRegistry(static_cast<MessageRegistry &>(*m));
                if (m) out.push_back(m);
                // Parsing leaves the packet in the buffer, so without this step the loop would
                // parse the same one again.
                collected.RemoveFirstPacket();
                // The failed expectation above does not stop the loop, so a bad length needs this
                // exit of its own.
                if (r == MessageTypeRegistry::Parse_BadLength) break;
            }
        }
        return out;
    }
};

TEST_F(OrbSocketTest, EveryKindCrossesTheLoopbackBothWays) {
    const u16 port = FreePort();
    OrbSocket server(true, nullptr);
    OrbSocket client(true, nullptr);
    String serverText, clientText;
    ASSERT_TRUE(server.CreateServer(port, &serverText)) << serverText.CStr();
    EXPECT_TRUE(server.IsServer());
    EXPECT_EQ(std::string(serverText.CStr()),
              "Socket listen connection on port " + std::to_string(port) + "\n");
    ASSERT_TRUE(client.CreateClient("127.0.0.1", port, &clientText)) << clientText.CStr();
    EXPECT_EQ(std::string(clientText.CStr()),
              "Socket connection established on port " + std::to_string(port) + "\n");
    ASSERT_TRUE(client.Accept(0)); // a client is connected already
    ASSERT_TRUE(server.Accept(5000));
    // ReceiveMessages counts empty reads, which needs a Receive that returns instead of waiting
    // for data.
    server.SetBlocking(false);
    client.SetBlocking(false);
    EXPECT_TRUE(server.CanSend());

    const std::vector<Ptr<Message>> samples = navtest::SampleMessages(*registry);
    // Both ends share the fixture's one registry. The client flag passed to ReceiveMessages is
    // true only in the first pass, so the peer's registry is applied from the server to client
    // direction alone, and the mapping check after the loop rests on that pass.
    for (OrbSocket *from : {&server, &client}) {
        OrbSocket &to = from == &server ? client : server;
        SCOPED_TRACE(from == &server ? "server to client" : "client to server");
        std::vector<u8> stream;
        // The packets are joined into one stream, so the receiver has to find their borders by
        // itself.
        for (const Ptr<Message> &m : samples) {
            const std::vector<u8> p = PacketOf(*m);
            stream.insert(stream.end(), p.begin(), p.end());
        }
        SendAll(*from, stream);
        const std::vector<Ptr<Message>> received = ReceiveMessages(to, &to == &client, samples.size());
        ASSERT_EQ(received.size(), samples.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_STREQ(received[i]->GetTypeName(), samples[i]->GetTypeName());
            // Writing both messages out again and comparing the bytes covers what each kind
            // serializes, without a comparison per message type.
            EXPECT_EQ(PacketOf(*received[i]), PacketOf(*samples[i])) << samples[i]->GetTypeName();
        }
    }
    EXPECT_TRUE(registry->IsMappingActive());

    client.Close(0);
    server.Close(0);
    EXPECT_FALSE(server.IsValid());
    EXPECT_FALSE(server.IsListening());
    // A closed socket answers -1 and not 0, since SendAll takes 0 as a reason to try again.
    EXPECT_EQ(server.Send("x", 1), -1);
}

TEST_F(OrbSocketTest, AServerOnATakenPortFailsClosesAndCanTryAgain) {
    HeldPort taken(true);
    // Port 0 would let the server bind any free port, and the failure expected below would not
    // come.
    ASSERT_NE(taken.port, 0);
    OrbSocket server(true, nullptr);
    String text;
    EXPECT_FALSE(server.CreateServer(taken.port, &text));
    // The error number comes from EADDRINUSE, so the expected text follows the platform's own
    // value.
    EXPECT_EQ(std::string(text.CStr()), "Socket: Port " + std::to_string(taken.port) +
                                            " already bound. Could not associate local address with listener "
                                            "socket. Error " +
                                            std::to_string(EADDRINUSE) + "\n");
    EXPECT_FALSE(server.IsListening());
    EXPECT_FALSE(server.IsValid());
    taken.Release();
    text.Clear();
    // The same server object is used again, so the failed try must have left nothing open in it.
    // The port can be bound at once because no connection was ever made on it.
    EXPECT_TRUE(server.CreateServer(taken.port, &text)) << text.CStr();
    EXPECT_TRUE(server.IsListening());
    EXPECT_TRUE(server.CreateServer(taken.port, nullptr)); // already listening
}

TEST_F(OrbSocketTest, AcceptWaitsItsWholeTimeoutForNobody) {
    OrbSocket server(true, nullptr);
    ASSERT_TRUE(server.CreateServer(FreePort(), nullptr));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(server.Accept(1000));
    // Only the lower bound is checked: a loaded machine may return late, but never before the
    // timeout has passed.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    // IsValid speaks of a connected peer, so it is false here although the server was created
    // successfully.
    EXPECT_FALSE(server.IsValid());
}

// Closing with a linger ends our sending side first and reads what the peer still sends, until the
// peer closes too.
TEST_F(OrbSocketTest, ALingeringCloseLetsThePeerFinish) {
    // The peer's recv loop ends only when the server's sending side has ended, so Close has to end
    // that side before it waits. If it waited first, both sides would be waiting for each other
    // until the linger ran out.
    OrbSocket server(true, nullptr);
    int peer = -1;
    ASSERT_NO_FATAL_FAILURE(AcceptPlainPeer(server, peer));
    SendAll(server, std::vector<u8>(100, 7));
    std::string seen;
    bool lateSendWorked = false;
    std::thread peerSide([&] {
        char buffer[256];
        // Everything the server sent, then the end of its stream; then a last word and goodbye.
        for (long n; (n = recv(peer, buffer, sizeof(buffer), 0)) > 0;)
            seen.append(buffer, size_t(n));
        // MSG_NOSIGNAL turns a send on a broken connection into an error result; without it
        // SIGPIPE would end the whole test process.
        lateSendWorked = send(peer, "late", 4, MSG_NOSIGNAL) == 4;
        close(peer);
    });
    server.Close(2000);
    // The join comes before the checks because seen and lateSendWorked are plain variables written
    // by the other thread.
    peerSide.join();
    EXPECT_EQ(seen, std::string(100, 7));
    EXPECT_TRUE(lateSendWorked);
    EXPECT_FALSE(server.IsValid());
    EXPECT_FALSE(server.IsListening());
}

// A lingering close drains a peer that keeps talking (heartbeats) until it pauses for the linger,
// and a peer that never pauses is cut off at the close's bound. Times are steady_clock's, the
// CLOCK_MONOTONIC the socket measures by, and bound the close from below only: a pause counts
// where the peer's sends left a gap of the linger, by the times taken round each send, so a
// loaded machine that delays the talker ends the close sooner but never breaks the check.
TEST_F(OrbSocketTest, ALingeringCloseLastsUntilThePeerPausesOrItsBound) {
    using Clock = std::chrono::steady_clock;
    const i32 linger = 100;
    const auto lingerTime = std::chrono::milliseconds(linger);
    const auto bound = lingerTime * PosixSocketImpl::LingerBound;
    for (const int sends : {5, -1}) { // a pause after 50 ms of sends; none until the close ends
        SCOPED_TRACE(sends);
        OrbSocket server(true, nullptr);
        int peer = -1;
        ASSERT_NO_FATAL_FAILURE(AcceptPlainPeer(server, peer));
        struct Send {
            Clock::time_point before, after;
        };
        // Filled by the talker and read only after the join, so it needs no lock. The flag below
        // is atomic because both threads use it while the close is running.
        std::vector<Send> times;
        std::atomic<bool> closed{false};
        const Clock::time_point start = Clock::now();
        std::thread talker([&] {
            // With sends at -1 the counter never meets it, so the talker goes on until the close
            // has ended or a send fails.
            for (int i = 0; !closed.load() && i != sends; ++i) {
                const Clock::time_point before = Clock::now();
                if (send(peer, "beat", 4, MSG_NOSIGNAL) != 4) break;
                times.push_back({before, Clock::now()});
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            while (!closed.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        server.Close(linger);
        // Taken before the talker is told to stop: a later time would let a close that ended too
        // early pass the check.
        const Clock::time_point end = Clock::now();
        closed.store(true);
        talker.join();
        // The peer stays open until here, so during the close it is a silent peer, not one that
        // has finished.
        close(peer);
        EXPECT_FALSE(server.IsValid());

        // The first pause of the linger among the sends before the close ended, counting the
        // close's start as the first send: the close cannot have ended before it was over.
        Clock::time_point pause = start;
        // With sends at 0, 10, 20, 30 and 40 ms, pause ends at 40 and the close may not end before
        // 140. If a delayed sixth send were only done at 150, the gap from 40 would be 110, so the
        // loop stops and pause stays 40. Measuring from before one send to after the next takes
        // the gap at its widest, which can lower the expected end but never raise it.
        for (const Send &next : times) {
            if (next.before >= end) break;
            if (next.after - pause >= lingerTime) break;
            pause = next.before;
        }
        EXPECT_GE(end, std::min(start + bound, pause + lingerTime));
    }
}

TEST_F(OrbSocketTest, TheLibraryIsCountedPerSocketThatAskedForIt) {
    // The count belongs to the whole process, so the test compares against its value at the start
    // instead of against zero.
    const u32 before = PosixSocketImpl::GetStartupCount();
    {
        OrbSocket counted(true, nullptr);
        OrbBroadcastSocket broadcast(true, nullptr);
        OrbSocket plain(false, nullptr);
        // The first constructor argument asks to be counted: two of the three sockets pass true.
        // The destructors give the count back, hence the inner block.
        EXPECT_EQ(PosixSocketImpl::GetStartupCount(), before + 2);
    }
    EXPECT_EQ(PosixSocketImpl::GetStartupCount(), before);
}

// An announcement as a datagram, sent to this machine's loopback address.
TEST_F(OrbSocketTest, AnAnnouncementArrivesWithItsSender) {
    const u16 port = FreePort();
    OrbBroadcastSocket receiver(false, nullptr);
    ASSERT_TRUE(receiver.InitBroadcast(port, false));
    OrbBroadcastSocket sender(false, nullptr);
    ASSERT_TRUE(sender.InitBroadcast(port, true));
    sender.GetImpl()->SetAddress(port, "127.0.0.1");

    Ptr<MessagePort> announcement = Owned(registry->Create<MessagePort>(nullptr, false));
    announcement->SetPort(4888);
    announcement->SetApplicationName("arena");
    const std::vector<u8> packet = PacketOf(*announcement);
    ASSERT_EQ(sender.SendBroadcast(packet.data(), i32(packet.size())), i32(packet.size()));
    u8 datagram[8192];
    i32 n = 0;
    // 0 means nothing has arrived yet. A negative result also ends the loop and then fails the
    // size check below.
    for (int idle = 0; n == 0 && idle < 1000000; ++idle)
        if ((n = receiver.ReceiveBroadcast(datagram, sizeof(datagram))) == 0) sched_yield();
    ASSERT_EQ(n, i32(packet.size()));

    // A datagram arrives whole, so one receive holds the complete packet and nothing has to be
    // gathered as in ReceiveMessages.
    MessageBuffer buffer(datagram, u32(n));
    Ptr<Message> out;
    ASSERT_EQ(registry->ParsePacket(buffer, false, out), MessageTypeRegistry::Parse_Message);
    EXPECT_EQ(PacketOf(*out), packet);
    u16 fromPort = 0;
    u32 address = 0;
    char name[64] = "unset";
    EXPECT_EQ(receiver.GetName(&fromPort, &address, name, sizeof(name)), PosixSocketImpl::LoopbackAddress);
    EXPECT_EQ(address, PosixSocketImpl::LoopbackAddress);
    EXPECT_NE(fromPort, 0);
    EXPECT_EQ(std::strchr(name, '.'), nullptr) << name; // no domain part
    const std::string first = name;
    // The port and address outputs may be null when a caller wants only the name.
    EXPECT_EQ(receiver.GetName(nullptr, nullptr, name, sizeof(name)), PosixSocketImpl::LoopbackAddress);
    EXPECT_EQ(first, name); // cached
}

TEST_F(OrbSocketTest, ACaptureWriterStopsAtItsSizeLimit) {
    Ptr<MemoryFile> file = Owned(new MemoryFile());
    FileWriteSocketImpl writer(file.Get(), 20);
    EXPECT_TRUE(writer.CreateStream(true));
    EXPECT_TRUE(writer.IsListening());
    EXPECT_TRUE(writer.IsValid());
    const u8 bytes[16] = {1, 2, 3};
    // While it records, a receive alternates the filler packet and nothing.
    u32 filler[4] = {};
    // The turns alternate even when a call cannot use its own. Calls one, three and five are the
    // filler's; the third offers 15 bytes for a 16 byte packet, gets 0 and still uses up the turn,
    // so the fourth gets nothing and the fifth the filler again.
    EXPECT_EQ(writer.Receive(filler, 16), 16);
    EXPECT_EQ(std::vector<u32>(filler, filler + 4), (std::vector<u32>{16, ~0u, ~0u, 0}));
    EXPECT_EQ(writer.Receive(filler, 16), 0);
    EXPECT_EQ(writer.Receive(filler, 15), 0); // its turn, but too small
    EXPECT_EQ(writer.Receive(filler, 16), 0);
    EXPECT_EQ(writer.Receive(filler, 16), 16);

    // The limit of 20 is not cut to the byte. After 16 bytes it is not reached; the next 8 are
    // written whole and bring the file to 24, which sets the abort state, and from then on a send
    // writes nothing and returns 0.
    EXPECT_EQ(writer.Send(bytes, 16), 16);
    EXPECT_FALSE(writer.CheckAbort());
    EXPECT_EQ(writer.Send(bytes, 8), 8);
    EXPECT_TRUE(writer.CheckAbort());
    EXPECT_EQ(writer.Send(bytes, 4), 0);
    EXPECT_EQ(writer.Receive(filler, 16), 0);
    EXPECT_EQ(file->bytes.size(), 24u);
    EXPECT_TRUE(writer.Shutdown(0));
    EXPECT_FALSE(writer.IsValid());
}

TEST_F(OrbSocketTest, ARecordedStreamReplaysUntilItsFileIsUsedUp) {
    const std::vector<Ptr<Message>> samples = navtest::SampleMessages(*registry);
    Ptr<MemoryFile> file = Owned(new MemoryFile());
    {
        FileSocketFactory record(FileSocketFactory::Kind_Write, file.Get(), 1 << 20);
        // The socket is given a pointer to the factory, so the factory is declared first and
        // destroyed last. Both are gone at the end of this block, before the recorded file is
        // read.
        OrbSocket server(false, &record);
        ASSERT_TRUE(server.CreateServer(4888, nullptr));
        ASSERT_TRUE(server.Accept(1000));
        for (const Ptr<Message> &m : samples)
            SendAll(server, PacketOf(*m));
    }
    // Writing left the position at the end of the file, so a replay would find nothing without
    // this rewind.
    file->position = 0;
    navtest::WriteOrbSeed("orb_capture", "recorded", 0, file->bytes);
    navtest::WriteOrbSeed("orb_capture", "recorded_in_pieces_with_a_limit", 9, file->bytes);

    FileSocketFactory replay(FileSocketFactory::Kind_Read, file.Get(), 0);
    OrbSocket client(false, &replay);
    ASSERT_TRUE(client.CreateClient("127.0.0.1", 4888, nullptr));
    EXPECT_EQ(client.Send("abc", 3), 3); // goes nowhere
    // Read as a client, so a recorded registry message is applied just as on a live connection.
    const std::vector<Ptr<Message>> received = ReceiveMessages(client, true, samples.size());
    ASSERT_EQ(received.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(PacketOf(*received[i]), PacketOf(*samples[i])) << samples[i]->GetTypeName();
    EXPECT_TRUE(client.CheckAbort());
    u8 rest[16];
    EXPECT_EQ(client.Receive(rest, sizeof(rest)), 0);
    // An empty capture cannot even open.
    Ptr<MemoryFile> empty = Owned(new MemoryFile());
    FileReadSocketImpl reader(empty.Get());
    EXPECT_FALSE(reader.CreateStream(false));
    EXPECT_TRUE(reader.CheckAbort());
}

TEST_F(OrbSocketTest, TheFillerPacketIsConsumedWithoutAMessage) {
    const u32 filler[4] = {16, ~0u, ~0u, 0};
    MessageBuffer buffer(filler, sizeof(filler));
    Ptr<Message> out;
    // Parse_NoMessage is not Parse_Incomplete: the packet is whole, its first word giving the
    // length of 16, but it yields no message. It still has to be removed by the caller, after
    // which the buffer is empty.
    EXPECT_EQ(registry->ParsePacket(buffer, true, out), MessageTypeRegistry::Parse_NoMessage);
    EXPECT_TRUE(buffer.RemoveFirstPacket());
    EXPECT_EQ(buffer.GetByteCount(), 0u);
}

} // namespace
#endif
