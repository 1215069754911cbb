// Two sessions over the in-memory network, each with its synchronizer over a recording world.
#include "application/network/unit_synchronizer.h"

#include "application/network/connection_manager.h"
#include "application/network/game_session.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/math_helpers.h"
#include "game_data/network_config_writer.h"
#include "support/captured_log.h"
#include "support/network/fake_synchronized_world.h"
#include "support/network/sim_network.h"
#include "support/network/test_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

// These numbers serve twice: as the address of a transport in the network and as the id of the
// peer in its session, so both must agree.
enum : PeerId { HOST = 1, CLIENT = 2 };
// Object types: a unit object of synchronizer 0, one of synchronizer 1, one without the id.
enum : u32 { UNIT_OBJECT = 0, OTHER_SYNCHRONIZER = 1, NO_ID = 2 };

// Builds the layout both sessions share. Object types 0 and 1 carry all four fields and differ
// only in which synchronizer the tests spawn them with; type 2 stops before the synchronizer id.
ConfigLayout unit_layout() {
    ConfigLayout c;
    c.types = {float_type(VECTOR3, -100, 100, 20), plain_type(QUATERNION, 32), plain_type(RESOURCE_ID),
               int_type(0, 8)};
    c.types[0].interpolated = 1;
    c.types[1].interpolated = 1;
    c.types[0].snap_threshold = 1000;
    c.types[1].snap_threshold = 1000;
    const std::vector<u32> ids = {IdString32("position").id(), IdString32("rotation").id(),
                                  IdString32("unit_name").id(), IdString32("synchronizer_id").id()};
    c.objects = {{{0, 1, 2, 3}}, {{0, 1, 2, 3}}, {{0, 1, 2}}};
    // Each object takes the first names of the list, as many as it has fields, so fields must be
    // used in list order. Type 2 has three fields and gets position, rotation and unit_name.
    for (ObjectRecord &o : c.objects)
        o.ids.assign(ids.begin(), ids.begin() + o.fields.size());
    return c;
}

// One side of the session. Members are built in the order they are declared, and the session is
// built from the manager and the map, so it must stay below both; it is then also destroyed before
// them.
struct Peer {
    Peer(SimNetwork &net, PeerId id, const NetworkConfig &config)
        : map(memory_globals::default_allocator()),
          manager(ConnectionManager::create(net.transport(id), nullptr, 16384, 65536, 0, nullptr, 0, 0),
                  ConnectionManager::destroy),
          session(std::make_unique<GameSession>(*manager, nullptr, config, id, map)) {
        synchronizer().set_world(&world);
    }
    UnitSynchronizer &synchronizer() { return *session->unit_synchronizer(); }
    GameObjectIdTypeMap map;
    std::unique_ptr<ConnectionManager, void (*)(ConnectionManager *)> manager;
    std::unique_ptr<GameSession> session;
    FakeWorld world;
};

// An unrotated, unscaled pose. The translation sits in the fourth row, so pose_at(1, 2, 3) sets
// m[3][0] to 1, m[3][1] to 2 and m[3][2] to 3.
Matrix4x4 pose_at(float x, float y, float z) {
    Matrix4x4 m = {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

class UnitSynchronizerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    // Leaves a joined session behind: the host opens it and adds the client, then frames carry the
    // exchange. The checks are EXPECT because ASSERT returns from the function, which a
    // constructor does not allow.
    UnitSynchronizerTest() : loaded(memory_globals::default_allocator(), unit_layout()) {
        EXPECT_TRUE(loaded.ok) << loaded.problem;
        GameSession::reset_id_generator();
        host = std::make_unique<Peer>(net, HOST, loaded.config);
        client = std::make_unique<Peer>(net, CLIENT, loaded.config);
        host->session->make_game_session_host();
        host->session->add_peer(CLIENT);
        // 20 frames of 20 ms give the join 400 ms on the test clock.
        frames(20);
        EXPECT_TRUE(client->session->in_session());
    }
    ~UnitSynchronizerTest() override {
        client.reset();
        host.reset();
    }
    // Both peers receive before either transmits, so what is sent in one frame is received in the
    // next at the earliest, whichever peer sent it. The 0.02 s passed on matches the 20 ms the
    // clock moves.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock.advance_ms(20);
            for (Peer *p : {host.get(), client.get()})
                p->session->update_receive(0.02f, {nullptr, nullptr}, {nullptr, nullptr});
            for (Peer *p : {host.get(), client.get()})
                p->session->update_transmit();
        }
    }

    TestClock clock;
    CapturedLog log;
    LoadedConfig loaded;
    SimNetwork net;
    std::unique_ptr<Peer> host, client;
};

TEST_F(UnitSynchronizerTest, AMirrorFollowsTheOwnersUnitAndGoesWithIt) {
    const UnitReference unit =
        host->synchronizer().spawn_unit(IdString64("units/box"), pose_at(1, 2, 3), UNIT_OBJECT);
    ASSERT_NE(unit, UNIT_REFERENCE_NONE);
    // The object id is the same on both peers, while a unit reference has meaning only in its own
    // world. Comparisons across peers therefore go through this id.
    const u32 id = host->synchronizer().unit_to_game_object_id(unit);
    EXPECT_EQ(host->synchronizer().game_object_id_to_unit(id), unit);
    frames(10);
    ASSERT_EQ(client->world.units.size(), 1u);
    FakeWorld::FakeUnit &mirror = client->world.only();
    EXPECT_TRUE(mirror.mirror);
    EXPECT_EQ(mirror.resource, IdString64("units/box"));
    EXPECT_NEAR(mirror.position.y, 2, 0.01f);
    const UnitReference mirrored = client->synchronizer().game_object_id_to_unit(id);
    EXPECT_EQ(client->synchronizer().unit_to_game_object_id(mirrored), id);
    EXPECT_EQ(client->synchronizer().owned_count(), 0u);

    // A still unit writes nothing; a moving one its pose, rotation without its scale.
    const u32 counter = host->session->game_object(id)->change_counter;
    frames(5);
    EXPECT_EQ(host->session->game_object(id)->change_counter, counter);
    FakeWorld::FakeUnit &owned = host->world.units.at(unit);
    owned.moving = true;
    owned.position = {5, -4, 2};
    // The scale must not leak into the rotation: the nine elements compared below are the owner's
    // pure rotation, and a scale of 2 would double them.
    owned.scale = {2, 2, 2};
    // A quarter turn about z: the half angle is 45 degrees, whose sine and cosine are both
    // sqrt(0.5).
    Quaternion quarter = {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};
    math::matrix3x3_from_quaternion(&owned.rotation, quarter);
    frames(30);
    EXPECT_GT(mirror.placed, 0u);
    EXPECT_NEAR(mirror.position.x, 5, 0.01f);
    EXPECT_NEAR(mirror.position.y, -4, 0.01f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(mirror.rotation.m[i][j], owned.rotation.m[i][j], 5e-3f) << i << j;

    // On the owner, unit and game object go within this call, before a frame has run. The client
    // needs the frames below to hear of it.
    EXPECT_TRUE(host->synchronizer().destroy_unit(unit));
    EXPECT_TRUE(host->world.units.empty());
    EXPECT_FALSE(host->session->game_object_exists(id));
    frames(10);
    EXPECT_TRUE(client->world.units.empty());
    EXPECT_EQ(client->synchronizer().game_object_id_to_unit(id), UNIT_REFERENCE_NONE);
}

TEST_F(UnitSynchronizerTest, ObjectsOfOtherSynchronizersAndMissingUnitsGetNoMirror) {
    for (u32 type : {OTHER_SYNCHRONIZER, NO_ID}) {
        // Synchronizer 1 writes its own id; the session's synchronizer 0 ignores the object.
        UnitSynchronizer other(*host->session, 1, memory_globals::default_allocator());
        other.set_world(&host->world);
        const UnitReference unit = other.spawn_unit(IdString64("units/box"), pose_at(0, 0, 0), type);
        ASSERT_NE(unit, UNIT_REFERENCE_NONE) << type;
        // Both synchronizers use the same world, yet the session's own one knows nothing of this
        // unit; 0 stands for no game object.
        EXPECT_EQ(host->synchronizer().unit_to_game_object_id(unit), 0u);
        frames(10);
        EXPECT_TRUE(client->world.units.empty()) << type;
        // Takes the object away too, so the next pass and the count of 0 further down start from
        // nothing.
        other.destroy_unit(unit);
    }
    // A resource the owner lacks creates nothing.
    EXPECT_EQ(host->synchronizer().spawn_unit(IdString64("units/missing"), pose_at(0, 0, 0), UNIT_OBJECT),
              UNIT_REFERENCE_NONE);
    EXPECT_EQ(host->session->replicated_count(), 0u);
    // One the receiver lacks is logged there, and its later updates find no unit.
    host->world.missing = IdString64();
    const UnitReference unit =
        host->synchronizer().spawn_unit(IdString64("units/missing"), pose_at(0, 0, 0), UNIT_OBJECT);
    // A moving unit keeps the owner writing, so updates reach a client that has the object but no
    // unit for it.
    host->world.units.at(unit).moving = true;
    frames(10);
    EXPECT_TRUE(client->world.units.empty());
    EXPECT_TRUE(log.contains("is not loaded; no unit follows it"));
    EXPECT_EQ(host->synchronizer().game_object_id_to_unit(12345), UNIT_REFERENCE_NONE);
    EXPECT_EQ(host->synchronizer().unit_to_game_object_id(777), 0u);
    EXPECT_FALSE(host->synchronizer().destroy_unit(777));
}

// Neither side converts its unit. The old owner drops the owned unit and spawns a mirror, the new
// owner does the reverse, and both new units answer to the unchanged object id.
TEST_F(UnitSynchronizerTest, MigrationSwapsOwnedUnitAndMirror) {
    const UnitReference unit =
        host->synchronizer().spawn_unit(IdString64("units/box"), pose_at(1, 0, 0), UNIT_OBJECT);
    const u32 id = host->synchronizer().unit_to_game_object_id(unit);
    frames(10);
    const UnitReference old_mirror = client->synchronizer().game_object_id_to_unit(id);
    host->session->migrate_game_object(id, CLIENT, {nullptr, nullptr});
    frames(10);
    ASSERT_EQ(client->session->game_object_owner(id), CLIENT);
    const UnitReference host_unit = host->synchronizer().game_object_id_to_unit(id);
    const UnitReference client_unit = client->synchronizer().game_object_id_to_unit(id);
    EXPECT_NE(host_unit, unit);
    EXPECT_NE(client_unit, old_mirror);
    EXPECT_FALSE(host->world.exists(unit));
    EXPECT_FALSE(client->world.exists(old_mirror));
    EXPECT_TRUE(host->world.units.at(host_unit).mirror);
    EXPECT_FALSE(client->world.units.at(client_unit).mirror);
    EXPECT_EQ(host->synchronizer().unit_to_game_object_id(host_unit), id);
    EXPECT_EQ(client->synchronizer().unit_to_game_object_id(client_unit), id);
    EXPECT_EQ(host->synchronizer().owned_count(), 0u);
    EXPECT_EQ(client->synchronizer().owned_count(), 1u);
    // The new owned unit starts at the object's last position, x = 1, and not at the origin.
    EXPECT_NEAR(client->world.units.at(client_unit).position.x, 1, 0.01f);
}

TEST_F(UnitSynchronizerTest, UnitsDestroyedElsewhereAreDroppedWithAWarning) {
    const UnitReference unit =
        host->synchronizer().spawn_unit(IdString64("units/box"), pose_at(0, 0, 0), UNIT_OBJECT);
    const u32 id = host->synchronizer().unit_to_game_object_id(unit);
    frames(10);
    // The units vanish from both worlds without a word to the synchronizers, which find out during
    // the next frames.
    host->world.destroy(unit);
    client->world.units.clear();
    host->world.units.clear();
    frames(2);
    EXPECT_EQ(host->synchronizer().game_object_id_to_unit(id), UNIT_REFERENCE_NONE);
    EXPECT_EQ(host->synchronizer().owned_count(), 0u);
    EXPECT_TRUE(log.contains("synchronizer forgets it"));
    // The object stays; its destruction finds no unit.
    host->session->destroy_game_object(id);
    frames(10);
    EXPECT_TRUE(client->world.units.empty());
}

} // namespace

namespace {

TEST_F(UnitSynchronizerTest, AReleasedWorldIsLeftAndArrivalsGetNoUnit) {
    client->world.alive = false;
    const UnitReference unit =
        host->synchronizer().spawn_unit(IdString64("units/box"), pose_at(0, 0, 0), UNIT_OBJECT);
    frames(10);
    EXPECT_TRUE(client->world.units.empty());
    // The synchronizer lets go of the world pointer, but replication goes on: the object exists on
    // the client without a unit.
    EXPECT_EQ(client->synchronizer().world(), nullptr);
    EXPECT_TRUE(client->session->game_object_exists(host->synchronizer().unit_to_game_object_id(unit)));
}

} // namespace
