/*
 * Keeps one peer's side of a game session: who is in it, who hosts it, and how messages and object
 * events flow. Changes of membership edit `_peers` and send the whole list to the others. Each
 * frame `update_receive` installs the caller's handlers, advances the session clock and lets the
 * manager feed arriving bytes to `receive_stream`; `update_transmit` then sends. The session is
 * also the manager's packet data provider: `reset` withdraws it and `make_game_session_host` puts
 * it back. Outgoing messages are built in the shared buffer `_message`, so each must be handed
 * over before the next is started.
 */
#include "application/network/game_session.h"

#include "application/network/connection_manager.h"
#include "application/network/unit_synchronizer.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/os/clock.h"
#include "foundation/utility/log.h"
#include "foundation/utility/priority_buffer.h"
#include "foundation/utility/random.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

const char *const CHANNEL = "GameSession";

struct IdGenerator {
    bool seeded = false;
    u32 state = 0;
};

// One generator for the whole process, so sessions made one after another draw from the same
// sequence.
IdGenerator &id_generator() {
    static IdGenerator g;
    return g;
}

// Never 0: 0 means "no session".
u32 next_session_id() {
    IdGenerator &g = id_generator();
    if (!g.seeded) {
        const u64 seed = random_seed();
        g.state = u32(seed >> 32) ^ u32(seed);
        g.seeded = true;
    }
    // Only the low 16 bits are given out, so they are what is tested: a state of 0x30000 would
    // yield 0 and is stepped over.
    do {
        g.state = g.state * 1664525u + 1013904223u;
    } while ((g.state & 0xFFFF) == 0);
    return g.state & 0xFFFF;
}

float seconds_between(u64 from, u64 to) {
    // The counters are subtracted as integers and only then converted, which keeps precision when
    // they are large. `from` must not be later than `to`, or the unsigned difference wraps.
    return float(double(to - from) / double(os::performance_frequency()));
}

} // namespace

void GameSession::reset_id_generator() {
    // Back to the unseeded state: the next session id draws a new random seed.
    id_generator() = IdGenerator();
}

GameSession::GameSession(ConnectionManager &manager, JobManager *jobs, const NetworkConfig &config,
                         PeerId own, GameObjectIdTypeMap &id_to_type, Allocator *parent)
    : _manager(&manager), _config(&config), _own(own),
      _allocator("game_session", parent ? *parent : memory_globals::default_allocator()),
      _objects_allocator("game_session_objects", parent ? *parent : memory_globals::default_allocator()),
      _active(1), _disconnect_requested(0), _provider_registered(1), _host(0), _peers(_allocator),
      _own_index(0), _last_reading(os::performance_counter()), _clock(0), _message_handlers(_allocator),
      _event_handlers(_allocator), _id_to_type(&id_to_type), _jobs(jobs), _free_head(0), _free_count(0),
      _object_type_bits(config.objects.size() > 1 ? bit_length(config.objects.size() - 1) : 0),
      _report_count(0), _session_id(0), _early(_allocator), _report{&GameSession::on_report, this},
      _lag_compensation(0.015f), _object_table(_allocator), _interpolation_list(_allocator),
      _replicated_count(0), _replicated_index(_allocator), _free_id_head(0), _free_id_count(0),
      _callbacks(_allocator), _object_types{} {
    _object_types.session = this;
    _unit_synchronizer = make_new<UnitSynchronizer>(_allocator, *this, 0u, _allocator);
    // Pushed before any other callback, so it has place 0 in the array.
    _callbacks.push_back(_unit_synchronizer);
    refill_free_indices();
    refill_free_ids();
    _manager->set_packet_data_provider(this);
}

GameSession::~GameSession() {
    // Does nothing when the session is already inactive, which is why the clean-up below is
    // repeated.
    reset();
    // Whatever a caller added while the session was inactive.
    free_objects();
    for (GameSessionPeer &p : _peers)
        free_peer(p);
    while (!_early.empty())
        drop_early(0);
    // `reset` clears the flag, so a session that has withdrawn does not remove a provider
    // registered since.
    if (_provider_registered) _manager->set_packet_data_provider(nullptr);
    make_delete(_allocator, _unit_synchronizer);
}

i32 GameSession::find_peer(PeerId peer) const {
    for (u32 i = 0; i < _peers.size(); ++i)
        if (_peers[i].id == peer) return i32(i);
    return -1;
}

void GameSession::push_free_index(u32 index) {
    // A ring used as a queue: a returned index goes to the back and is reused only after those
    // already waiting.
    _free_indices[(_free_head + _free_count) % RING_SIZE] = u8(index);
    ++_free_count;
}

u32 GameSession::pop_free_index() {
    // The ring must not be empty; `add_peer` checks the count before it gets here.
    const u32 index = _free_indices[_free_head];
    _free_head = (_free_head + 1) % RING_SIZE;
    --_free_count;
    return index;
}

void GameSession::refill_free_indices() {
    _free_head = _free_count = 0;
    for (u32 i = 0; i < MAX_PEER_INDICES; ++i)
        push_free_index(i);
}

void GameSession::send_reliable(PeerId peer, const u8 *bytes, u32 size) {
    _manager->send_reliable(peer, bytes, size);
}

void GameSession::send_type_byte(PeerId peer, u8 type) {
    send_reliable(peer, &type, 1);
}

void GameSession::send_peers_message(PeerId except) {
    BitWriter w(_message, sizeof(_message));
    w.write_bits(GAME_SESSION_PEERS, 8);
    w.write_bits(_session_id, 16);
    // Count and peer index take 6 bits each, so neither may exceed 63. The flush after each entry
    // starts the next one on a fresh byte.
    w.write_bits(_peers.size(), 6);
    w.flush();
    for (const GameSessionPeer &p : _peers) {
        w.write_u64(p.id);
        w.write_bits(p.index, 6);
        w.flush();
    }
    // Receivers get the full list, not the change, so the same message serves for a join, a
    // removal and a new host.
    for (const GameSessionPeer &p : _peers)
        if (p.id != _own && p.id != except) send_reliable(p.id, _message, w.size());
}

void GameSession::free_peer(GameSessionPeer &p) {
    if (p.unreliable) make_delete(_allocator, p.unreliable);
    // The pointers are cleared so that a second call for the same entry frees nothing twice.
    p.unreliable = nullptr;
    if (p.objects) _objects_allocator.deallocate(p.objects);
    p.objects = nullptr;
}

void GameSession::raise(u32 object_id, u32 event, PeerId peer) {
    // Only the innermost handler hears the event. Outside an update or a removal there is none,
    // and the event is dropped.
    if (_event_handlers.empty()) return;
    const ObjectEventHandler &h = _event_handlers.back();
    if (h.function) h.function(h.context, object_id, event, peer);
}

void GameSession::make_game_session_host() {
    if (in_session(_own)) {
        logging::log(LOG_ERROR, CHANNEL, "Already in a game session");
        return;
    }
    _session_id = next_session_id();
    _host = _own;
    _own_index = pop_free_index();
    _peers.push_back({_own, _own_index, 0, 1, 0.0f, nullptr, nullptr});
    _active = 1;
    // A session that was reset withdrew as data provider; without it unreliable messages never leave.
    if (!_provider_registered) _manager->set_packet_data_provider(this);
    _provider_registered = 1;
}

void GameSession::shutdown_game_session_host() {
    // The notices must go out first, because `reset` empties the list they are sent from.
    for (const GameSessionPeer &p : _peers)
        if (p.id != _own) send_type_byte(p.id, GAME_SESSION_SHUTDOWN);
    reset();
}

bool GameSession::host_error() {
    // A host id of 0 means no session, and the own peer has no connection that could break.
    return _host != 0 && _host != _own && _manager->is_broken(_host);
}

void GameSession::migrate_game_session_host() {
    _host = _own;
    // Goes round the ring exactly once, with the count taken beforehand because the loop changes
    // it. Indices held by listed peers are dropped: if peers hold 0 and 2, then 1, 3 and the rest
    // stay free.
    const u32 n = _free_count;
    for (u32 i = 0; i < n; ++i) {
        const u32 index = pop_free_index();
        bool used = false;
        for (const GameSessionPeer &p : _peers)
            used |= p.index == index;
        if (!used) push_free_index(index);
    }
    const i32 own = find_peer(_own);
    // Covers two cases: -1, not in the list, and 0, already first. In both there is nothing to
    // swap.
    if (own > 0) {
        const GameSessionPeer first = _peers[0];
        _peers[0] = _peers[u32(own)];
        _peers[u32(own)] = first;
    }
    send_peers_message(_own);
}

void GameSession::add_peer(PeerId peer) {
    if (peer == _own) return;
    if (!is_host() || !_active) {
        logging::log(
            LOG_ERROR, CHANNEL,
            temp_printf("Cannot add peer %llx: not the host of a game session", (unsigned long long)peer));
        return;
    }
    if (_free_count == 0 || _peers.size() >= MAX_PEERS) {
        logging::log(LOG_ERROR, CHANNEL,
                     temp_printf("Cannot add peer %llx: the game session is full", (unsigned long long)peer));
        return;
    }
    if (in_session(peer)) {
        logging::log(LOG_ERROR, CHANNEL,
                     temp_printf("Peer %llx is already in the game session", (unsigned long long)peer));
        return;
    }
    _peers.push_back({peer, pop_free_index(), 0, 1, 0.0f, nullptr, nullptr});
    add_object_states(_peers.back());
    // The newcomer is in the list by now, so it gets the message as well.
    send_peers_message(_own);
}

void GameSession::remove_peer(PeerId peer, const ObjectEventHandler &handler) {
    if (peer == _host) {
        logging::log(LOG_ERROR, CHANNEL, "Host is not allowed to remove itself from the game session");
        return;
    }
    const i32 at = find_peer(peer);
    if (at < 0) {
        logging::log(
            LOG_INFO, CHANNEL,
            temp_printf("Ignoring removal of %llx: not in the game session", (unsigned long long)peer));
        return;
    }
    // Lets the caller hear of the objects destroyed below, although no update is running. The
    // early returns come before this push, so it is matched by the pop at the end.
    _event_handlers.push_back(handler);
    // The index and the buffers must be given back before the erase, which discards the entry that
    // refers to them.
    push_free_index(_peers[u32(at)].index);
    free_peer(_peers[u32(at)]);
    _peers.erase(_peers.begin() + at);
    destroy_objects_of(peer);
    for (u32 i = 0; i < _report_count;) {
        // The last report fills the hole, so `i` stays put to test the one just moved in. Order is
        // not kept.
        if (_reports[i].reporter == peer || _reports[i].reported == peer)
            _reports[i] = _reports[--_report_count];
        else
            ++i;
    }
    // The removed peer is no longer in the list and would not get the peers message, so it is told
    // separately.
    send_type_byte(peer, GAME_SESSION_KICKED_OUT);
    send_peers_message(_own);
    _event_handlers.pop_back();
}

void GameSession::leave() {
    // Only sends the request; nothing changes in the local session.
    if (_host != 0 && _host != _own) send_type_byte(_host, GAME_SESSION_LEAVE);
}

bool GameSession::is_synchronizing(PeerId peer) const {
    const i32 at = find_peer(peer);
    return at >= 0 && _peers[u32(at)].synchronizing;
}

u32 GameSession::broken_connection(PeerId *out, u32 capacity) {
    u32 n = 0;
    const bool star_member = _config->topology == NETWORK_TOPOLOGY_STAR && !is_host();
    for (const GameSessionPeer &p : _peers) {
        if (n == capacity) return n;
        // In a star, a member judges only its connection to the host and leaves the other members
        // out.
        if (p.id == _own || (star_member && p.id != _host)) continue;
        if (_manager->is_broken(p.id)) out[n++] = p.id;
    }
    // A report is acted on only after five seconds, which leaves time for others to arrive and
    // shift the score.
    if (n == capacity || _report_count == 0 || _clock - _reports[0].time < 5.0f) return n;
    const PeerId a = _reports[0].reporter, b = _reports[0].reported;
    float score_a = 0, score_b = 0;
    for (u32 i = 0; i < _report_count; ++i) {
        const ConnectionErrorReport &r = _reports[i];
        // Each mention counts, with a little more weight for the reporter. If A alone reports B, A
        // has 1.1 against 1.0 and is picked; if C reports B too, B has 2.0 and is picked.
        score_a += (r.reporter == a ? 1.1f : 0.0f) + (r.reported == a ? 1.0f : 0.0f);
        score_b += (r.reporter == b ? 1.1f : 0.0f) + (r.reported == b ? 1.0f : 0.0f);
    }
    out[n++] = score_a >= score_b ? a : b;
    return n;
}

u32 GameSession::wants_to_leave(PeerId *out, u32 capacity) const {
    u32 n = 0;
    for (const GameSessionPeer &p : _peers)
        if (p.wants_to_leave && n < capacity) out[n++] = p.id;
    return n;
}

void GameSession::collect_peers(PeerSet &set) const {
    for (const GameSessionPeer &p : _peers)
        set.push_back(p.id);
}

void GameSession::send_message(PeerId peer, const void *bytes, u32 size, bool reliable, float priority) {
    // One byte of the buffer goes to the message type.
    if (size > MESSAGE_BUFFER_SIZE - 1) {
        logging::log(LOG_ERROR, CHANNEL,
                     temp_printf("Message of %u bytes to %llx refused: at most %u bytes fit", size,
                                 (unsigned long long)peer, MESSAGE_BUFFER_SIZE - 1));
        return;
    }
    _message[0] = GAME_SESSION_MESSAGE;
    // A message of size 0 may come with a null pointer, which must not reach `memcpy`.
    if (size) memcpy(_message + 1, bytes, size);
    if (reliable) {
        send_reliable(peer, _message, size + 1);
        return;
    }
    // Unreliable messages wait in the peer's own entry, so the peer must be in the session. The
    // reliable path above makes no such check.
    const i32 at = find_peer(peer);
    if (at < 0) {
        logging::log(LOG_INFO, CHANNEL,
                     temp_printf("Unreliable message to %llx ignored: not in the game session",
                                 (unsigned long long)peer));
        return;
    }
    GameSessionPeer &p = _peers[u32(at)];
    // Made on first use, so peers that never get an unreliable message cost no buffer.
    if (!p.unreliable) p.unreliable = make_new<PriorityBuffer>(_allocator, _allocator);
    p.unreliable->insert(_message, size + 1, priority);
}

void GameSession::end_locally() {
    // Raised first, while `_host` still names the host; `reset` sets it to 0.
    raise(0, GAME_SESSION_DISCONNECT, _host);
    destroy_remote_objects();
    reset();
}

void GameSession::reset() {
    // Makes a second call harmless, for instance the destructor's after a shutdown.
    if (!_active) return;
    _active = 0;
    _manager->set_packet_data_provider(nullptr);
    _provider_registered = 0;
    free_objects();
    for (GameSessionPeer &p : _peers)
        free_peer(p);
    _session_id = 0;
    _host = 0;
    _own_index = 0;
    _peers.clear();
    *_id_to_type = GameObjectIdTypeMap(_id_to_type->entries.allocator());
    _report_count = 0;
    while (!_early.empty())
        drop_early(0);
    // The cleared peers never returned their indices, so the ring is rebuilt from scratch.
    refill_free_indices();
}

void GameSession::report_broken_connections() {
    if (_config->topology != NETWORK_TOPOLOGY_MESH) return;
    for (GameSessionPeer &p : _peers) {
        // The report goes to the host, so a broken connection to the host itself cannot be told
        // this way; `host_error` covers it.
        if (p.id == _own || p.id == _host) continue;
        if (!_manager->is_broken(p.id) || !(_clock - p.last_report_time > 5.0f)) continue;
        // Stamped per peer: one that stays broken is reported again only after five more seconds
        // of session clock.
        p.last_report_time = _clock;
        BitWriter w(_message, sizeof(_message));
        w.write_bits(GAME_SESSION_PEER_CONNECTION_ERROR, 8);
        w.write_u64(p.id);
        send_reliable(_host, _message, w.size());
    }
}

void GameSession::sync_check() {
    for (GameSessionPeer &p : _peers) {
        if (p.id == _own || !p.synchronizing || creations_pending(p)) continue;
        // Cleared before the event, so a handler that asks `is_synchronizing` gets the new answer
        // and the event is raised once.
        p.synchronizing = 0;
        raise(0, GAME_OBJECT_SYNC_DONE, p.id);
    }
}

void GameSession::update_receive(float, const MessageHandler &messages, const ObjectEventHandler &events) {
    _message_handlers.push_back(messages);
    _event_handlers.push_back(events);
    const u64 now = os::performance_counter();
    // The step is measured here, between two calls, and the time passed in by the caller is not
    // used.
    const float step = seconds_between(_last_reading, now);
    _last_reading = now;
    _clock += step;
    replication_step(step);
    _manager->update(step);
    _manager->receive(StreamHandler{&GameSession::on_stream, this}, &_report);
    // Runs after the receive, so values that have just arrived count in this frame.
    interpolation_pass(step);
    sync_check();
    // Left until the receive is over, because ending the session clears the peers and early
    // messages that stream handling may still be working on.
    if (_disconnect_requested) end_locally();
    if (!is_host()) report_broken_connections();
    if (_config->topology == NETWORK_TOPOLOGY_MESH) expire_early_messages();
    // Popped last, as `sync_check` and `end_locally` still raise events through this handler.
    _event_handlers.pop_back();
    _message_handlers.pop_back();
}

void GameSession::update_transmit() {
    _manager->transmit(&_report);
}

void GameSession::on_stream(void *context, PeerId peer, u32 packet_id, const u8 *bytes, u32 size,
                            float delay) {
    // The manager takes a plain function and a context pointer; the context is the session, so the
    // call can be passed on to the member.
    static_cast<GameSession *>(context)->receive_stream(peer, packet_id, bytes, size, delay);
}

void GameSession::on_report(void *context, PeerId peer, const u8 *bytes, u32 size) {
    static_cast<GameSession *>(context)->log_stream_contents(peer, bytes, size);
}

const u8 *GameSession::dispatch_message(PeerId sender, const u8 *body, u32 left) {
    // Without a handler the result is null, and the body is left unread.
    if (_message_handlers.empty() || !_message_handlers.back().function) return nullptr;
    const MessageHandler &h = _message_handlers.back();
    return h.function(h.context, sender, body, left);
}

const u8 *GameSession::message_callback(void *session, PeerId sender, const u8 *body, u32 left) {
    return static_cast<GameSession *>(session)->dispatch_message(sender, body, left);
}

} // namespace tarrowen
