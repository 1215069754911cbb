// Arbitrary ranges from peers in and out of a session, to a host, a member and a joining peer in
// mesh and star, through the session's walk, the network object's pre-session walk and the stream
// report, mixed with the session's own operations: peers, game objects (made, changed, destroyed,
// migrated, packed into packets, acknowledged or lost) and interpolation. Nothing may read or write
// outside a range or a record, and everything allocated must come back. The session's unit
// synchronizer works over a recording world throughout.
#include "application/network/game_session.h"
#include "application/network/network.h"
#include "application/network/unit_synchronizer.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "game_data/network_config_writer.h"
#include "support/bounded_allocator.h"
#include "support/network/connection_fuzz.h"
#include "support/network/fake_synchronized_world.h"
#include "support/network/recording_manager.h"
#include "support/network/test_clock.h"

#include <cstring>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

// Runs once before the first input, so the global allocators are ready for every session.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    return 0;
}

namespace {

// The low two bits of a record's control byte pick the sender here, so all four entries are
// reachable. The session's own id is among them, and the last is never added during setup, so
// ranges also come from strangers and from the session itself.
const PeerId PEERS[4] = {0x11, 0xA2, 0xB3, 0xC4}; // the host first

// Objects and messages name their fields by index into the types list: 0 is the integer, 1 the
// array, 2 the string, 3 the float, 4 the vector, 5 the quaternion and 6 the resource id.
// Reordering the types changes every record below.
ConfigLayout fuzz_layout(u32 topology, u32 receive_buffer) {
    ConfigLayout layout;
    layout.topology = topology;
    layout.receive_buffer = receive_buffer;
    layout.types = {int_type(0, 8),
                    array_type(0, 3),
                    plain_type(STRING),
                    float_type(FLOAT, -1, 1, 12),
                    float_type(VECTOR3, -8, 8, 10, 0.01f),
                    plain_type(QUATERNION, 29),
                    plain_type(RESOURCE_ID)};
    for (u32 t : {3, 4, 5}) {
        layout.types[t].interpolated = 1;
        layout.types[t].snap_threshold = 0.5f;
    }
    // Object type 3 has fields 4, 5, 0 and 6, in the same order as the four ids set below, so
    // position is the vector and unit_name the resource id.
    layout.objects = {{{0, 1}}, {{3}}, {{0, 0, 3}}, {{4, 5, 0, 6}}};
    // The last type carries units for the session's synchronizer.
    layout.objects[3].ids = {IdString32("position").id(), IdString32("rotation").id(),
                             IdString32("synchronizer_id").id(), IdString32("unit_name").id()};
    layout.messages = {{"plain", {0, 1}}, {"bound", {0}}, {"text", {2}}};
    layout.messages[1].session_bound = 1;
    return layout;
}

// The script's decoder: index, session id when bound, arguments.
struct Decoder {
    const NetworkConfig *config;
    // Returns where the message ends, or null if its index or arguments cannot be read. The
    // context is the Decoder itself, which must outlive the handler made from it.
    static const u8 *decode(void *context, PeerId, const u8 *body, u32 left) {
        const NetworkConfig &c = *static_cast<Decoder *>(context)->config;
        BitReader r(body, left);
        const u32 index = read_message_index(r, c);
        // The index is used to look up the message only after the read is known to have succeeded.
        if (r.failed()) return nullptr;
        const NetworkMessageDef &m = c.messages[index];
        // The session id is skipped, not compared, so a bound message decodes whatever id it
        // carries.
        if (m.session_bound) r.read_bits(16);
        if (!skip_fields(c, m.arguments, m.argument_count, r)) return nullptr;
        return r.current;
    }
};

void on_event(void *, u32, u32, PeerId) {}

// An object of own making, or of anyone's for the host, picked by a byte.
u32 pick_object(GameSession &session, u8 pick, bool own_only) {
    // Starts at pick modulo the count and goes round once: with three objects, pick 7 tries 1, 2,
    // then 0. With no objects the loop never runs, so there is no division by zero.
    const u32 n = session.replicated_count();
    for (u32 i = 0; i < n; ++i) {
        const u32 id = session.replicated_object((pick + i) % n);
        if (!own_only || session.game_object_owned(id)) return id;
    }
    return GAME_OBJECT_INVALID_ID;
}

// The ids and the script's checks stand between the fuzzer and the object operations, as they do
// between a script and the session.
void object_operation(GameSession &session, RecordingManager &manager, const NetworkConfig &config,
                      const ObjectEventHandler &events, PeerId peer, const u8 *bytes, u32 n) {
    // The caller sends only records whose first byte is 12 modulo 13, so n is at least 1 here. The
    // high half of that byte picks the operation: 51 (0x33) passes the caller's test and selects
    // 3, migration.
    const u8 op = bytes[0] >> 4, pick = n > 1 ? bytes[1] : 0;
    u8 record[64] = {};
    switch (op % 6) {
    case 0: {
        const u32 type = pick % config.objects.size();
        // An odd first byte makes the unit type through the synchronizer, an even one as a plain
        // object: 103 spawns a unit, 12 does not. The third byte moves the pose by 0 to 15.9375.
        if (type == 3 && (bytes[0] & 1)) {
            Matrix4x4 pose = {};
            pose.m[0][0] = pose.m[1][1] = pose.m[2][2] = pose.m[3][3] = 1;
            pose.m[3][0] = float(n > 2 ? bytes[2] : 0) / 16.0f;
            session.unit_synchronizer()->spawn_unit(IdString64("units/box"), pose, type);
            break;
        }
        // The record starts from the type's defaults; its 64 bytes must hold the largest object
        // type.
        memcpy(record, config.object_defaults.data() + config.objects[type].defaults_offset,
               config.objects[type].data_size);
        session.create_game_object(type, record);
        break;
    }
    case 1: {
        const u32 id = pick_object(session, pick, true);
        if (id == GAME_OBJECT_INVALID_ID) break;
        u32 type;
        session.game_object_data(id, type);
        const NetworkObjectDef &o = config.objects[type];
        const u32 field = n > 2 ? bytes[2] % o.field_count : 0;
        // The value starts at the fourth byte and is cut to the record's 64 bytes. A shorter input
        // copies nothing and leaves the value zero.
        memcpy(record, bytes + (n > 3 ? 3 : n), n > 3 ? (n - 3 < 64 ? n - 3 : 64) : 0);
        // Arbitrary bytes do not suit every type. An array count is brought into 0 to 3, the
        // layout's limit, and a quaternion is replaced by a fixed value.
        const NetworkTypeDef &t = config.types[o.fields[field]];
        if (t.type == ARRAY)
            record[0] %= 4, record[1] = record[2] = record[3] = 0; // the script checks counts
        if (t.type == QUATERNION) memset(record, 0, 12), memcpy(record + 12, "\0\0\x80\x3f", 4);
        session.set_game_object_field(id, field, record);
        break;
    }
    case 2: {
        const u32 id = pick_object(session, pick, true);
        if (id == GAME_OBJECT_INVALID_ID) break;
        UnitSynchronizer &synchronizer = *session.unit_synchronizer();
        // An object with a unit is destroyed through the synchronizer; if it has none, or the
        // synchronizer declines, the session destroys the object directly.
        const UnitReference unit = synchronizer.game_object_id_to_unit(id);
        if (unit == UNIT_REFERENCE_NONE || !synchronizer.destroy_unit(unit)) session.destroy_game_object(id);
        break;
    }
    case 3: {
        const u32 id = pick_object(session, pick, false);
        // Any object may be moved, but only while this session is the host. The new owner is the
        // record's sender, who need not be in the session.
        if (id != GAME_OBJECT_INVALID_ID && session.game_session_host() == session.own_peer_id())
            session.migrate_game_object(id, peer, events);
        break;
    }
    case 4: {
        // One packet's worth for the peer, then its fate.
        u8 packet[96];
        const u32 packet_id = pick;
        // Declared before the list it provides memory for, and kept until the packet is written.
        TempAllocator8192 temporary;
        PacketUpdateList *list = session.build_update_list(temporary, peer);
        session.has_data(list, peer);
        // The size runs from 0 to 95, so packets with little or no room are tried too: byte 200
        // leaves 8.
        session.write_packet_data(peer, list, packet_id, packet, n > 2 ? bytes[2] % sizeof(packet) : 0);
        // The fate is set after writing, for the session to find when it next asks about this
        // packet. Ids come from one byte, so later packets can reuse them.
        manager.packet_states[packet_id] = n > 3 ? bytes[3] % 5 : PACKET_ACKNOWLEDGED;
        break;
    }
    default:
        manager.message_state = pick % 5;
        // Goes up to 255 / 200 = 1.275, so a fill above 1 is covered as well.
        manager.fill = float(n > 2 ? bytes[2] : 0) / 200.0f;
        session.set_interpolation_lag_compensation(float(pick) / 1000.0f);
        if (n > 2) session.set_game_object_priority(pick_object(session, pick, false), peer, bytes[2]);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 1) return 0;
    static DroppedLog quiet;
    logging::set_sink(&quiet);
    // Stands outside the block below, so everything that allocates from it is destroyed before the
    // final count.
    BoundedAllocator allocator(1u << 20);
    {
        TestClock clock;
        // Bit 0 picks the topology, bits 1 and 2 the role, bit 3 the small receive buffer, bit 4 a
        // host's second peer and bit 5 moving spawns. A value of 24 gives a host with a receive
        // buffer of 64 and two peers.
        const u8 setup = data[0];
        LoadedConfig loaded(allocator, fuzz_layout(setup & 1, setup & 8 ? 64 : 4096));
        if (!loaded.ok) __builtin_trap();
        const NetworkConfig &config = loaded.config;
        GameObjectIdTypeMap id_to_type(allocator);
        RecordingManager manager;
        // Role 0 is the host and 1 a member; 2 and 3 get no further setup and stay joining peers.
        const u32 role = (setup >> 1) & 3;
        const PeerId own = role == 0 ? PEERS[0] : PEERS[1];
        FakeWorld world; // before the session: its end destroys units
        world.spawn_moving = (setup & 32) != 0;
        GameSession session(manager, nullptr, config, own, id_to_type, &allocator);
        session.unit_synchronizer()->set_world(&world);
        if (role == 0) {
            session.make_game_session_host();
            session.add_peer(PEERS[1]);
            if (setup & 16) session.add_peer(PEERS[2]);
        } else if (role == 1) {
            // A member gets its peers as it would from a real host, through a received message.
            // The count of 2 must match the entries written by the loop.
            u8 list[64];
            BitWriter w(list, sizeof(list));
            w.write_bits(GAME_SESSION_PEERS, 8);
            w.write_bits(77, 16);
            w.write_bits(2, 6);
            w.flush();
            for (u32 i = 0; i < 2; ++i) {
                w.write_u64(PEERS[i]);
                w.write_bits(i, 6);
                w.flush();
            }
            session.receive_stream(PEERS[0], 0, list, w.size(), 0);
        }
        Network network(allocator);
        network.config = &config;
        network.manager = &manager;
        // Taken from the session, so that both walks read an object type with the same width.
        network.object_type_bits = u8(session.object_type_bits());

        Decoder decoder{&config};
        const MessageHandler messages{&Decoder::decode, &decoder};
        const ObjectEventHandler events{&on_event, nullptr};
        // Records: [control][length][bytes]; control: sender (2 bits), path (2 bits), clock step.
        size_t at = 1;
        // Each pass uses at least the two header bytes, so the loop ends. A length beyond the
        // input is cut to what is left, and an empty record is allowed.
        while (at + 2 <= size) {
            const u8 control = data[at];
            u32 n = data[at + 1];
            at += 2;
            if (n > size - at) n = u32(size - at);
            const u8 *bytes = data + at;
            at += n;
            const PeerId sender = PEERS[control & 3];
            switch ((control >> 2) & 3) {
            case 0:
                manager.deliver(sender, std::string(reinterpret_cast<const char *>(bytes), n), control);
                // The range is delivered before the clock moves and taken in after it. Control
                // 0x31 comes from peer 1 and advances the clock 7500 ms; the largest step is 37500
                // ms.
                clock.advance_ms(u64(control >> 4) * 2500);
                session.update_receive(0, messages, events);
                break;
            case 1:
                network.receive_pre_session(sender, bytes, n);
                break;
            case 2:
                session.log_stream_contents(sender, bytes, n);
                break;
            default: {
                // An empty record counts as operation 0, adding the sender. The byte stays part of
                // the data, so a sent message or object operation begins with it.
                const u8 op = n ? bytes[0] : 0;
                PeerId out[4];
                u8 packet[64];
                switch (op % 13) {
                case 0:
                    session.add_peer(sender);
                    break;
                case 1:
                    session.remove_peer(sender, events);
                    break;
                case 2:
                    session.migrate_game_session_host();
                    break;
                case 3:
                    session.send_message(sender, bytes, n, (control >> 4) & 1, float(control >> 5));
                    break;
                case 4:
                    // Writes a packet without an update list; object_operation covers packets that
                    // have one.
                    session.write_packet_data(sender, nullptr, 0, packet, sizeof(packet));
                    break;
                case 5:
                    session.broken_connection(out, 4), session.wants_to_leave(out, 4);
                    break;
                case 6:
                    session.disconnect_from_host();
                    break;
                case 7:
                    session.make_game_session_host();
                    break;
                case 8:
                    session.leave();
                    break;
                case 9:
                    session.shutdown_game_session_host();
                    break;
                case 10:
                    // Undoes the default case, so a broken connection can recover within one
                    // input.
                    manager.broken.clear();
                    break;
                case 12:
                    object_operation(session, manager, config, events, sender, bytes, n);
                    break;
                default:
                    manager.set_broken(sender);
                    break;
                }
            }
            }
        }
        network.manager = nullptr; // not the network object's to destroy
    }
    // Removed only after the block, so that whatever the session logs while being destroyed is
    // still dropped.
    logging::set_sink(nullptr);
    if (allocator.live != 0) __builtin_trap();
    return 0;
}
