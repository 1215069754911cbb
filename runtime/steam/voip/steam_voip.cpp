#include "steam/voip/steam_voip.h"

#include "application/network/bit_stream.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/os/clock.h"
#include "foundation/utility/log.h"
#include "foundation/utility/murmur_hash.h"
#include "foundation/utility/random.h"
#include "steam/network/steam_transport.h"
#include "steamlo/steam_entry_points.h"
#include "steamlo/steam_networking.h"
#include "steamlo/steam_user.h"

#include <cstdio>
#include <cstring>

namespace tarrowen {

namespace {

const char *ROOM_CHANNEL = "SteamVoipRoom";
const char *CLIENT_CHANNEL = "SteamVoipClient";

void log_line(u32 level, const char *channel, const char *format, unsigned long long value,
              const char *text = nullptr) {
    char line[128];
    if (text)
        snprintf(line, sizeof line, format, value, text);
    else
        snprintf(line, sizeof line, format, value);
    if (level == LOG_ERROR)
        logging::log_error(channel, line);
    else
        logging::log(level, channel, line);
}

// Both member kinds keep the peer first and stay sorted by it; lists are short.
template <typename M> void sort_members(Array<M> &members) {
    for (u32 i = 1; i < members.size(); ++i) {
        M m = members[i];
        u32 j = i;
        for (; j > 0 && members[j - 1].peer > m.peer; --j)
            members[j] = members[j - 1];
        members[j] = m;
    }
}

template <typename M> M *find_member(Array<M> &members, PeerId peer) {
    u32 lo = 0, hi = members.size();
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        if (members[mid].peer < peer)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < members.size() && members[lo].peer == peer ? &members[lo] : nullptr;
}

template <typename M> u64 members_hash(const Array<M> &members) {
    return members.empty() ? 0 : voip_list_hash(&members[0].peer, members.size(), sizeof(M));
}

bool send_message(ISteamNetworking *networking, PeerId to, const BitWriter &w, EP2PSend type) {
    if (!networking || w.failed()) return false;
    return networking->SendP2PPacket(to, w.start, w.size(), type, SteamTransport::CHANNEL_VOICE);
}

// Byte 0 of every voice datagram: flag, type, and ones above.
void write_voip_header(BitWriter &w, u32 flag, u32 type) {
    w.write_bits(flag, 1);
    w.write_bits(type, 3);
    w.flush();
}

} // namespace

u64 voip_list_hash(const PeerId *peers, u32 count, u32 stride) {
    u64 h = 0;
    const u8 *at = reinterpret_cast<const u8 *>(peers);
    for (u32 i = 0; i < count; ++i, at += stride)
        h = murmur_hash_64(reinterpret_cast<const char *>(at), 8, h);
    return h;
}

SteamVoip::SteamVoip(Allocator *backing)
    : allocator("voip", backing ? *backing : memory_globals::default_allocator()), rooms(allocator),
      joined_rooms(allocator), peers(allocator), last_counter(os::performance_counter()), recording_refs(0),
      networking(nullptr) {
    os::initialize_critical_section(lock, 4000);
    memset(&capture_ring.slots, 0, sizeof capture_ring.slots);
}

SteamVoip::~SteamVoip() {
    for (SteamVoipRoom *room : rooms)
        make_delete(allocator, room);
    rooms.clear();
    for (SteamVoipClient *client : joined_rooms) {
        if (client->host_alive) {
            client->host_alive = 0;
            release_recording(*client);
        }
        make_delete(allocator, client);
    }
    joined_rooms.clear();
    if (recording_refs > 0)
        if (ISteamUser *user = SteamUser()) user->StopVoiceRecording();
    os::delete_critical_section(lock);
    for (auto &entry : peers)
        make_delete(allocator, entry.value);
    peers = HashMap<PeerId, VoipPeer *>(allocator);
}

u64 SteamVoip::create_room() {
    const u64 high = global_random_step();
    const u64 low = global_random_step();
    SteamVoipRoom *room = make_new<SteamVoipRoom>(allocator, allocator);
    room->owner = this;
    room->id = high << 32 | low;
    log_line(LOG_INFO, ROOM_CHANNEL, "Creating room %llx", room->id);
    rooms.push_back(room);
    return room->id;
}

void SteamVoip::destroy_room(u64 id) {
    log_line(LOG_INFO, ROOM_CHANNEL, "Destroying room %llx", id);
    for (u32 i = 0; i < rooms.size(); ++i) {
        if (rooms[i]->id != id) continue;
        make_delete(allocator, rooms[i]);
        rooms.erase(&rooms[i]);
        return;
    }
}

SteamVoipRoom *SteamVoip::find_room(u64 id) {
    for (SteamVoipRoom *room : rooms)
        if (room->id == id) return room;
    return nullptr;
}

bool SteamVoip::add_member(SteamVoipRoom &room, PeerId peer) {
    if (room.members.size() >= VOIP_MAX_ROOM_MEMBERS) {
        log_line(LOG_ERROR, ROOM_CHANNEL, "Room %llx is full: a member list carries at most 127 members",
                 room.id);
        return false;
    }
    room.members.push_back({peer, 0, 5.0f, 0.0f, 0.0f, 1});
    sort_members(room.members);
    room.list_hash = members_hash(room.members);
    return true;
}

void SteamVoip::remove_member(SteamVoipRoom &room, PeerId peer) {
    RoomMember *m = find_member(room.members, peer);
    if (!m) return;
    room.members.erase(m);
    room.list_hash = members_hash(room.members);
    for (RoomMember &other : room.members)
        other.list_timer = 5.0f;
}

SteamVoipClient *SteamVoip::join_room(PeerId host, PeerId own_peer, u64 room_id) {
    log_line(LOG_INFO, ROOM_CHANNEL, "Joining room %llx", room_id);
    SteamVoipClient *client = make_new<SteamVoipClient>(allocator, allocator);
    client->owner = this;
    client->recording_refs = &recording_refs;
    client->host = host;
    client->own_peer = own_peer;
    client->room_id = room_id;
    enter();
    joined_rooms.push_back(client);
    leave();
    return client;
}

void SteamVoip::leave_room(SteamVoipClient *client) {
    enter();
    for (u32 i = 0; i < joined_rooms.size(); ++i) {
        if (joined_rooms[i] != client) continue;
        log_line(LOG_INFO, ROOM_CHANNEL, "Leaving room %llx", client->room_id);
        if (client->host_alive) release_recording(*client);
        make_delete(allocator, client);
        joined_rooms.erase(&joined_rooms[i]);
        break;
    }
    leave();
}

bool SteamVoip::is_joined(SteamVoipClient *client) {
    enter();
    bool found = false;
    for (SteamVoipClient *c : joined_rooms)
        found = found || c == client;
    leave();
    return found;
}

namespace {

// `select_out` and `select_in`: one member's flag, or every member's when `one` is null.
void select_members(SteamVoipClient &client, bool on, const PeerId *one, u8 ClientMember::*flag,
                    const char *format) {
    for (ClientMember &m : client.members) {
        if (one && m.peer != *one) continue;
        m.*flag = on;
        log_line(LOG_INFO, CLIENT_CHANNEL, format, m.peer, on ? "on" : "off");
        if (one) return;
    }
}

} // namespace

void SteamVoip::select_out(SteamVoipClient &client, bool on) {
    select_members(client, on, nullptr, &ClientMember::send_to, "select_out(%llx, %s)");
}

void SteamVoip::select_out(SteamVoipClient &client, bool on, PeerId peer) {
    select_members(client, on, &peer, &ClientMember::send_to, "select_out(%llx, %s)");
}

void SteamVoip::select_in(SteamVoipClient &client, bool on) {
    select_members(client, on, nullptr, &ClientMember::receive_from, "select_in(%llx, %s)");
}

void SteamVoip::select_in(SteamVoipClient &client, bool on, PeerId peer) {
    select_members(client, on, &peer, &ClientMember::receive_from, "select_in(%llx, %s)");
}

namespace {

// Releases the service lock however `update` ends: a script error in a callback unwinds through it.
struct VoipLockGuard {
    explicit VoipLockGuard(SteamVoip &v) : voip(v) { voip.enter(); }
    ~VoipLockGuard() {
        voip.networking = nullptr;
        voip.leave();
    }
    SteamVoip &voip;
};

} // namespace

void SteamVoip::update(SteamTransport *transport, const VoipCallback &callback) {
    const u64 now = os::performance_counter();
    float dt = float(double(now - last_counter) / double(os::performance_frequency()));
    if (dt > 1.0f) dt = 1.0f;
    last_counter = now;

    VoipLockGuard guard(*this);
    networking = transport ? transport->networking : nullptr;
    sync_peers();
    if (transport) {
        receive(callback);
        host_tick(dt);
        joined_tick(dt);
    }
    if (recording_refs > 0) capture();
    if (transport) send_voice(dt);
}

void SteamVoip::receive(const VoipCallback &callback) {
    if (!networking) return;
    u8 buffer[VOIP_MESSAGE_SIZE];
    for (;;) {
        u32 size = 0;
        u64 sender = 0;
        if (!networking->ReadP2PPacket(buffer, sizeof buffer, &size, &sender, SteamTransport::CHANNEL_VOICE))
            break;
        if (size <= sizeof buffer) handle_datagram(sender, buffer, size, callback);
    }
}

void SteamVoip::handle_datagram(PeerId sender, const u8 *buffer, u32 size, const VoipCallback &callback) {
    if (size == 0) return;
    BitReader r(buffer, size);
    const u32 flag = r.read_bits(1);
    const u32 type = r.read_bits(3);
    r.align();
    if (flag && (type == VOIP_VOICE_ACK || type == VOIP_VOICE_DATA)) {
        const u32 ack = r.read_u32();
        if (type == VOIP_VOICE_ACK) {
            on_voice_ack(sender, ack);
        } else {
            const u32 sequence = r.read_u32();
            const u32 offset = r.failed() ? size : u32(r.current - r.start);
            on_voice_data(sender, ack, sequence, buffer + offset, size - offset);
        }
        return;
    }
    u64 room_id = 0;
    r.read_u64(&room_id);
    if (r.failed() || room_id == 0) return;
    if (!flag) {
        SteamVoipRoom *room = find_room(room_id);
        if (!room || type != VOIP_MEMBER_REPORT) return;
        RoomMember *m = find_member(room->members, sender);
        if (!m) return;
        u64 hash = 0;
        r.read_u64(&hash);
        if (!r.failed()) m->reported_hash = hash;
        m->silence = 0.0f;
        return;
    }
    for (SteamVoipClient *client : joined_rooms) {
        if (client->room_id != room_id) continue;
        if (sender == client->host) {
            if (type == VOIP_MEMBER_LIST)
                apply_member_list(*client, r.current, r.remaining(), callback);
            else if (type == VOIP_HOST_KEEPALIVE)
                client->host_silence = 0.0f;
        }
        return;
    }
}

void SteamVoip::host_tick(float dt) {
    u8 buffer[VOIP_MESSAGE_SIZE];
    for (SteamVoipRoom *room : rooms) {
        for (RoomMember &m : room->members) {
            if (!m.alive) continue;
            if (m.reported_hash != room->list_hash) {
                m.list_timer += dt;
                if (m.list_timer >= 5.0f) {
                    BitWriter w(buffer, sizeof buffer);
                    write_voip_header(w, 1, VOIP_MEMBER_LIST);
                    w.write_u64(room->id);
                    w.write_bits(room->members.size(), 7);
                    w.flush();
                    for (const RoomMember &listed : room->members)
                        w.write_u64(listed.peer);
                    if (send_message(networking, m.peer, w, k_EP2PSendUnreliable)) m.list_timer = 0.0f;
                }
            }
            m.keepalive_timer += dt;
            m.silence += dt;
            if (m.keepalive_timer >= 2.0f) {
                BitWriter w(buffer, sizeof buffer);
                write_voip_header(w, 1, VOIP_HOST_KEEPALIVE);
                w.write_u64(room->id);
                if (send_message(networking, m.peer, w, k_EP2PSendUnreliable)) m.keepalive_timer = 0.0f;
            }
            if (m.silence >= 30.0f) m.alive = 0;
        }
    }
}

void SteamVoip::joined_tick(float dt) {
    u8 buffer[32];
    for (SteamVoipClient *client : joined_rooms) {
        if (!client->host_alive) continue;
        client->report_timer += dt;
        client->host_silence += dt;
        for (ClientMember &m : client->members) {
            m.idle_timer += dt;
            if (m.buffering) m.buffer_timer += dt;
        }
        if (client->report_timer >= 2.0f) {
            BitWriter w(buffer, sizeof buffer);
            write_voip_header(w, 0, VOIP_MEMBER_REPORT);
            w.write_u64(client->room_id);
            w.write_u64(client->list_hash);
            if (send_message(networking, client->host, w, k_EP2PSendUnreliable)) client->report_timer = 0.0f;
        }
        if (client->host_silence >= 30.0f) {
            client->host_alive = 0;
            release_recording(*client);
        }
    }
}

void SteamVoip::apply_member_list(SteamVoipClient &client, const u8 *data, u32 size,
                                  const VoipCallback &callback) {
    BitReader r(data, size);
    const u32 count = r.read_bits(7);
    r.align();
    PeerId listed[VOIP_MAX_ROOM_MEMBERS];
    for (u32 i = 0; i < count; ++i)
        r.read_u64(&listed[i]);
    // A list cut short is not the host's: nothing of it counts.
    if (r.failed()) return;

    PeerId removed[VOIP_MAX_ROOM_MEMBERS + 1];
    u32 removed_count = 0;
    for (const ClientMember &m : client.members) {
        bool kept = false;
        for (u32 i = 0; i < count && !kept; ++i)
            kept = listed[i] == m.peer;
        if (!kept && removed_count < VOIP_MAX_ROOM_MEMBERS + 1) removed[removed_count++] = m.peer;
    }
    PeerId added[VOIP_MAX_ROOM_MEMBERS];
    u32 added_count = 0;
    for (u32 i = 0; i < count; ++i) {
        bool known = false;
        for (const ClientMember &m : client.members)
            known = known || m.peer == listed[i];
        if (!known) added[added_count++] = listed[i];
    }
    for (u32 i = 0; i < removed_count; ++i)
        if (ClientMember *m = find_member(client.members, removed[i])) client.members.erase(m);
    for (u32 i = 0; i < added_count; ++i) {
        ClientMember zero = {};
        zero.peer = added[i];
        client.members.push_back(zero);
    }
    if (added_count) sort_members(client.members);
    // The hash first: a callback's script error leaves the rest undone but the list applied.
    client.list_hash = members_hash(client.members);

    for (u32 i = 0; i < removed_count; ++i) {
        VoipEvent e = {VoipEvent::MEMBER_REMOVED, removed[i], client.room_id, 0};
        if (callback.function) callback.function(callback.context, e);
        if (!is_joined(&client)) return;
    }
    for (u32 i = 0; i < added_count; ++i) {
        if (added[i] == client.own_peer) continue;
        VoipEvent e = {VoipEvent::MEMBER_ADDED, added[i], client.room_id, 0};
        if (callback.function) callback.function(callback.context, e);
        // A callback may have left the room.
        if (!is_joined(&client)) return;
        if (ClientMember *m = find_member(client.members, added[i])) {
            m->playing_id = e.result;
            m->read_sequence = 1;
            m->buffer_timer = 0.0f;
            m->idle_timer = 1.0f;
            m->buffering = 0;
            m->send_to = 1;
            m->receive_from = 1;
        }
        if (!client.holds_recording) take_recording(client);
    }
}

void SteamVoip::take_recording(SteamVoipClient &client) {
    if (client.holds_recording) return;
    if (recording_refs++ == 0)
        if (ISteamUser *user = SteamUser()) user->StartVoiceRecording();
    client.holds_recording = 1;
}

void SteamVoip::release_recording(SteamVoipClient &client) {
    if (!client.holds_recording) return;
    if (--recording_refs == 0)
        if (ISteamUser *user = SteamUser()) user->StopVoiceRecording();
    client.holds_recording = 0;
}

} // namespace tarrowen
