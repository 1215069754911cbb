#include "application/network/lan_client.h"
#include "application/network/lan_lobby_data.h"

#include "foundation/memory/memory_globals.h"
#include "support/captured_log.h"
#include "support/netns.h"
#include "support/network/recording_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

const u32 LOCALHOST = 0x7F000001;
// Longer than a lobby waits for a joiner's answer to the member list it offered.
const float JOIN_ANSWER_SECONDS = 4.1f;
enum : PeerId { HOST_PEER = 0x11, PEER_A = 0xA2, PEER_B = 0xB3, PEER_C = 0xC4 };

// Datagrams a lobby sent, caught before its socket.
struct Outbox {
    struct Datagram {
        std::string bytes;
        NetworkAddress to;
    };
    std::vector<Datagram> sent;
    LanDatagramSink sink{&Outbox::on_send, this};
    static void on_send(void *context, const u8 *bytes, u32 size, const NetworkAddress &to) {
        static_cast<Outbox *>(context)->sent.push_back(
            {std::string(reinterpret_cast<const char *>(bytes), size), to});
    }
    std::vector<Datagram> of_kind(u8 kind) const {
        std::vector<Datagram> out;
        for (const Datagram &d : sent)
            if (!d.bytes.empty() && u8(d.bytes[0]) == kind) out.push_back(d);
        return out;
    }
};

std::string u64be(u64 v) {
    std::string s(8, '\0');
    lan_lobby::write_u64(reinterpret_cast<u8 *>(s.data()), v);
    return s;
}
std::string u16be(u16 v) {
    return {char(v >> 8), char(v)};
}
std::string request_join(PeerId peer, u16 port) {
    return char(LAN_REQUEST_JOIN) + u64be(peer) + u16be(port);
}
std::string members_ack(PeerId peer, const std::string &list) {
    return char(LAN_MEMBERS_ACK) + u64be(peer) +
           u64be(lan_lobby::hash(reinterpret_cast<const u8 *>(list.data()), u32(list.size())));
}
struct Entry {
    PeerId id;
    NetworkAddress lobby;
    u16 transport_port;
};
std::string members(const std::vector<Entry> &list, PeerId session_host = 0) {
    std::string s = char(LAN_MEMBERS) + u16be(u16(list.size()));
    for (const Entry &e : list) {
        std::string a(4, '\0');
        lan_lobby::write_u32(reinterpret_cast<u8 *>(a.data()), e.lobby.address);
        s += u64be(e.id) + a + u16be(u16(e.lobby.port)) + u16be(e.transport_port);
    }
    return s + u64be(session_host);
}

class LanLobbyTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    void feed(LanLobby &l, const std::string &bytes, const NetworkAddress &from) {
        l.dispatch(reinterpret_cast<const u8 *>(bytes.data()), u32(bytes.size()), from);
    }
    std::unique_ptr<LanLobby> host(u32 max_members = 4) {
        return std::make_unique<LanLobby>(HOST_PEER, &manager, transport, LOCALHOST, 0, max_members,
                                          &out.sink);
    }
    std::unique_ptr<LanLobby> joiner(PeerId own) {
        return std::make_unique<LanLobby>(own, &manager, transport, LOCALHOST, 0, host_address, &out.sink);
    }
    // A joiner's whole way in: its request, then its acknowledgement of the member list it is offered.
    void admit(LanLobby &h, PeerId peer, u16 transport_port, const NetworkAddress &from) {
        const size_t before = out.sent.size();
        feed(h, request_join(peer, transport_port), from);
        for (size_t i = before; i < out.sent.size(); ++i)
            if (u8(out.sent[i].bytes[0]) == LAN_MEMBERS && out.sent[i].to == from)
                feed(h, members_ack(peer, out.sent[i].bytes), from);
    }
    std::vector<PeerId> ids(const LanLobby &l) {
        std::vector<PeerId> v;
        for (const LanLobby::Member *m : l.members)
            v.push_back(m->id);
        return v;
    }

    RecordingManager manager;
    LanTransport transport{LOCALHOST, 0};
    Outbox out;
    CapturedLog log;
    const NetworkAddress host_address{0x0A000001, 5000};
};

// The lobby it asks is a socket of the test's own that never answers.
TEST_F(LanLobbyTest, AJoinerNobodyAnswersAsksElevenTimesThreeSecondsApartThenFails) {
    Socket silent = Socket::create(Socket::DATAGRAM);
    ASSERT_TRUE(silent.valid());
    os::set_socket_blocking(silent.descriptor(), false);
    u16 port = 0;
    ASSERT_TRUE(os::bind_ipv4(silent.descriptor(), LOCALHOST, 0) &&
                os::local_port(silent.descriptor(), port));
    LanLobby j(PEER_A, &manager, transport, LOCALHOST, 0, NetworkAddress{LOCALHOST, port});
    std::vector<std::string> requests;
    auto drain = [&] {
        u8 b[1200];
        NetworkAddress from;
        for (i64 n; (n = Socket::receive_from(silent, b, sizeof(b), from)) >= 0;) {
            requests.emplace_back(reinterpret_cast<char *>(b), size_t(n));
            EXPECT_EQ(from.port, j.lobby_port());
        }
    };
    for (int step = 0; step < 60; ++step) { // 30 s in half seconds
        j.update(0.5f);
        drain();
    }
    EXPECT_EQ(j.state_code(), LanLobby::JOINING);
    for (int step = 0; step < 20; ++step) {
        j.update(0.5f);
        drain();
    }
    EXPECT_EQ(j.state_code(), LanLobby::FAILED);
    EXPECT_TRUE(log.contains(
        ("The lobby at 127.0.0.1:" + std::to_string(port) + " did not answer 11 join requests").c_str()))
        << log.text;
    ASSERT_EQ(requests.size(), 11u);
    for (const std::string &r : requests)
        EXPECT_EQ(r, request_join(PEER_A, u16(transport.bound_port())));
    Socket::close(silent);
}

TEST_F(LanLobbyTest, JoiningAcceptsMembersAgainRefusesAtNonHostsAndIgnoresStrangers) {
    auto h = host(2);
    const NetworkAddress a{0x0A000002, 6000};
    admit(*h, PEER_A, 7000, a);
    feed(*h, request_join(PEER_A, 7000), a); // full now, but A is a member
    feed(*h, request_join(PEER_B, 7001), {0x0A000003, 6001});
    EXPECT_EQ(ids(*h), (std::vector<PeerId>{HOST_PEER, PEER_A}));
    const auto replies = out.of_kind(LAN_JOIN_REPLY);
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].bytes, std::string("\x01\x01", 2));
    EXPECT_EQ(replies[1].bytes, std::string("\x01\x01", 2));
    EXPECT_EQ(replies[2].bytes, std::string("\x01\x00", 2));
    // The member is reachable by the session at {its address, transport port}.
    bool registered = false;
    for (const auto &p : transport.peers())
        registered |= p.peer == PEER_A && p.address == NetworkAddress{a.address, 7000};
    EXPECT_TRUE(registered);
    // "kicked" changes nothing at the host.
    feed(*h, std::string(1, char(LAN_KICKED)), a);
    EXPECT_EQ(h->state_code(), LanLobby::JOINED);

    // A joiner refused by a non-host fails; a reply or kick from elsewhere is ignored.
    auto j = joiner(PEER_B);
    feed(*j, std::string(1, char(LAN_KICKED)), {0x0A000009, 1});
    feed(*j, std::string("\x01\x01", 2), {0x0A000009, 1});
    EXPECT_EQ(j->state_code(), LanLobby::JOINING);
    auto member = joiner(PEER_C);
    feed(*member, std::string("\x01\x01", 2), host_address);
    EXPECT_EQ(member->state_code(), LanLobby::JOINED);
    out.sent.clear();
    feed(*member, request_join(PEER_B, 1), {0x0A000004, 2});
    ASSERT_EQ(out.of_kind(LAN_JOIN_REPLY).size(), 1u);
    feed(*j, out.of_kind(LAN_JOIN_REPLY)[0].bytes, host_address);
    EXPECT_EQ(j->state_code(), LanLobby::FAILED);
}

// A request alone takes no place: forged ones from anywhere, more than the lobby holds, leave it
// open to the real joiner, which becomes a member by acknowledging the member list it is offered.
// The limit counts members; a joiner that finds the lobby full hears why, and so does its host.
TEST_F(LanLobbyTest, ARequestIsAMemberOnlyOnceItAcknowledgesTheMemberList) {
    auto h = host(3);
    auto forged = [](u32 i) { return NetworkAddress{0x0A000100 + i, 6000}; };
    for (u32 i = 0; i < 40; ++i)
        feed(*h, request_join(0x1000 + i, 7000), forged(i));
    EXPECT_EQ(ids(*h), (std::vector<PeerId>{HOST_PEER}));
    EXPECT_TRUE(out.of_kind(LAN_JOIN_REPLY).empty());
    EXPECT_EQ(transport.peers().size(), 1u) << "only the host's own address";
    // An acknowledgement from another port, of another list, or naming another peer admits nobody.
    const std::string offer = out.of_kind(LAN_MEMBERS).back().bytes;
    ASSERT_EQ(out.of_kind(LAN_MEMBERS).back().to, forged(39));
    feed(*h, members_ack(0x1027, offer), {forged(39).address, 6001});
    feed(*h, members_ack(0x1027, offer + "x"), forged(39));
    feed(*h, members_ack(0x1026, offer), forged(39));
    EXPECT_EQ(ids(*h), (std::vector<PeerId>{HOST_PEER}));
    // Unanswered, the list goes again once a second until the joiner's time is up, then never.
    out.sent.clear();
    for (int i = 0; i < 20; ++i)
        h->update(JOIN_ANSWER_SECONDS / 10);
    size_t again = 0;
    for (const auto &d : out.of_kind(LAN_MEMBERS))
        again += d.to == forged(39);
    EXPECT_EQ(again, 3u);
    EXPECT_TRUE(h->joiners.empty());
    EXPECT_TRUE(log.contains("dropped: no answer to the member list")) << log.text;

    // The real joiner, a lobby of its own: offered the list, it acknowledges it and is accepted,
    // though requests from another machine's ports poured in while its answer was on the way.
    const NetworkAddress a{0x0A000002, 6000};
    auto j = joiner(PEER_A);
    out.sent.clear();
    feed(*h, request_join(PEER_A, 7000), a);
    ASSERT_EQ(out.of_kind(LAN_MEMBERS).size(), 1u);
    for (u32 i = 0; i < 100; ++i)
        feed(*h, request_join(0x2000 + i, 7000), {0x0A000200, 1000 + i});
    EXPECT_LE(h->joiners.size(), 1u + LanLobby::MAX_JOINERS_PER_ADDRESS);
    feed(*j, out.of_kind(LAN_MEMBERS)[0].bytes, host_address);
    ASSERT_EQ(out.of_kind(LAN_MEMBERS_ACK).size(), 1u);
    feed(*h, out.of_kind(LAN_MEMBERS_ACK)[0].bytes, a);
    EXPECT_EQ(ids(*h), (std::vector<PeerId>{HOST_PEER, PEER_A}));
    ASSERT_EQ(out.of_kind(LAN_JOIN_REPLY).size(), 1u);
    feed(*j, out.of_kind(LAN_JOIN_REPLY)[0].bytes, host_address);
    EXPECT_EQ(j->state_code(), LanLobby::JOINED);

    // Two ask for the last place: the first to answer has it, the other is refused when it answers.
    const NetworkAddress b{0x0A000003, 6001}, c{0x0A000004, 6002};
    out.sent.clear();
    feed(*h, request_join(PEER_B, 7001), b);
    feed(*h, request_join(PEER_C, 7002), c);
    const auto offers = out.of_kind(LAN_MEMBERS);
    ASSERT_EQ(offers.size(), 2u);
    feed(*h, members_ack(PEER_B, offers[0].bytes), b);
    feed(*h, members_ack(PEER_C, offers[1].bytes), c);
    EXPECT_EQ(ids(*h), (std::vector<PeerId>{HOST_PEER, PEER_A, PEER_B}));
    auto replies = out.of_kind(LAN_JOIN_REPLY);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].bytes, std::string("\x01\x01", 2));
    EXPECT_EQ(replies[1].bytes, std::string("\x01\x00", 2));
    EXPECT_EQ(replies[1].to, c);
    EXPECT_TRUE(
        log.contains("request_join of peer c4 from 10.0.0.4:6002 refused: the lobby is full (3 members)"))
        << log.text;
    // A full lobby refuses a new request at once; the refused joiner says so.
    out.sent.clear();
    auto late = joiner(PEER_C);
    feed(*h, request_join(PEER_C, 7002), c);
    replies = out.of_kind(LAN_JOIN_REPLY);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].bytes, std::string("\x01\x00", 2));
    feed(*late, replies[0].bytes, host_address);
    EXPECT_EQ(late->state_code(), LanLobby::FAILED);
    EXPECT_TRUE(log.contains("The lobby at 10.0.0.1:5000 refused the join")) << log.text;
}

// A member's acknowledgement of the member list ends its resending; without it the list goes again
// every second.
TEST_F(LanLobbyTest, TheMemberListGoesAgainUntilTheMemberAcknowledgesIt) {
    auto h = host();
    const NetworkAddress a{0x0A000002, 6000};
    admit(*h, PEER_A, 7000, a);
    auto lists_to_a = [&] {
        size_t n = 0;
        for (const auto &d : out.of_kind(LAN_MEMBERS))
            n += d.to == a;
        return n;
    };
    out.sent.clear();
    h->update(0.1f);
    ASSERT_EQ(lists_to_a(), 1u);
    const std::string list = out.of_kind(LAN_MEMBERS)[0].bytes;
    h->update(1.1f);
    EXPECT_EQ(lists_to_a(), 2u);
    feed(*h, members_ack(PEER_A, list), a);
    for (int i = 0; i < 3; ++i)
        h->update(1.1f);
    EXPECT_EQ(lists_to_a(), 2u);
    EXPECT_EQ(h->members[1]->acked_lobby_data, 0u);
}

// Only the request's exact layout, naming a peer other than the lobby's own and a transport port,
// joins: anything else starting with its kind byte is logged as broken, adds no member and gets no
// reply. Other kinds of the wrong length are no message either.
TEST_F(LanLobbyTest, WhatDoesNotReadAsAJoinRequestAddsNoMember) {
    auto h = host();
    const NetworkAddress a{0x0A000002, 6000};
    const std::string request = request_join(PEER_A, 7000);
    const std::string not_requests[] = {request.substr(0, 10),
                                        request + "x",
                                        request + std::string(1189, '\0'),
                                        request_join(0, 7000),
                                        request_join(HOST_PEER, 7000),
                                        request_join(PEER_A, 0)};
    for (const std::string &bytes : not_requests) {
        log.text.clear();
        EXPECT_FALSE(h->dispatch(reinterpret_cast<const u8 *>(bytes.data()), u32(bytes.size()), a));
        EXPECT_TRUE(log.contains("Got broken packet from 10.0.0.2:6000")) << bytes.size();
    }
    EXPECT_EQ(ids(*h), (std::vector<PeerId>{HOST_PEER}));
    EXPECT_TRUE(out.of_kind(LAN_JOIN_REPLY).empty());
    for (const std::string &bytes : {std::string(2, char(LAN_DISCOVER)), std::string(2, char(LAN_KICKED)),
                                     char(LAN_LEAVE) + u64be(PEER_A) + "x"})
        EXPECT_FALSE(h->dispatch(reinterpret_cast<const u8 *>(bytes.data()), u32(bytes.size()), a));
    EXPECT_TRUE(out.sent.empty());
    admit(*h, PEER_A, 7000, a);
    EXPECT_EQ(ids(*h), (std::vector<PeerId>{HOST_PEER, PEER_A}));
}

// Junk ahead of a request in the lobby's socket is read past in the same update: a sender of junk
// must not hold the members' messages back until the socket's buffer drops them.
TEST_F(LanLobbyTest, OneUpdateReadsPastJunkToTheRequestBehindIt) {
    auto h = host();
    Socket joiner_socket = Socket::create(Socket::DATAGRAM);
    ASSERT_TRUE(joiner_socket.valid());
    ASSERT_TRUE(os::bind_ipv4(joiner_socket.descriptor(), LOCALHOST, 0));
    const NetworkAddress to{LOCALHOST, h->lobby_port()};
    for (int i = 0; i < 200; ++i) {
        const std::string junk = i % 3 ? std::string(1 + i % 40, char(i)) : std::string(1 + i % 9, '\0');
        Socket::send_to(joiner_socket, junk.data(), u32(junk.size()), to);
    }
    const std::string request = request_join(PEER_A, 7000);
    Socket::send_to(joiner_socket, request.data(), u32(request.size()), to);
    u16 joiner_port = 0;
    ASSERT_TRUE(os::local_port(joiner_socket.descriptor(), joiner_port));
    h->update(0.01f);
    const auto offers = out.of_kind(LAN_MEMBERS);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].to, (NetworkAddress{LOCALHOST, joiner_port}));
    Socket::close(joiner_socket);
}

TEST_F(LanLobbyTest, AMemberThatGoesLeavesTheTransportsPeerTable) {
    auto h = host();
    const NetworkAddress a{0x0A000002, 6000}, b{0x0A000003, 6001};
    admit(*h, PEER_A, 7000, a);
    admit(*h, PEER_B, 7001, b);
    auto listed = [&](PeerId peer) {
        for (const auto &p : transport.peers())
            if (p.peer == peer) return true;
        return false;
    };
    ASSERT_TRUE(listed(PEER_A) && listed(PEER_B));
    h->kick(PEER_A);
    ASSERT_EQ(out.of_kind(LAN_KICKED).size(), 1u);
    EXPECT_EQ(out.of_kind(LAN_KICKED)[0].to, a);
    EXPECT_FALSE(listed(PEER_A));
    // A leave counts only from the address of the member it names.
    feed(*h, char(LAN_LEAVE) + u64be(PEER_B), a);
    EXPECT_TRUE(listed(PEER_B));
    feed(*h, char(LAN_LEAVE) + u64be(PEER_B), b);
    EXPECT_FALSE(listed(PEER_B));
    EXPECT_EQ(ids(*h), (std::vector<PeerId>{HOST_PEER}));
    // The host drops a member whose connection broke, one per update.
    admit(*h, PEER_A, 7000, a);
    admit(*h, PEER_B, 7001, b);
    manager.set_broken(PEER_A);
    manager.set_broken(PEER_B);
    h->update(0.1f);
    EXPECT_EQ(ids(*h), (std::vector<PeerId>{HOST_PEER, PEER_B}));
}

TEST_F(LanLobbyTest, AMembersListTakesTheSourceAddressForTheHostAndOnlyFromTheHost) {
    auto j = joiner(PEER_A);
    const std::string list =
        members({{HOST_PEER, {LOCALHOST, 5000}, 9000}, {PEER_A, {0x0A000002, 6000}, 7000}}, HOST_PEER);
    feed(*j, list, {0x0A000099, 5000}); // not the lobby it asked
    EXPECT_TRUE(j->members.empty());
    feed(*j, list, host_address);
    ASSERT_EQ(ids(*j), (std::vector<PeerId>{HOST_PEER, PEER_A}));
    EXPECT_EQ(j->members[0]->lobby, host_address);
    EXPECT_EQ(j->game_session_host, HOST_PEER);
    ASSERT_EQ(out.of_kind(LAN_MEMBERS_ACK).size(), 1u);
    // Cut inside the third entry: the list keeps what was read, and the lobby fails.
    std::string longer = members(
        {{HOST_PEER, {LOCALHOST, 5000}, 9000}, {PEER_A, {0x0A000002, 6000}, 7000}, {PEER_B, {1, 2}, 3}});
    feed(*j, longer.substr(0, 3 + 16 * 2 + 5), host_address);
    EXPECT_EQ(ids(*j), (std::vector<PeerId>{HOST_PEER, PEER_A}));
    EXPECT_EQ(j->state_code(), LanLobby::FAILED);
    EXPECT_TRUE(log.contains("Got broken packet from 10.0.0.1:5000"));
}

TEST_F(LanLobbyTest, BlocksGoInChunksAndAreSentAgainUntilTheWholeBlockIsAcknowledged) {
    auto h = host();
    const NetworkAddress a{0x0A000002, 6000};
    admit(*h, PEER_A, 7000, a);
    h->update(0.1f);
    out.sent.clear();
    h->set_lobby_data("ab", std::string(2496, 'x').c_str()); // 2500 bytes with the zeros
    h->update(0.1f);
    auto chunks = out.of_kind(LAN_LOBBY_DATA);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].bytes.size(), 7u + 1024);
    EXPECT_EQ(chunks[1].bytes.size(), 7u + 1024);
    EXPECT_EQ(chunks[2].bytes.size(), 7u + 452);
    // A receiving member acknowledges each chunk with the hash of all it holds.
    auto j = joiner(PEER_A);
    feed(*j, members({{HOST_PEER, {LOCALHOST, 5000}, 9000}, {PEER_A, a, 7000}}), host_address);
    const u64 wanted = lan_lobby::hash(h->data);
    std::vector<u64> acks;
    out.sent.clear();
    for (const auto &c : chunks)
        feed(*j, c.bytes, host_address);
    for (const auto &ack : out.of_kind(LAN_LOBBY_DATA_ACK))
        acks.push_back(lan_lobby::read_u64(reinterpret_cast<const u8 *>(ack.bytes.data()) + 9));
    ASSERT_EQ(acks.size(), 3u);
    EXPECT_NE(acks[0], wanted);
    EXPECT_NE(acks[1], wanted);
    EXPECT_EQ(acks[2], wanted);
    // Without the matching acknowledgement the block goes again a second later; with it, no more.
    out.sent.clear();
    h->update(0.5f);
    EXPECT_TRUE(out.of_kind(LAN_LOBBY_DATA).empty());
    h->update(0.6f);
    EXPECT_EQ(out.of_kind(LAN_LOBBY_DATA).size(), 3u);
    feed(*h, std::string(1, char(LAN_LOBBY_DATA_ACK)) + u64be(PEER_A) + u64be(wanted), a);
    out.sent.clear();
    h->update(1.1f);
    EXPECT_TRUE(out.of_kind(LAN_LOBBY_DATA).empty());
    // The same value again sends nothing.
    h->set_lobby_data("ab", std::string(2496, 'x').c_str());
    h->update(0.1f);
    EXPECT_TRUE(out.of_kind(LAN_LOBBY_DATA).empty());
}

TEST_F(LanLobbyTest, BrokenDatagramsAreLoggedWithTheirSource) {
    struct Case {
        std::string bytes;
        bool fails;
    } cases[] = {
        {std::string(1, char(LAN_REQUEST_JOIN)), false},
        {std::string(1, char(LAN_LEAVE)), false},
        {std::string(1, char(LAN_MEMBERS_ACK)), false},
        {std::string(1, char(LAN_LOBBY_DATA_ACK)), false},
        {std::string(1, char(LAN_MEMBER_DATA_ACK)), false},
        {std::string(1, char(LAN_LOBBY_DATA)) + "\0\0\0\x10\0", false},
        // A total above 64 KiB is refused before anything grows.
        {std::string(1, char(LAN_LOBBY_DATA)) + "\xFF\xFF\xFF\xFF\0\0" + "x", false},
        // 17 bytes claiming a 64 KiB block: the block must not take that size.
        {std::string(1, char(LAN_LOBBY_DATA)) + std::string("\0\x01\0\0\0\0", 6) + std::string(10, 'x'),
         false},
        {std::string(1, char(LAN_MEMBER_DATA)) + "\0\0\x04\0\0\0" + "short", true},
        {std::string(1, char(LAN_MEMBERS)) + "\0\x01", true},
    };
    for (const Case &c : cases) {
        auto j = joiner(PEER_A);
        feed(*j, members({{HOST_PEER, {LOCALHOST, 5000}, 9000}, {PEER_A, {1, 1}, 1}}), host_address);
        log.text.clear();
        feed(*j, c.bytes, host_address);
        EXPECT_TRUE(log.contains("warning: [LanLobby] Got broken packet from 10.0.0.1:5000"))
            << int(c.bytes[0]);
        EXPECT_EQ(j->state_code() == LanLobby::FAILED, c.fails) << int(c.bytes[0]);
        EXPECT_EQ(j->data.size(), 0u) << int(c.bytes[0]);
    }
}

TEST_F(LanLobbyTest, DiscoversAreAlwaysAnsweredButAtMost32AreWatched) {
    auto h = host();
    for (u32 i = 0; i < 40; ++i)
        feed(*h, std::string(1, char(LAN_DISCOVER)), {0x0A000100 + i, 4000});
    EXPECT_EQ(out.of_kind(LAN_DISCOVER_REPLY).size(), 40u);
    EXPECT_EQ(h->watchers.size(), 32u);
    // With no lobby data nothing is sent, and the watchers keep their count.
    h->update(0.1f);
    EXPECT_TRUE(out.of_kind(LAN_LOBBY_DATA).empty());
    EXPECT_EQ(h->watchers[0].sends, 0u);
}

// Discovers, however many and from whomever, get their one-byte reply each; the lobby data goes to
// each watcher at most once per second, to at most 32 watchers, and a watcher that never
// acknowledges is dropped after its 30th send.
TEST_F(LanLobbyTest, EachWatcherGetsTheLobbyDataOnItsOwnClock) {
    auto h = host();
    h->set_lobby_data("k", std::string(1500, 'x').c_str()); // two chunks
    h->update(0.1f);
    out.sent.clear();
    auto watcher = [](u32 i) { return NetworkAddress{0x0A000100 + i, 4000}; };
    for (int step = 0; step < 100; ++step) { // 100 discovers in 2 s from 8 watchers
        feed(*h, std::string(1, char(LAN_DISCOVER)), watcher(step % 8));
        h->update(0.02f);
    }
    EXPECT_EQ(out.of_kind(LAN_DISCOVER_REPLY).size(), 100u);
    for (u32 i = 0; i < 8; ++i) {
        size_t blocks = 0;
        for (const auto &d : out.of_kind(LAN_LOBBY_DATA))
            blocks += d.to == watcher(i);
        EXPECT_GE(blocks, 2u) << i;
        EXPECT_LE(blocks, 3u * 2) << i << ": once a second, two chunks each";
    }

    // 40 watchers asking ten times a second for 20 s: 32 of them are served.
    auto big = host();
    big->set_lobby_data("k", "v");
    out.sent.clear();
    for (int step = 0; step < 200; ++step) {
        for (u32 i = 0; i < 40; ++i)
            feed(*big, std::string(1, char(LAN_DISCOVER)), watcher(i));
        big->update(0.1f);
    }
    std::set<u32> served;
    for (const auto &d : out.of_kind(LAN_LOBBY_DATA))
        served.insert(d.to.address);
    EXPECT_EQ(served.size(), 32u);

    // One that never acknowledges: 30 sends, then it is no watcher any more.
    auto one = host();
    one->set_lobby_data("k", "v");
    feed(*one, std::string(1, char(LAN_DISCOVER)), watcher(0));
    out.sent.clear();
    for (int step = 0; step < 40; ++step)
        one->update(1.0f);
    EXPECT_EQ(out.of_kind(LAN_LOBBY_DATA).size(), 30u);
    EXPECT_TRUE(one->watchers.empty());
}

// The host leaves a lobby of four: the second member takes over and the others follow its lists.
TEST_F(LanLobbyTest, WhenTheHostLeavesTheSecondMemberHostsAndTheOthersFollow) {
    const NetworkAddress addr[4] = {host_address, {0x0A000002, 6000}, {0x0A000003, 6001}, {0x0A000004, 6002}};
    const PeerId id[4] = {HOST_PEER, PEER_A, PEER_B, PEER_C};
    {
        auto h = host();
        for (int i = 1; i < 4; ++i)
            admit(*h, id[i], 7000, addr[i]);
        out.sent.clear();
    }
    const auto left = out.of_kind(LAN_HOST_LEFT);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].to, addr[1]);
    std::vector<Entry> list;
    for (int i = 0; i < 4; ++i)
        list.push_back({id[i], addr[i], 7000});
    auto next = joiner(PEER_A);
    auto other = joiner(PEER_B);
    feed(*next, members(list), host_address);
    feed(*other, members(list), host_address);
    feed(*next, left[0].bytes, host_address);
    EXPECT_TRUE(next->is_host());
    EXPECT_EQ(ids(*next), (std::vector<PeerId>{PEER_A, PEER_B, PEER_C}));
    out.sent.clear();
    next->update(0.1f);
    const auto lists = out.of_kind(LAN_MEMBERS);
    ASSERT_EQ(lists.size(), 2u);
    feed(*other, lists[0].bytes, addr[1]);
    EXPECT_EQ(ids(*other), (std::vector<PeerId>{PEER_A, PEER_B, PEER_C}));
    EXPECT_EQ(other->members[0]->lobby, addr[1]);
    EXPECT_EQ(other->state_code(), LanLobby::JOINING);
    // More than one datagram can describe: capped with a warning.
    auto big = std::make_unique<LanLobby>(HOST_PEER, &manager, transport, LOCALHOST, 0, 100, &out.sink);
    EXPECT_EQ(big->max_members, 74u);
    EXPECT_FALSE(big->set_max_members(75));
    EXPECT_TRUE(big->set_max_members(10));
}

TEST_F(LanLobbyTest, TheBrowserBroadcastsOncePerRefreshAndListsWhatAnswers) {
    LanLobbyBrowser browser(0, &out.sink);
    browser.refresh(5000);
    browser.refresh(5000);
    ASSERT_EQ(out.of_kind(LAN_DISCOVER).size(), 1u);
    EXPECT_EQ(out.sent[0].to, (NetworkAddress{0xFFFFFFFF, 5000}));
    const NetworkAddress lobby{0x0A000002, 5000};
    browser.dispatch(reinterpret_cast<const u8 *>("\x06"), 1, lobby);
    ASSERT_EQ(browser.num_lobbies(), 1u);
    EXPECT_EQ(browser.lobby(0).data.size(), 0u);
    const std::string chunk = std::string(1, char(LAN_LOBBY_DATA)) + std::string("\0\0\0\x04\0\0k\0v\0", 10);
    browser.dispatch(reinterpret_cast<const u8 *>(chunk.data()), u32(chunk.size()), lobby);
    EXPECT_STREQ(lan_lobby::find(browser.lobby(0).data, "k"), "v");
    ASSERT_EQ(out.of_kind(LAN_LOBBY_DATA_ACK).size(), 1u);
    const std::string huge = std::string(1, char(LAN_LOBBY_DATA)) + std::string("\x7F\0\0\0\0\0", 6) + "x";
    browser.dispatch(reinterpret_cast<const u8 *>(huge.data()), u32(huge.size()), lobby);
    EXPECT_TRUE(log.contains("Got broken packet from 10.0.0.2:5000"));
    browser.update(2.9f);
    EXPECT_TRUE(browser.is_refreshing());
    browser.update(0.2f);
    EXPECT_FALSE(browser.is_refreshing());
    EXPECT_EQ(browser.num_lobbies(), 1u);

    LanClient client(LOCALHOST, 0, 42);
    EXPECT_EQ(client.invalid_peer_id(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_FALSE(client.fatal_error());
    EXPECT_EQ(client.peer_id(), 42u);
    EXPECT_GE(socket_users(), 1u);
}

// Any program on the lobby's machine can answer a discover from its own address; only the lobby
// answers from the port the discover went to. A client that joined the other one would be kicked or
// refused by whatever that program sends next.
TEST_F(LanLobbyTest, TheBrowserListsOnlyAnswersFromTheLobbyPort) {
    LanLobbyBrowser browser(0, &out.sink);
    browser.refresh(47600);
    const NetworkAddress elsewhere{0x0A4E0001, 45129}, lobby{0x0A4E0001, 47600};
    const std::string chunk = std::string(1, char(LAN_LOBBY_DATA)) + std::string("\0\0\0\x04\0\0k\0v\0", 10);
    for (const NetworkAddress &from : {elsewhere, lobby}) {
        browser.dispatch(reinterpret_cast<const u8 *>("\x06"), 1, from);
        browser.dispatch(reinterpret_cast<const u8 *>(chunk.data()), u32(chunk.size()), from);
    }
    ASSERT_EQ(browser.num_lobbies(), 1u);
    EXPECT_EQ(browser.lobby(0).address, lobby);
    EXPECT_STREQ(lan_lobby::find(browser.lobby(0).data, "k"), "v");
    ASSERT_EQ(out.of_kind(LAN_LOBBY_DATA_ACK).size(), 1u);
    EXPECT_EQ(out.of_kind(LAN_LOBBY_DATA_ACK)[0].to, lobby);
}

// The real broadcast, only inside a namespace of the test's own.
TEST(LanLobbyBroadcast, ABrowserWithoutBindAddressFindsALobbyAndItsData) {
    memory_globals::init();
    ULM_IN_NETWORK_NAMESPACE([] {
        if (!netns_detail::add_default_route_via_loopback()) {
            ADD_FAILURE() << "no route for the broadcast";
            return;
        }
        RecordingManager manager;
        LanTransport transport(0, 0);
        const u16 port = 41234;
        LanLobby lobby(HOST_PEER, &manager, transport, 0, port, 4);
        ASSERT_EQ(lobby.state_code(), LanLobby::JOINED);
        lobby.set_lobby_data("map", "harbour");
        LanLobbyBrowser browser(0);
        u16 before = 0;
        EXPECT_FALSE(os::local_port(browser.socket.descriptor(), before) && before != 0);
        browser.refresh(port);
        u16 taken = 0;
        EXPECT_TRUE(os::local_port(browser.socket.descriptor(), taken) && taken != 0);
        for (int i = 0; i < 100 && browser.is_refreshing(); ++i) {
            lobby.update(0.02f);
            browser.update(0.02f);
            if (browser.num_lobbies() == 1 && lan_lobby::find(browser.lobby(0).data, "map")) break;
        }
        ASSERT_EQ(browser.num_lobbies(), 1u);
        EXPECT_EQ(browser.lobby(0).address.port, port);
        EXPECT_STREQ(lan_lobby::find(browser.lobby(0).data, "map"), "harbour");
        ASSERT_EQ(lobby.watchers.size(), 1u);
    });
    memory_globals::shutdown();
}

// Two machines on one subnet and no gateway (a namespace each, a veth cable, only the subnet's
// route): 255.255.255.255 is unreachable and says so once; the subnet's broadcast finds the lobby.
// The host's lobby and transport are bound to `host_bind` (0 for any address), as "--network-ip"
// binds them; a lobby given its address must hear the broadcasts all the same.
void find_a_lobby_on_a_subnet_without_a_default_route(u32 host_bind) {
    int to_host[2], to_browser[2];
    ASSERT_EQ(pipe(to_host), 0);
    ASSERT_EQ(pipe(to_browser), 0);
    const u16 port = 41235;
    const pid_t host = fork();
    if (host == 0) {
        char c = 0;
        if (unshare(CLONE_NEWNET) != 0 || !netns_detail::bring_loopback_up()) _exit(3);
        if (write(to_browser[1], "n", 1) != 1 || read(to_host[0], &c, 1) != 1) _exit(4);
        if (system("PATH=\"$PATH:/usr/sbin:/sbin\" ip addr add 10.77.0.2/24 broadcast 10.77.0.255 dev vb "
                   "&& ip link set vb up") != 0 ||
            !netns_detail::wait_until_running("vb"))
            _exit(5);
        RecordingManager manager;
        LanTransport transport(host_bind, 0);
        LanLobby lobby(HOST_PEER, &manager, transport, host_bind, port, 4);
        if (lobby.state_code() != LanLobby::JOINED) _exit(7);
        if (write(to_browser[1], "r", 1) != 1) _exit(6);
        fcntl(to_host[0], F_SETFL, O_NONBLOCK);
        // Until the browser is done (bounded, should it never say so).
        for (int i = 0; i < 3000 && read(to_host[0], &c, 1) != 1; ++i) {
            lobby.update(0.02f);
            usleep(10000);
        }
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(to_browser[0], &c, 1), 1);
    const std::string cable =
        "ip link add va type veth peer name vb netns " + std::to_string(host) +
        " && ip addr add 10.77.0.1/24 broadcast 10.77.0.255 dev va && ip link set va up";
    const bool wired = system(("PATH=\"$PATH:/usr/sbin:/sbin\" " + cable).c_str()) == 0;
    EXPECT_TRUE(wired) << cable;
    EXPECT_EQ(write(to_host[1], "g", 1), 1);
    const bool ready = read(to_browser[0], &c, 1) == 1 && c == 'r' && netns_detail::wait_until_running("va");
    CapturedLog log;
    LanLobbyBrowser browser(0);
    if (wired && ready) {
        // A datagram can still be lost on a loaded machine: refresh again until the lobby answers.
        for (int i = 0; i < 1000 && browser.num_lobbies() == 0; ++i) {
            if (!browser.is_refreshing()) browser.refresh(port);
            browser.update(0.02f);
            usleep(10000);
        }
    }
    EXPECT_EQ(write(to_host[1], "d", 1), 1);
    int status = 0;
    waitpid(host, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(ready);
    ASSERT_EQ(browser.num_lobbies(), 1u);
    EXPECT_EQ(browser.lobby(0).address.address, 0x0A4D0002u);
    EXPECT_EQ(browser.lobby(0).address.port, port);
    EXPECT_TRUE(log.contains("Cannot send to 255.255.255.255:41235: ")) << log.text;
    EXPECT_EQ(log.text.find("Cannot send"), log.text.rfind("Cannot send")) << log.text;
}

TEST(LanLobbyBroadcast, ABrowserFindsALobbyOnASubnetWithoutADefaultRoute) {
    memory_globals::init();
    ULM_IN_NETWORK_NAMESPACE([] { find_a_lobby_on_a_subnet_without_a_default_route(0); });
    memory_globals::shutdown();
}

TEST(LanLobbyBroadcast, ALobbyBoundToItsAddressIsFoundByBroadcast) {
    memory_globals::init();
    ULM_IN_NETWORK_NAMESPACE([] { find_a_lobby_on_a_subnet_without_a_default_route(0x0A4D0002); });
    memory_globals::shutdown();
}

} // namespace
