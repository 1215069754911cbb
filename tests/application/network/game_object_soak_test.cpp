// Three sessions replicating objects over lossy links until every copy agrees.
#include "application/network/connection_manager.h"
#include "application/network/game_session.h"

#include "foundation/memory/memory_globals.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_manager.h"
#include "game_data/network_config_writer.h"
#include "support/captured_log.h"
#include "support/network/shim_transport.h"
#include "support/network/sim_network.h"
#include "support/network/test_clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

// PEERS fixes the index used throughout: peers[i] runs under PEERS[i], so peers[0] is the host.
enum : PeerId { HOST_PEER = 1, PEER_A = 2, PEER_B = 3 };
const PeerId PEERS[3] = {HOST_PEER, PEER_A, PEER_B};

// Members are built in declaration order and each uses the earlier ones: the manager takes the
// shim, the session takes the manager and the map. Destruction runs in reverse, so the session
// goes before what it refers to; reordering the fields breaks both.
struct Peer {
    Peer(SimNetwork &net, PeerId id, u64 seed, const NetworkConfig &config, JobManager &jobs)
        : map(memory_globals::default_allocator()), shim(net.transport(id), seed, lossy()),
          manager(ConnectionManager::create(shim, nullptr, 16384, 65536, 0, nullptr, 0, 0),
                  ConnectionManager::destroy),
          session(std::make_unique<GameSession>(*manager, &jobs, config, id, map)) {}
    static Impairment lossy() {
        Impairment i;
        i.loss = 0.2;
        return i;
    }
    GameObjectIdTypeMap map;
    ShimTransport shim;
    std::unique_ptr<ConnectionManager, void (*)(ConnectionManager *)> manager;
    std::unique_ptr<GameSession> session;
};

class GameObjectSoak : public testing::TestWithParam<u32> {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    // layout() runs while members are still being constructed, so it may read only the test
    // parameter, not the fields declared after loaded.
    GameObjectSoak() : loaded(memory_globals::default_allocator(), layout()) {}
    ConfigLayout layout() const {
        ConfigLayout c;
        c.topology = GetParam();
        c.types = {int_type(0, 8)};
        // One object type with four fields, all of type 0. The rest of the test depends on that
        // count: the four initial zeros, the modulo 4 when picking a field, and the 16 bytes (4
        // fields of 4 bytes) compared in converged.
        c.objects = {{{0, 0, 0, 0}}};
        return c;
    }

    // The clock step and the 0.02 s passed to the sessions must agree. All sessions receive before
    // any transmits, so what is sent in one frame is read in the next at the earliest.
    void frame() {
        clock.advance_ms(20);
        for (auto &p : peers)
            p->session->update_receive(0.02f, {nullptr, nullptr}, {nullptr, nullptr});
        for (auto &p : peers)
            p->session->update_transmit();
    }
    // Every object is held by every session with the same owner and values.
    bool converged(std::string &why) {
        GameSession &host = *peers[0]->session;
        for (auto &p : peers) {
            GameSession &s = *p->session;
            Array<u32> ids(memory_globals::default_allocator());
            for (PeerId owner : PEERS)
                s.objects_owned_by(owner, ids);
            // Once the counts agree, finding each id at the host too means both hold the same set.
            // An object whose owner is not in PEERS is not collected and shows up here as a
            // missing one.
            if (ids.size() != expected_objects) {
                why = std::to_string(s.own_peer_id()) + " holds " + std::to_string(ids.size()) + " objects";
                return false;
            }
            for (u32 id : ids) {
                // The existence test must come first, since the later operands look the object up
                // at the host.
                if (!host.game_object_exists(id) || s.game_object_owner(id) != host.game_object_owner(id) ||
                    memcmp(s.game_object(id)->fields, host.game_object(id)->fields, 16) != 0) {
                    why = "object " + std::to_string(id) + " differs at " + std::to_string(s.own_peer_id());
                    return false;
                }
            }
        }
        return true;
    }

    TestClock clock;
    CapturedLog quiet;
    // The replication cycle runs as jobs, as in the engine.
    ThreadManager threads{memory_globals::default_allocator(), "main"};
    ThreadPool pool{2, threads};
    JobManager jobs{pool};
    LoadedConfig loaded;
    SimNetwork net;
    // Declared after jobs, loaded and net so that the sessions are destroyed while those still
    // exist.
    std::vector<std::unique_ptr<Peer>> peers;
    u32 expected_objects = 0;
};

TEST_P(GameObjectSoak, CopiesConvergeOverLossyLinksWithAMigrationAndADestroy) {
    for (u32 i = 0; i < 3; ++i)
        peers.push_back(std::make_unique<Peer>(net, PEERS[i], 40 + i, loaded.config, jobs));
    GameSession &host = *peers[0]->session;
    host.make_game_session_host();
    host.add_peer(PEER_A);
    host.add_peer(PEER_B);
    for (u32 f = 0; f < 200 && !(peers[1]->session->in_session() && peers[2]->session->in_session()); ++f)
        frame();
    ASSERT_TRUE(peers[1]->session->in_session() && peers[2]->session->in_session());

    u32 made[3] = {20, 15, 15};
    std::vector<u32> owned[3];
    const u32 zeros[4] = {};
    for (u32 i = 0; i < 3; ++i)
        for (u32 k = 0; k < made[i]; ++k)
            owned[i].push_back(peers[i]->session->create_game_object(0, zeros));
    // 20 + 15 + 15 objects are created and one is destroyed at frame 60, leaving 49.
    expected_objects = 50 - 1;

    u32 noise = 1;
    for (u32 f = 0; f < 200; ++f) {
        for (u32 i = 0; i < 3; ++i) {
            GameSession &s = *peers[i]->session;
            for (u32 k = 0; k < s.replicated_count(); ++k) {
                const u32 id = s.replicated_object(k);
                // Ownership is asked anew each frame, so writing passes to the new owner once its
                // session learns of the migration.
                if (!s.game_object_owned(id)) continue;
                // Unsigned arithmetic wraps, giving a repeatable sequence. The first step turns 1
                // into 1015568748: its top byte gives value 60, and shifted right by 8 it is
                // 3967065, which modulo 4 picks field 1.
                noise = noise * 1664525u + 1013904223u;
                const u32 value = (noise >> 24) & 0xFF;
                s.set_game_object_field(id, (noise >> 8) % 4, &value);
            }
        }
        if (f == 50) host.migrate_game_object(owned[1][0], PEER_B, {nullptr, nullptr});
        if (f == 60) peers[2]->session->destroy_game_object(owned[2][3]);
        frame();
    }
    std::string why;
    // Field writes have ended, so the copies can settle. 2000 frames of 20 ms allow 40 simulated
    // seconds.
    u32 extra = 0;
    // A lost last update is sent again once its packet is reported lost, which for packets
    // without reliable data can take seconds: the bound is generous.
    for (; extra < 2000 && !converged(why); ++extra)
        frame();
    EXPECT_TRUE(converged(why)) << why;
    RecordProperty("frames_to_converge", int(extra));
    // Agreement alone would not show that the migration took effect, so the outcome is checked at
    // each peer. The loss counter shows that every sender really had packets dropped.
    for (auto &p : peers) {
        EXPECT_EQ(p->session->game_object_owner(owned[1][0]), PeerId(PEER_B));
        EXPECT_FALSE(p->session->game_object_exists(owned[2][3]));
        EXPECT_GT(p->shim.sent_counters().lost, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Topologies, GameObjectSoak,
                         testing::Values(NETWORK_TOPOLOGY_MESH, NETWORK_TOPOLOGY_STAR));

} // namespace
