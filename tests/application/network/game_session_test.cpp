/*
 * Drives GameSession as host and as member against a recording manager, a test clock and a script
 * stub. Wire builds the incoming bytes, the manager hands them to the session in its next
 * update_receive, and the outcome is read from the session's state, the manager's record of sent
 * messages and broken peers, the script's calls and events, and the log. Several sessions may live
 * in one test and share these helpers, so records pile up during a test and are cleared where a
 * check needs a fresh start.
 */
#include "application/network/game_session.h"

#include "foundation/memory/memory_globals.h"
#include "game_data/network_config_writer.h"
#include "support/captured_log.h"
#include "support/network/recording_manager.h"
#include "support/network/test_clock.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

// The log prints peer ids in hex without a prefix, so A appears as a2 and B as b3 in the expected
// lines.
enum : PeerId { HOST = 0x11, A = 0xA2, B = 0xB3, C = 0xC4 };
// These go onto the wire as indices, so they must keep the order of layout.messages.
enum : u32 { FIVE = 0, BOUND = 1 }; // message indices

// Two messages (a plain one whose calls are 5 bytes, and a session-bound one) and one object type
// of eight byte fields, whose full update is 12 bytes.
ConfigLayout session_layout(u32 topology = NETWORK_TOPOLOGY_MESH, u32 receive_buffer = 8192) {
    ConfigLayout layout;
    layout.topology = topology;
    layout.receive_buffer = receive_buffer;
    // The one type is an 8-bit INT that the fields and arguments below all share, so a value takes
    // exactly one byte on the wire.
    layout.types = {int_type(0, 8)};
    layout.objects = {{{0, 0, 0, 0, 0, 0, 0, 0}}};
    layout.messages = {{"five", {0, 0, 0}}, {"bound", {0}}};
    layout.messages[1].session_bound = 1;
    return layout;
}

// Session message bytes, as a peer would send them.
struct Wire {
    u8 buffer[1200];
    // Writes into the buffer of this same object, which is why the methods chain by reference: the
    // writer in a copied Wire would still point at the first one's buffer.
    BitWriter w{buffer, sizeof(buffer)};
    Wire &type(u8 t) {
        w.write_bits(t, 8);
        return *this;
    }
    // Two messages need a 1-bit index. FIVE takes 8 + 1 + 3 * 8 = 33 bits and BOUND 8 + 1 + 16 + 8
    // = 33, and flush rounds both up to 5 bytes. session_id has no effect for FIVE.
    Wire &rpc(u32 index, u32 value, u32 session_id = 0) {
        type(GAME_SESSION_MESSAGE);
        w.write_bits(index, 1);
        if (index == BOUND) {
            w.write_bits(session_id, 16);
            w.write_bits(value, 8);
        } else {
            for (int i = 0; i < 3; ++i)
                w.write_bits(value, 8);
        }
        w.flush();
        return *this;
    }
    // The head is 8 + 16 + 6 = 30 bits, flushed to 4 bytes. A peer is 64 + 6 = 70 bits, flushed to
    // 9 bytes, so the next id starts on a byte boundary.
    Wire &peers(u32 session_id, std::initializer_list<std::pair<PeerId, u32>> list) {
        type(GAME_SESSION_PEERS);
        w.write_bits(session_id, 16);
        w.write_bits(u32(list.size()), 6);
        w.flush();
        for (const auto &p : list) {
            w.write_u64(p.first);
            w.write_bits(p.second, 6);
            w.flush();
        }
        return *this;
    }
    // Takes 8 + 16 + 64 + 16 + 8 * 8 = 168 bits, which is 21 bytes; the truncation case depends on
    // this length.
    Wire &create(u32 id, PeerId owner) {
        type(GAME_SESSION_CREATE_GAME_OBJECT);
        w.write_bits(id, 16);
        w.write_u64(owner);
        w.write_u16(1);
        for (int i = 0; i < 8; ++i)
            w.write_bits(i, 8);
        w.flush();
        return *this;
    }
    // 0xFF sets one bit for each of the eight fields, whose bytes follow: 8 + 16 + 8 + 64 = 96
    // bits, or 12 bytes.
    Wire &update(u32 id) {
        type(GAME_SESSION_UPDATE_GAME_OBJECT);
        w.write_bits(id, 16);
        w.write_bits(0xFF, 8);
        for (int i = 0; i < 8; ++i)
            w.write_bits(i, 8);
        w.flush();
        return *this;
    }
    Wire &connection_error(PeerId reported) {
        type(GAME_SESSION_PEER_CONNECTION_ERROR);
        w.write_u64(reported);
        return *this;
    }
    std::string bytes() const { return std::string(reinterpret_cast<const char *>(buffer), w.size()); }
};

// The script side, reduced to what the session hands it.
struct Script {
    struct Call {
        PeerId sender;
        u32 index, value;
    };
    struct Event {
        u32 object, code;
        PeerId peer;
    };
    // on_message dereferences this, so it must be set before a message arrives. The fixture's
    // constructor points it at the config the sessions use.
    const NetworkConfig *config = nullptr;
    std::vector<Call> calls;
    std::vector<Event> events;

    MessageHandler messages() { return {&Script::on_message, this}; }
    ObjectEventHandler object_events() { return {&Script::on_event, this}; }

    // Reads what Wire::rpc wrote after the type byte. It returns the first byte behind this call,
    // from which the session goes on with the next message, or null when the call is broken. The
    // sequence of reads must stay in step with Wire::rpc.
    static const u8 *on_message(void *context, PeerId sender, const u8 *body, u32 left) {
        Script &s = *static_cast<Script *>(context);
        BitReader r(body, left);
        const u32 index = read_message_index(r, *s.config);
        // Tested before index is used, since a failed read must not pick an entry of messages.
        if (r.failed()) return nullptr;
        if (s.config->messages[index].session_bound) r.read_bits(16);
        const u32 value = r.read_bits(8);
        // Skips the second and third argument of FIVE. align then passes over the 7 bits of
        // padding that flush left after the 25 bits of body.
        if (index == FIVE) r.read_bits(16);
        r.align();
        // A truncated call is dropped whole, because nothing is recorded before this test.
        if (r.failed()) return nullptr;
        s.calls.push_back({sender, index, value});
        return r.current;
    }
    static void on_event(void *context, u32 object, u32 code, PeerId peer) {
        static_cast<Script *>(context)->events.push_back({object, code, peer});
    }
};

class GameSessionTest : public testing::Test {
protected:
    // googletest runs this pair once per suite. SmallReceiveBuffer inherits both and is a suite of
    // its own, so init and shutdown run again for it.
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    explicit GameSessionTest(const ConfigLayout &layout = session_layout())
        : loaded(allocator, layout), id_to_type(allocator) {
        EXPECT_TRUE(loaded.ok) << loaded.problem;
        script.config = &loaded.config;
    }

    // Sessions made in one test share the manager, the config and the id map, so the manager's
    // records hold the traffic of them all.
    std::unique_ptr<GameSession> make(PeerId own) {
        return std::make_unique<GameSession>(manager, nullptr, loaded.config, own, id_to_type);
    }
    // A member of HOST's session with the given list; own index from it.
    std::unique_ptr<GameSession> member(PeerId own, std::initializer_list<std::pair<PeerId, u32>> list) {
        auto s = make(own);
        // Goes straight to receive_stream, so no frame runs and the clock stays put. The list must
        // name HOST first to be accepted from it. Session id 77 is the one that bound RPCs in the
        // tests repeat. The two equal temporaries give data and size, and both live until the call
        // returns.
        s->receive_stream(HOST, 0, data(Wire().peers(77, list).bytes()),
                          u32(Wire().peers(77, list).bytes().size()), 0);
        EXPECT_EQ(s->game_session_host(), HOST);
        return s;
    }
    // Points into the string, which must outlive the use of the result.
    static const u8 *data(const std::string &s) { return reinterpret_cast<const u8 *>(s.data()); }
    // Delivered within a frame, as the connection layer hands ranges over.
    void feed(GameSession &s, PeerId sender, const std::string &bytes, u32 packet_id = 0) {
        // Queues the range; the frame of 0 ms then processes it without letting a timeout come
        // nearer.
        manager.deliver(sender, bytes, packet_id);
        frame(s, 0);
    }
    std::vector<PeerId> events_with(u32 code) const {
        std::vector<PeerId> out;
        for (const Script::Event &e : script.events)
            if (e.code == code) out.push_back(e.peer);
        return out;
    }
    // Timeouts follow the clock and not the time step, which is 0.02 whatever ms is. frame(s,
    // 4900) is thus a single update that sees 4.9 seconds pass.
    void frame(GameSession &s, u32 ms = 20) {
        clock.advance_ms(ms);
        s.update_receive(0.02f, script.messages(), script.object_events());
    }
    std::vector<PeerId> list(const GameSession &s) {
        std::vector<PeerId> out;
        for (u32 i = 0; i < s.num_peers(); ++i)
            out.push_back(s.peer(i));
        return out;
    }

    TestClock clock;
    // Declared before loaded and id_to_type because both are constructed with it; members are
    // built in this order and destroyed in reverse.
    TestAllocator allocator;
    LoadedConfig loaded;
    GameObjectIdTypeMap id_to_type;
    RecordingManager manager;
    Script script;
    CapturedLog log;
};

TEST_F(GameSessionTest, SessionsOfOneProcessDrawDifferentNonZeroIds) {
    GameSession::reset_id_generator();
    auto first = make(HOST);
    auto second = make(A);
    first->make_game_session_host();
    second->make_game_session_host();
    EXPECT_NE(first->game_session_id(), 0u);
    EXPECT_NE(second->game_session_id(), 0u);
    EXPECT_NE(first->game_session_id(), second->game_session_id());
    // The id travels in 16 bits of the peer list, so it has to stay below 0x10000.
    EXPECT_LT(first->game_session_id(), 0x10000u);
}

TEST_F(GameSessionTest, HostSendsTheListAndMembersBuildItWithTheHostFirst) {
    auto host = make(HOST);
    host->make_game_session_host();
    host->add_peer(A);
    host->add_peer(B);
    EXPECT_EQ(list(*host), (std::vector<PeerId>{HOST, A, B}));
    // A got two lists, B one; each member applies the last it got.
    ASSERT_EQ(manager.sent_to(A, GAME_SESSION_PEERS).size(), 2u);
    ASSERT_EQ(manager.sent_to(B, GAME_SESSION_PEERS).size(), 1u);
    for (PeerId own : {A, B}) {
        auto m = make(own);
        for (const std::string &peers : manager.sent_to(own, GAME_SESSION_PEERS))
            feed(*m, HOST, peers);
        EXPECT_EQ(list(*m), (std::vector<PeerId>{HOST, A, B})) << own;
        EXPECT_EQ(m->game_session_host(), HOST);
        EXPECT_EQ(m->game_session_id(), host->game_session_id());
        EXPECT_EQ(m->own_peer_index(), own == A ? 1u : 2u);
        EXPECT_TRUE(m->in_session());
        // Own record and the host's start synchronised; in mesh the other member is sent objects.
        EXPECT_FALSE(m->is_synchronizing(own));
        // A later list without B drops it.
        feed(*m, HOST, Wire().peers(host->game_session_id(), {{HOST, 0}, {A, 1}}).bytes());
        // B's own session is left out here, since the list it has just received no longer names B.
        if (own == A) {
            EXPECT_EQ(list(*m), (std::vector<PeerId>{HOST, A}));
        }
    }
    // Nothing is left to create, so both finish synchronising at the host's next update.
    script.events.clear();
    frame(*host);
    EXPECT_EQ(events_with(GAME_OBJECT_SYNC_DONE), (std::vector<PeerId>{A, B}));
    EXPECT_FALSE(host->is_synchronizing(A));
}

TEST_F(GameSessionTest, RemovingAPeerKicksItAndReleasesItsIndexLast) {
    auto host = make(HOST);
    host->make_game_session_host();
    host->add_peer(A);
    host->add_peer(B);
    // Leaves one report about B, so that the removal below can be seen to discard it.
    feed(*host, A, Wire().connection_error(B).bytes());
    EXPECT_EQ(host->report_count(), 1u);
    host->remove_peer(B, script.object_events());
    EXPECT_EQ(host->report_count(), 0u);
    EXPECT_EQ(list(*host), (std::vector<PeerId>{HOST, A}));
    EXPECT_EQ(manager.sent_to(B, GAME_SESSION_KICKED_OUT).size(), 1u);
    // One list for adding A, one for adding B and one for removing B.
    EXPECT_EQ(manager.sent_to(A, GAME_SESSION_PEERS).size(), 3u);
    // B held index 2. It joins the back of the ring, so the other free indices come up for reuse
    // before it.
    EXPECT_EQ(host->free_peer_index(host->free_peer_index_count() - 1), 2u);

    host->remove_peer(HOST, script.object_events());
    EXPECT_TRUE(log.contains("Host is not allowed to remove itself from the game session"));
    host->remove_peer(C, script.object_events()); // not listed: logged, nothing sent
    EXPECT_EQ(list(*host), (std::vector<PeerId>{HOST, A}));
    EXPECT_TRUE(manager.sent_to(C, GAME_SESSION_KICKED_OUT).empty());
}

TEST_F(GameSessionTest, MigrationPutsOwnRecordFirstAndKeepsUsedIndicesOutOfTheFreeRing) {
    // B has index 5 and not 2, which leaves a gap among the used indices. A free ring that merely
    // started behind the number of peers would hand out 5 a second time.
    auto m = member(B, {{HOST, 0}, {A, 1}, {B, 5}});
    m->migrate_game_session_host();
    EXPECT_EQ(m->game_session_host(), B);
    // The own record and the first one change places: HOST, A, B becomes B, A, HOST. The former
    // host stays listed.
    EXPECT_EQ(list(*m), (std::vector<PeerId>{B, A, HOST}));
    std::vector<u32> free;
    for (u32 i = 0; i < m->free_peer_index_count(); ++i)
        free.push_back(m->free_peer_index(i));
    // An index has 6 bits on the wire, which gives 64 values; three are in use, so 64 - 3 = 61 are
    // free.
    EXPECT_EQ(free.size(), 61u);
    for (u32 used : {0u, 1u, 5u})
        EXPECT_EQ(std::count(free.begin(), free.end(), used), 0) << used;
    EXPECT_EQ(free.front(), 2u); // the ring keeps its order
    EXPECT_EQ(manager.sent_to(A, GAME_SESSION_PEERS).size(), 1u);
    EXPECT_EQ(manager.sent_to(HOST, GAME_SESSION_PEERS).size(), 1u);
    // A peer that lost HOST takes B's list.
    auto other = member(A, {{HOST, 0}, {A, 1}, {B, 5}});
    // Must come before the feed: while HOST's connection is intact, a list from B is refused and
    // breaks B instead.
    manager.set_broken(HOST);
    feed(*other, B, manager.sent_to(A, GAME_SESSION_PEERS)[0]);
    EXPECT_EQ(other->game_session_host(), B);
    EXPECT_FALSE(manager.is_broken(B));
}

// Who may send the peer list.
TEST_F(GameSessionTest, APeerListIsTakenOnlyFromWhoMaySendIt) {
    struct Case {
        const char *what;
        bool host_lost;
        PeerId sender;
        std::vector<std::pair<PeerId, u32>> list;
        bool accepted;
    } cases[] = {
        {"from the host", false, HOST, {{HOST, 0}, {A, 1}}, true},
        {"from a member while the host is fine", false, B, {{B, 2}, {A, 1}}, false},
        {"from a member that took over", true, B, {{B, 2}, {A, 1}}, true},
        {"from a member naming someone else first", true, B, {{A, 1}, {B, 2}}, false},
        {"from a stranger after the host was lost", true, C, {{C, 3}, {A, 1}}, false},
    };
    for (const Case &c : cases) {
        // The manager is shared by the cases, and a peer left broken by one would alter who may
        // send the list in the next.
        manager.broken.clear();
        auto m = member(A, {{HOST, 0}, {A, 1}, {B, 2}});
        if (c.host_lost) manager.set_broken(HOST);
        // Written out by hand because Wire::peers takes an initializer_list and the case holds a
        // vector. The fields must match the layout used there.
        Wire w;
        w.type(GAME_SESSION_PEERS);
        w.w.write_bits(77, 16);
        w.w.write_bits(u32(c.list.size()), 6);
        w.w.flush();
        for (const auto &p : c.list) {
            w.w.write_u64(p.first);
            w.w.write_bits(p.second, 6);
            w.w.flush();
        }
        feed(*m, c.sender, w.bytes());
        EXPECT_EQ(m->game_session_host(), c.accepted ? c.list[0].first : HOST) << c.what;
        EXPECT_EQ(manager.is_broken(c.sender), !c.accepted) << c.what;
    }
    // Before any host, only a sender that names itself first.
    auto joining = make(A);
    // This session has no host yet. B names HOST first instead of itself, so the list is refused
    // and no peer is taken from it.
    feed(*joining, B, Wire().peers(5, {{HOST, 0}, {A, 1}}).bytes());
    EXPECT_TRUE(manager.is_broken(B));
    EXPECT_EQ(joining->num_peers(), 0u);
    // A host takes no list at all.
    auto host = make(HOST);
    host->make_game_session_host();
    feed(*host, A, Wire().peers(5, {{A, 0}, {HOST, 1}}).bytes());
    EXPECT_TRUE(manager.is_broken(A));
    EXPECT_EQ(host->game_session_host(), HOST);
}

// Reporting weighs slightly more than being reported once. With a single report of B by A, the
// reporter A is named; a second reporter lifts B to 2.0, past the 1.1 of A.
TEST_F(GameSessionTest, VoteNamesTheMostReportedPeerOnlyFiveSecondsAfterTheOldestReport) {
    struct Case {
        std::vector<std::pair<PeerId, PeerId>> reports; // reporter, reported
        PeerId expected;
    } cases[] = {
        {{{A, B}, {C, B}}, B}, // B 2.0 against A 1.1
        {{{A, B}}, A},         // A 1.1 against B 1.0
    };
    for (const Case &c : cases) {
        auto host = make(HOST);
        host->make_game_session_host();
        for (PeerId p : {A, B, C})
            host->add_peer(p);
        // feed adds no time, so the reports of a case are equally old and their five seconds start
        // together.
        for (const auto &r : c.reports)
            feed(*host, r.first, Wire().connection_error(r.second).bytes());
        PeerId out[4];
        // 4900 ms is just short of the limit. The following 100 ms make exactly 5000, so a report
        // that is five seconds old already counts.
        frame(*host, 4900);
        EXPECT_EQ(host->broken_connection(out, 4), 0u);
        frame(*host, 100);
        ASSERT_EQ(host->broken_connection(out, 4), 1u);
        EXPECT_EQ(out[0], c.expected);
        EXPECT_EQ(host->broken_connection(out, 4), 1u) << "a vote removes no report";
    }
}

TEST_F(GameSessionTest, AMemberReportsABrokenPeerToTheHostAtMostEveryFiveSeconds) {
    auto m = member(A, {{HOST, 0}, {A, 1}, {B, 2}});
    manager.set_broken(B);
    for (int i = 0; i < 60; ++i) // 12 s in 200 ms frames
        frame(*m, 200);
    // Twelve seconds hold two full periods of five. Had the first report left with the first
    // frame, those at 0.2, 5.2 and 10.2 s would make three, so the first one waits too.
    const std::vector<std::string> reports = manager.sent_to(HOST, GAME_SESSION_PEER_CONNECTION_ERROR);
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], Wire().connection_error(B).bytes());
}

TEST_F(GameSessionTest, DisconnectRaisesTheOldHostOnceAndThenHostZero) {
    auto m = member(A, {{HOST, 0}, {A, 1}});
    m->disconnect_from_host();
    // Two frames are needed: the first raises the event with the old host, the second raises it
    // with peer 0, as the session then has no host left.
    frame(*m);
    frame(*m);
    EXPECT_EQ(events_with(GAME_SESSION_DISCONNECT), (std::vector<PeerId>{HOST, 0}));
    EXPECT_FALSE(m->active());
    EXPECT_EQ(manager.provider, nullptr);
    // A reset session ignores what arrives until it hosts again.
    feed(*m, HOST, Wire().type(42).bytes());
    EXPECT_FALSE(log.contains("unknown_packet"));
}

TEST_F(GameSessionTest, KickedOutEndsTheSessionOnlyWhenTheHostSendsIt) {
    auto m = member(A, {{HOST, 0}, {A, 1}, {B, 2}});
    manager.deliver(B, Wire().type(GAME_SESSION_KICKED_OUT).bytes());
    frame(*m);
    // A kick from a plain member is treated as a broken stream: its sender is marked broken and
    // the session goes on.
    EXPECT_TRUE(manager.is_broken(B));
    EXPECT_TRUE(m->active());
    EXPECT_TRUE(log.contains("Error in packet stream receiving from b3"));
    manager.deliver(HOST, Wire().type(GAME_SESSION_KICKED_OUT).bytes());
    frame(*m);
    EXPECT_FALSE(m->active());
    EXPECT_EQ(events_with(GAME_SESSION_DISCONNECT), (std::vector<PeerId>{HOST}));
    // The same message from the host is a regular end of the session, so the host is not marked
    // broken.
    EXPECT_FALSE(manager.is_broken(HOST));
}

TEST_F(GameSessionTest, TheWalkStopsAtAnUnknownTypeAndBreaksTheSenderOnBrokenMessages) {
    auto host = make(HOST);
    host->make_game_session_host();
    host->add_peer(A);
    // Type 42 has no known length, so the walk cannot step over it: the call before it counts, the
    // one after is not reached, and the sender stays unbroken. The truncated create keeps 12 of 5
    // + 21 = 26 bytes, so the RPC in front is still delivered. The broken RPC keeps 3 of its 5
    // bytes and yields no call.
    struct Case {
        const char *what;
        std::string bytes;
        bool broken;
        const char *line;
        size_t calls;
    } cases[] = {
        {"unknown type", Wire().rpc(FIVE, 1).type(42).rpc(FIVE, 2).bytes(), false, "-> unknown_packet(42)",
         1},
        {"truncated create", Wire().rpc(FIVE, 1).create(5, A).bytes().substr(0, 12), true,
         "Error in packet stream receiving from a2", 1},
        {"leave to the host", Wire().type(GAME_SESSION_LEAVE).rpc(FIVE, 3).bytes(), false, nullptr, 1},
        {"broken RPC", Wire().rpc(FIVE, 1).bytes().substr(0, 3), true,
         "Error in packet stream receiving from a2", 0},
        {"message index past the list", std::string("\0\x03", 2), true, "Error in packet stream", 0},
    };
    for (const Case &c : cases) {
        // Broken peers, calls and log text persist between cases, so they are cleared for the
        // checks below to see this case alone. The host is deliberately kept.
        manager.broken.clear();
        script.calls.clear();
        log.text.clear();
        feed(*host, A, c.bytes);
        EXPECT_EQ(manager.is_broken(A), c.broken) << c.what;
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line)) << c.what << "\n" << log.text;
        }
        EXPECT_EQ(script.calls.size(), c.calls) << c.what;
    }
    PeerId out[2];
    manager.broken.clear();
    // The leave request came in a case in the middle of the table and is still held, although
    // later ranges from A were broken.
    EXPECT_EQ(host->wants_to_leave(out, 2), 1u);
    EXPECT_EQ(out[0], A);
    // "leave" reaching a member breaks the sender.
    auto m = member(A, {{HOST, 0}, {A, 1}});
    feed(*m, HOST, Wire().type(GAME_SESSION_LEAVE).bytes());
    EXPECT_TRUE(manager.is_broken(HOST));
}

TEST_F(GameSessionTest, TheStreamReportCountsMessagesAndTypes) {
    auto host = make(HOST);
    host->make_game_session_host();
    const std::string range = Wire().rpc(FIVE, 1).rpc(FIVE, 2).rpc(FIVE, 3).update(7).bytes();
    // Three calls of 5 bytes and one update of 12 make 27.
    ASSERT_EQ(range.size(), 27u);
    host->log_stream_contents(A, data(range), u32(range.size()));
    EXPECT_TRUE(log.contains("Buffer contents:"));
    EXPECT_TRUE(log.contains("MESSAGES:\nfive with 3 calls and total 15 bytes\nOTHER:\n"
                             "message with 3 instances and total 15 bytes\n"
                             "update game object with 1 instances and total 12 bytes\n"))
        << log.text;
    log.text.clear();
    // 22 bytes are the three calls, 15 bytes, plus 7 of the update's 12. The error is logged, and
    // the messages counted before the cut are still reported.
    const std::string cut = range.substr(0, 22);
    host->log_stream_contents(A, data(cut), u32(cut.size()));
    EXPECT_TRUE(log.contains("Error in packet stream when logging a2"));
    EXPECT_TRUE(log.contains("message with 3 instances"));
}

TEST_F(GameSessionTest, EarlyMessagesReplayInArrivalOrderRightAfterTheListNamingTheirSender) {
    auto m = member(A, {{HOST, 0}, {A, 1}});
    // 3 * 1024 + 9 = 3081. The part above the low 10 bits equals the index 3 that the later list
    // gives to B, the object's owner.
    const u32 id = 3 << 10 | 9;
    feed(*m, B, Wire().rpc(BOUND, 1, 77).rpc(FIVE, 2).create(id, B).rpc(BOUND, 3, 77).bytes(), 40);
    // The plain RPC goes through at once; the bound ones and the create wait for B to join.
    manager.deliver(B, Wire().rpc(FIVE, 4).bytes());
    // The list and an RPC share one range, so the replay has to happen inside the walk: if it
    // waited for the range to end, 5 would come before 1 and 3.
    manager.deliver(HOST, Wire().peers(77, {{HOST, 0}, {A, 1}, {B, 3}}).rpc(FIVE, 5).bytes());
    frame(*m);
    std::vector<u32> values;
    for (const Script::Call &c : script.calls)
        values.push_back(c.value);
    // 2 passes in the first feed. In the next frame B's 4 comes first, then the list from HOST
    // releases 1 and 3, and 5 follows from the rest of that range.
    EXPECT_EQ(values, (std::vector<u32>{2, 4, 1, 3, 5}));
    EXPECT_EQ(id_to_type.find(id) != HASH_MAP_END, true) << "the replayed create was seen";
    EXPECT_FALSE(manager.is_broken(B));
}

TEST_F(GameSessionTest, EarlyMessagesExpireOneBufferPerUpdate) {
    auto m = member(A, {{HOST, 0}, {A, 1}});
    feed(*m, B, Wire().rpc(BOUND, 1, 77).bytes());
    feed(*m, C, Wire().rpc(BOUND, 2, 77).bytes());
    // Both buffers are filled at the same clock time and are too old after this step, yet one
    // update discards just one of them.
    frame(*m, 30001);
    manager.deliver(HOST, Wire().peers(77, {{HOST, 0}, {A, 1}, {B, 3}, {C, 4}}).bytes());
    // The list is handled in this update before C's buffer has its turn to expire. Expiring first
    // would leave no call to replay.
    frame(*m);
    // B's buffer went at the first update, C's is still there and replays.
    ASSERT_EQ(script.calls.size(), 1u);
    EXPECT_EQ(script.calls[0].sender, C);
}

class SmallReceiveBuffer : public GameSessionTest {
protected:
    // The buffer size has to go in through the base constructor, because that is where the
    // configuration is loaded.
    SmallReceiveBuffer() : GameSessionTest(session_layout(NETWORK_TOPOLOGY_MESH, 24)) {}
};

TEST_F(SmallReceiveBuffer, AnEarlyMessageBeyondTheReservationBreaksItsSender) {
    auto m = member(A, {{HOST, 0}, {A, 1}});
    // The first message takes 8 + 5 = 13 of the 24 bytes and fits. The second would need 26, so it
    // cannot be kept.
    feed(*m, B, Wire().rpc(BOUND, 1, 77).rpc(BOUND, 2, 77).bytes()); // 8 + 5 twice is 26
    EXPECT_TRUE(manager.is_broken(B));
}

TEST_F(GameSessionTest, SendLimitsAreRefusedAndLogged) {
    auto host = make(HOST);
    host->make_game_session_host();
    host->add_peer(A);
    const size_t before = manager.sent.size();
    std::string big(1200, 'x');
    host->send_message(A, big.data(), 1200, true, 1);
    EXPECT_EQ(manager.sent.size(), before);
    EXPECT_TRUE(log.contains("Message of 1200 bytes to a2 refused"));
    // 1199 bytes of text plus the type byte make 1200, the largest size that is still sent.
    host->send_message(A, big.data(), 1199, true, 1);
    ASSERT_EQ(manager.sent.size(), before + 1);
    EXPECT_EQ(manager.sent.back().bytes.size(), 1200u);
    host->send_message(C, "x", 1, false, 1);
    EXPECT_TRUE(log.contains("Unreliable message to c4 ignored"));
    EXPECT_FALSE(host->has_data(nullptr, C));

    for (PeerId p = 100; host->num_peers() < GameSession::MAX_PEERS; ++p)
        host->add_peer(p);
    // The list is full at this point, so the count must not move. The log shows 999 in hex as 3e7.
    host->add_peer(999);
    EXPECT_EQ(host->num_peers(), u32(GameSession::MAX_PEERS));
    EXPECT_TRUE(log.contains("Cannot add peer 3e7: the game session is full"));
}

TEST_F(GameSessionTest, UnreliableMessagesLeaveHighestPriorityFirstWhileTheyFit) {
    auto host = make(HOST);
    host->make_game_session_host();
    host->add_peer(A);
    ASSERT_EQ(manager.provider, host.get());
    EXPECT_FALSE(host->has_data(nullptr, A));
    host->send_message(A, "low", 3, false, 1);
    host->send_message(A, "high", 4, false, 9);
    host->send_message(A, "mid", 3, false, 5);
    EXPECT_TRUE(host->has_data(nullptr, A));
    u8 out[16];
    // A message goes out as its type byte and its text, so "high" takes 5 bytes and "mid" takes 4,
    // filling the 9 exactly. "low" would need 4 more and is left out, although it was queued
    // first.
    ASSERT_EQ(host->write_packet_data(A, nullptr, 1, out, 9), 9u);
    // The length is given because the expected bytes contain zeros; without it the string would
    // end at the first one and be empty.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 9), std::string("\0high\0mid", 9));
    host->drop_unreliable(A);
    EXPECT_FALSE(host->has_data(nullptr, A));
    EXPECT_EQ(host->write_packet_data(C, nullptr, 1, out, 16), 0u);
}

} // namespace

namespace {

// Found by fuzzing: a peer added to a session that had been shut down kept its message buffer past
// the session's end.
TEST_F(GameSessionTest, OnlyAnActiveHostAddsPeers) {
    auto host = make(HOST);
    host->make_game_session_host();
    host->shutdown_game_session_host();
    host->add_peer(A);
    EXPECT_EQ(host->num_peers(), 0u);
    EXPECT_TRUE(log.contains("Cannot add peer a2: not the host of a game session"));
    // A plain member is refused as well: its list keeps HOST and A and does not gain B.
    auto m = member(A, {{HOST, 0}, {A, 1}});
    m->add_peer(B);
    EXPECT_EQ(m->num_peers(), 2u);
}

} // namespace
