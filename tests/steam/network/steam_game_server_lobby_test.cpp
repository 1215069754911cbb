// Reservation and join against a fake dedicated server: the messages' layouts, the password
// challenge answered on the worker, every step's limit, and what the receive hook lets through.
#include "foundation/os/process.h"
#include "foundation/thread/thread_manager.h"
#include "online/async_function.h"
#include "online/crypto.h"
#include "steam/network/lobby_messages.h"
#include "steam/network/steam_game_server_lobby.h"
#include "steam_test_kit.h"
#include "support/network/recording_manager.h"
#include "support/steam/fake_dedicated_server.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>

using namespace tarrowen;
using namespace tarrowen::test;
using Bytes = FakeDedicatedServer::Bytes;
using Lobby = SteamGameServerLobby;

namespace {

const u32 SERVER_IP = 0x0A000005;
const u16 GAME_PORT = 27015, QUERY_PORT = 27016;

// Fields read least significant bit first, as the reserve message packs them.
struct BitCursor {
    const Bytes &bytes;
    u32 bit;
    // Reads may start in the middle of a byte: after read(6) the next bit is 6, so a 64-bit id
    // begins with the top two bits of byte 0 and spans nine bytes. The first bit read becomes bit
    // 0 of the result. The end of bytes is not checked, so callers compare the size first.
    u64 read(u32 count) {
        u64 v = 0;
        for (u32 i = 0; i < count; ++i, ++bit)
            v |= u64(bytes[bit >> 3] >> (bit & 7) & 1) << i;
        return v;
    }
};

// Test bytes that differ from position to position, so a shifted or cut copy shows. Values wrap at
// 256: with seed 3, byte 37 is 3 + 259 = 262, stored as 6.
Bytes pattern(u32 n, u8 seed) {
    Bytes b(n);
    for (u32 i = 0; i < n; ++i)
        b[i] = u8(seed + i * 7);
    return b;
}

// Drives one lobby as ana against the fake server. A test moves it with pump, which delivers
// callbacks and datagrams, and update, which passes time; frame does both in that order. Keeping
// them apart lets a test receive a message without time passing, or let time pass without an
// answer arriving.
class SteamGameServerLobbyTest : public testing::Test {
public:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    SteamGameServerLobbyTest()
        : threads(memory_globals::default_allocator(), "main"), ana(world.add_user("ana")),
          server(world, SERVER_IP, GAME_PORT, QUERY_PORT) {
        AsyncFunction::reset_ids();
        worker = std::make_unique<AsyncFunction>(memory_globals::default_allocator(), threads);
        // The lobby submits its challenge work through this global, so the worker has to be in
        // place before a lobby is started.
        async_function_globals::instance = worker.get();
        crypto::init();
        ScopedSteamUser scope(ana);
        client = std::make_unique<tarrowen::SteamClient>();
        client->steam_transport.set_networking(SteamNetworking());
        server.accept(ana.id);
    }
    ~SteamGameServerLobbyTest() override {
        {
            ScopedSteamUser scope(ana);
            // The lobby goes before the client, whose transport holds its receive hook and carries
            // its leave message. The worker goes last, because a lobby destroyed in the middle of
            // a challenge still has a job to release.
            lobby.reset();
            client.reset();
        }
        crypto::shutdown();
        async_function_globals::instance = nullptr;
        worker.reset();
    }

    // With peers the lobby starts by reserving places for them; with an empty list it joins
    // directly. The new lobby is built before the old one is destroyed by the assignment, so for a
    // moment both exist and the new one needs a free receive hook beside the old one's.
    void start(std::vector<PeerId> peers, const char *password = nullptr) {
        ScopedSteamUser scope(ana);
        PasswordKey key = make_password_key(allocator, password);
        lobby = std::make_unique<Lobby>(allocator, manager, client->steam_transport, SERVER_IP, QUERY_PORT,
                                        key, peers.data(), u32(peers.size()));
        // Freed as soon as the constructor returns, although the key is needed again when a
        // challenge arrives, so the lobby cannot rely on the caller's bytes.
        free_password_key(allocator, key);
    }
    // The client's part of a network update: callbacks, then the datagrams (the hook sees them).
    void pump() {
        ScopedSteamUser scope(ana);
        client->update(0, MessageHandler{nullptr, nullptr}, ObjectEventHandler{nullptr, nullptr});
        const u8 *bytes;
        u32 size;
        PeerId from;
        // Datagrams that the lobby's hook consumes do not come out of receive. What lands in
        // passed is therefore just what the hook let through, copied so that it stays valid after
        // the next receive.
        while (client->transport().receive(bytes, size, from))
            passed.push_back({from, Bytes(bytes, bytes + size)});
    }
    void update(float dt) {
        ScopedSteamUser scope(ana);
        lobby->update(dt);
    }
    void frame(float dt = 0.1f) {
        pump();
        update(dt);
    }
    // The server's messages of one type.
    std::vector<Bytes> at_server(u8 type) {
        // Empties the server's inbox and files each message under its type, the byte after the
        // four-byte marker. The result holds everything of that type since got was last cleared,
        // not only the new arrivals, so a test that expects a count clears got between rounds.
        for (FakeDedicatedServer::Message &m : server.receive())
            if (m.bytes.size() > 4 && m.from == ana.id) got[m.bytes[4]].push_back(m.bytes);
        return got[type];
    }
    void reserve(const char *password = "hunter2") {
        start({world.add_user("bo").id}, password);
        frame();
        // Holds only if got had no earlier RESERVE message; a test that reserves twice clears it
        // first.
        ASSERT_EQ(at_server(lobby_messages::RESERVE).size(), 1u);
        ASSERT_EQ(lobby->step, Lobby::WAIT_ANSWER);
    }
    // A pointer to member function cannot use a default argument, so the case tables need this
    // form without parameters.
    void reserve_default() { reserve(); }
    void joining() {
        start({});
        frame();
        ASSERT_EQ(lobby->step, Lobby::WAIT_JOIN);
    }
    void reserved() {
        reserve();
        server.send(ana.id, FakeDedicatedServer::message(lobby_messages::RESERVATION_ACCEPTED));
        frame();
        ASSERT_EQ(lobby->state, Lobby::RESERVED);
    }
    void joined() {
        start({});
        frame();
        ASSERT_EQ(lobby->step, Lobby::WAIT_JOIN);
        server.send(ana.id, FakeDedicatedServer::join_accepted("deathmatch", "arena one", "1.2"));
        frame();
        ASSERT_EQ(lobby->state, Lobby::JOINED);
    }
    // Frames until the worker's answer went out.
    Bytes challenge_answer() {
        // A frame passes 0.01 s, so even 2000 of them make only 20 s and stay below the 30 s limit
        // for a challenge.
        for (int i = 0; i < 2000 && at_server(lobby_messages::CHALLENGE_RESPONSE).empty(); ++i) {
            if (lobby->step == Lobby::COMPUTE_CHALLENGE) {
                // Waits in real time while the lobby's own time stands still. However slow the
                // worker is, the lobby cannot expire because of it.
                while (!worker->is_done(lobby->challenge_job))
                    os::sleep_milliseconds(1);
            }
            frame(0.01f);
        }
        const std::vector<Bytes> answers = at_server(lobby_messages::CHALLENGE_RESPONSE);
        return answers.empty() ? Bytes{} : answers.back();
    }
    // Each failure ends in the same state and step; what differs is the reason and whether the
    // server's connection was marked broken as well, which happens for malformed messages but not
    // for timeouts.
    void expect_failed(u32 reason, bool broken) {
        EXPECT_EQ(lobby->state, Lobby::FAILED);
        EXPECT_EQ(lobby->fail_reason, reason);
        EXPECT_EQ(lobby->step, Lobby::FINISHED);
        EXPECT_EQ(manager.is_broken(server.id()), broken);
    }

    // Declared before the worker, which is built on it and must be destroyed first.
    ThreadManager threads;
    std::unique_ptr<AsyncFunction> worker;
    SteamWorld world;
    steamlo::UserContext &ana;
    FakeDedicatedServer server;
    std::unique_ptr<tarrowen::SteamClient> client;
    RecordingManager manager;
    TestAllocator allocator;
    std::unique_ptr<Lobby> lobby;
    std::vector<FakeDedicatedServer::Message> passed;
    std::map<u8, std::vector<Bytes>> got;
};

TEST_F(SteamGameServerLobbyTest, TheReserveMessagePacksIdsAndNamesLeastSignificantBitFirst) {
    LogCapture log;
    const u64 a = world.add_user("x").id, b = world.add_user("yz").id, c = world.add_user("").id;
    struct Case {
        std::vector<PeerId> peers;
        std::vector<std::string> names;
        // The count takes 6 bits, and each peer 64 for the id, 6 for the name length and 8 for
        // each name byte with its zero. Three peers give 6 + 3 * 70 + 8 * (2 + 3 + 1) = 264 bits,
        // exactly 33 bytes; one peer gives 6 + 70 + 16 = 92 bits, rounded up to 12 bytes.
        u32 size; // bytes after the type byte
    } cases[] = {{{a, b, c}, {"x", "yz", ""}, 33}, {{a}, {"x"}, 12}};
    for (const Case &k : cases) {
        got.clear();
        start(k.peers);
        frame();
        const std::vector<Bytes> sent = at_server(lobby_messages::RESERVE);
        ASSERT_EQ(sent.size(), 1u);
        const Bytes &m = sent[0];
        ASSERT_EQ(m.size(), 5 + k.size);
        // Four marker bytes, then the type byte, which is 0 for a reserve message. The bit fields
        // start after these five.
        EXPECT_EQ(Bytes(m.begin(), m.begin() + 5), (Bytes{0x7F, 0xFF, 0xFF, 0xFF, 0}));
        const Bytes body(m.begin() + 5, m.end());
        BitCursor r{body, 0};
        ASSERT_EQ(r.read(6), k.peers.size());
        for (size_t i = 0; i < k.peers.size(); ++i) {
            EXPECT_EQ(r.read(64), k.peers[i]);
            const u32 length = u32(r.read(6));
            // The length counts the closing zero, so an empty name is sent with length 1, not 0.
            ASSERT_EQ(length, k.names[i].size() + 1);
            std::string name;
            for (u32 j = 0; j < length; ++j)
                name += char(r.read(8));
            EXPECT_EQ(name, k.names[i] + std::string(1, '\0'));
        }
        // The unused bits of the last byte are ones. The single-peer case has 96 - 92 = 4 of them,
        // the three-peer case none.
        while (r.bit < body.size() * 8)
            EXPECT_EQ(r.read(1), 1u) << "padding bit " << r.bit;
        EXPECT_EQ(lobby->step, Lobby::WAIT_ANSWER);
    }
    EXPECT_TRUE(has_line(log, "SteamGameServerLobby", "Got empty name from steam id " + hex(c)));
}

TEST(SteamLobbyNames, NamesKeepAtMost31BytesAndNeverSplitACharacter) {
    const std::string forty(40, 'n'), thirty(30, 'm');
    struct Case {
        std::string name, sent;
    } cases[] = {
        {forty, forty.substr(0, 31)},
        {thirty + "\xC3\xA9" + "tail", thirty}, // the two-byte character spans bytes 31 and 32
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"", ""},
    };
    for (const Case &c : cases) {
        char field[lobby_messages::NAME_FIELD_SIZE];
        // The returned length leaves out the closing zero. For the second case it is 30, not 31:
        // byte 31 would be the first half of a two-byte character, so both halves are dropped.
        EXPECT_EQ(lobby_messages::copy_name(field, c.name.c_str()), c.sent.size()) << c.name;
        EXPECT_EQ(std::string(field), c.sent);
    }
}

TEST_F(SteamGameServerLobbyTest, APasswordChallengeIsAnsweredThenTheReservationAndJoinAreAccepted) {
    reserve();
    // 64 bytes of challenge: an answer longer than a small buffer must arrive whole.
    const Bytes data = pattern(64, 3), salt = pattern(16, 90);
    Bytes challenge = FakeDedicatedServer::challenge(10000, data, salt);
    // The iteration count follows the five header bytes, highest byte first: 10000 is 0x2710.
    EXPECT_EQ(Bytes(challenge.begin() + 5, challenge.begin() + 9), (Bytes{0x00, 0x00, 0x27, 0x10}));
    server.send(ana.id, challenge);
    const Bytes answer = challenge_answer();
    // Six bytes come before the answer: the marker, the type and a length byte. The answer is as
    // long as the challenge data, here 64 bytes.
    ASSERT_EQ(answer.size(), 6u + 64u);
    EXPECT_EQ(answer[5], 64);
    EXPECT_EQ(Bytes(answer.begin() + 6, answer.end()),
              FakeDedicatedServer::expected_answer("hunter2", 10000, data, salt));
    // Answering does not finish the reservation. The lobby goes back to waiting, since the server
    // may still accept, refuse or send another challenge.
    EXPECT_EQ(lobby->step, Lobby::WAIT_ANSWER);
    EXPECT_TRUE(worker->is_released(lobby->challenge_job)) << "the job was let go once read";

    server.send(ana.id, FakeDedicatedServer::message(lobby_messages::RESERVATION_ACCEPTED));
    frame();
    EXPECT_EQ(lobby->state, Lobby::RESERVED);

    ASSERT_TRUE(lobby->join());
    EXPECT_EQ(lobby->step, Lobby::SEND_JOIN);
    frame();
    const std::vector<Bytes> joins = at_server(lobby_messages::JOIN);
    ASSERT_EQ(joins.size(), 1u);
    // The name is sent with its length, 4 for "ana" and the closing zero, in whole bytes and not
    // bit-packed as in the reserve message.
    EXPECT_EQ(joins[0], (Bytes{0x7F, 0xFF, 0xFF, 0xFF, 2, 4, 'a', 'n', 'a', 0}));
    server.send(ana.id, FakeDedicatedServer::join_accepted("deathmatch", "arena one", "1.2"));
    frame();
    ASSERT_EQ(lobby->state, Lobby::JOINED);
    EXPECT_STREQ(lobby->game_description, "deathmatch");
    EXPECT_STREQ(lobby->server_name, "arena one");
    EXPECT_STREQ(lobby->server_version, "1.2");
    EXPECT_EQ(lobby->address, SERVER_IP);
    // The lobby was given only the query port; the game port comes from the lookup.
    EXPECT_EQ(lobby->connection_port, GAME_PORT);
    {
        ScopedSteamUser scope(ana);
        // Joining also records the server in the user's Steam server list, with both ports.
        ASSERT_EQ(SteamMatchmaking()->GetFavoriteGameCount(), 1);
        AppId_t app;
        u32 ip, flags, played;
        u16 game_port, query_port;
        ASSERT_TRUE(
            SteamMatchmaking()->GetFavoriteGame(0, &app, &ip, &game_port, &query_port, &flags, &played));
        EXPECT_EQ(app, 480u);
        EXPECT_EQ(ip, SERVER_IP);
        EXPECT_EQ(game_port, GAME_PORT);
        EXPECT_EQ(query_port, QUERY_PORT);
        EXPECT_EQ(flags, 2u);
    }

    ScopedSteamUser scope(ana);
    // Destroyed here and not in the fixture, so that the removed hook and the one leave message
    // can be seen.
    lobby.reset();
    EXPECT_EQ(client->steam_transport.hook_count, 0u);
    EXPECT_EQ(at_server(lobby_messages::LEAVE).size(), 1u);
}

TEST_F(SteamGameServerLobbyTest, ADirectJoinSendsItsJoinInTheUpdateThatFoundTheServer) {
    start({});
    EXPECT_EQ(lobby->state, Lobby::JOINING);
    // One update carries the lobby from the lookup through SEND_JOIN to WAIT_JOIN, so a step that
    // is ready does not cost an extra frame.
    frame();
    EXPECT_EQ(lobby->server_id, server.id());
    EXPECT_EQ(lobby->step, Lobby::WAIT_JOIN);
    EXPECT_EQ(at_server(lobby_messages::JOIN).size(), 1u);
}

TEST_F(SteamGameServerLobbyTest, EveryStepExpiresWithTimeout) {
    struct Case {
        const char *name;
        bool reserve;
        bool sends_refused; // a send the service refuses holds its step
        int frames;
        u32 step;
        float limit;
    } cases[] = {{"lookup", true, false, 0, Lobby::LOOKUP, 10},
                 {"reserve", true, true, 1, Lobby::SEND_RESERVE, 1},
                 {"answer", true, false, 1, Lobby::WAIT_ANSWER, 10},
                 {"join", false, true, 1, Lobby::SEND_JOIN, 1},
                 {"join answer", false, false, 1, Lobby::WAIT_JOIN, 10}};
    // Frames with a dt of 0 bring the lobby to its step without using up any of that step's time.
    // The two updates then stop at limit - 0.25 and limit + 0.25: for a limit of 10 that is 9.75
    // s, still alive, and 10.25 s, expired. They do not pump, so no answer can arrive in between.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the lobby starts, so that its very first send is refused and the step is
        // held; 0 gives the service back for the cases that must get past their send.
        steamlo::hooks::withhold(ana, c.sends_refused ? steamlo::INTERFACE_NETWORKING : 0);
        start(c.reserve ? std::vector<PeerId>{ana.id} : std::vector<PeerId>{});
        for (int i = 0; i < c.frames; ++i)
            frame(0);
        ASSERT_EQ(lobby->step, c.step);
        update(c.limit - 0.25f);
        EXPECT_NE(lobby->state, Lobby::FAILED);
        update(0.5f);
        expect_failed(Lobby::TIMEOUT, false);
    }
    steamlo::hooks::withhold(ana, 0);
}

TEST_F(SteamGameServerLobbyTest, AChallengeJobIsReleasedOnExpiryReplacementAndDestruction) {
    // Expiry: over 30 s fails even though the worker finishes; the check comes first.
    reserve();
    server.send(ana.id, FakeDedicatedServer::challenge(1000, pattern(16, 1), pattern(8, 2)));
    pump();
    ASSERT_EQ(lobby->step, Lobby::COMPUTE_CHALLENGE);
    const u32 first = lobby->challenge_job;
    // The job is known to be finished before time passes, so the failure below can only come from
    // the time check, not from a slow worker.
    while (!worker->is_done(first))
        os::sleep_milliseconds(1);
    update(30.5f);
    expect_failed(Lobby::TIMEOUT, false);
    // Expiry gives up the job at once, but the worker may need a moment to let go of it, so the
    // test waits instead of checking one time.
    worker->wait_released(first);
    EXPECT_TRUE(at_server(lobby_messages::CHALLENGE_RESPONSE).empty());

    // A second challenge replaces the first; the answer is to the second.
    got.clear();
    reserve();
    const Bytes second_data = pattern(32, 50), salt = pattern(8, 9);
    server.send(ana.id, FakeDedicatedServer::challenge(1000, pattern(16, 1), salt));
    server.send(ana.id, FakeDedicatedServer::challenge(1000, second_data, salt));
    // Both challenges arrive in a single pump, with no update between them, so the first job is
    // replaced before its result can be read.
    pump();
    // Job ids are handed out in order and nothing else submits work here, so the replaced job is
    // the one just before the current one.
    const u32 replaced = lobby->challenge_job - 1;
    worker->wait_released(replaced);
    const Bytes answer = challenge_answer();
    ASSERT_EQ(answer.size(), 6u + 32u);
    EXPECT_EQ(Bytes(answer.begin() + 6, answer.end()),
              FakeDedicatedServer::expected_answer("hunter2", 1000, second_data, salt));

    // Destruction while the answer is computed.
    got.clear();
    reserve();
    server.send(ana.id, FakeDedicatedServer::challenge(1000, pattern(16, 1), salt));
    pump();
    ASSERT_EQ(lobby->step, Lobby::COMPUTE_CHALLENGE);
    const u32 pending = lobby->challenge_job;
    {
        ScopedSteamUser scope(ana);
        lobby.reset();
    }
    // The lobby no longer exists at this point; the worker has to finish and drop the job without
    // it.
    worker->wait_released(pending);
}

TEST_F(SteamGameServerLobbyTest, ChallengesThatCannotBeAnsweredFail) {
    struct Case {
        const char *name;
        const char *password;
        bool hash_fails;
        u32 iterations;
        u32 reason;
        bool broken;
    } cases[] = {
        {"above the iteration limit", "pw", false, crypto::MAX_REMOTE_PBKDF2_ITERATIONS + 1, Lobby::INVALID,
         true},
        {"no password", nullptr, false, 1000, Lobby::REJECTED, false},
        {"password not hashed", "pw", true, 1000, Lobby::NONE, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        manager.broken.clear();
        got.clear();
        // With crypto off, reserve cannot hash the password and the lobby gets an empty key.
        // Crypto comes back before the challenge is sent, so the failure is due to that empty key
        // and not to a missing crypto library.
        if (c.hash_fails) crypto::shutdown();
        reserve(c.password);
        if (c.hash_fails) {
            EXPECT_EQ(lobby->password_key.bytes.size, 0u) << "the clear text never becomes the key";
            crypto::init();
        }
        // Taken before the challenge, so the comparison shows that the lobby refused before
        // handing any work to the worker.
        const u32 jobs_before = worker->items.size();
        server.send(ana.id, FakeDedicatedServer::challenge(c.iterations, pattern(16, 1), pattern(8, 2)));
        frame();
        expect_failed(c.reason, c.broken);
        EXPECT_EQ(worker->items.size(), jobs_before) << "nothing was submitted";
        EXPECT_EQ(lobby->challenge_job_pending, 0);
        if (c.reason == Lobby::INVALID)
            EXPECT_TRUE(has_line(log, "SteamGameServerLobby",
                                 "Challenge from " + hex(server.id()) +
                                     " asks for 10000001 iterations, above the limit of 10000000"));
        if (c.reason == Lobby::NONE)
            EXPECT_TRUE(has_line(log, "SteamGameServerLobby", "Failed to encrypt challenge."));
    }
}

TEST_F(SteamGameServerLobbyTest, JoinIsAllowedOnlyWhenReserved) {
    start({ana.id});
    // The refused join must also leave the lobby's step alone, as the LOOKUP check a few lines
    // down shows for a lobby that is already joining.
    EXPECT_FALSE(lobby->join()) << "reserving";
    start({});
    EXPECT_FALSE(lobby->join()) << "joining";
    EXPECT_EQ(lobby->step, Lobby::LOOKUP);
    reserved();
    EXPECT_TRUE(lobby->join());
    EXPECT_FALSE(lobby->join()) << "joining after the join";
}

TEST_F(SteamGameServerLobbyTest, TheHookPassesGameDatagramsOnlyWhenReservedOrJoined) {
    steamlo::UserContext &cid = world.add_user("cid");
    auto from_cid = [&](const Bytes &b) {
        ScopedSteamUser scope(cid);
        SteamNetworking()->SendP2PPacket(ana.id, b.data(), u32(b.size()), k_EP2PSendUnreliable, 0);
    };
    {
        ScopedSteamUser scope(ana);
        // Ana has to accept cid's session first, or Steam would hold back his packets and the test
        // would say nothing about the hook.
        SteamNetworking()->AcceptP2PSessionWithUser(cid.id);
    }
    const Bytes game = {1, 2, 3}, lobby_message = FakeDedicatedServer::message(lobby_messages::SERVER_FULL);
    struct Case {
        const char *name;
        void (SteamGameServerLobbyTest::*reach)();
        bool server_game_passes;
    } cases[] = {{"reserving", &SteamGameServerLobbyTest::reserve_default, false},
                 {"reserved", &SteamGameServerLobbyTest::reserved, true},
                 {"joining", &SteamGameServerLobbyTest::joining, false},
                 {"joined", &SteamGameServerLobbyTest::joined, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        got.clear();
        (this->*c.reach)();
        const u32 state = lobby->state;
        // Cleared after the wanted state is reached, so that only the three datagrams sent below
        // are counted.
        passed.clear();
        server.send(ana.id, game, k_EP2PSendUnreliable);
        from_cid(game);
        from_cid(lobby_message); // another peer's lobby message: consumed, ignored
        pump();
        std::vector<PeerId> senders;
        for (const auto &m : passed)
            senders.push_back(m.from);
        // The hook holds back game data only from the lobby's own server, and only until it has
        // reserved or joined. Cid's game datagram passes in all four states, while his lobby
        // message shows up in none and must not change the state, although its type would mean
        // something from the server.
        const std::vector<PeerId> expected =
            c.server_game_passes ? std::vector<PeerId>{server.id(), cid.id} : std::vector<PeerId>{cid.id};
        EXPECT_EQ(senders, expected);
        EXPECT_EQ(lobby->state, state);
    }
}

TEST_F(SteamGameServerLobbyTest, AServerPeerListKeepsEachIdOnce) {
    joined();
    // The list starts with its count in two bytes, highest first: 3. Each id follows as eight
    // bytes in the same order, and the third repeats the first, so two remain.
    Bytes list = {0, 3};
    for (u64 id : {u64(0x1100001000000A1), u64(0x1100001000000B2), u64(0x1100001000000A1)})
        for (int shift = 56; shift >= 0; shift -= 8)
            list.push_back(u8(id >> shift));
    server.send(ana.id, FakeDedicatedServer::message(lobby_messages::SERVER_PEERS, list));
    pump();
    ASSERT_EQ(lobby->server_peers.size(), 2u);
    Array<PeerId> kept(allocator);
    // Adds the server itself to the listed peers, since its connection is in use too.
    lobby->add_peers_in_use(kept);
    std::vector<PeerId> ids(kept.begin(), kept.end());
    // Sorting keeps the order of add_peers_in_use out of the test. The expected list ends with the
    // server, which works because its id is larger than the two made-up ones.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<PeerId>{0x1100001000000A1, 0x1100001000000B2, server.id()}));
}

// Each message is shorter than its layout asks for. The join accept has 351 bytes where the three
// text fields need 256 + 64 + 32 = 352, and the server list announces two ids but carries the
// eight bytes of one. The whole message counts as broken; the part that did arrive is not used.
TEST_F(SteamGameServerLobbyTest, CutShortMessagesFailInvalidAndBreakTheConnection) {
    struct Case {
        const char *name;
        void (SteamGameServerLobbyTest::*reach)();
        Bytes message;
        const char *line;
    } cases[] = {
        {"no type",
         &SteamGameServerLobbyTest::reserve_default,
         {0x7F, 0xFF, 0xFF, 0xFF},
         "Broken lobby message from "},
        {"challenge", &SteamGameServerLobbyTest::reserve_default,
         FakeDedicatedServer::message(6, {0, 0, 1, 0, 5, 1}), "Broken challenge was detected from "},
        {"join accept", &SteamGameServerLobbyTest::joining, FakeDedicatedServer::message(3, Bytes(351, 'a')),
         "Broken join accept message from "},
        {"server peers", &SteamGameServerLobbyTest::joined,
         FakeDedicatedServer::message(8, {0, 2, 1, 2, 3, 4, 5, 6, 7, 8}), "Broken server list from "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        got.clear();
        // The case before left the server's connection marked broken, and a lobby fails as soon as
        // it sees that, so the mark has to go before the next state can be reached.
        manager.broken.clear();
        (this->*c.reach)();
        server.send(ana.id, c.message);
        // No update is needed: the hook checks the message as it is received and fails the lobby
        // there.
        pump();
        expect_failed(Lobby::INVALID, true);
        EXPECT_TRUE(has_line(log, "SteamGameServerLobby", c.line + hex(server.id())));
    }
}

TEST_F(SteamGameServerLobbyTest, JoinAcceptTextsWithoutTheirZeroAreCutOnACharacterBoundary) {
    start({});
    frame();
    // Exactly the size of the three text fields with no zero in any of them, so each has to be
    // ended by the receiver.
    Bytes body(256 + 64 + 32, 'd');
    // Fills the 64-byte name field with two-byte characters. Room for the zero leaves 63 bytes,
    // which is 31 whole characters and one first half; dropping that half gives 62. The other two
    // fields hold single-byte letters and lose only their last byte: 255 and 31.
    for (u32 i = 0; i < 64; i += 2) {
        body[256 + i] = 0xC3;
        body[256 + i + 1] = 0xA9;
    }
    server.send(ana.id, FakeDedicatedServer::message(3, body));
    frame();
    ASSERT_EQ(lobby->state, Lobby::JOINED);
    EXPECT_EQ(strlen(lobby->game_description), 255u);
    EXPECT_EQ(strlen(lobby->server_name), 62u) << "the character cut by byte 63 goes whole";
    EXPECT_EQ(strlen(lobby->server_version), 31u);
}

TEST_F(SteamGameServerLobbyTest, BrokenConnectionsAndAFullHookTableFail) {
    reserved();
    manager.set_broken(server.id());
    // The broken connection is noticed in the lobby's update; no message from the server is
    // needed.
    frame();
    expect_failed(Lobby::NONE, true);

    LogCapture log;
    SteamTransport::ReceiveHook saved[SteamTransport::MAX_RECEIVE_HOOKS];
    memcpy(saved, client->steam_transport.receive_hooks, sizeof saved);
    const u32 saved_count = client->steam_transport.hook_count;
    lobby.reset();
    manager.broken.clear();
    // The call in the condition does the work: each success takes one more slot, and the loop ends
    // when none is left. The entries have no lobby behind them, so nothing is pumped while they
    // are in the table.
    while (client->steam_transport.add_receive_hook(&Lobby::on_datagram, nullptr)) {
    }
    start({ana.id});
    // The lobby has already failed when its constructor returns, before any frame, and the
    // connection is not blamed for it.
    expect_failed(Lobby::NONE, false);
    EXPECT_TRUE(has_line(log, "SteamGameServerLobby",
                         "Cannot listen for game server messages: no receive hook is free"));
    {
        ScopedSteamUser scope(ana);
        lobby.reset(); // removes no hook it never had
    }
    EXPECT_EQ(client->steam_transport.hook_count, u32(SteamTransport::MAX_RECEIVE_HOOKS));
    client->steam_transport.hook_count = saved_count;
    memcpy(client->steam_transport.receive_hooks, saved, sizeof saved);
}

} // namespace

namespace {

TEST_F(SteamGameServerLobbyTest, AServerNobodyAnswersForFailsWithTimeout) {
    LogCapture log;
    ScopedSteamUser scope(ana);
    PasswordKey none = {{nullptr, 0}, 0};
    const PeerId peer = ana.id;
    // Built directly, since start uses the fake server's address and this test needs one where no
    // server exists. The key with no bytes stands for no password.
    lobby = std::make_unique<Lobby>(allocator, manager, client->steam_transport, 0x0A0000FE, QUERY_PORT, none,
                                    &peer, 1);
    frame();
    // The reason is TIMEOUT although only 0.1 s has passed: the lookup itself reported that nobody
    // answered, and the step's own limit was not used up.
    expect_failed(Lobby::TIMEOUT, false);
    EXPECT_TRUE(has_line(log, "SteamGameServerLobby", "Failed to get game server steam id."));
}

TEST_F(SteamGameServerLobbyTest, RulesAreReadOnJoinAndAgainEveryThirtySeconds) {
    ASSERT_TRUE(steamlo::hooks::add_server_rule(server.id(), "mode", "survival"));
    ASSERT_TRUE(steamlo::hooks::add_server_rule(server.id(), "map", "arena"));
    start({});
    lobby->auto_update_data = 1;
    frame();
    server.send(ana.id, FakeDedicatedServer::join_accepted("d", "n", "v"));
    frame();
    ASSERT_EQ(lobby->state, Lobby::JOINED);
    // Being accepted starts the query for the rules, but its answer comes as a callback, so it is
    // still pending until the next frame pumps.
    EXPECT_EQ(lobby->server_data.pending, 1);
    frame();
    EXPECT_EQ(lobby->server_data.pending, 0);
    ASSERT_NE(lobby->rule("mode"), nullptr);
    EXPECT_STREQ(lobby->rule("mode"), "survival");
    EXPECT_STREQ(lobby->rule("map"), "arena");
    EXPECT_EQ(lobby->rule("absent"), nullptr);

    ASSERT_TRUE(steamlo::hooks::add_server_rule(server.id(), "round", "3"));
    // About 29 s after the first query the new rule is still unknown. The next 1.5 s pass the
    // thirty and start a second query, and the frame after that receives its answer.
    frame(29.0f);
    EXPECT_EQ(lobby->rule("round"), nullptr);
    frame(1.5f);
    frame();
    ASSERT_NE(lobby->rule("round"), nullptr);
    EXPECT_STREQ(lobby->rule("round"), "3");
}

} // namespace
