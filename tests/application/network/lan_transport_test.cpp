/*
 * Exercises LanTransport over real UDP sockets on the loopback interface, pairing it either with
 * another transport or with a plain socket that plays a peer or a stranger. A test first fills the
 * transport's peer table, then sends, then polls for arrival before reading, since a receive on an
 * empty socket is expected to return false rather than wait. The fixture sets up the memory
 * globals once for the suite, and each transport is a local of its test, so it is gone before they
 * shut down.
 */
#include "application/network/lan_transport.h"

#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log_capture.h"
#include "support/netns.h"

#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace tarrowen;
using test::LogCapture;

namespace {

const u32 LOOPBACK_IP = 0x7F000001;

// A plain UDP socket on the loopback interface standing in for a peer or a stranger.
struct UdpPeer {
    UdpPeer() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        // The port stays zero, so the system picks a free one at bind; getsockname then reads back
        // which.
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(LOOPBACK_IP);
        socklen_t n = sizeof a;
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~UdpPeer() { close(fd); }
    NetworkAddress address() const { return {LOOPBACK_IP, port}; }
    void send_to(u32 to_port, const std::string &bytes) const {
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(u16(to_port));
        a.sin_addr.s_addr = htonl(LOOPBACK_IP);
        // An empty string is sent as a real datagram of length zero, for which sendto returns 0. A
        // failed assertion here leaves only this helper, not the calling test.
        ASSERT_EQ(sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a),
                  ssize_t(bytes.size()));
    }
    std::string receive() const {
        pollfd p = {fd, POLLIN, 0};
        // Ten seconds is only the upper bound. On a timeout the marker text comes back, so the
        // caller's comparison fails with a readable value instead of hanging.
        if (poll(&p, 1, 10000) != 1) return "<nothing>";
        char buffer[2048];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        return n < 0 ? "<error>" : std::string(buffer, size_t(n));
    }

    int fd;
    u16 port;
};

// Waits until a datagram is in the transport's socket, so that the receive that follows meets it.
bool datagram_waiting(const LanTransport &t) {
    pollfd p = {t.udp_socket().descriptor(), POLLIN, 0};
    return poll(&p, 1, 10000) == 1;
}

struct Received {
    bool ok;
    std::string bytes;
    PeerId peer;
};

Received receive_one(LanTransport &t) {
    const u8 *bytes = nullptr;
    u32 size = 0;
    PeerId peer = 0;
    const bool ok = t.receive(bytes, size, peer);
    // The bytes are copied at once, so the result does not depend on how long the transport keeps
    // its buffer. On failure the pointer may still be null and must not reach the string
    // constructor.
    return {ok, ok ? std::string(reinterpret_cast<const char *>(bytes), size) : "", peer};
}

class LanTransportTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
};

TEST_F(LanTransportTest, TwoTransportsOnChosenPortsTalk) {
    LanTransport a(LOOPBACK_IP, 0), b(LOOPBACK_IP, 0);
    ASSERT_TRUE(a.is_bound());
    EXPECT_NE(a.bound_port(), 0u);
    EXPECT_NE(a.bound_port(), b.bound_port());
    EXPECT_EQ(a.mtu(), 1500u);
    EXPECT_GT(a.send_buffer_size(), 0u);
    EXPECT_EQ(a.create_packet_authenticator(memory_globals::default_allocator(), 2), nullptr);

    // Ids are local to each table: a knows b as 2, b knows a as 1. The datagram is therefore
    // reported under b's own id for the sender's address.
    a.set_peer_address(2, {LOOPBACK_IP, b.bound_port()});
    b.set_peer_address(1, {LOOPBACK_IP, a.bound_port()});
    ASSERT_TRUE(a.send(2, reinterpret_cast<const u8 *>("hello"), 5));
    ASSERT_TRUE(datagram_waiting(b));
    const Received r = receive_one(b);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, "hello");
    EXPECT_EQ(r.peer, 1u);
    EXPECT_FALSE(receive_one(b).ok) << "one datagram was sent";

    const u8 *bytes = nullptr;
    u32 size = 0;
    PeerId peer = 0;
    // Peer 2 is in the table, so the refusal is not due to an unknown peer.
    EXPECT_FALSE(a.send_direct(2, bytes, 0));
    EXPECT_FALSE(a.receive_direct(bytes, size, peer));
}

TEST_F(LanTransportTest, PeerTable) {
    LanTransport t(LOOPBACK_IP, 0);
    UdpPeer old_place, new_place;
    // Ports 1 and 3 only fill the table; nothing is ever sent to them.
    t.set_peer_address(7, {LOOPBACK_IP, 1});
    t.set_peer_address(8, old_place.address());
    t.set_peer_address(9, {LOOPBACK_IP, 3});
    EXPECT_TRUE(t.can_talk_to(8));
    EXPECT_FALSE(t.can_talk_to(10));
    EXPECT_FALSE(t.send(10, reinterpret_cast<const u8 *>("x"), 1)) << "no entry";

    t.set_peer_address(8, new_place.address());
    ASSERT_EQ(t.peers().size(), 3u) << "replaced, not appended";
    ASSERT_TRUE(t.send(8, reinterpret_cast<const u8 *>("moved"), 5));
    EXPECT_EQ(new_place.receive(), "moved");

    t.remove_peer(10); // not in the table: nothing happens
    t.remove_peer(7);
    ASSERT_EQ(t.peers().size(), 2u);
    // Removal keeps the order: 7, 8, 9 becomes 8, 9. Moving the last entry into the gap would give
    // 9, 8.
    EXPECT_EQ(t.peers()[0].peer, 8u);
    EXPECT_EQ(t.peers()[1].peer, 9u);
    EXPECT_FALSE(t.can_talk_to(7));
    EXPECT_FALSE(t.send(7, reinterpret_cast<const u8 *>("x"), 1));
}

// Junk ahead of a peer's datagrams, of every kind the socket holds: a stranger's, an empty one and one
// above the buffer. One receive drops it all and hands out the peer's first datagram; a flood of it
// must not end an update's reading while the peer's wait behind.
TEST_F(LanTransportTest, JunkIsDroppedAndTheSameReceiveReadsOnToAPeersDatagram) {
    LanTransport t(LOOPBACK_IP, 0);
    UdpPeer peer, stranger;
    t.set_peer_address(5, peer.address());
    stranger.send_to(t.bound_port(), "who");
    stranger.send_to(t.bound_port(), "");
    // One byte over the limit, and from the known peer: it must be dropped whole, not cut short.
    // The 1200-byte datagram below fits exactly and must arrive.
    peer.send_to(t.bound_port(), std::string(1201, 'a'));
    for (int i = 0; i < 50; ++i)
        stranger.send_to(t.bound_port(), "junk " + std::to_string(i));
    peer.send_to(t.bound_port(), "one");
    peer.send_to(t.bound_port(), std::string(1200, 'b'));
    ASSERT_TRUE(datagram_waiting(t));
    // The first round has to pass 53 unwanted datagrams (two, the oversized one and fifty) to
    // reach "one"; the second finds its datagram next in line.
    for (const std::string &expected : {std::string("one"), std::string(1200, 'b')}) {
        const Received r = receive_one(t);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.bytes, expected);
        EXPECT_EQ(r.peer, 5u);
    }
    EXPECT_FALSE(receive_one(t).ok) << "nothing is left";

    // A removed peer is a stranger again.
    t.remove_peer(5);
    peer.send_to(t.bound_port(), "gone");
    // Without this wait, the false below could merely mean that the datagram had not arrived yet.
    ASSERT_TRUE(datagram_waiting(t));
    EXPECT_FALSE(receive_one(t).ok);
}

TEST_F(LanTransportTest, SendBufferSizeKeepsWhatWasAsked) {
    LanTransport t(LOOPBACK_IP, 0);
    t.set_send_buffer_size(100000);
    // Linux doubles the requested value for its own bookkeeping, so reading it back from the
    // socket would give 200000.
    EXPECT_EQ(t.send_buffer_size(), 100000u) << "not the doubled size the system reports";
}

TEST_F(LanTransportTest, WithoutASocketTheTransportStaysUsableAndReceivesNothing) {
    // Must exist before the transport, whose constructor already writes the first warning.
    LogCapture log;
    os::set_socket_creation_fails(true);
    LanTransport t(LOOPBACK_IP, 0);
    os::set_socket_creation_fails(false);
    // System calls on an invalid descriptor fail with EBADF; the number is taken from the
    // platform's header rather than written out.
    const std::string bad_handle = std::to_string(EBADF);
    ASSERT_EQ(log.writes.size(), 1u);
    EXPECT_EQ(test::without_time_stamp(log.writes[0]),
              "warning: [LanTransport] Failed to get socket buffer size. Error " + bad_handle + "\n");
    EXPECT_FALSE(t.is_bound());
    EXPECT_EQ(t.mtu(), 576u);
    EXPECT_EQ(t.send_buffer_size(), 0u);

    log.writes.clear();
    t.set_send_buffer_size(0); // the current size: no system call, so no failure either
    EXPECT_TRUE(log.writes.empty());
    t.set_send_buffer_size(65536);
    ASSERT_EQ(log.writes.size(), 1u);
    EXPECT_EQ(test::without_time_stamp(log.writes[0]),
              "warning: [LanTransport] Failed to set socket send buffer size to 65536. Error " + bad_handle +
                  "\n");
    // A failed change leaves the remembered size as it was.
    EXPECT_EQ(t.send_buffer_size(), 0u);

    t.set_peer_address(5, {LOOPBACK_IP, 9});
    // The result tells whether the peer has an entry, not whether anything left the machine; an
    // unknown peer gives false.
    EXPECT_TRUE(t.send(5, reinterpret_cast<const u8 *>("x"), 1)) << "the failed send is not reported";
    EXPECT_FALSE(receive_one(t).ok);
}

TEST_F(LanTransportTest, AFixedPortIsKeptAndASecondBindOfItReceivesNothing) {
    // A network namespace has its own ports, so the fixed number cannot clash with another process
    // on the host.
    ULM_IN_NETWORK_NAMESPACE([] {
        const u16 fixed = 40123;
        LanTransport first(LOOPBACK_IP, fixed), second(LOOPBACK_IP, fixed);
        EXPECT_TRUE(first.is_bound());
        EXPECT_EQ(first.bound_port(), fixed);
        EXPECT_FALSE(second.is_bound());
        // The requested port is reported even though the bind failed, so only is_bound tells the
        // two transports apart.
        EXPECT_EQ(second.bound_port(), fixed);

        UdpPeer peer;
        first.set_peer_address(3, peer.address());
        second.set_peer_address(3, peer.address());
        peer.send_to(fixed, "to the port");
        EXPECT_TRUE(datagram_waiting(first));
        // The second transport is read while the datagram still waits in the first one's socket.
        // Both know the peer, so its empty result cannot come from an unknown sender.
        EXPECT_FALSE(receive_one(second).ok);
        EXPECT_EQ(receive_one(first).bytes, "to the port");
    });
}

} // namespace
