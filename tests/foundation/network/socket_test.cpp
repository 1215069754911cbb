/*
 * Exercises the socket wrapper on real sockets: how the largest message size is derived, what a
 * failed creation or connection leaves behind, and when a host needs a name lookup. Failures are
 * provoked by a switch in the os layer, a port that is bound but not listening, and a name that
 * cannot be resolved. Lookups are judged by reading a counter before and after the call, so
 * earlier lookups do not matter.
 */
#include "foundation/network/socket.h"

#include "support/crash_capture.h"
#include "support/loopback_socket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace tarrowen;

namespace {

const u32 LOOPBACK = 0x7F000001;

TEST(SocketTest, MaxMessageSizeIsClampedTo576Through1500) {
    const struct {
        // A reading counts when the probe succeeded and returned exactly four bytes; otherwise the
        // result is 576. A good reading is then clamped, so 65507 gives 1500 and 512 gives 576.
        bool ok;
        u32 reported, length, expected;
    } cases[] = {
        {true, 65507, 4, 1500}, {true, 512, 4, 576},  {true, 1500, 4, 1500}, {true, 576, 4, 576},
        {true, 1000, 4, 1000},  {true, 0, 4, 576},    {false, 1000, 4, 576}, {true, 1000, 8, 576},
        {true, 1000, 2, 576},   {true, 1000, 0, 576},
    };
    for (const auto &c : cases)
        EXPECT_EQ(clamp_max_message_size(c.ok, c.reported, c.length), c.expected)
            << c.ok << " " << c.reported << " " << c.length;
}

TEST(SocketTest, OnlyDatagramSocketsReportAMessageSize) {
    Socket datagram = Socket::create(Socket::DATAGRAM);
    ASSERT_TRUE(datagram.valid());
    EXPECT_EQ(datagram.max_message_size, 1500u) << "65507 clamped";
    Socket stream = Socket::create(Socket::STREAM);
    ASSERT_TRUE(stream.valid());
    EXPECT_EQ(stream.max_message_size, 576u) << "the probe fails on a stream";
    // A socket that was never opened takes the same fallback as a failed probe.
    Socket none;
    Socket::query_max_message_size(none);
    EXPECT_EQ(none.max_message_size, 576u);
    Socket::close(datagram);
    Socket::close(stream);
    EXPECT_FALSE(datagram.valid());
}

TEST(SocketTest, FailedCreationGivesTheAllOnesHandle) {
    os::set_socket_creation_fails(true);
    Socket s = Socket::create(Socket::DATAGRAM);
    // Switched back before the checks, so that sockets can be created again whatever they find.
    os::set_socket_creation_fails(false);
    EXPECT_EQ(s.handle, ~u64(0));
    EXPECT_EQ(s.descriptor(), os::INVALID_SOCKET);
    EXPECT_EQ(s.max_message_size, 576u);
    EXPECT_LT(Socket::send_to(s, "x", 1, {LOOPBACK, 9}), 0) << "sends are attempted and fail";
}

TEST(SocketTest, PlatformSocketTypes) {
    EXPECT_EQ(Socket::platform_socket_type(0), int(SOCK_STREAM));
    EXPECT_EQ(Socket::platform_socket_type(1), int(SOCK_DGRAM));
    test::CrashCapture capture;
    EXPECT_EQ(capture.exit_code_of([] { Socket::platform_socket_type(2); }), u32(EXIT_CODE_CRASH));
    ASSERT_EQ(capture.reports.size(), 1u);
    EXPECT_EQ(capture.reports[0].message, "Unsupported socket type.");
}

TEST(SocketTest, ConnectTcpToADottedAddressMakesNoLookup) {
    int port = 0;
    const int listener = test::open_loopback_socket(4, port);
    ASSERT_GE(listener, 0);
    const u64 lookups = os::name_lookup_count();
    Socket s = Socket::connect_tcp("127.0.0.1", u16(port));
    EXPECT_EQ(os::name_lookup_count(), lookups);
    ASSERT_TRUE(s.valid());
    // Here the size is 0, whereas Socket::create gives a stream 576.
    EXPECT_EQ(s.max_message_size, 0u);
    int no_delay = 0;
    socklen_t length = sizeof no_delay;
    // Asks the kernel itself. The variable starts at 0, so a getsockopt that failed would fail the
    // check too.
    getsockopt(s.descriptor(), IPPROTO_TCP, TCP_NODELAY, &no_delay, &length);
    EXPECT_NE(no_delay, 0);
    EXPECT_TRUE(Socket::connect(s, {LOOPBACK, u32(port)})) << "already connected counts as connected";
    Socket::close(s);
    close(listener);
}

TEST(SocketTest, ConnectTcpFailuresGiveNoSocket) {
    int port = 0;
    const int bound = test::open_loopback_socket(0, port); // bound, not listening: refused
    ASSERT_GE(bound, 0);
    const struct {
        const char *host;
        u16 port;
        // A name costs exactly one lookup even when the connection then fails; a dotted address
        // costs none.
        bool looked_up;
    } cases[] = {
        {"no-such-host.invalid", 80, true},
        {"127.0.0.1", u16(port), false},
        {"localhost", u16(port), true},
    };
    for (const auto &c : cases) {
        const u64 lookups = os::name_lookup_count();
        Socket s = Socket::connect_tcp(c.host, c.port);
        EXPECT_EQ(s.handle, ~u64(0)) << c.host;
        EXPECT_EQ(s.max_message_size, 0u) << c.host;
        EXPECT_EQ(os::name_lookup_count() - lookups, c.looked_up ? 1u : 0u) << c.host;
    }
    // Held open through the loop, so that no other process can take the port and accept the
    // connection.
    close(bound);
}

} // namespace
