/*
 * Runs a local-network lobby over datagrams, for the host and for those who join it. `update`
 * drives it: it ages joiners and watchers, sends blocks that changed or lack an acknowledgement,
 * then reads datagrams into `dispatch`, which changes the state and answers. The order of
 * `members` carries meaning: the first entry is the host and the second takes over when it leaves.
 * A peer gets in by a request, an offered member list and an acknowledgement of that list.
 * Receivers acknowledge with a hash of what they hold, and a sender stops when it matches its own.
 */
#include "application/network/lan_lobby.h"

#include "application/network/connection_manager.h"
#include "application/network/lan_lobby_data.h"
#include "application/network/lan_transport.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/page_allocator.h"
#include "foundation/os/network_adapters.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cerrno>
#include <cstring>

namespace tarrowen {

using namespace lan_lobby;

namespace {

const char *const CHANNEL = "LanLobby";
const u32 LOOPBACK = 0x7F000001;
const float RESEND_TIME = 1.0f;
const float JOIN_TIME = 3.0f;
// A joiner answers the member list in a round trip; one lost on the way asks again after JOIN_TIME.
const float ANSWER_TIME = JOIN_TIME + RESEND_TIME;
// The count goes back to zero with each acknowledgement, so a watcher is dropped at its 31st due
// sending in a row without one.
const u32 MAX_WATCHER_SENDS = 30;
// 8 bytes of peer id, 4 of address, 2 of lobby port and 2 of transport port. A list of 74 members
// takes 3 + 74 * 16 + 8 = 1195 bytes, which still fits the 1200-byte receive buffer.
const u32 MEMBER_ENTRY = 16;
// One byte of kind, 8 of peer id and 2 of transport port.
const u32 JOIN_REQUEST_SIZE = 11;

} // namespace

LanLobby::LanLobby(PeerId own_, ConnectionManager *manager_, LanTransport &transport_, u32 bind_address,
                   u16 port, u32 max_members_, const LanDatagramSink *sink, Allocator *parent)
    : own(own_), manager(manager_), transport(&transport_),
      allocator("lan_lobby", parent ? *parent : memory_globals::default_allocator()),
      max_members(max_members_), state(JOINED), game_session_host(0), data(allocator),
      own_member_data(allocator), join_timer(0), join_retries(0), lobby_address{0, 0}, members(allocator),
      joiners(allocator), watchers(allocator), bound_port(0),
      _sink(sink ? *sink : LanDatagramSink{nullptr, nullptr}) {
    if (max_members > MAX_MEMBERS) {
        logging::log(
            LOG_WARNING, CHANNEL,
            temp_printf("A lobby holds at most %u members; %u asked", u32(MAX_MEMBERS), max_members));
        max_members = MAX_MEMBERS;
    }
    open(bind_address, port);
    // With no member added, `is_host` stays false for a lobby that failed to open.
    if (state == FAILED) return;
    if (bind_address != 0) open_discovery();
    // The host's own entry has to be the first, because `is_host` and `from_host` look at
    // `members[0]`. `open` must have run before, since it sets `bound_port`.
    add_member(own, {LOOPBACK, bound_port}, u16(transport->bound_port()));
}

LanLobby::LanLobby(PeerId own_, ConnectionManager *manager_, LanTransport &transport_, u32 bind_address,
                   u16 local_port, const NetworkAddress &lobby, const LanDatagramSink *sink,
                   Allocator *parent)
    : own(own_), manager(manager_), transport(&transport_),
      allocator("lan_lobby", parent ? *parent : memory_globals::default_allocator()), max_members(0),
      state(JOINING), game_session_host(0), data(allocator), own_member_data(allocator),
      join_timer(JOIN_TIME), join_retries(JOIN_RETRIES), lobby_address(lobby), members(allocator),
      joiners(allocator), watchers(allocator), bound_port(0),
      _sink(sink ? *sink : LanDatagramSink{nullptr, nullptr}) {
    open(bind_address, local_port);
    // The member list is still empty here; until one arrives, `lobby_address` decides who counts
    // as the host.
    if (state != FAILED) send_request_join();
}

LanLobby::~LanLobby() {
    // A joiner that has not received a member list yet has no entry to address and leaves without
    // a message.
    if (!is_host() && members.size() > 0) {
        buffer[0] = LAN_LEAVE;
        write_u64(buffer + 1, own);
        send(buffer, 9, members[0]->lobby);
    } else if (is_host() && members.size() > 1) {
        // The next member takes over; the others accept its lists (see `from_host`).
        buffer[0] = LAN_HOST_LEFT;
        send(buffer, 1, members[1]->lobby);
    }
    for (Member *m : members)
        make_delete(allocator, m);
    members.clear();
    Socket::close(socket);
    for (Socket &s : discovery_sockets)
        if (s.valid()) Socket::close(s);
}

void LanLobby::open(u32 bind_address, u16 port) {
    // The channels start dirty, so the first update looks for receivers without waiting for a
    // change.
    member_list_channel = lobby_data_channel = member_data_channel = {0.0f, 1, 0};
    socket = Socket::create(Socket::DATAGRAM);
    if (!socket.valid()) {
        state = FAILED;
        return;
    }
    const os::Socket s = socket.descriptor();
    os::set_socket_blocking(s, false);
    u16 chosen = port;
    // With port 0 the system picks one, and `local_port` reads back which. The real number is
    // needed for the discovery sockets and the host's own list entry.
    if (!os::bind_ipv4(s, bind_address, port) || !os::local_port(s, chosen)) {
        state = FAILED;
        return;
    }
    bound_port = chosen;
}

void LanLobby::open_discovery() {
    // The first slot is the general broadcast address and the other four are left for subnets, so
    // `n` is at most 5. The sockets share the lobby's port, which is why `open` comes first.
    u32 addresses[MAX_DISCOVERY_SOCKETS] = {0xFFFFFFFF};
    const u32 n = 1 + os::ipv4_broadcast_addresses(addresses + 1, MAX_DISCOVERY_SOCKETS - 1);
    for (u32 i = 0; i < n; ++i) {
        Socket s = Socket::create(Socket::DATAGRAM);
        // A slot that gets no working socket is left as it is, and `update` passes over it; the
        // other addresses are still served.
        if (!s.valid()) continue;
        os::set_socket_blocking(s.descriptor(), false);
        if (os::bind_ipv4(s.descriptor(), addresses[i], bound_port)) {
            discovery_sockets[i] = s;
            continue;
        }
        logging::log(LOG_WARNING, CHANNEL,
                     temp_printf("The lobby cannot listen for broadcasts to %s: %s",
                                 address_text({addresses[i], bound_port}), system_error_text(errno)));
        Socket::close(s);
    }
}

void LanLobby::send(const u8 *bytes, u32 size, const NetworkAddress &to) {
    if (_sink.function)
        _sink.function(_sink.context, bytes, size, to);
    else if (socket.valid())
        Socket::send_to(socket, bytes, size, to);
}

void LanLobby::send_request_join() {
    u8 b[JOIN_REQUEST_SIZE];
    b[0] = LAN_REQUEST_JOIN;
    write_u64(b + 1, own);
    // The host pairs this port with the address the request came from to reach the joiner's
    // transport.
    write_u16(b + 9, u16(transport->bound_port()));
    send(b, sizeof(b), lobby_address);
    logging::log(LOG_INFO, CHANNEL, "request_join sent");
}

LanLobby::Member *LanLobby::find_member(PeerId peer) const {
    for (Member *m : members)
        if (m->id == peer) return m;
    return nullptr;
}

// Does not look for duplicates: callers make sure that the peer is not in the list yet.
LanLobby::Member *LanLobby::add_member(PeerId peer, const NetworkAddress &lobby, u16 transport_port) {
    Member *m =
        make_new<Member>(allocator, Member{peer, lobby, transport_port, Array<u8>(allocator), 0, 0, 0});
    members.push_back(m);
    // Lobby and transport share the machine's address and differ in the port.
    transport->set_peer_address(peer, {lobby.address, transport_port});
    // A newcomer holds nothing yet, so all three blocks fall due. Its acknowledged hashes start at
    // 0, while members whose hash still matches are skipped by the senders.
    member_list_channel.dirty = lobby_data_channel.dirty = member_data_channel.dirty = 1;
    return m;
}

// Takes the id by value, so a caller may pass the field of the very entry that is deleted here.
// Erasing keeps the order of the rest, and with it who takes over next.
void LanLobby::remove_member(PeerId peer) {
    for (u32 i = 0; i < members.size(); ++i) {
        if (members[i]->id != peer) continue;
        make_delete(allocator, members[i]);
        members.erase(members.begin() + i);
        member_list_channel.dirty = 1;
        break;
    }
    // Runs even when no entry matched, so the transport forgets the peer either way.
    transport->remove_peer(peer);
}

void LanLobby::add_peers_in_use(PeerSet &peers) {
    for (const Member *m : members)
        peers.push_back(m->id);
}

const char *LanLobby::lobby_data(const char *key) const {
    return find(data, key);
}

void LanLobby::set_lobby_data(const char *key, const char *value) {
    if (set(data, key, value)) lobby_data_channel.dirty = 1;
}

const char *LanLobby::own_data(const char *key) const {
    return find(own_member_data, key);
}

void LanLobby::set_member_data(const char *key, const char *value) {
    if (set(own_member_data, key, value)) member_data_channel.dirty = 1;
}

const char *LanLobby::member_data(PeerId peer, const char *key) const {
    // This peer's own data is kept outside its list entry.
    if (peer == own) return find(own_member_data, key);
    const Member *m = find_member(peer);
    return m ? find(m->data, key) : "";
}

void LanLobby::set_game_session_host(PeerId peer) {
    game_session_host = peer;
    // The session host travels at the end of the members datagram, so a change means sending the
    // list again.
    member_list_channel.dirty = 1;
}

// Lowering the limit below the present count removes nobody; it only keeps further joiners out.
bool LanLobby::set_max_members(u32 n) {
    if (!is_host() || n > MAX_MEMBERS) return false;
    max_members = n;
    return true;
}

void LanLobby::kick(PeerId peer) {
    const Member *m = find_member(peer);
    if (!m) return;
    buffer[0] = LAN_KICKED;
    // The message goes out first, because `remove_member` deletes the entry that holds the
    // address.
    send(buffer, 1, m->lobby);
    remove_member(peer);
}

// Every channel: sent when dirty, or again once a second until everyone acknowledged.
static bool channel_due(LanLobby::Channel &c, float dt) {
    c.timer -= dt;
    // A change goes out at once, even with time left on the timer. `all_acknowledged` is set by
    // the sending method when a pass finds nobody to send to, so one empty pass after the last
    // acknowledgement ends the repeats.
    if (!c.dirty && (c.all_acknowledged || c.timer > 0)) return false;
    c.timer = RESEND_TIME;
    c.dirty = 0;
    return true;
}

void LanLobby::update(float dt) {
    if (is_host()) {
        update_joiners(dt);
        // Starts at 1 because entry 0 is the host itself.
        for (u32 i = 1; i < members.size(); ++i) {
            if (manager && manager->is_broken(members[i]->id)) {
                remove_member(members[i]->id);
                // The removal shifts the entries behind it, so the walk stops here; another broken
                // connection is found on the next update.
                break;
            }
        }
        if (channel_due(member_list_channel, dt)) send_members();
        if (channel_due(lobby_data_channel, dt)) send_lobby_data();
        send_lobby_data_to_watchers(dt);
    } else if (game_session_host != 0 && manager && manager->is_broken(game_session_host)) {
        state = FAILED;
    }
    // Host and members alike push their own data, directly to each other and not by way of the
    // host.
    if (channel_due(member_data_channel, dt)) send_member_data();
    if (state == JOINING) {
        join_timer -= dt;
        if (join_timer < 0) {
            // The constructor sent the first request and ten retries follow, so 11 requests at 3 s
            // each give up after about 33 s. This is the count the log prints as `JOIN_RETRIES` +
            // 1.
            if (join_retries == 0) {
                logging::log(LOG_WARNING, CHANNEL,
                             temp_printf("The lobby at %s did not answer %u join requests",
                                         address_text(lobby_address), u32(JOIN_RETRIES) + 1));
                state = FAILED;
            } else {
                send_request_join();
                --join_retries;
                join_timer = JOIN_TIME;
            }
        }
    }
    for (Socket &s : discovery_sockets)
        if (s.valid()) receive_discovers(s);
    if (!socket.valid()) return;
    // What does not read as a lobby message is not the update's one datagram: junk ahead of the
    // members' messages would otherwise hold them back until the socket's buffer drops them.
    for (u32 i = 0; i < MAX_DROPPED_PER_UPDATE; ++i) {
        NetworkAddress source;
        const i64 n = Socket::receive_from(socket, buffer, sizeof(buffer), source);
        // A datagram too large for the buffer also reports an error, but it has been taken off the
        // queue, so reading goes on to the next one.
        if (n < 0 && os::last_socket_error() != os::SOCKET_ERROR_MESSAGE_SIZE) return; // none waits
        // A failed lobby still takes a waiting datagram off the socket but does not act on it.
        if (state == FAILED) return;
        // At most one accepted message is handled per update; a false result from `dispatch` lets
        // the loop read on.
        if (n > 0 && dispatch(buffer, u32(n), source)) return;
    }
}

// Only discovers come in here; they are answered from the lobby's own socket, so that the browser
// lists the lobby at the address it is bound to.
void LanLobby::receive_discovers(Socket &s) {
    for (u32 i = 0; i < MAX_DROPPED_PER_UPDATE; ++i) {
        NetworkAddress source;
        const i64 n = Socket::receive_from(s, buffer, sizeof(buffer), source);
        if (n < 0 && os::last_socket_error() != os::SOCKET_ERROR_MESSAGE_SIZE) return;
        if (n == 1 && buffer[0] == LAN_DISCOVER && state != FAILED) dispatch(buffer, 1, source);
    }
}

// Returns the bytes written: with two members 3 + 2 * 16 + 8 = 43. `out` must have room for the
// full list.
u32 LanLobby::write_members(u8 *out) const {
    out[0] = LAN_MEMBERS;
    write_u16(out + 1, u16(members.size()));
    u32 at = 3;
    for (u32 i = 0; i < members.size() && i < MAX_MEMBERS; ++i, at += MEMBER_ENTRY) {
        const Member &m = *members[i];
        // Loopback stands in for the writer's own address; the receiver replaces the first entry's
        // address with the one the datagram came from.
        const NetworkAddress a = m.id == own ? NetworkAddress{LOOPBACK, bound_port} : m.lobby;
        write_u64(out + at, m.id);
        write_u32(out + at + 8, a.address);
        write_u16(out + at + 12, u16(a.port));
        write_u16(out + at + 14, m.transport_port);
    }
    write_u64(out + at, game_session_host);
    return at + 8;
}

void LanLobby::send_members() {
    u8 out[DATAGRAM_SIZE];
    const u32 at = write_members(out);
    // The hash is taken over the datagram itself and the receiver hashes the bytes it got, so an
    // acknowledgement of an older list does not match.
    const u64 h = hash(out, at);
    bool sent = false;
    for (Member *m : members) {
        if (m->id == own || m->acked_members == h) continue;
        send(out, at, m->lobby);
        sent = true;
    }
    // Set only by a pass that sent nothing: a sending just made still awaits its acknowledgement.
    member_list_channel.all_acknowledged = !sent;
}

u32 LanLobby::send_block(u8 kind, const Array<u8> &block, const NetworkAddress &to) {
    const u32 total = block.size();
    // Rounds up: a block one byte longer than two chunks takes three, the last holding one byte,
    // and a block of exactly two chunks takes two. An empty block gives 0 chunks and sends
    // nothing.
    const u32 chunks = (total + CHUNK_SIZE - 1) / CHUNK_SIZE;
    u8 out[CHUNK_HEADER + CHUNK_SIZE];
    for (u32 i = 0; i < chunks; ++i) {
        const u32 length = i + 1 == chunks ? total - CHUNK_SIZE * i : CHUNK_SIZE;
        out[0] = kind;
        // Each chunk carries the size of the whole block and its own index, so the header alone
        // tells where it belongs.
        write_u32(out + 1, total);
        write_u16(out + 5, u16(i));
        memcpy(out + CHUNK_HEADER, block.begin() + CHUNK_SIZE * i, length);
        send(out, CHUNK_HEADER + length, to);
    }
    return chunks;
}

void LanLobby::send_lobby_data() {
    const u64 h = hash(data);
    bool sent = false;
    for (Member *m : members) {
        if (m->id == own || m->acked_lobby_data == h) continue;
        send_block(LAN_LOBBY_DATA, data, m->lobby);
        sent = true;
    }
    lobby_data_channel.all_acknowledged = !sent;
}

// Each watcher on its own clock, at most once per resend time however often it (or anyone in its
// name) discovers: a discover must not make the host send more than its one reply.
void LanLobby::send_lobby_data_to_watchers(float dt) {
    if (watchers.empty()) return;
    const u64 h = hash(data);
    for (u32 i = 0; i < watchers.size();) {
        Watcher &w = watchers[i];
        w.timer -= dt;
        // An acknowledged watcher stays listed, because changed lobby data gives a new hash and
        // makes it due again. A new one starts with a timer of 0 and is served on the next update.
        if (w.acked == h || w.timer > 0) {
            ++i;
            continue;
        }
        if (++w.sends > MAX_WATCHER_SENDS) {
            // The next watcher moves into this slot, so `i` stays put; `w` must not be used after
            // the erase.
            watchers.erase(watchers.begin() + i);
            continue;
        }
        send_block(LAN_LOBBY_DATA, data, w.address);
        w.timer = RESEND_TIME;
        ++i;
    }
}

void LanLobby::send_member_data() {
    const u64 h = hash(own_member_data);
    bool sent = false;
    for (Member *m : members) {
        if (m->id == own || m->acked_member_data == h) continue;
        send_block(LAN_MEMBER_DATA, own_member_data, m->lobby);
        sent = true;
    }
    member_data_channel.all_acknowledged = !sent;
}

// Kinds only the host sends come from the first member's address (the lobby asked, before there is
// a list). After the host left, the member that took over sends lists naming itself first.
bool LanLobby::from_host(const NetworkAddress &source) const {
    return members.size() ? members[0]->lobby == source : lobby_address == source;
}

// With `fail` the lobby ends and the datagram counts as handled. Without it the caller returns
// false and `update` reads on.
bool LanLobby::broken(const NetworkAddress &source, bool fail) {
    logging::log(LOG_WARNING, CHANNEL, temp_printf("Got broken packet from %s", address_text(source)));
    if (fail) state = FAILED;
    return fail;
}

void LanLobby::send_ack(u8 kind, u64 h, const NetworkAddress &to) {
    u8 out[17];
    out[0] = kind;
    // The receiver finds the member by this id, then stores the hash for the block that `kind`
    // names.
    write_u64(out + 1, own);
    write_u64(out + 9, h);
    send(out, sizeof(out), to);
}

bool LanLobby::receive_members(const u8 *bytes, u32 size, const NetworkAddress &source) {
    // Both checks need the old list, so they come before the swap that empties it.
    const bool from_first = from_host(source);
    // The member that took over from a host that left: its list names it first.
    const bool from_successor = size >= 11 && members.size() > 1 && members[1]->lobby == source &&
                                read_u64(bytes + 3) == members[1]->id;
    if (!from_first && !from_successor) return false;
    Array<Member *> previous(allocator);
    // The old entries are set aside and those still listed are moved back, so their data and
    // acknowledged hashes survive a new list.
    previous.swap(members);
    const u32 count = size >= 3 ? read_u16(bytes + 1) : 0;
    bool ok = size >= 3;
    u32 at = 3;
    for (u32 i = 0; ok && i < count; ++i, at += MEMBER_ENTRY) {
        // `at` never passes `size`: it starts at 3 with at least 3 bytes present, and each step
        // first finds 16 bytes left. The unsigned difference therefore cannot wrap.
        if (size - at < MEMBER_ENTRY) {
            ok = false;
            break;
        }
        const PeerId id = read_u64(bytes + at);
        NetworkAddress lobby{read_u32(bytes + at + 8), read_u16(bytes + at + 12)};
        const u16 transport_port = read_u16(bytes + at + 14);
        // The sender wrote loopback for itself; the address its datagram came from is the one that
        // reaches it.
        if (i == 0) lobby = source;
        Member *held = nullptr;
        for (Member *&p : previous) {
            if (p && p->id == id) {
                held = p;
                // Clearing the slot marks the member as still listed. What remains in `previous`
                // after the loop has left the lobby.
                p = nullptr;
                break;
            }
        }
        // An id listed twice finds its slot cleared the second time and is already in `members`,
        // so it is skipped.
        if (held)
            members.push_back(held);
        else if (!find_member(id))
            add_member(id, lobby, transport_port);
    }
    // After the entries the 8 bytes of the session host must follow, or the list was cut short.
    if (ok && size - at < 8) ok = false;
    for (Member *p : previous) {
        if (!p) continue;
        if (!find_member(p->id)) transport->remove_peer(p->id);
        make_delete(allocator, p);
    }
    if (!ok) return broken(source, true);
    game_session_host = read_u64(bytes + at);
    // For a joiner this acknowledgement is also what makes the host add it as a member.
    send_ack(LAN_MEMBERS_ACK, hash(bytes, size), source);
    return true;
}

void LanLobby::refuse(PeerId peer, const NetworkAddress &source, const char *why) {
    logging::log(LOG_INFO, CHANNEL,
                 temp_printf("request_join of peer %llx from %s refused: %s", (unsigned long long)peer,
                             address_text(source), why));
    const u8 reply[2] = {LAN_JOIN_REPLY, 0};
    send(reply, 2, source);
}

// A new joiner is offered the member list and becomes a member when it acknowledges that list from
// the address it asked from; until then it has no place in the lobby and no address at the
// transport. A member asking again is accepted again, full or not.
void LanLobby::receive_join_request(PeerId peer, u16 transport_port, const NetworkAddress &source) {
    if (!is_host()) return refuse(peer, source, "this lobby does not host");
    // Comes before the check for a full lobby. It serves a joiner whose acceptance got lost: it
    // still waits, asks again and gets the reply once more.
    if (find_member(peer)) {
        const u8 reply[2] = {LAN_JOIN_REPLY, 1};
        send(reply, 2, source);
        return;
    }
    if (members.size() >= max_members)
        return refuse(peer, source, temp_printf("the lobby is full (%u members)", members.size()));
    Joiner *j = nullptr;
    for (Joiner &p : joiners)
        if (p.id == peer) j = &p;
    if (!j) {
        // The oldest gives way, first the oldest from the same machine: requests that never answer
        // must not keep a real joiner out, and one machine's cannot push another's out.
        u32 oldest = 0, same = 0;
        // Walks from newest to oldest, so the last match is the oldest. With entries from machines
        // A, B, A and a request from A it hits 2, then 0, leaving `oldest` at 0 and `same` at 2.
        for (u32 i = joiners.size(); i-- > 0;) {
            if (joiners[i].lobby.address != source.address) continue;
            oldest = i;
            ++same;
        }
        if (same >= MAX_JOINERS_PER_ADDRESS)
            joiners.erase(joiners.begin() + oldest);
        else if (joiners.size() >= MAX_JOINERS)
            joiners.erase(joiners.begin());
        joiners.push_back({peer, source, transport_port, 0, 0.0f, 0.0f});
        j = &joiners.back();
    }
    // A repeated request replaces the address and port, and an acknowledgement from the former
    // address no longer matches.
    j->lobby = source;
    j->transport_port = transport_port;
    j->timer = ANSWER_TIME;
    offer(*j);
}

// The member list as it stands, to a joiner that has not answered yet.
void LanLobby::offer(Joiner &j) {
    u8 out[DATAGRAM_SIZE];
    const u32 size = write_members(out);
    // Replaces the hash of the previous offer: if the list changed in between, an answer to the
    // older one is not accepted.
    j.offered = hash(out, size);
    j.resend = RESEND_TIME;
    send(out, size, j.lobby);
}

bool LanLobby::receive_members_ack(PeerId peer, u64 h, const NetworkAddress &source) {
    for (u32 i = 0; i < joiners.size(); ++i) {
        // A copy, because the entry is erased before its transport port is used.
        const Joiner j = joiners[i];
        if (j.id != peer || j.lobby != source || j.offered != h) continue;
        joiners.erase(joiners.begin() + i);
        if (!is_host()) return true;
        // Checked again because joiners take no place: with one place left several may hold an
        // offer, and the first to answer gets it.
        if (members.size() >= max_members) {
            refuse(peer, source, temp_printf("the lobby is full (%u members)", members.size()));
            return true;
        }
        add_member(peer, source, j.transport_port);
        logging::log(LOG_INFO, CHANNEL,
                     temp_printf("Peer %llx at %s joined", (unsigned long long)peer, address_text(source)));
        const u8 reply[2] = {LAN_JOIN_REPLY, 1};
        // Turns the joiner from JOINING to JOINED.
        send(reply, 2, source);
        return true;
    }
    return false;
}

// A lost list or answer costs a second, not the joiner's three-second retry.
void LanLobby::update_joiners(float dt) {
    for (u32 i = 0; i < joiners.size();) {
        Joiner &j = joiners[i];
        j.timer -= dt;
        j.resend -= dt;
        // With 4 s to answer and a resend each second, the list goes out on the request and again
        // after about 1, 2 and 3 s.
        if (j.timer >= 0) {
            if (j.resend <= 0) offer(j);
            ++i;
            continue;
        }
        logging::log(LOG_INFO, CHANNEL,
                     temp_printf("request_join of peer %llx from %s dropped: no answer to the member list",
                                 (unsigned long long)joiners[i].id, address_text(joiners[i].lobby)));
        joiners.erase(joiners.begin() + i);
    }
}

// A join request is exactly its layout, names a peer other than this lobby's and a transport port:
// anything else is no request, however its first byte reads.
bool LanLobby::is_join_request(const u8 *bytes, u32 size) const {
    // The exact size comes first, as the reads below rely on all 11 bytes being there.
    if (size != JOIN_REQUEST_SIZE) return false;
    const PeerId peer = read_u64(bytes + 1);
    return peer != 0 && peer != own && read_u16(bytes + 9) != 0;
}

// True means that the datagram was handled, which ends the reading for this update; false counts
// it as junk.
bool LanLobby::dispatch(const u8 *bytes, u32 size, const NetworkAddress &source) {
    if (size == 0) return false;
    switch (bytes[0]) {
    case LAN_REQUEST_JOIN:
        logging::log(LOG_INFO, CHANNEL, "request_join received");
        if (!is_join_request(bytes, size)) return broken(source, false);
        receive_join_request(read_u64(bytes + 1), read_u16(bytes + 9), source);
        return true;
    case LAN_JOIN_REPLY:
        if (size > 2 || !from_host(source)) return false;
        // Only a second byte other than 0 accepts; a reply of the kind byte alone counts as a
        // refusal. Acceptance moves on from JOINING alone, so a late one does not revive a failed
        // lobby.
        if (size == 2 && bytes[1] != 0) {
            if (state == JOINING) state = JOINED;
        } else {
            logging::log(
                LOG_WARNING, CHANNEL,
                temp_printf("The lobby at %s refused the join (full, or not hosting)", address_text(source)));
            state = FAILED;
        }
        return true;
    case LAN_LEAVE: {
        if (size != 9) return broken(source, false);
        const PeerId peer = read_u64(bytes + 1);
        const Member *m = find_member(peer);
        // The sender must be at the address listed for that id, so a leave for another member's id
        // is not acted on.
        if (!m || m->lobby != source) return false;
        remove_member(peer);
        return true;
    }
    case LAN_HOST_LEFT: {
        if (size != 1 || !from_host(source)) return false;
        Member *mine = find_member(own);
        if (!mine || members[0] == mine) return true;
        // Saved first, because the swap below changes what `members[0]` points to.
        const PeerId old_host = members[0]->id;
        // Swaps this peer with the old host, then drops the latter: H, A, B at A becomes A, H, B
        // and then A, B. From there `is_host` is true at A, and the dirty list goes to B on the
        // next update.
        for (Member *&m : members)
            if (m == mine) m = members[0];
        members[0] = mine;
        remove_member(old_host);
        return true;
    }
    case LAN_KICKED:
        if (size != 1 || is_host() || !from_host(source)) return false;
        logging::log(LOG_WARNING, CHANNEL, temp_printf("Kicked from the lobby at %s", address_text(source)));
        state = FAILED;
        return true;
    case LAN_DISCOVER: {
        if (size != 1) return false;
        const u8 reply = LAN_DISCOVER_REPLY;
        send(&reply, 1, source);
        // The lobby data follows on the watcher's own clock (`send_lobby_data_to_watchers`).
        for (Watcher &w : watchers) {
            if (w.address == source) {
                // Clearing the hash makes the data due again for a browser that started over.
                // Timer and send count stay, so asking often brings it no sooner.
                w.acked = 0;
                return true;
            }
        }
        // Answered but not listed beyond the cap: a flood of discovers must not multiply traffic.
        if (watchers.size() < MAX_WATCHERS) watchers.push_back({source, 0, 0, 0.0f});
        return true;
    }
    case LAN_MEMBERS:
        return receive_members(bytes, size, source);
    case LAN_MEMBERS_ACK:
    case LAN_LOBBY_DATA_ACK:
    case LAN_MEMBER_DATA_ACK: {
        if (size != 17) return broken(source, false);
        const PeerId peer = read_u64(bytes + 1);
        const u64 h = read_u64(bytes + 9);
        // An acknowledged list from a peer that is not a member is the last step of a join.
        if (bytes[0] == LAN_MEMBERS_ACK && !find_member(peer)) return receive_members_ack(peer, h, source);
        if (Member *m = find_member(peer)) {
            if (bytes[0] == LAN_MEMBERS_ACK) m->acked_members = h;
            if (bytes[0] == LAN_LOBBY_DATA_ACK) m->acked_lobby_data = h;
            if (bytes[0] == LAN_MEMBER_DATA_ACK) m->acked_member_data = h;
            return true;
        }
        bool watched = false;
        // Reached when no member has the id, as with a browser, which sends 0; the address decides
        // instead.
        if (bytes[0] == LAN_LOBBY_DATA_ACK) {
            for (Watcher &w : watchers) {
                if (w.address != source) continue;
                w.acked = h;
                w.sends = 0;
                watched = true;
            }
        }
        return watched;
    }
    case LAN_LOBBY_DATA:
        if (!from_host(source)) return false;
        if (!receive_chunk(data, bytes, size)) return broken(source, false);
        // Covers the data as held after this chunk, so the host sees a match once the whole block
        // is in place.
        send_ack(LAN_LOBBY_DATA_ACK, hash(data), source);
        return true;
    case LAN_MEMBER_DATA: {
        Member *from = nullptr;
        for (Member *m : members)
            if (m->lobby == source) from = m;
        if (!from) return false;
        if (!receive_chunk(from->data, bytes, size)) return broken(source, true);
        send_ack(LAN_MEMBER_DATA_ACK, hash(from->data), source);
        return true;
    }
    default:
        return false;
    }
}

} // namespace tarrowen
