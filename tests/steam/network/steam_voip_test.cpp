// The voice chat service against stand-in users: the wire bytes of every message, the hosts' and
// joined rooms' timers under a stepped counter, applying member lists, the voice stream's windows
// and the pull.
#include "foundation/config/global_allocators.h"
#include "foundation/os/clock.h"
#include "foundation/utility/random.h"
#include "steam/network/steam_transport.h"
#include "steam/voip/steam_voip.h"
#include "steam_test_kit.h"
#include "steamlo/ops.h"
#include "steamlo/voice_codec.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

u64 voip_now = 1;
u64 voip_counter() {
    return voip_now;
}

using VoipBytes = std::vector<u8>;

void voip_put64(VoipBytes &b, u64 v) {
    for (int i = 7; i >= 0; --i)
        b.push_back(u8(v >> (8 * i)));
}
void voip_put32(VoipBytes &b, u32 v) {
    for (int i = 3; i >= 0; --i)
        b.push_back(u8(v >> (8 * i)));
}
u32 voip_get32(const VoipBytes &b, u32 at) {
    return u32(b[at]) << 24 | u32(b[at + 1]) << 16 | u32(b[at + 2]) << 8 | b[at + 3];
}

VoipBytes list_message(u64 room, std::vector<u64> peers, u32 count = ~0u) {
    VoipBytes b = {0xF1};
    voip_put64(b, room);
    b.push_back(u8(0x80 | (count == ~0u ? peers.size() : count)));
    for (u64 p : peers)
        voip_put64(b, p);
    return b;
}
VoipBytes keepalive_message(u64 room) {
    VoipBytes b = {0xF3};
    voip_put64(b, room);
    return b;
}
VoipBytes report_message(u64 room, u64 hash) {
    VoipBytes b = {0xF4};
    voip_put64(b, room);
    voip_put64(b, hash);
    return b;
}
u64 voip_hash_of(std::vector<u64> peers) {
    std::sort(peers.begin(), peers.end());
    return voip_list_hash(peers.data(), u32(peers.size()), 8);
}

struct VoipReceived {
    u64 from;
    VoipBytes bytes;
};

// One process's voice service, updated as its user; callbacks recorded as "+peer" and "-peer".
struct VoipSide {
    explicit VoipSide(steamlo::UserContext &u) : user(&u) {}
    void update() {
        ScopedSteamUser scope(*user);
        transport.set_networking(SteamNetworking());
        voip.update(&transport, {&VoipSide::on_event, this});
    }
    static void on_event(void *context, VoipEvent &e) {
        auto *side = static_cast<VoipSide *>(context);
        side->events.push_back((e.kind == VoipEvent::MEMBER_ADDED ? "+" : "-") + hex(e.peer));
        if (e.kind == VoipEvent::MEMBER_ADDED) e.result = side->playing_id;
    }
    steamlo::UserContext *user;
    SteamTransport transport;
    SteamVoip voip;
    std::vector<std::string> events;
    u32 playing_id = 7;
};

class SteamVoipTest : public WithGlobalAllocators {
public:
    SteamVoipTest() : ana(steam.add_user("ana")), bo(steam.add_user("bo")), cat(steam.add_user("cat")) {
        voip_now = 1;
        os::set_performance_counter_override(voip_counter);
        steamlo::UserContext *all[] = {&ana, &bo, &cat};
        for (steamlo::UserContext *a : all)
            for (steamlo::UserContext *b : all) {
                ScopedSteamUser scope(*a);
                SteamNetworking()->AcceptP2PSessionWithUser(b->id);
            }
    }
    ~SteamVoipTest() override { os::set_performance_counter_override(nullptr); }

    void step(double seconds) { voip_now += u64(seconds * double(os::performance_frequency())); }
    void send(steamlo::UserContext &from, steamlo::UserContext &to, const VoipBytes &b) {
        ScopedSteamUser scope(from);
        ASSERT_TRUE(SteamNetworking()->SendP2PPacket(to.id, b.data(), u32(b.size()), k_EP2PSendUnreliable,
                                                     SteamTransport::CHANNEL_VOICE));
    }
    std::vector<VoipReceived> received(steamlo::UserContext &at) {
        ScopedSteamUser scope(at);
        std::vector<VoipReceived> out;
        u8 buffer[1200];
        u32 size;
        u64 from;
        while (SteamNetworking()->ReadP2PPacket(buffer, sizeof buffer, &size, &from,
                                                SteamTransport::CHANNEL_VOICE))
            out.push_back({from, VoipBytes(buffer, buffer + size)});
        return out;
    }
    // The first bytes of each datagram waiting at `at`.
    std::vector<u8> kinds(steamlo::UserContext &at) {
        std::vector<u8> out;
        for (const VoipReceived &r : received(at))
            out.push_back(r.bytes[0]);
        return out;
    }

    SteamWorld steam;
    steamlo::UserContext &ana, &bo, &cat;
};

} // namespace

TEST_F(SteamVoipTest, RoomIdsAreTwoConsecutiveGeneratorStates) {
    VoipSide host(ana);
    global_random() = 12345;
    const u64 id = host.voip.create_room();
    const u32 high = u32(id >> 32), low = u32(id);
    EXPECT_EQ(high, 12345u * 1664525u + 1013904223u);
    EXPECT_EQ(low, high * 1664525u + 1013904223u);
    ASSERT_NE(host.voip.find_room(id), nullptr);
    host.voip.destroy_room(id);
    EXPECT_EQ(host.voip.find_room(id), nullptr);
}

TEST_F(SteamVoipTest, AHostSendsListsAndKeepAlivesUntilTheMemberReportsOrGoesSilent) {
    VoipSide host(ana);
    const u64 room_id = host.voip.create_room();
    SteamVoipRoom &room = *host.voip.find_room(room_id);
    host.voip.add_member(room, bo.id);
    step(0.25);
    host.update();
    std::vector<VoipReceived> first = received(bo);
    ASSERT_EQ(first.size(), 1u) << "the first list at the first update";
    EXPECT_EQ(first[0].from, ana.id);
    EXPECT_EQ(first[0].bytes, list_message(room_id, {bo.id}));
    EXPECT_EQ(first[0].bytes.size(), 18u);

    // Lists every 5 s and keep-alives every 2 s while the member reports another hash.
    std::vector<std::pair<int, u8>> timeline; // (quarter seconds, header)
    auto run_until = [&](int quarters, int from) {
        for (int t = from + 1; t <= quarters; ++t) {
            step(0.25);
            host.update();
            for (u8 k : kinds(bo))
                timeline.push_back({t, k});
        }
    };
    run_until(24, 0);
    const std::vector<std::pair<int, u8>> expected = {{7, 0xF3}, {15, 0xF3}, {20, 0xF1}, {23, 0xF3}};
    EXPECT_EQ(timeline, expected);
    EXPECT_EQ(received(bo).size(), 0u);

    // The room's hash stops the lists; keep-alives go on.
    send(bo, ana, report_message(room_id, voip_hash_of({bo.id})));
    timeline.clear();
    run_until(48, 24);
    for (const auto &m : timeline)
        EXPECT_EQ(m.second, 0xF3) << "at " << m.first;
    EXPECT_EQ(timeline.size(), 3u);

    // 30 s without a report: broken for good, even when it reports again.
    run_until(24 + 119, 48);
    EXPECT_EQ(room.members[0].alive, 1);
    run_until(24 + 120, 24 + 119);
    EXPECT_EQ(room.members[0].alive, 0);
    send(bo, ana, report_message(room_id, 0));
    timeline.clear();
    run_until(200, 24 + 120);
    EXPECT_TRUE(timeline.empty());
}

TEST_F(SteamVoipTest, AddingWaitsForTheOthersTimersWhileRemovingSendsAtOnce) {
    VoipSide host(ana);
    const u64 room_id = host.voip.create_room();
    SteamVoipRoom &room = *host.voip.find_room(room_id);
    host.voip.add_member(room, bo.id);
    step(0.01);
    host.update();
    received(bo);
    host.voip.add_member(room, cat.id);
    step(0.01);
    host.update();
    EXPECT_EQ(received(cat).size(), 1u) << "the new member at once";
    EXPECT_TRUE(received(bo).empty()) << "the others when their own timers reach 5 s";
    host.voip.remove_member(room, cat.id);
    host.voip.remove_member(room, 999); // not a member: nothing changes
    step(0.01);
    host.update();
    const std::vector<VoipReceived> at_bo = received(bo);
    ASSERT_EQ(at_bo.size(), 1u) << "every remaining member at the next update";
    EXPECT_EQ(at_bo[0].bytes, list_message(room_id, {bo.id}));
}

TEST_F(SteamVoipTest, ARoomCarriesAtMost127MembersAndKeepsDuplicates) {
    VoipSide host(ana);
    SteamVoipRoom &room = *host.voip.find_room(host.voip.create_room());
    LogCapture log;
    for (u64 p = 1; p <= 127; ++p)
        ASSERT_TRUE(host.voip.add_member(room, 200 - p));
    EXPECT_FALSE(host.voip.add_member(room, 500));
    EXPECT_EQ(room.members.size(), 127u);
    EXPECT_EQ(lines(log, "SteamVoipRoom").size(), 1u);
    for (u32 i = 1; i < room.members.size(); ++i)
        EXPECT_LT(room.members[i - 1].peer, room.members[i].peer);

    SteamVoipRoom &other = *host.voip.find_room(host.voip.create_room());
    host.voip.add_member(other, 5);
    host.voip.add_member(other, 5);
    EXPECT_EQ(other.members.size(), 2u);
}

TEST_F(SteamVoipTest, AJoinedRoomAppliesTheHostsListsAndReports) {
    VoipSide member(bo);
    const u64 room_id = 0x1234;
    SteamVoipClient *client = member.voip.join_room(ana.id, bo.id, room_id);
    SteamVoipClient *empty = member.voip.join_room(ana.id, bo.id, 0x999);
    const u64 dan = 0x1100000000000d, eve = 0x1100000000000e;

    send(ana, bo, list_message(room_id, {dan, bo.id, cat.id}));
    step(0.01);
    member.update();
    EXPECT_EQ(member.events, (std::vector<std::string>{"+" + hex(dan), "+" + hex(cat.id)}))
        << "no callback for the local peer";
    ASSERT_EQ(client->members.size(), 3u);
    EXPECT_EQ(client->members[0].peer, dan);
    EXPECT_EQ(client->members[0].playing_id, 7u);
    EXPECT_EQ(client->members[1].peer, bo.id);
    EXPECT_EQ(client->members[1].playing_id, 0u) << "the local peer's entry stays zero";
    EXPECT_EQ(steamlo::hooks::call_count(bo.id, steamlo::OP_START_VOICE), 1u);
    EXPECT_EQ(member.voip.recording_refs, 1u);

    // Reports after 2 s (an update's step is at most 1 s): the list's hash, and 0 for the room
    // without a list.
    step(1.0);
    member.update();
    step(1.5);
    member.update();
    std::vector<VoipReceived> reports = received(ana);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].bytes, report_message(room_id, voip_hash_of({dan, bo.id, cat.id})));
    EXPECT_EQ(reports[1].bytes, report_message(0x999, 0));

    // Not from the host, cut short, or for no joined room: dropped whole.
    member.events.clear();
    send(cat, bo, list_message(room_id, {}));
    send(ana, bo, list_message(room_id, {eve}, 2));
    send(ana, bo, list_message(0x4321, {}));
    step(0.01);
    member.update();
    EXPECT_TRUE(member.events.empty());
    EXPECT_EQ(client->members.size(), 3u);

    // Removed before added; dropping the local peer tells the script about it too.
    send(ana, bo, list_message(room_id, {eve, bo.id}));
    send(ana, bo, list_message(room_id, {eve}));
    step(0.01);
    member.update();
    EXPECT_EQ(member.events, (std::vector<std::string>{"-" + hex(dan), "-" + hex(cat.id), "+" + hex(eve),
                                                       "-" + hex(bo.id)}));
    EXPECT_EQ(steamlo::hooks::call_count(bo.id, steamlo::OP_START_VOICE), 1u) << "one hold per joined room";

    // The host's keep-alive holds the room; 30 s of silence breaks it and drops the recording hold.
    for (int i = 0; i < 25; ++i) {
        step(1.0);
        member.update();
    }
    send(ana, bo, keepalive_message(room_id));
    for (int i = 0; i < 25; ++i) {
        step(1.0);
        member.update();
    }
    EXPECT_EQ(client->host_alive, 1);
    for (int i = 0; i < 6; ++i) {
        step(1.0);
        member.update();
    }
    EXPECT_EQ(client->host_alive, 0);
    EXPECT_EQ(steamlo::hooks::call_count(bo.id, steamlo::OP_STOP_VOICE), 1u);
    received(ana);
    step(3.0);
    member.update();
    for (const VoipReceived &r : received(ana))
        EXPECT_NE(voip_get32(r.bytes, 1), u32(room_id >> 32)) << "a broken host's room sends nothing";
    member.voip.leave_room(client);
    member.voip.leave_room(client); // already left: nothing
    EXPECT_FALSE(member.voip.is_joined(client));
    EXPECT_TRUE(member.voip.is_joined(empty));
}

TEST_F(SteamVoipTest, RecordingIsHeldForRemoteMembersOnlyAndReleasedWhenTheServiceGoes) {
    {
        ScopedSteamUser as_bo(bo); // outlives the service, which stops recording as it goes
        VoipSide member(bo);
        member.voip.join_room(ana.id, bo.id, 0x55);
        send(ana, bo, list_message(0x55, {bo.id}));
        step(0.01);
        member.update();
        EXPECT_TRUE(member.events.empty());
        EXPECT_EQ(steamlo::hooks::call_count(bo.id, steamlo::OP_START_VOICE), 0u) << "the local peer alone";
        send(ana, bo, list_message(0x55, {bo.id, cat.id}));
        step(0.01);
        member.update();
        EXPECT_EQ(steamlo::hooks::call_count(bo.id, steamlo::OP_START_VOICE), 1u);
    }
    EXPECT_EQ(steamlo::hooks::call_count(bo.id, steamlo::OP_STOP_VOICE), 1u);
}

namespace {

VoipBytes voice_packet(std::vector<i16> samples) {
    VoipBytes b(steamlo::VOICE_PACKET_LIMIT);
    u32 taken = 0;
    b.resize(steamlo::encode_voice(samples.data(), u32(samples.size()), b.data(), u32(b.size()), taken));
    return b;
}

std::vector<i16> voice_ramp(u32 count, i16 first = 0) {
    std::vector<i16> r(count);
    for (u32 i = 0; i < count; ++i)
        r[i] = i16(first + i16(i));
    return r;
}

} // namespace

class SteamVoipStreamTest : public SteamVoipTest {
public:
    using SteamVoipTest::send;
    using SteamVoipTest::step;
    // A joined room at bo hosted by ana whose list names bo and cat: applied at the next update.
    SteamVoipClient *join_with_cat(VoipSide &member) {
        SteamVoipClient *client = member.voip.join_room(ana.id, bo.id, 0x77);
        send(ana, bo, list_message(0x77, {bo.id, cat.id}));
        return client;
    }
    // The VOICE_DATA sequences waiting at cat.
    std::vector<u32> data_at_cat(std::vector<VoipBytes> *bytes = nullptr) {
        std::vector<u32> out;
        for (const VoipReceived &r : received(cat))
            if (r.bytes[0] == 0xF9) {
                out.push_back(voip_get32(r.bytes, 5));
                if (bytes) bytes->push_back(r.bytes);
            }
        return out;
    }
};

TEST_F(SteamVoipStreamTest, TheSendWindowHoldsSixteenAndResendsWhatIsNotAcknowledged) {
    VoipSide member(bo);
    join_with_cat(member);
    const std::vector<i16> voice = voice_ramp(steamlo::VOICE_PACKET_SAMPLES * 20);
    steamlo::hooks::inject_voice(bo, voice.data(), u32(voice.size()));
    std::vector<u32> sent;
    std::vector<VoipBytes> bytes;
    // Packet 1 is captured in the update that applies the list, before cat has a record; cat's
    // stream starts at the capture the record first sees (2), sent once 3 is captured. Steps stay
    // under the 0.12 s resend time.
    for (int i = 1; i <= 20; ++i) {
        step(0.005);
        member.update();
        const std::vector<u32> now = data_at_cat(&bytes);
        sent.insert(sent.end(), now.begin(), now.end());
        EXPECT_EQ(now.size(), i <= 2 ? 0u : 1u) << "a packet goes when the next is captured";
    }
    std::vector<u32> expected;
    for (u32 s = 2; s <= 19; ++s)
        expected.push_back(s);
    EXPECT_EQ(sent, expected);
    // 0xF9, our acknowledgement, the sequence, then the packet itself.
    VoipBytes first = {0xF9};
    voip_put32(first, 1);
    voip_put32(first, 2);
    const u32 per = steamlo::VOICE_PACKET_SAMPLES;
    const VoipBytes packet = voice_packet(std::vector<i16>(voice.begin() + per, voice.begin() + 2 * per));
    first.insert(first.end(), packet.begin(), packet.end());
    EXPECT_EQ(bytes[0], first);

    // After 0.12 s the window resends: the sequences still in it (the oldest left unsent).
    step(0.2);
    member.update();
    std::vector<u32> resent = data_at_cat();
    expected.clear();
    for (u32 s = 5; s <= 19; ++s)
        expected.push_back(s);
    EXPECT_EQ(resent, expected);

    // Acknowledged sequences are left alone.
    VoipBytes ack = {0xF7};
    voip_put32(ack, 12);
    send(cat, bo, ack);
    step(0.2);
    member.update();
    resent = data_at_cat();
    expected.clear();
    for (u32 s = 12; s <= 19; ++s)
        expected.push_back(s);
    EXPECT_EQ(resent, expected);

    // A peer deselected and selected again restarts at the last capture before the switch.
    SteamVoipClient &client = *member.voip.joined_rooms[0];
    member.voip.select_out(client, false, cat.id);
    steamlo::hooks::inject_voice(bo, voice.data(), steamlo::VOICE_PACKET_SAMPLES * 3);
    for (int i = 0; i < 3; ++i) {
        step(0.2);
        member.update();
    }
    EXPECT_TRUE(data_at_cat().empty());
    member.voip.select_out(client, true);
    step(0.01);
    member.update();
    steamlo::hooks::inject_voice(bo, voice.data(), steamlo::VOICE_PACKET_SAMPLES);
    step(0.01);
    member.update();
    EXPECT_EQ(data_at_cat(), std::vector<u32>{23});
}

TEST_F(SteamVoipStreamTest, TheReceiveWindowAcknowledgesTheFirstGap) {
    VoipSide member(bo);
    join_with_cat(member);
    for (int i = 0; i < 2; ++i) { // the list, then the record
        step(0.01);
        member.update();
    }
    ASSERT_NE(member.voip.find_peer(cat.id), nullptr);
    EXPECT_EQ(member.voip.find_peer(bo.id), nullptr) << "no record for the local peer";
    VoiceReceiveWindow &w = member.voip.find_peer(cat.id)->receive;
    const VoipBytes a = voice_packet({1, 2}), b = voice_packet({3, 4});
    member.voip.on_voice_data(cat.id, 0, 1, a.data(), u32(a.size()));
    member.voip.on_voice_data(cat.id, 9, 3, a.data(), u32(a.size()));
    member.voip.on_voice_data(cat.id, 0, 3, b.data(), u32(b.size())); // a duplicate
    EXPECT_EQ(memcmp(w.slots[3].data, a.data(), a.size()), 0);
    const VoipBytes oversize(1151, 0);
    member.voip.on_voice_data(cat.id, 0, 2, oversize.data(), u32(oversize.size()));
    EXPECT_EQ(w.slots[2].present, 0);
    EXPECT_EQ(voip_our_ack(w), 2u) << "a later packet does not raise it past the gap";
    member.voip.on_voice_ack(cat.id, 5);
    EXPECT_EQ(w.peer_ack, 9u) << "acknowledgements only grow";
    member.voip.on_voice_data(0xABC, 50, 2, a.data(), u32(a.size())); // no record: dropped

    received(cat);
    step(0.1);
    member.update();
    VoipBytes ack = {0xF7};
    voip_put32(ack, 2);
    std::vector<VoipReceived> at_cat = received(cat);
    ASSERT_EQ(at_cat.size(), 1u);
    EXPECT_EQ(at_cat[0].bytes, ack);

    // Far ahead: the window starts over at it; behind the window: dropped.
    member.voip.on_voice_data(cat.id, 0, 40, a.data(), u32(a.size()));
    EXPECT_EQ(w.begin, 40u);
    EXPECT_EQ(w.end, 41u);
    EXPECT_EQ(w.slots[1].present, 0);
    member.voip.on_voice_data(cat.id, 0, 39, a.data(), u32(a.size()));
    EXPECT_EQ(w.begin, 40u);
    EXPECT_EQ(voip_our_ack(w), 41u);
    // The last sequence numbers: the one before the end of the range is taken, the last (which
    // would wrap the window's end) is dropped.
    member.voip.on_voice_data(cat.id, 0, 0xFFFFFFFEu, a.data(), u32(a.size()));
    EXPECT_EQ(w.end, 0xFFFFFFFFu);
    member.voip.on_voice_data(cat.id, 0, 0xFFFFFFFFu, a.data(), u32(a.size()));
    EXPECT_EQ(w.end, 0xFFFFFFFFu);
}

TEST_F(SteamVoipStreamTest, PlaybackBuffersFirstAndSkipsWhatDoesNotDecode) {
    VoipSide member(bo);
    join_with_cat(member);
    for (int i = 0; i < 2; ++i) {
        step(0.01);
        member.update();
    }
    ScopedSteamUser as_bo(bo);
    const VoipBytes one = voice_packet({10, 11, 12}), two = voice_packet({20, 21}),
                    bad = {'V', 9, 1, 0, 0, 0}, four = voice_packet({40});
    member.voip.on_voice_data(cat.id, 0, 1, one.data(), u32(one.size()));
    member.voip.on_voice_data(cat.id, 0, 2, two.data(), u32(two.size()));
    member.voip.on_voice_data(cat.id, 0, 3, bad.data(), u32(bad.size()));
    member.voip.on_voice_data(cat.id, 0, 4, four.data(), u32(four.size()));
    i16 pcm[64];
    EXPECT_EQ(member.voip.read_voice_samples(99, pcm, sizeof pcm), 0u) << "no member plays id 99";
    EXPECT_EQ(member.voip.read_voice_samples(7, pcm, sizeof pcm), 0u) << "the first pull starts buffering";
    step(0.02);
    member.update();
    EXPECT_EQ(member.voip.read_voice_samples(7, pcm, 4), 4u) << "the destination's size bounds the pull";
    EXPECT_EQ(pcm[0], 10);
    EXPECT_EQ(pcm[1], 11);
    LogCapture log;
    const u32 n = member.voip.read_voice_samples(7, pcm, sizeof pcm);
    EXPECT_EQ(std::vector<i16>(pcm, pcm + n / 2), (std::vector<i16>{12, 20, 21, 40}));
    EXPECT_TRUE(has_line(log, "SteamVoip", "Failed to decompress voice: 5"));
}

TEST_F(SteamVoipStreamTest, TwoServicesCarryVoiceToTheSoundThreadInOrder) {
    VoipSide host(ana), member(bo);
    host.playing_id = 1;
    const u64 room_id = host.voip.create_room();
    host.voip.add_member(*host.voip.find_room(room_id), ana.id);
    host.voip.add_member(*host.voip.find_room(room_id), bo.id);
    host.voip.join_room(ana.id, ana.id, room_id); // the host's own room, over a datagram to itself
    member.voip.join_room(ana.id, bo.id, room_id);
    const std::vector<i16> voice = voice_ramp(11025, -5000);
    steamlo::hooks::inject_voice(bo, voice.data(), u32(voice.size()));

    // The sound thread pulls once a frame under the plug-in lock while the main thread updates.
    std::atomic<int> frame{0}, pulled{0};
    std::atomic<bool> done{false};
    std::vector<i16> heard;
    // The stand-in's current user is the process's: each side's update switches it and gives back
    // the one before, so the sound thread's decoding always finds a user (never none).
    ScopedSteamUser as_ana(ana);
    std::thread sound([&] {
        auto *mutex = static_cast<pthread_mutex_t *>(host.voip.lock_handle());
        for (int seen = 0; !done.load();) {
            if (frame.load() == seen) {
                std::this_thread::yield();
                continue;
            }
            seen = frame.load();
            i16 pcm[2048];
            pthread_mutex_lock(mutex);
            const u32 n = host.voip.read_voice_samples(1, pcm, sizeof pcm);
            pthread_mutex_unlock(mutex);
            heard.insert(heard.end(), pcm, pcm + n / 2);
            pulled.store(seen);
        }
    });
    for (int f = 1; f <= 60; ++f) {
        step(0.02);
        host.update();
        member.update();
        frame.store(f);
        while (pulled.load() != f)
            std::this_thread::yield();
    }
    done.store(true);
    sound.join();
    // The first packet is captured before the record for the host exists, and the last waits for a
    // capture after it.
    const u32 per = steamlo::VOICE_PACKET_SAMPLES;
    EXPECT_EQ(heard, std::vector<i16>(voice.begin() + per, voice.begin() + 19 * per));
    EXPECT_EQ(host.events, std::vector<std::string>{"+" + hex(bo.id)});
    EXPECT_EQ(member.events, std::vector<std::string>{"+" + hex(ana.id)});
}
