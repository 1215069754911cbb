// One transmit's worth of object replication: 1000 objects of the codec benchmark's record
// (VECTOR3 3x16 bits, QUATERNION 32, FLOAT 12, BOOL, INT 8, UINT64), all changed each frame, sent
// to 8 peers through the session's update list and packet filling, beside a baseline that packs
// the same records with the field codec into 1200-byte buffers, one pass per peer.
#include "bench_ratio.h"

#include "application/network/game_session.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "game_data/network_config_writer.h"
#include "support/network/recording_manager.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

enum : u32 { OBJECTS = 1000, PEERS = 8, PACKET = 1200 };

// Builds a hosting session with 1000 live objects and 8 peers, numbered 100 to 107, once for both
// benchmarks. It also keeps the source record for the baseline.
struct Setup {
    Setup() {
        memory_globals::init();
        ConfigLayout layout;
        // The order matters: the object below names these types by index, and the record is
        // written in the same order.
        layout.types = {float_type(VECTOR3, -1000, 1000, 16, 0.01f),
                        plain_type(QUATERNION, 32, 0.01f),
                        float_type(FLOAT, 0, 100, 12, 0.01f),
                        bool_type(),
                        int_type(-128, 8),
                        plain_type(UINT64)};
        layout.objects = {{{0, 1, 2, 3, 4, 5}}};
        config = std::make_unique<LoadedConfig>(memory_globals::default_allocator(), layout);
        if (!config->ok) abort();
        const float position[3] = {12.5f, -300.25f, 42.0f}, rotation[4] = {0.1f, 0.7f, -0.1f, 0.7f},
                    speed = 37.5f;
        const u32 flag = 1;
        const i32 count = -17;
        const u64 owner = 0x1122334455667788ull;
        // The size comes from the loaded config; the copies below fill 12 + 16 + 4 + 4 + 4 + 8 =
        // 48 bytes of it.
        record.resize(config->config.objects[0].data_size);
        u8 *at = record.data();
        for (auto [p, n] : {std::pair<const void *, u32>{position, 12},
                            {rotation, 16},
                            {&speed, 4},
                            {&flag, 4},
                            {&count, 4},
                            {&owner, 8}}) {
            memcpy(at, p, n);
            at += n;
        }
        session = std::make_unique<GameSession>(manager, nullptr, config->config, 1, id_to_type);
        session->make_game_session_host();
        for (u32 p = 0; p < PEERS; ++p)
            session->add_peer(100 + p);
        for (u32 i = 0; i < OBJECTS; ++i)
            ids.push_back(session->create_game_object(0, record.data()));
        // Creates sent, then reported delivered: every object is live for every peer.
        manager.message_state = MESSAGE_DELIVERED;
        for (int i = 0; i < 2; ++i)
            session->update_receive(0, {nullptr, nullptr}, {nullptr, nullptr});
    }
    // Members are destroyed in reverse order, so the session goes before the id map, the config
    // and the manager that it was constructed with. Keep it declared after them.
    RecordingManager manager;
    std::unique_ptr<LoadedConfig> config;
    GameObjectIdTypeMap id_to_type{memory_globals::default_allocator()};
    std::unique_ptr<GameSession> session;
    std::vector<u32> ids;
    std::vector<u8> record;
};

Setup &setup() {
    static Setup s;
    return s;
}

// Each iteration is one frame: move every object, then build and drain an update list for each
// peer. The packets are overwritten in place, and their byte counts are kept for the check at the
// end.
void replicate_ours(benchmark::State &state) {
    Setup &s = setup();
    u8 packet[PACKET];
    // Runs on across peers and frames, so no two packets of the run share an id until the counter
    // wraps.
    u32 packet_id = 0;
    float x = 0;
    u32 sent[PEERS] = {};
    for (auto _ : state) {
        // x walks 0, 1, ... 901 and then returns to 0, inside the -1000..1000 range. A move of 1
        // is far above the 0.01 given to the position type and the 0.03 quantisation step, so each
        // frame really changes the field.
        x = x > 900 ? 0 : x + 1;
        const float position[3] = {x, -300.25f, 42.0f};
        for (u32 id : s.ids)
            s.session->set_game_object_field(id, 0, position);
        for (u32 p = 0; p < PEERS; ++p) {
            // The update list is built in this allocator, so it has to outlive the packet loop; a
            // new one for each peer keeps the lists from piling up.
            TempAllocator8192 temporary;
            PacketUpdateList *list = s.session->build_update_list(temporary, 100 + p);
            // Reset every frame, so after the loop the array holds the totals of the last frame
            // alone.
            sent[p] = 0;
            // One list usually needs several packets. The loop ends because write_packet_data
            // takes the entries it has written off the list.
            while (!list->empty()) {
                const u32 n = s.session->write_packet_data(100 + p, list, ++packet_id, packet, PACKET);
                benchmark::DoNotOptimize(n);
                benchmark::ClobberMemory();
                sent[p] += n;
            }
        }
    }
    // Every peer was sent the same updates, each object's changed position at least (3 x 16 bits).
    for (u32 p = 0; p < PEERS; ++p)
        if (sent[p] != sent[0] || sent[p] < OBJECTS * 6)
            return state.SkipWithError("a peer was not sent every object's update");
}

// Packs the full record for every object and peer, with no change tracking. A record takes 21
// bytes (101 bits padded to 13, then 8), so a packet holds 57 and 1000 objects need 18 packets per
// peer.
void replicate_plain(benchmark::State &state) {
    Setup &s = setup();
    const NetworkConfig &config = s.config->config;
    u8 packet[PACKET];
    for (auto _ : state) {
        for (u32 p = 0; p < PEERS; ++p) {
            BitWriter w(packet, PACKET);
            for (u32 i = 0; i < OBJECTS; ++i) {
                // Remembers where the last complete record ended, as a record that does not fit
                // leaves w failed.
                const BitWriter before = w;
                pack_fields(config, config.objects[0], s.record.data(), w);
                if (!w.failed()) continue;
                benchmark::DoNotOptimize(before.current);
                benchmark::ClobberMemory();
                // Starts the next packet in the same buffer and packs the rejected record again.
                // At 21 bytes a record this first happens at the 58th, since 57 x 21 = 1197 and
                // 1200 is the limit.
                w = BitWriter(packet, PACKET);
                pack_fields(config, config.objects[0], s.record.data(), w);
            }
            benchmark::DoNotOptimize(w.current);
            benchmark::ClobberMemory();
        }
    }
    // The last packet's first record reads back as the record, to its fields' precision.
    const NetworkObjectDef &object = config.objects[0];
    std::vector<u8> back(s.record.size());
    // A packet always begins with a whole record, so reading from byte 0 needs no search. The
    // buffer still holds the last peer's final packet.
    BitReader r(packet, PACKET);
    unpack_fields(config, object.fields, object.field_count, back.data(), r);
    float position[3], rotation[4], speed;
    memcpy(position, back.data(), 12);
    memcpy(rotation, back.data() + 12, 16);
    memcpy(&speed, back.data() + 28, 4);
    // Quantised fields are compared with a tolerance; the 16 bytes from offset 32 (flag, count,
    // owner) must match exactly.
    const bool right = std::fabs(position[0] - 12.5f) < 0.05f && std::fabs(position[1] + 300.25f) < 0.05f &&
                       std::fabs(rotation[1] - 0.7f) < 0.01f && std::fabs(speed - 37.5f) < 0.05f &&
                       memcmp(back.data() + 32, s.record.data() + 32, 16) == 0;
    if (!right) state.SkipWithError("a packed record does not read back");
}

} // namespace

int main(int argc, char **argv) {
    benchmark::RegisterBenchmark("replicate/ours", replicate_ours)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("replicate/plain", replicate_plain)->Unit(benchmark::kMicrosecond);
    return bench_ratio::main(argc, argv);
}
