/*
 * Exercises how a GameSession creates, updates, migrates and destroys replicated objects, with a
 * RecordingManager standing where the network would be. Wire builds the bytes a peer would send,
 * feed delivers them and runs one frame, and the checks read the session's state, the manager's
 * recorded sends and the Journal. Delivery results go the other way: a test sets a message or
 * packet state on the manager by hand, and the next frame lets the session act on it. Sessions
 * made within one test share the manager, clock, journal and id-to-type map, so what one of them
 * does shows up in the records of the other.
 */
#include "application/network/game_session.h"

#include "foundation/memory/memory_globals.h"
#include "game_data/network_config_writer.h"
#include "support/captured_log.h"
#include "support/network/recording_manager.h"
#include "support/network/test_clock.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

enum : PeerId { HOST = 0x11, A = 0xA2, B = 0xB3 };
// Object types: four byte fields (priority 2, update rate 0.5); one byte field that is never ranked
// (update rate 0); an interpolated float with a tolerance of 0.5 and a byte; an array too large
// for one message.
enum : u32 { FOUR = 0, RANKLESS = 1, SMOOTH = 2, HUGE = 3 };

// The object list is in the order of the enumerators above, which index into it. Each entry names
// its fields by index into c.types, so SMOOTH is type 1 (the float) followed by type 0 (the byte).
// Four object types make a type index of 2 bits, a width that Wire writes literally; a fifth type
// would need 3 bits there.
ConfigLayout objects_layout(u32 topology) {
    ConfigLayout c;
    c.topology = topology;
    c.types = {int_type(0, 8), float_type(FLOAT, -100, 100, 16, 0.5f), array_type(0, 1300)};
    c.types[1].interpolated = 1;
    c.types[1].snap_threshold = 50;
    c.objects = {{{0, 0, 0, 0}}, {{0}}, {{1, 0}}, {{2}}};
    c.objects[FOUR].priority = 2;
    c.objects[FOUR].update_rate = 0.5f;
    c.objects[RANKLESS].update_rate = 0;
    return c;
}

// Object messages as a peer writes them (two type bits: four types).
struct Wire {
    explicit Wire(bool mesh = true) : mesh(mesh) {}
    bool mesh;
    u8 buffer[1200];
    // Writes into the buffer of this same object, so the buffer has to be declared first. The
    // methods return references rather than copies, because a copied writer would go on filling
    // the buffer of the original.
    BitWriter w{buffer, sizeof(buffer)};

    // Kind, type and id make 8 + 2 + 16 = 26 bits, which flush pads to 4 bytes before the owner
    // and revision. With four value bytes the whole message is 4 + 8 + 2 + 4 = 18 bytes.
    Wire &create(u32 id, PeerId owner, u16 revision, std::initializer_list<u32> bytes) {
        w.write_bits(GAME_SESSION_CREATE_GAME_OBJECT, 8);
        w.write_bits(FOUR, 2);
        w.write_bits(id, 16);
        w.flush();
        w.write_u64(owner);
        w.write_u16(revision);
        return values(bytes);
    }
    Wire &destroy(u32 id, u16 revision) {
        w.write_bits(GAME_SESSION_DESTROY_GAME_OBJECT, 8);
        w.write_bits(id, 16);
        w.flush();
        w.write_u16(revision);
        return *this;
    }
    // FOUR's fields as bytes.
    Wire &update(u32 id, u32 mask, std::initializer_list<u32> bytes) {
        // Unlike in a create, nothing is flushed between the header and the values: in a mesh the
        // header is 30 bits, so the first value starts in the middle of a byte. Bit i of the mask
        // stands for field i, and the bytes given must match the set bits in number and order.
        w.write_bits(GAME_SESSION_UPDATE_GAME_OBJECT, 8);
        w.write_bits(id, 16);
        // In a star the update has no type, so the receiver has to know it from the id.
        if (mesh) w.write_bits(FOUR, 2);
        w.write_bits(mask, 4);
        return values(bytes);
    }
    // SMOOTH: the float alone, or the whole record.
    Wire &smooth_update(u32 id, float value) {
        w.write_bits(GAME_SESSION_UPDATE_GAME_OBJECT, 8);
        w.write_bits(id, 16);
        if (mesh) w.write_bits(SMOOTH, 2);
        w.write_bits(1, 2);
        w.write_quantized_float(value, -100, 100, 16);
        w.flush();
        return *this;
    }
    Wire &smooth_create(u32 id, PeerId owner, u16 revision) {
        w.write_bits(GAME_SESSION_CREATE_GAME_OBJECT, 8);
        w.write_bits(SMOOTH, 2);
        w.write_bits(id, 16);
        w.flush();
        w.write_u64(owner);
        w.write_u16(revision);
        // Zero falls halfway between two of the 200 / 65535 steps (about 0.003), so it reads back
        // about 0.0015 off, far below the tolerance of 0.5.
        w.write_quantized_float(0, -100, 100, 16);
        return values({0});
    }
    Wire &migrate(u32 id, PeerId owner, u16 revision, bool with_data = false,
                  std::initializer_list<u32> bytes = {}) {
        w.write_bits(GAME_SESSION_MIGRATE_GAME_OBJECT, 8);
        w.write_bits(id, 16);
        w.write_bits(with_data, 1);
        w.flush();
        w.write_u64(owner);
        w.write_u16(revision);
        if (!with_data) return *this;
        w.write_bits(FOUR, 2);
        w.flush();
        // The change counter that comes with the data. The new owner takes it as what the sender
        // has acknowledged, which MigrationComesFromTheHostOnly checks.
        w.write_u32(5);
        return values(bytes);
    }
    // Writes each value in 8 bits, which suits the integer fields only, and pads the message to a
    // whole byte. Every builder ends in a flush, so calls can be chained into back-to-back
    // messages.
    Wire &values(std::initializer_list<u32> bytes) {
        for (u32 b : bytes)
            w.write_bits(b, 8);
        w.flush();
        return *this;
    }
    std::string bytes() const { return std::string(reinterpret_cast<const char *>(buffer), w.size()); }
};

// Callbacks and the script's handler write into one journal, so that their order shows.
struct Journal : GameObjectCallback {
    std::vector<std::string> lines;
    void game_object_callback(u32 id, u32 status) override {
        lines.push_back("callback " + std::to_string(id) + " " + std::to_string(status));
    }
    void update_owned(u32 position, float) override { ++owned_steps; }
    void apply_interpolated(const u32 *, u32 count, float) override { interpolated.push_back(count); }
    // Static, because the session takes a plain function with a context pointer; the context is
    // the Journal itself.
    static void on_event(void *context, u32 id, u32 code, PeerId peer) {
        static_cast<Journal *>(context)->lines.push_back("event " + std::to_string(id) + " " +
                                                         std::to_string(code) + " " + std::to_string(peer));
    }
    u32 owned_steps = 0;
    std::vector<u32> interpolated;
};

class GameObjectTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    // The checks in here are EXPECT, since a googletest ASSERT returns from the function and
    // cannot be used in a constructor.
    explicit GameObjectTest(u32 topology = NETWORK_TOPOLOGY_MESH)
        : loaded(allocator, objects_layout(topology)), id_to_type(allocator) {
        EXPECT_TRUE(loaded.ok) << loaded.problem;
    }

    // The session keeps working with the fixture's manager, config, map and journal. Tests hold it
    // in a local variable, so it is destroyed before those members are.
    std::unique_ptr<GameSession> make(PeerId own) {
        auto s = std::make_unique<GameSession>(manager, nullptr, loaded.config, own, id_to_type);
        s->add_game_object_callback(&journal);
        return s;
    }
    std::unique_ptr<GameSession> host(std::initializer_list<PeerId> peers) {
        auto s = make(HOST);
        s->make_game_session_host();
        for (PeerId p : peers)
            s->add_peer(p);
        return s;
    }
    // A member of HOST's session with the given list.
    std::unique_ptr<GameSession> member(PeerId own, std::initializer_list<std::pair<PeerId, u32>> list) {
        auto s = make(own);
        feed(*s, HOST, peers_message(list));
        EXPECT_EQ(s->game_session_host(), HOST);
        journal.lines.clear(); // the sync-done of peers with nothing to receive
        return s;
    }
    // The header is 8 + 16 + 6 = 30 bits, padded to 4 bytes, and each peer takes 8 bytes for its
    // id and one for its padded 6-bit index. The buffer therefore holds 4 + 9 * 28 = 256 bytes, or
    // 28 peers.
    static std::string peers_message(std::initializer_list<std::pair<PeerId, u32>> list) {
        u8 buffer[256];
        BitWriter w(buffer, sizeof(buffer));
        w.write_bits(GAME_SESSION_PEERS, 8);
        w.write_bits(77, 16);
        w.write_bits(u32(list.size()), 6);
        w.flush();
        for (const auto &p : list) {
            w.write_u64(p.first);
            w.write_bits(p.second, 6);
            w.flush();
        }
        return std::string(reinterpret_cast<const char *>(buffer), w.size());
    }
    // Runs the frame with 0 ms, so that a message is handled without making any pending change
    // older. Tests that depend on elapsed time can feed as often as they need.
    void feed(GameSession &s, PeerId sender, const std::string &bytes, u32 packet_id = 0) {
        manager.deliver(sender, bytes, packet_id);
        frame(s, 0);
    }
    void frame(GameSession &s, u32 ms = 20) {
        clock.advance_ms(ms);
        // The step passed is 0.02 s whatever ms is. Only the clock moves by ms, and the expected
        // priorities and interpolated values follow the clock.
        s.update_receive(0.02f, {nullptr, nullptr}, {&Journal::on_event, &journal});
    }
    // The object's create goes out and is reported delivered.
    void make_live(GameSession &s) {
        frame(s);
        manager.message_state = MESSAGE_DELIVERED;
        frame(s);
    }
    u32 create(GameSession &s, u32 type = FOUR, std::vector<u32> values = {1, 2, 3, 4}) {
        // A HUGE record is a count word and up to 1300 element words, so 1301 words are enough for
        // any type here. Resizing fills the rest with zeros, which gives HUGE a valid record.
        values.resize(1300 + 1);
        return s.create_game_object(type, values.data());
    }
    // Building a list marks nothing as sent, so calling this repeatedly gives the same entries. An
    // object leaves later lists once write_packet_data has put it into a packet.
    std::vector<PacketUpdateEntry> listed(GameSession &s, PeerId peer) {
        PacketUpdateList *list = s.build_update_list(allocator, peer);
        std::vector<PacketUpdateEntry> out(list->begin(), list->end());
        make_delete(allocator, list);
        return out;
    }
    // Fills one packet of `capacity` bytes for the peer from a fresh list; returns the bytes.
    std::string packet(GameSession &s, PeerId peer, u32 packet_id, u32 capacity = 1000) {
        PacketUpdateList *list = s.build_update_list(allocator, peer);
        std::string out(capacity, '\0');
        // The string is first made as large as the packet may be, then cut to the number of bytes
        // written.
        out.resize(s.write_packet_data(peer, list, packet_id, reinterpret_cast<u8 *>(out.data()), capacity));
        make_delete(allocator, list);
        return out;
    }
    bool broken(PeerId p) const { return manager.broken.count(p) != 0; }

    TestClock clock;
    // Comes before loaded and id_to_type because both are constructed from it, and members are
    // initialised in the order they are declared.
    TestAllocator allocator;
    LoadedConfig loaded;
    GameObjectIdTypeMap id_to_type;
    RecordingManager manager;
    Journal journal;
    CapturedLog log;
};

class StarObjectTest : public GameObjectTest {
protected:
    StarObjectTest() : GameObjectTest(NETWORK_TOPOLOGY_STAR) {}
};

TEST_F(GameObjectTest, IdsCarryThePeerIndexAndFreedLocalIdsQueueAtTheEnd) {
    auto h = host({});
    EXPECT_EQ(create(*h), 0u);
    EXPECT_EQ(create(*h), 1u);
    h->destroy_game_object(0);
    // A freed id goes behind the unused ones, so the next create gives 2 and not 0. This keeps
    // late messages about the destroyed object from meeting a new one under the same id for as
    // long as possible.
    EXPECT_EQ(h->free_local_id(h->free_local_id_count() - 1), 0u);
    EXPECT_EQ(create(*h), 2u);

    auto m = member(A, {{HOST, 0}, {A, 3}});
    // Index 3 * 1024 local ids = 3072, plus local id 0.
    EXPECT_EQ(create(*m), 3072u);
    // A create of an object carrying own index (made before a reconnect) takes its local id out.
    feed(*m, HOST, Wire().create(3072 + 5, A, 1, {0, 0, 0, 0}).bytes());
    EXPECT_TRUE(m->game_object_exists(3077));
    for (u32 i = 0; i < m->free_local_id_count(); ++i)
        EXPECT_NE(m->free_local_id(i), 5u);
    // 1024 local ids less number 0, used by the create, and number 5, taken by the message.
    EXPECT_EQ(m->free_local_id_count(), 1022u);
}

TEST_F(GameObjectTest, AnIdMadeByAMigrationIsNotHandedOutAgain) {
    // Found by the fuzzer: the copy made from a migrate kept its local id free, and the next create
    // wrote over it.
    auto m = member(A, {{HOST, 0}, {A, 1}});
    // Id 1024 is local id 0 of index 1, which is A, although the object belongs to HOST. The copy
    // must take that local id off the free list even though A does not own the object.
    feed(*m, HOST, Wire().migrate(1024, HOST, 1, true, {1, 2, 3, 4}).bytes());
    ASSERT_TRUE(m->game_object_exists(1024));
    EXPECT_EQ(create(*m), 1025u);
    EXPECT_EQ(m->game_object(1024)->fields[0], 1);
}

TEST_F(GameObjectTest, CreateRefusesTypesWhoseMessagesMayNotFitAndFullLists) {
    auto h = host({A});
    EXPECT_EQ(create(*h, HUGE), GAME_OBJECT_INVALID_ID);
    EXPECT_TRUE(log.contains("messages may exceed 1200 bytes"));
    // Starting at 0 also shows that the refused HUGE create used up no id.
    for (u32 i = 0; i < GAME_OBJECT_LOCAL_IDS; ++i)
        ASSERT_EQ(create(*h, RANKLESS), i);
    EXPECT_EQ(create(*h, RANKLESS), GAME_OBJECT_INVALID_ID);
    EXPECT_TRUE(log.contains("all 1024 object ids are in use"));
    EXPECT_EQ(h->replicated_count(), GAME_OBJECT_LOCAL_IDS);
}

TEST_F(GameObjectTest, DueUpdatesAreRankedByStalenessRateAndPriority) {
    auto h = host({A});
    const u32 ranked = create(*h), rankless = create(*h, RANKLESS);
    make_live(*h);
    EXPECT_TRUE(listed(*h, A).empty()); // nothing changed since the create
    const u32 value = 9;
    h->set_game_object_field(ranked, 0, &value);
    h->set_game_object_field(rankless, 0, &value);
    frame(*h, 1000);
    const auto list = listed(*h, A);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FLOAT_EQ(list[0].priority, 4.0f); // 1 s / 0.5 x 2 x 1
    EXPECT_EQ(list[0].position, 0u);
    // An update rate of 0 gives priority 0 instead of a division by zero. The object stays in the
    // list, behind everything that is ranked.
    EXPECT_EQ(list[1].priority, 0.0f);
    h->set_game_object_priority(ranked, A, 3);
    // The priority set for one peer is another factor: 4 x 3 = 12.
    EXPECT_FLOAT_EQ(listed(*h, A)[0].priority, 12.0f);

    // Written into a packet, the change is in flight and not listed again until that packet is
    // answered.
    EXPECT_FALSE(packet(*h, A, 40).empty());
    EXPECT_TRUE(listed(*h, A).empty());
    manager.packet_states[40] = PACKET_ACKNOWLEDGED;
    frame(*h);
    EXPECT_TRUE(listed(*h, A).empty()); // acknowledged: the peer holds the newest counter
    // One field was set once since the create, so the object's counter, and with it the
    // acknowledged one, is 1.
    EXPECT_EQ(h->game_object_state(ranked, A)->acknowledged, 1u);
}

TEST_F(GameObjectTest, UpdatesCarryOnlyFieldsNewerThanTheAcknowledgedCounter) {
    auto h = host({A});
    const u32 id = create(*h);
    make_live(*h);
    const u32 same = 1, other = 7;
    EXPECT_FALSE(h->set_game_object_field(id, 0, &same)); // unchanged: nothing becomes due
    EXPECT_TRUE(listed(*h, A).empty());
    h->set_game_object_field(id, 2, &other);
    // Acknowledged counter 0: every field.
    EXPECT_EQ(packet(*h, A, 1), Wire().update(id, 0xF, {1, 2, 7, 4}).bytes());
    manager.packet_states[1] = PACKET_ACKNOWLEDGED;
    frame(*h);
    h->set_game_object_field(id, 3, &other);
    // Field 3 was changed at counter 2 and the peer has acknowledged 1, so it alone is newer: the
    // mask is 1 << 3 = 8. Field 2, changed at counter 1, is left out.
    EXPECT_EQ(packet(*h, A, 2), Wire().update(id, 0x8, {7}).bytes());
}

TEST_F(GameObjectTest, AnUpdateThatDoesNotFitLeadsTheNextPacketAndMessagesGoByPriority) {
    auto h = host({A});
    const u32 first = create(*h), second = create(*h);
    make_live(*h);
    const u32 v = 9;
    // The first object is changed 100 ms before the second and is expected ahead of it in the
    // list.
    h->set_game_object_field(first, 0, &v);
    frame(*h, 100);
    h->set_game_object_field(second, 0, &v);
    frame(*h, 100);
    const std::string one = Wire().update(first, 0xF, {9, 2, 3, 4}).bytes();
    const std::string two = Wire().update(second, 0xF, {9, 2, 3, 4}).bytes();
    // A message above the first update's priority goes before it, one below after all updates.
    const u8 urgent[2] = {0xEE, 0xEE}, idle[1] = {0xDD};
    h->send_message(A, urgent, 2, false, 100);
    h->send_message(A, idle, 1, false, 0);
    PacketUpdateList *list = h->build_update_list(allocator, A);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].position, 0u);
    u8 out[64];
    // An update is 30 + 32 = 62 bits, so 8 bytes, and the urgent message is 2 bytes behind a
    // prefix byte. That makes 3 + 8 + 1 = 12 bytes of room, where the last byte can hold neither
    // the second update nor the idle message.
    const u32 room = 3 + u32(one.size()) + 1; // the urgent message and the first update, not the second
    const u32 n = h->write_packet_data(A, list, 50, out, room);
    // The length is given because the literal begins with a zero byte, where the constructor
    // without a length would stop.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), n), std::string("\0\xEE\xEE", 3) + one);
    // Entries that were written are taken off the list and the rest stay in order. The same list
    // is then passed for the next packet, which is how the second update gets to lead it.
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].position, 1u);
    const u32 m = h->write_packet_data(A, list, 51, out, sizeof(out));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), m), two + std::string("\0\xDD", 2));
    make_delete(allocator, list);
}

TEST_F(GameObjectTest, LostPacketsAreSentAgainAndAnAckFreesOlderSlots) {
    auto h = host({A});
    const u32 id = create(*h);
    make_live(*h);
    // Seven values go to fields 2, 3, 0, 1, 2, 3, 0 in turn. Each one differs from what its field
    // holds, since an unchanged value would not raise the counter.
    for (u32 v = 10; v < 17; ++v)
        h->set_game_object_field(id, v % 4, &v);
    ASSERT_EQ(h->game_object(id)->change_counter, 7u);
    EXPECT_FALSE(packet(*h, A, 70).empty());
    EXPECT_TRUE(listed(*h, A).empty());
    manager.packet_states[70] = PACKET_LOST;
    frame(*h);
    EXPECT_EQ(listed(*h, A).size(), 1u); // the changed fields are due again
    // A loss only makes the changes due again; the acknowledged counter moves on an
    // acknowledgement alone.
    EXPECT_EQ(h->game_object_state(id, A)->acknowledged, 0u);

    const u32 v = 99;
    h->set_game_object_field(id, 0, &v);
    EXPECT_FALSE(packet(*h, A, 80).empty()); // counter 8
    h->set_game_object_field(id, 1, &v);
    EXPECT_FALSE(packet(*h, A, 90).empty()); // counter 9
    manager.packet_states[90] = PACKET_ACKNOWLEDGED;
    // Packet 80 is never answered, but it carried counter 8 and packet 90 carried 9. Acknowledging
    // 90 covers the older state too, so both slots come free; otherwise unanswered packets would
    // use up the GAME_OBJECT_IN_FLIGHT slots.
    frame(*h);
    const GameObjectPeerState *s = h->game_object_state(id, A);
    EXPECT_EQ(s->acknowledged, 9u);
    for (u32 k = 0; k < GAME_OBJECT_IN_FLIGHT; ++k)
        EXPECT_EQ(s->packet_ids[k], GAME_OBJECT_FREE_SLOT) << k;
}

TEST_F(GameObjectTest, CreationWaitsForSendBufferRoomAndSyncDoneFollows) {
    auto h = host({});
    const u32 id = create(*h);
    h->add_peer(A);
    // Creation is held back at 0.9 and goes ahead at 0.5, so the limit lies somewhere between. A
    // joins after the object was made, and so needs its create.
    manager.fill = 0.9f;
    frame(*h);
    EXPECT_EQ(h->game_object_state(id, A)->status, GAME_OBJECT_NOT_CREATED);
    EXPECT_TRUE(manager.sent_to(A, GAME_SESSION_CREATE_GAME_OBJECT).empty());
    EXPECT_TRUE(h->is_synchronizing(A));
    manager.fill = 0.5f;
    frame(*h);
    ASSERT_EQ(manager.sent_to(A, GAME_SESSION_CREATE_GAME_OBJECT).size(), 1u);
    EXPECT_EQ(manager.sent_to(A, GAME_SESSION_CREATE_GAME_OBJECT)[0],
              Wire().create(id, HOST, 0, {1, 2, 3, 4}).bytes());
    // Synchronizing ends in the same frame that sends the last waiting create, and the event with
    // code 4 reports it.
    EXPECT_FALSE(h->is_synchronizing(A));
    EXPECT_EQ(journal.lines, std::vector<std::string>{"event 0 4 " + std::to_string(A)});
}

TEST_F(GameObjectTest, ReceiversIgnoreDuplicatesEarlierLivesAndOlderPackets) {
    auto m = member(A, {{HOST, 0}, {A, 1}, {B, 2}});
    // Revisions tell the lives of an id apart. The object is held at revision 1 here, so a destroy
    // at 0 is stale and is dropped, while one at 2 is accepted.
    feed(*m, B, Wire().create(2048, B, 1, {1, 2, 3, 4}).bytes());
    feed(*m, B, Wire().create(2048, B, 1, {9, 9, 9, 9}).bytes()); // a duplicate: ignored
    EXPECT_EQ(m->game_object(2048)->fields[0], 1);
    EXPECT_EQ(journal.lines,
              std::vector<std::string>({"callback 2048 0", "event 2048 0 " + std::to_string(B)}));

    feed(*m, B, Wire().update(2048, 1, {5}).bytes(), 10);
    feed(*m, B, Wire().update(2048, 1, {6}).bytes(), 9); // older packet
    EXPECT_EQ(m->game_object(2048)->fields[0], 5);
    EXPECT_EQ(m->game_object(2048)->last_update, 10u);
    feed(*m, HOST, Wire().update(2048, 1, {7}).bytes(), 11); // not the owner
    EXPECT_EQ(m->game_object(2048)->fields[0], 5);
    EXPECT_TRUE(log.contains("update_game_object arrived after migration"));

    feed(*m, B, Wire().destroy(2048, 0).bytes()); // an earlier life of the id
    EXPECT_TRUE(m->game_object_exists(2048));
    feed(*m, B, Wire().destroy(2048, 2).bytes());
    EXPECT_FALSE(m->game_object_exists(2048));
    // The type is still known after the object is gone. The late update that follows is logged and
    // passed over, and its sender is not reported as broken.
    EXPECT_EQ(id_to_type.entries[id_to_type.find(2048)].value, FOUR);
    feed(*m, B, Wire().update(2048, 1, {8}).bytes(), 12);
    EXPECT_TRUE(
        log.contains("    update_game_object for 2048 from b3 arrived after delete or before create"));
    EXPECT_FALSE(broken(B));

    // A second create of an id held at revision 0 is a broken stream.
    feed(*m, B, Wire().create(2049, B, 0, {1, 2, 3, 4}).bytes());
    feed(*m, B, Wire().create(2049, B, 0, {1, 2, 3, 4}).bytes());
    EXPECT_TRUE(broken(B));
}

TEST_F(GameObjectTest, AnArrayCountAboveItsMaximumBreaksTheSenderAndMakesNothing) {
    auto m = member(A, {{HOST, 0}, {A, 1}, {B, 2}});
    Wire wire;
    wire.w.write_bits(GAME_SESSION_CREATE_GAME_OBJECT, 8);
    wire.w.write_bits(HUGE, 2);
    wire.w.write_bits(2048, 16);
    wire.w.flush();
    wire.w.write_u64(B);
    wire.w.write_u16(1);
    // Counts from 0 to 1300 need 11 bits, and 11 bits reach 2047. The wire can therefore carry
    // counts the record has no room for, and the reader has to refuse them before it stores
    // anything.
    wire.w.write_bits(1301, 11); // one above max_size
    wire.values({1, 2, 3});
    feed(*m, B, wire.bytes());
    EXPECT_TRUE(broken(B));
    EXPECT_FALSE(m->game_object_exists(2048));
    EXPECT_TRUE(journal.lines.empty());
}

TEST_F(GameObjectTest, ADepartedPeersObjectsGoNewestFirstWithCallbacksBeforeTheHandler) {
    auto m = member(A, {{HOST, 0}, {A, 1}, {B, 2}});
    feed(*m, B, Wire().create(2048, B, 1, {1, 2, 3, 4}).bytes());
    feed(*m, B, Wire().create(2049, B, 1, {1, 2, 3, 4}).bytes());
    journal.lines.clear();
    // The new list lacks B, and this alone makes A drop the objects B owned. The higher id,
    // created last, goes first, and each object's callback comes before its event.
    feed(*m, HOST, peers_message({{HOST, 0}, {A, 1}}));
    const std::string b = std::to_string(B);
    EXPECT_EQ(journal.lines, std::vector<std::string>({"callback 2049 1", "event 2049 1 " + b,
                                                       "callback 2048 1", "event 2048 1 " + b}));
    EXPECT_FALSE(m->game_object_exists(2048));
}

TEST_F(GameObjectTest, MeshMigrationGoesToTheNewOwnerWhoAnnouncesIt) {
    auto h = host({A, B});
    const u32 id = create(*h);
    make_live(*h);
    manager.sent.clear();
    h->migrate_game_object(id, HOST, {&Journal::on_event, &journal});
    EXPECT_TRUE(log.contains("    game object already owned by that peer"));
    EXPECT_TRUE(manager.sent.empty());

    h->migrate_game_object(id, A, {&Journal::on_event, &journal});
    EXPECT_EQ(manager.sent_to(A, GAME_SESSION_MIGRATE_GAME_OBJECT).size(), 1u);
    // B hears nothing from the old owner; in a mesh the new owner tells the remaining peers, which
    // the next test shows from its side.
    EXPECT_TRUE(manager.sent_to(B, GAME_SESSION_MIGRATE_GAME_OBJECT).empty());
    EXPECT_EQ(h->game_object_owner(id), PeerId(A));
    // The object still exists here but now belongs to A, so this session no longer replicates it.
    EXPECT_EQ(h->replicated_count(), 0u);
    EXPECT_EQ(journal.lines.back(), "event 0 3 " + std::to_string(A));

    // At B: the new owner's announcement is taken, a third peer's is a broken stream.
    auto m = member(B, {{HOST, 0}, {A, 1}, {B, 2}});
    feed(*m, HOST, Wire().create(id, HOST, 1, {1, 2, 3, 4}).bytes());
    feed(*m, A, Wire().migrate(id, A, 2, true, {5, 6, 7, 8}).bytes());
    EXPECT_EQ(m->game_object_owner(id), PeerId(A));
    EXPECT_EQ(m->game_object(id)->fields[0], 5);
    EXPECT_FALSE(broken(A));
    // In the accepted messages of these mesh tests the new owner is either the sender or the
    // receiver. This one from A to B names HOST, which is neither.
    feed(*m, A, Wire().migrate(id, HOST, 3).bytes());
    EXPECT_TRUE(broken(A));
}

TEST_F(GameObjectTest, AnObjectMigratedHereIsSentOnAndAnnounced) {
    auto m = member(A, {{HOST, 0}, {A, 1}, {B, 2}});
    feed(*m, HOST, Wire().create(5, HOST, 1, {1, 2, 3, 4}).bytes());
    journal.lines.clear();
    feed(*m, HOST, Wire().migrate(5, A, 2, true, {5, 6, 7, 8}).bytes());
    EXPECT_TRUE(m->game_object_owned(5));
    ASSERT_EQ(m->replicated_count(), 1u);
    // HOST held the object before handing it over, so it counts as live there at once, while B
    // must first be sent the migration.
    EXPECT_EQ(m->game_object_state(5, HOST)->status, GAME_OBJECT_LIVE);
    EXPECT_EQ(m->game_object_state(5, B)->status, GAME_OBJECT_MIGRATE_SENT);
    EXPECT_EQ(manager.sent_to(B, GAME_SESSION_MIGRATE_GAME_OBJECT).size(), 1u);
    EXPECT_EQ(journal.lines, std::vector<std::string>({"callback 5 2", "event 5 2 " + std::to_string(HOST)}));
}

TEST_F(StarObjectTest, TheHostRelaysAndRaisesCountersOnlyBeyondTolerance) {
    auto h = host({A, B});
    feed(*h, A, Wire(false).smooth_create(1024, A, 1).bytes());
    ASSERT_TRUE(h->game_object_exists(1024));
    EXPECT_EQ(h->replicated_count(), 1u);
    // Relayed to B only: the owner holds it already.
    EXPECT_EQ(manager.sent_to(B, GAME_SESSION_CREATE_GAME_OBJECT).size(), 1u);
    EXPECT_TRUE(manager.sent_to(A, GAME_SESSION_CREATE_GAME_OBJECT).empty());
    feed(*h, A, Wire(false).smooth_update(1024, 0.3f).bytes(), 1);
    EXPECT_EQ(h->game_object(1024)->change_counter, 0u);
    // A change of about 0.3 is within the tolerance of 0.5, so the counter stays and B is sent
    // nothing for it, but the host's own copy still moves toward the new sample. The step to 5.0
    // is beyond the tolerance and raises the counter.
    EXPECT_EQ(h->interpolation_list().size(), 1u);
    feed(*h, A, Wire(false).smooth_update(1024, 5.0f).bytes(), 2);
    EXPECT_EQ(h->game_object(1024)->change_counter, 1u);
    EXPECT_EQ(h->game_object(1024)->field_counters[0], 1u);

    // Only the owner or the host may destroy it; the host passes the destroy on.
    feed(*h, A, Wire(false).destroy(1024, 1).bytes());
    EXPECT_FALSE(h->game_object_exists(1024));
    EXPECT_EQ(manager.sent_to(B, GAME_SESSION_DESTROY_GAME_OBJECT).size(), 1u);
    EXPECT_EQ(h->replicated_count(), 0u);
}

TEST_F(StarObjectTest, MigrationComesFromTheHostOnly) {
    auto m = member(A, {{HOST, 0}, {A, 1}, {B, 2}});
    feed(*m, HOST, Wire(false).create(2048, B, 1, {1, 2, 3, 4}).bytes());
    // B owns the object and still may not hand it on: in a star even the owner's own migrate
    // breaks its stream.
    feed(*m, B, Wire(false).migrate(2048, A, 2).bytes());
    EXPECT_TRUE(broken(B));
    feed(*m, HOST, Wire(false).migrate(2048, A, 2, true, {5, 6, 7, 8}).bytes());
    EXPECT_TRUE(m->game_object_owned(2048));
    // The counter that came with the data. HOST already has these values, so only later changes
    // need to go to it.
    EXPECT_EQ(m->game_object_state(2048, HOST)->acknowledged, 5u);
    EXPECT_TRUE(manager.sent_to(B, GAME_SESSION_MIGRATE_GAME_OBJECT).empty()); // the host tells the others
}

TEST_F(GameObjectTest, InterpolatedCopiesMoveTowardTheirSamplesEachFrame) {
    auto m = member(A, {{HOST, 0}, {A, 1}});
    EXPECT_FLOAT_EQ(m->interpolation_lag_compensation(), 0.015f);
    // With 0.1 s, the frame 50 ms after the sample lands on the way to it, and the one at 150 ms
    // lands past the end of the move.
    m->set_interpolation_lag_compensation(0.1f);
    feed(*m, HOST, Wire().smooth_create(7, HOST, 1).bytes());
    feed(*m, HOST, Wire().smooth_update(7, 10.0f).bytes(), 1);
    frame(*m, 50);
    float value;
    // Fields are raw 4-byte words; copying the bytes reads one as a float without breaking the
    // aliasing rules.
    memcpy(&value, m->game_object(7)->fields, 4);
    EXPECT_GT(value, 0.0f);
    EXPECT_LT(value, 10.0f);
    frame(*m, 100);
    memcpy(&value, m->game_object(7)->fields, 4);
    EXPECT_NEAR(value, 10.0f, 0.01f);
    // A copy that has reached its sample leaves the list, so objects at rest cost no interpolation
    // work.
    EXPECT_TRUE(m->interpolation_list().empty());
    // This session owns no object, and update_owned is called all the same.
    EXPECT_GT(journal.owned_steps, 0u);
}

} // namespace
