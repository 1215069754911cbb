// The receiving half of a game session: the walk over received ranges, the peers and
// connection-error messages, and the messages held back from peers not yet in the list.
#include "application/network/connection_manager.h"
#include "application/network/game_session.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

const char *const STREAM_CHANNEL = "GameSession";
const float EARLY_MESSAGE_LIFETIME = 30.0f;

struct PeerEntry {
    PeerId id;
    u32 index;
};

} // namespace

// What one unlisted sender has sent so far, as whole records back to back. The _early table holds
// these by raw pointer; drop_early and replay_early_messages free them.
struct GameSession::EarlyMessages {
    EarlyMessages(Allocator &a, PeerId sender, u32 reserve, float expiry)
        : sender(sender), bytes(a), reserve(reserve), expiry(expiry) {
        bytes.reserve(reserve);
    }
    PeerId sender;
    Array<u8> bytes; // records {packet id u32, length u32, the message}
    u32 reserve;
    float expiry; // session clock
};

GameSession::EarlyMessages *GameSession::find_early(PeerId sender) {
    for (EarlyMessages *e : _early)
        if (e->sender == sender) return e;
    return nullptr;
}

void GameSession::drop_early(u32 position) {
    make_delete(_allocator, _early[position]);
    _early.erase(_early.begin() + position);
}

// Appends one record to the sender's buffer, creating the buffer on the first message. The expiry
// is set then and not extended later: a buffer opened at clock 100 is due at 130 however much
// follows.
void GameSession::hold_early_message(PeerId sender, u32 packet_id, const u8 *bytes, u32 size) {
    EarlyMessages *e = find_early(sender);
    if (!e) {
        e = make_new<EarlyMessages>(_allocator, _allocator, sender, _config->reliable_receive_buffer_size,
                                    _clock + EARLY_MESSAGE_LIFETIME);
        _early.push_back(e);
    }
    // The 8 is the header written below. With a reserve of 100 and 60 bytes held, 40 are left, so
    // a message of 32 bytes fits and one of 33 breaks the sender. The sum is taken in 64 bits
    // because a size near the 32-bit limit would wrap to a small number and pass.
    if (u64(8) + size > e->reserve - e->bytes.size()) {
        _manager->set_broken(sender);
        return;
    }
    const u32 header[2] = {packet_id, size};
    e->bytes.insert(e->bytes.end(), reinterpret_cast<const u8 *>(header),
                    reinterpret_cast<const u8 *>(header) + sizeof(header));
    e->bytes.insert(e->bytes.end(), bytes, bytes + size);
}

void GameSession::replay_early_messages(PeerId sender) {
    u32 position = 0;
    while (position < _early.size() && _early[position]->sender != sender)
        ++position;
    if (position == _early.size()) return;
    // Out of the table first: the replay may hold nothing new for this sender, now in the list.
    EarlyMessages *e = _early[position];
    _early.erase(_early.begin() + position);
    const u8 *p = e->bytes.begin();
    const u8 *end = e->bytes.end();
    while (p != end && _active) {
        u32 header[2];
        if (u32(end - p) < sizeof(header)) {
            _manager->set_broken(sender);
            break;
        }
        memcpy(header, p, sizeof(header));
        p += sizeof(header);
        if (header[1] > u32(end - p)) {
            _manager->set_broken(sender);
            break;
        }
        // The sender is listed by now, so the nested walk applies the record instead of holding it
        // again. The transit delay was not stored with the record, hence 0.
        receive_stream(sender, header[0], p, header[1], 0.0f);
        p += header[1];
    }
    make_delete(_allocator, e);
}

// Removes at most one buffer per call; other overdue buffers wait for later calls.
void GameSession::expire_early_messages() {
    for (u32 i = 0; i < _early.size(); ++i) {
        if (_early[i]->expiry <= _clock) {
            drop_early(i);
            return;
        }
    }
}

// Who may send the list: the host; once the host is lost, a listed peer that names itself first
// (it took over); and, before there is any host, a sender that names itself first.
bool GameSession::receive_peers(PeerId sender, BitReader &reader) {
    if (is_host()) return false;
    const u32 session_id = reader.read_bits(16);
    const u32 count = reader.read_bits(6);
    reader.align();
    // The whole list is decoded and checked before any session state changes, so a malformed or
    // refused one leaves the peers and host as they were.
    PeerEntry entries[MAX_PEERS];
    for (u32 i = 0; i < count; ++i) {
        reader.read_u64(&entries[i].id);
        entries[i].index = reader.read_bits(6);
        reader.align();
        // A repeated id or index marks the reader as failed, which refuses the list. The
        // reordering below relies on unique ids.
        for (u32 j = 0; j < i; ++j)
            if (entries[j].id == entries[i].id || entries[j].index == entries[i].index) reader.error = 1;
    }
    if (reader.failed()) return false;
    const bool names_itself_first = count > 0 && entries[0].id == sender;
    bool accepted;
    if (_host == 0)
        accepted = names_itself_first;
    else
        accepted = sender == _host || (names_itself_first && in_session(sender) && host_error());
    if (!accepted) return false;

    _session_id = session_id;
    const PeerId new_host = count ? entries[0].id : 0;
    const bool star = _config->topology == NETWORK_TOPOLOGY_STAR;
    PeerId added[MAX_PEERS];
    u32 added_count = 0;
    for (u32 i = 0; i < count; ++i) {
        const PeerEntry &entry = entries[i];
        if (entry.id == _own) _own_index = entry.index;
        const i32 at = find_peer(entry.id);
        if (at >= 0) {
            // After step i the first i + 1 peers match the list. With peers A B C and the list C A
            // D: C swaps with A (C B A), A swaps with B (C A B), D is inserted (C A D B), and B is
            // left past the end for removal. Swapping keeps a known peer's record; just its index
            // is renewed.
            const GameSessionPeer held = _peers[u32(at)];
            _peers[u32(at)] = _peers[i];
            _peers[i] = held;
            _peers[i].index = entry.index;
            continue;
        }
        const bool own = entry.id == _own;
        if (!star && !own) _manager->ensure_endpoint(entry.id);
        // With own B, host A and a further peer C, a star sets the flag for A but not for C, while
        // a mesh sets it for both.
        const bool synchronizing = !own && !(star && _own != new_host && entry.id != new_host);
        _peers.insert(_peers.begin() + i,
                      {entry.id, entry.index, 0, u8(synchronizing), 0.0f, nullptr, nullptr});
        add_object_states(_peers[i]);
        if (!own) added[added_count++] = entry.id;
    }
    // The ids are copied because the resize below discards the records, while destroy_objects_of
    // needs the ids once the new list and host are in place.
    PeerId gone[MAX_PEERS + 1];
    u32 gone_count = 0;
    for (u32 i = count; i < _peers.size(); ++i) {
        free_peer(_peers[i]);
        if (gone_count < MAX_PEERS + 1) gone[gone_count++] = _peers[i].id;
    }
    _peers.resize(count);
    _host = new_host;
    for (u32 i = 0; i < gone_count && _active; ++i)
        destroy_objects_of(gone[i]);
    // Buffers are filled in a mesh alone. Replay comes last, since receive_stream looks the sender
    // up in the finished list and may end the session.
    if (!star)
        for (u32 i = 0; i < added_count && _active; ++i)
            replay_early_messages(added[i]);
    return true;
}

// False means unreadable bytes and makes receive_stream break the sender. A report from or about
// an unlisted peer, a repeated one, or one that finds the table full is read and dropped with
// true; a repeat keeps the clock of the first.
bool GameSession::receive_connection_error(PeerId sender, BitReader &reader) {
    PeerId reported;
    reader.read_u64(&reported);
    if (reader.failed()) return false;
    if (!in_session(sender) || !in_session(reported) || _report_count == MAX_REPORTS) return true;
    for (u32 i = 0; i < _report_count; ++i)
        if (_reports[i].reporter == sender && _reports[i].reported == reported) return true;
    _reports[_report_count++] = {sender, reported, _clock};
    return true;
}

void GameSession::receive_stream(PeerId sender, u32 packet_id, const u8 *data, u32 size,
                                 float transit_delay) {
    if (!_active) return;
    bool member = in_session(sender);
    const bool mesh = _config->topology == NETWORK_TOPOLOGY_MESH;
    BitReader reader(data, size);
    bool failed = false;
    while (reader.remaining() > 0) {
        // Ending the session inside the walk leaves nothing to apply the rest to.
        if (reader.failed() || !_active || _manager->is_broken(sender)) return;
        const u8 *start = reader.current;
        const u32 type = reader.read_bits(8);
        bool stored = true;
        if (type == GAME_SESSION_MESSAGE) {
            // The index is read from a copy so that reader still stands before it:
            // dispatch_message is given the bytes from the index on.
            BitReader peek = reader;
            const u32 index = read_message_index(peek, *_config);
            if (peek.failed()) {
                failed = true;
                break;
            }
            // A session-bound message from an unlisted sender is stepped over, not dispatched, and
            // stored stays true so that a mesh peer can hold it. Other messages are dispatched
            // whether or not the sender is listed.
            if (!member && _config->messages[index].session_bound) {
                const NetworkMessageDef &m = _config->messages[index];
                reader = peek;
                reader.read_bits(16);
                failed = !skip_fields(*_config, m.arguments, m.argument_count, reader);
            } else {
                const u8 *end = reader.start + reader.length;
                const u8 *next = dispatch_message(sender, reader.current, reader.remaining());
                if (!next || next < reader.current || next > end) {
                    failed = true;
                    break;
                }
                reader.current = next;
                reader.bits_left = 0;
                // It has been dispatched; holding it too would dispatch it a second time on
                // replay.
                stored = false;
            }
        } else if (type == GAME_SESSION_PEERS) {
            failed = !receive_peers(sender, reader);
            member = in_session(sender);
        } else if (type == GAME_SESSION_KICKED_OUT || type == GAME_SESSION_SHUTDOWN) {
            // The session ends here on the word of the known host alone; from another sender, or
            // while no host is set, the message breaks its sender.
            if (_host == 0 || sender != _host || is_host()) {
                failed = true;
            } else {
                end_locally();
                member = false;
            }
        } else if (type == GAME_SESSION_LEAVE) {
            if (member) {
                if (!is_host())
                    failed = true;
                else
                    _peers[u32(find_peer(sender))].wants_to_leave = 1;
            }
        } else if (type >= GAME_SESSION_CREATE_GAME_OBJECT && type <= GAME_SESSION_MIGRATE_GAME_OBJECT &&
                   member) {
            failed = !receive_object_message(type, sender, packet_id, reader, transit_delay);
        } else if (type == GAME_SESSION_CREATE_GAME_OBJECT) {
            // From here on the object messages come from an unlisted sender. They are parsed to
            // find where they end, which gives the size to hold.
            failed = !skip_create_game_object(reader, *_config, _object_type_bits, _id_to_type);
        } else if (type == GAME_SESSION_DESTROY_GAME_OBJECT) {
            failed = !skip_destroy_game_object(reader);
        } else if (type == GAME_SESSION_UPDATE_GAME_OBJECT) {
            failed =
                !skip_update_game_object(reader, *_config, _object_type_bits, &_object_types, _id_to_type);
        } else if (type == GAME_SESSION_MIGRATE_GAME_OBJECT) {
            failed = !skip_migrate_game_object(reader, *_config, _object_type_bits);
        } else if (type == GAME_SESSION_PEER_CONNECTION_ERROR) {
            failed = member ? !receive_connection_error(sender, reader) : !skip_peer_connection_error(reader);
        } else if (type >= GAME_SESSION_INVALID) {
            _manager->handle_section(sender, type, reader, &_report);
            stored = false;
        } else {
            // The length of an unknown type cannot be told, so the rest of the range is dropped.
            // This returns without breaking the sender.
            logging::log(LOG_INFO, STREAM_CHANNEL, temp_printf("-> unknown_packet(%u)", type));
            return;
        }
        if (failed || reader.failed()) {
            failed = true;
            break;
        }
        // Held for replay when the sender is still not listed afterwards (a list that names its sender
        // is applied, not held).
        if (stored && _active && !member && mesh && !is_host())
            hold_early_message(sender, packet_id, start, u32(reader.current - start));
    }
    if (!failed) return;
    logging::log(LOG_INFO, STREAM_CHANNEL,
                 temp_printf("Error in packet stream receiving from %llx", (unsigned long long)sender));
    _manager->set_broken(sender);
}

} // namespace tarrowen
