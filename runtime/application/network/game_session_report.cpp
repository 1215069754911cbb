// What a range of session stream bytes holds, for the log when the connection layer asks (a buffer
// that overflowed, for instance).
#include "application/network/connection_manager.h"
#include "application/network/game_session.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

namespace {

const char *const REPORT_CHANNEL = "GameSession";

// One row per distinct key. The key is a packet type in one list and a message index in the other,
// so the two lists are kept apart.
struct Tally {
    u32 key;
    u32 count;
    u32 bytes;
};

// Finds the key by a linear search and appends a row on first sight, so rows keep the order in
// which the keys first occurred. A key seen with 12 and then 8 bytes ends as one row with count 2
// and bytes 20.
void count(Array<Tally> &tallies, u32 key, u32 bytes) {
    for (Tally &t : tallies) {
        if (t.key == key) {
            ++t.count;
            t.bytes += bytes;
            return;
        }
    }
    tallies.push_back({key, 1, bytes});
}

} // namespace

void GameSession::log_stream_contents(PeerId sender, const u8 *data, u32 size) {
    TempAllocator8192 temp;
    Array<Tally> types(temp), messages(temp);
    const NetworkConfig &config = *_config;
    BitReader reader(data, size);
    while (reader.remaining() > 0 && !reader.failed()) {
        const u8 *start = reader.current;
        const u32 type = reader.read_bits(8);
        // All bits set means the record is not a message; 0 cannot serve, being a possible message
        // index.
        u32 message = ~0u;
        switch (type) {
        case GAME_SESSION_MESSAGE: {
            message = read_message_index(reader, config);
            // A failed read leaves no usable index for config.messages. The break leaves the
            // switch, and the failure test after it ends the walk.
            if (reader.failed()) break;
            const NetworkMessageDef &m = config.messages[message];
            if (m.session_bound) reader.read_bits(16);
            skip_fields(config, m.arguments, m.argument_count, reader);
            break;
        }
        case GAME_SESSION_PEERS:
            skip_peers(reader);
            break;
        case GAME_SESSION_KICKED_OUT:
        case GAME_SESSION_SHUTDOWN:
        case GAME_SESSION_LEAVE:
            break;
        case GAME_SESSION_CREATE_GAME_OBJECT:
            skip_create_game_object(reader, config, _object_type_bits, nullptr);
            break;
        case GAME_SESSION_DESTROY_GAME_OBJECT:
            skip_destroy_game_object(reader);
            break;
        case GAME_SESSION_UPDATE_GAME_OBJECT:
            skip_update_game_object(reader, config, _object_type_bits, nullptr, _id_to_type);
            break;
        case GAME_SESSION_MIGRATE_GAME_OBJECT:
            skip_migrate_game_object(reader, config, _object_type_bits);
            break;
        case GAME_SESSION_PEER_CONNECTION_ERROR:
            skip_peer_connection_error(reader);
            break;
        default:
            // An unlisted type below GAME_SESSION_INVALID has no known length, so the next record
            // cannot be found. Types from that value up are sections, which the manager steps
            // over.
            if (type < GAME_SESSION_INVALID) {
                logging::log(LOG_INFO, REPORT_CHANNEL, temp_printf("-> unknown_packet(%u)", type));
                reader.current = reader.start + reader.length; // ends the walk, keeps what was counted
                continue;
            }
            _manager->skip_section(type, reader, false);
        }
        // The record that failed is left out of the tallies, but what was counted before it is
        // still logged below.
        if (reader.failed()) {
            logging::log(LOG_INFO, REPORT_CHANNEL,
                         temp_printf("Error in packet stream when logging %llx", (unsigned long long)sender));
            break;
        }
        const u32 bytes = u32(reader.current - start);
        count(types, type, bytes);
        // A message is counted twice, under its index here and under its type above, so the OTHER
        // list also has a row that sums the messages.
        if (message != ~0u) count(messages, message, bytes);
    }
    logging::log(LOG_INFO, REPORT_CHANNEL, "Buffer contents:");
    DynamicString text(temp);
    text.append("MESSAGES:\n");
    for (const Tally &t : messages) {
        text.append(config.messages[t.key].name);
        text.append(temp_printf(" with %u calls and total %u bytes\n", t.count, t.bytes));
    }
    text.append("OTHER:\n");
    for (const Tally &t : types) {
        text.append(game_session_packet_name(t.key));
        text.append(temp_printf(" with %u instances and total %u bytes\n", t.count, t.bytes));
    }
    logging::log(LOG_INFO, REPORT_CHANNEL, text.c_str());
}

} // namespace tarrowen
