/*
 * Drives a join to a dedicated server as a state machine fed from two sides. update checks the
 * current step's time limit, polls the address lookup and the challenge job, and sends what the
 * step calls for. The receive hook passes datagrams to handle, whose handlers move the machine on
 * when the server answers. state decides which answers count, while step tells what is being sent
 * or awaited. Failures go through fail, which keeps the reason for the owner to read. The hook
 * holds a pointer to this object, so the destructor has to unregister it.
 */
#include "steam/network/steam_game_server_lobby.h"

#include "application/network/connection_manager.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/format_bounded_utf8.h"
#include "foundation/utility/log.h"
#include "online/async_function.h"
#include "online/crypto.h"
#include "online/crypto_jobs.h"
#include "steam/network/byte_reader.h"
#include "steam/network/lobby_messages.h"
#include "steam/network/steam_log.h"
#include "steam/network/steam_transport.h"
#include "steamlo/steam_entry_points.h"

#include <cstring>
#include <ctime>

namespace tarrowen {

using namespace lobby_messages;

namespace {

const char *const LOBBY_CHANNEL = "SteamGameServerLobby";

// Seconds each step may last; 0 for none.
const float STEP_LIMITS[9] = {10.0f, 1.0f, 10.0f, 0.0f, 1.0f, 30.0f, 1.0f, 10.0f, 0.0f};

enum : u32 { FAVORITE_FLAG_HISTORY = 2 };

// A missing interface or a null name becomes an empty string, so name_field always has text to
// copy.
const char *persona_name(PeerId id) {
    ISteamFriends *friends = SteamFriends();
    const char *name = friends ? friends->GetFriendPersonaName(id) : nullptr;
    return name ? name : "";
}

// The name field of `id`: its length with the zero.
u32 name_field(PeerId id, char (&field)[NAME_FIELD_SIZE]) {
    // The returned count includes the zero: a name copied as "Ann" has length 3 and gives 4, and
    // an empty name gives 1.
    const u32 length = copy_name(field, persona_name(id));
    if (length == 0) steam_logf(LOG_WARNING, LOBBY_CHANNEL, "Got empty name from steam id %llx", llx(id));
    return length + 1;
}

// A text field of the join acceptance. One that fills its field without a zero is cut at the
// field's size less one, on a UTF-8 boundary.
void read_text(ByteReader &reader, char *out, u32 field) {
    reader.read(out, field);
    // The error stays in the reader, so handle_join_accepted can read all three fields and check
    // once afterwards.
    if (reader.error) {
        out[0] = 0;
        return;
    }
    if (memchr(out, 0, field)) return;
    // For the 64-byte server name this writes the zero at index 63, and the call below then drops
    // a character left half finished before it.
    out[field - 1] = 0;
    cut_incomplete_utf8(out, field - 1);
}

} // namespace

// With peers the lobby starts by reserving, without them by joining; both begin at LOOKUP, because
// no message can be sent before the server's id is known.
SteamGameServerLobby::SteamGameServerLobby(Allocator &a, ConnectionManager &manager,
                                           SteamTransport &transport_, u32 address_, u16 query_port_,
                                           const PasswordKey &key, const PeerId *peers, u32 peer_count)
    : allocator(&a), state(peer_count ? RESERVING : JOINING), step(LOOKUP), step_time(0), challenge_job(0),
      challenge_job_pending(0), challenge_response{nullptr, 0}, fail_reason(NONE),
      connection_manager(&manager),
      transport(&transport_), password_key{crypto::copy_bytes(a, key.bytes), key.given}, address(address_),
      server_id(0), server_peers(a), reserve_peers(a), auto_update_data(0), hook_registered(0),
      query_port(query_port_), connection_port(0), data_countdown(DATA_INTERVAL),
      server_data(a), game_description{}, server_name{}, server_version{} {
    // send_reserve writes the peer count in 6 bits, which hold at most 63; a larger count would
    // not fit the message.
    if (peer_count > MAX_RESERVE_PEERS) peer_count = MAX_RESERVE_PEERS;
    for (u32 i = 0; i < peer_count; ++i)
        reserve_peers.push_back(peers[i]);
    if (!transport->add_receive_hook(&SteamGameServerLobby::on_datagram, this)) {
        steam_logf(LOG_ERROR, LOBBY_CHANNEL,
                   "Cannot listen for game server messages: no receive hook is free");
        // hook_registered is still 0 here, so the destructor will not remove a hook that was never
        // added, and the lookup is not started.
        fail(NONE);
        return;
    }
    hook_registered = 1;
    steam_logf(LOG_INFO, LOBBY_CHANNEL, "Sending request for game server steam id.");
    server_lookup.start(address, query_port);
}

SteamGameServerLobby::~SteamGameServerLobby() {
    server_data.cancel();
    steam_logf(LOG_INFO, LOBBY_CHANNEL, "Sending request to leave game server %llx", llx(server_id));
    // The id is 0 until the lookup succeeds; before that there is nobody to tell. A lobby that
    // failed later still sends the leave message.
    if (server_id) {
        u8 message[SMALL_BUFFER];
        transport->send_reliable(server_id, message, write_header(message, LEAVE));
    }
    if (hook_registered) transport->remove_receive_hook(&SteamGameServerLobby::on_datagram, this);
    // The job works on its own copies of the password and challenge, so the key below can be freed
    // even if the worker is still computing.
    cancel_challenge_job();
    free_password_key(*allocator, password_key);
    crypto::free_bytes(*allocator, challenge_response);
}

// Restarting the clock here gives each step its full time limit, counted from the moment it is
// entered.
void SteamGameServerLobby::go(u32 next_step) {
    step = next_step;
    step_time = 0;
}

// FINISHED has no time limit, so a failed lobby cannot expire a second time and overwrite its
// reason.
void SteamGameServerLobby::fail(u32 reason) {
    state = FAILED;
    fail_reason = reason;
    go(FINISHED);
}

// For messages that break the protocol: the connection itself is marked broken as well. Plain
// refusals, such as a full server, use fail and leave the connection alone.
void SteamGameServerLobby::fail_broken(u32 reason) {
    if (server_id) connection_manager->set_broken(server_id);
    fail(reason);
}

// The pending flag makes repeated calls harmless, so any path that ends or replaces a challenge
// can call this without checking first.
void SteamGameServerLobby::cancel_challenge_job() {
    if (!challenge_job_pending) return;
    challenge_job_pending = 0;
    // The worker releases items first in, first out: one left uncancelled holds back all later.
    if (AsyncFunction *worker = async_function_globals::instance) worker->cancel(challenge_job);
}

bool SteamGameServerLobby::join() {
    if (state != RESERVED) return false;
    state = JOINING;
    // The lookup was finished before the reservation, so joining skips it; the message itself goes
    // out in a later update.
    go(SEND_JOIN);
    return true;
}

void SteamGameServerLobby::request_data() {
    server_data.request(address, query_port);
}

void SteamGameServerLobby::add_peers_in_use(PeerSet &peers) {
    for (PeerId p : server_peers)
        peers.push_back(p);
    // Before the lookup is done the id is 0, which names no peer and must stay out of the set.
    if (server_id) peers.push_back(server_id);
}

void SteamGameServerLobby::update(float dt) {
    step_time += dt;
    const float limit = step < FINISHED ? STEP_LIMITS[step] : 0.0f;
    // A limit of 0 turns the check off. WAIT_ANSWER allows 10 seconds: at a step time of 10.1 the
    // lobby fails with TIMEOUT, and the blocks below are passed over because state is now FAILED.
    if (limit > 0 && step_time > limit) {
        steam_logf(LOG_INFO, LOBBY_CHANNEL, "Server %llx reservation or join expired in state %d.",
                   llx(server_id), int(step));
        cancel_challenge_job();
        fail(TIMEOUT);
    }
    if ((state == RESERVING || state == JOINING) && step == LOOKUP) {
        if (server_lookup.status == SteamServerLookup::DONE) {
            server_id = server_lookup.found_id;
            steam_logf(LOG_INFO, LOBBY_CHANNEL, "Got game server steam id %llx", llx(server_id));
            // An empty reserve list means the constructor chose JOINING, so the step picked here
            // matches the state. The send blocks below can act on it in this same update.
            go(reserve_peers.empty() ? SEND_JOIN : SEND_RESERVE);
        } else if (server_lookup.status == SteamServerLookup::FAILED) {
            steam_logf(LOG_ERROR, LOBBY_CHANNEL, "Failed to get game server steam id.");
            fail(TIMEOUT);
        }
    }
    if (state == RESERVING) {
        if (step == SEND_RESERVE) {
            // A send that returns false leaves the step unchanged, so it is tried again on the
            // next update until the step's 1 second limit runs out. The other sends below work the
            // same way.
            if (send_reserve()) {
                steam_logf(LOG_INFO, LOBBY_CHANNEL, "Sent reserve message to %llx", llx(server_id));
                go(WAIT_ANSWER);
            }
        } else if (step == COMPUTE_CHALLENGE) {
            update_challenge();
        } else if (step == SEND_CHALLENGE_RESPONSE) {
            if (send_challenge_response()) {
                steam_logf(LOG_INFO, LOBBY_CHANNEL, "Sent challenge response message to %llx",
                           llx(server_id));
                go(WAIT_ANSWER);
            }
        }
    }
    if (state == JOINING && step == SEND_JOIN) {
        if (send_join()) {
            steam_logf(LOG_INFO, LOBBY_CHANNEL, "Sent connect message to %llx", llx(server_id));
            go(WAIT_JOIN);
        }
    }
    if (state == RESERVED || state == JOINED) {
        if (auto_update_data) {
            data_countdown -= dt;
            if (data_countdown <= 0) {
                // The countdown restarts at the full 30 seconds, so one long frame causes a single
                // request, not several to catch up.
                data_countdown = DATA_INTERVAL;
                request_data();
            }
        }
        // Once reserved or joined there is no step limit, so a broken connection is what ends the
        // lobby from this side.
        if (connection_manager->is_broken(server_id)) fail(NONE);
    }
}

// Polled every update while in COMPUTE_CHALLENGE. It returns without effect until the worker is
// done, and the 30 second step limit covers a job that takes too long.
void SteamGameServerLobby::update_challenge() {
    AsyncFunction *worker = async_function_globals::instance;
    if (!worker || !worker->is_done(challenge_job)) return;
    const AsyncFunctionItem *item = worker->find(challenge_job);
    const crypto::ChallengeJob *job = item ? static_cast<const crypto::ChallengeJob *>(item->data) : nullptr;
    // The answer's size travels in a single byte, so a result above 255 bytes counts as a failure.
    if (job && job->success && job->result.size <= 255) {
        steam_logf(LOG_INFO, LOBBY_CHANNEL, "Challenge result calculated");
        crypto::free_bytes(*allocator, challenge_response);
        // The copy must come before the cancel: the job belongs to the worker, and its result may
        // not be read once the item is given up.
        challenge_response = crypto::copy_bytes(*allocator, job->result);
        cancel_challenge_job();
        go(SEND_CHALLENGE_RESPONSE);
        return;
    }
    steam_logf(LOG_ERROR, LOBBY_CHANNEL, "Failed to encrypt challenge.");
    cancel_challenge_job();
    fail(NONE);
}

// The payload is packed by bits with no alignment: a 6-bit count, then for each peer a 64-bit id,
// a 6-bit name length and the name's bytes. Two peers named "Ann" and "Bo" take 6 + (64 + 6 + 32)
// + (64 + 6 + 24) = 202 bits.
bool SteamGameServerLobby::send_reserve() {
    u8 message[LARGE_BUFFER];
    const u32 header = write_header(message, RESERVE);
    PackedBitWriter writer(message + header, LARGE_BUFFER - header);
    writer.write(reserve_peers.size(), 6);
    for (PeerId peer : reserve_peers) {
        char name[NAME_FIELD_SIZE];
        const u32 length = name_field(peer, name);
        writer.write(peer, 64);
        writer.write(length, 6);
        for (u32 i = 0; i < length; ++i)
            writer.write(u8(name[i]), 8);
    }
    // A message that did not fit is not sent in part.
    if (writer.overflow) return false;
    return transport->send_reliable(server_id, message, header + writer.finish());
}

// Unlike the reservation, this message is byte aligned: the header, one length byte, then the name
// with its zero. "Ann" adds 1 + 4 bytes after the header.
bool SteamGameServerLobby::send_join() {
    ISteamUser *user = SteamUser();
    char name[NAME_FIELD_SIZE];
    const u32 length = name_field(user ? user->GetSteamID() : 0, name);
    u8 message[LARGE_BUFFER];
    u32 n = write_header(message, JOIN);
    message[n++] = u8(length);
    memcpy(message + n, name, length);
    return transport->send_reliable(server_id, message, n + length);
}

bool SteamGameServerLobby::send_challenge_response() {
    u8 message[CHALLENGE_RESPONSE_BUFFER];
    u32 n = write_header(message, CHALLENGE_RESPONSE);
    // The cast loses nothing, as update_challenge keeps only results of at most 255 bytes.
    message[n++] = u8(challenge_response.size);
    if (challenge_response.size) memcpy(message + n, challenge_response.data, challenge_response.size);
    return transport->send_reliable(server_id, message, n + challenge_response.size);
}

bool SteamGameServerLobby::on_datagram(PeerId sender, const u8 *bytes, u32 size, void *lobby) {
    return static_cast<SteamGameServerLobby *>(lobby)->handle(sender, bytes, size);
}

// True takes the datagram out of the stream, false leaves it for the game's own traffic.
bool SteamGameServerLobby::handle(PeerId sender, const u8 *bytes, u32 size) {
    const bool lobby_message = is_lobby_message(bytes, size);
    // Lobby messages from anyone but the server are swallowed without being read, and so is every
    // lobby message that arrives before the server's id is known.
    if (sender != server_id || server_id == 0) return lobby_message;
    if (state == FAILED) return true;
    if (state == JOINED) {
        // After joining, ordinary game data from the server must pass through; only lobby messages
        // stop here.
        if (!lobby_message) return false;
        if (size > MARKER_SIZE && bytes[MARKER_SIZE] == SERVER_PEERS)
            handle_server_peers(bytes + HEADER_SIZE, size - HEADER_SIZE);
        return true;
    }
    // While reserving or joining, the server's other data is dropped. In RESERVED it is let
    // through.
    if (!lobby_message) return state != RESERVED;
    // A marker with no type byte after it is malformed. Stopping it here guarantees that the
    // handlers below can read message[0].
    if (size == MARKER_SIZE) {
        steam_logf(LOG_WARNING, LOBBY_CHANNEL, "Broken lobby message from %llx", llx(server_id));
        fail_broken(INVALID);
        return true;
    }
    // In RESERVED neither branch applies, so a late lobby message is consumed with no effect.
    if (state == RESERVING)
        handle_reserving(bytes + MARKER_SIZE, size - MARKER_SIZE);
    else if (state == JOINING)
        handle_joining(bytes + MARKER_SIZE, size - MARKER_SIZE);
    return true;
}

void SteamGameServerLobby::handle_reserving(const u8 *message, u32 size) {
    switch (message[0]) {
    case RESERVATION_ACCEPTED:
        steam_logf(LOG_INFO, LOBBY_CHANNEL, "Game server reservation was accepted by %llx", llx(server_id));
        state = RESERVED;
        go(RESERVED_IDLE);
        return;
    case SERVER_FULL:
        steam_logf(LOG_WARNING, LOBBY_CHANNEL,
                   "Game server reservation was denied by %llx because the server is full", llx(server_id));
        fail(SERVER_IS_FULL);
        return;
    case CHALLENGE:
        handle_challenge(message + 1, size - 1);
        return;
    // Unknown types change neither state nor step, so the running time limit still applies.
    default:
        return;
    }
}

// The body is a 4-byte big-endian iteration count, a size byte with the challenge data, then a
// size byte with the salt. With 16 bytes of data and 8 of salt that makes 4 + 1 + 16 + 1 + 8 = 30
// bytes.
void SteamGameServerLobby::handle_challenge(const u8 *body, u32 size) {
    steam_logf(LOG_INFO, LOBBY_CHANNEL, "Received challenge from %llx", llx(server_id));
    ByteReader reader(body, size);
    const u32 iterations = reader.read_u32_be();
    const u8 data_size = reader.read_u8();
    const u8 *data = reader.take(data_size);
    const u8 salt_size = reader.read_u8();
    const u8 *salt = reader.take(salt_size);
    if (reader.error) {
        steam_logf(LOG_WARNING, LOBBY_CHANNEL, "Broken challenge was detected from %llx", llx(server_id));
        fail_broken(INVALID);
        return;
    }
    // The server chooses the count and this machine does the work, so the limit bounds how long a
    // challenge can occupy the worker.
    if (iterations > crypto::MAX_REMOTE_PBKDF2_ITERATIONS) {
        steam_logf(LOG_WARNING, LOBBY_CHANNEL,
                   "Challenge from %llx asks for %u iterations, above the limit of %u", llx(server_id),
                   unsigned(iterations), unsigned(crypto::MAX_REMOTE_PBKDF2_ITERATIONS));
        fail_broken(INVALID);
        return;
    }
    // The message was well formed, so this is a refusal and not a broken connection.
    if (!password_key.given) {
        steam_logf(LOG_WARNING, LOBBY_CHANNEL, "Challenge from %llx but no password was set.",
                   llx(server_id));
        fail(REJECTED);
        return;
    }
    AsyncFunction *worker = async_function_globals::instance;
    if (!password_key.bytes.size || !worker) {
        // The password could not be hashed, or nothing can compute the answer.
        steam_logf(LOG_ERROR, LOBBY_CHANNEL, "Failed to encrypt challenge.");
        fail(NONE);
        return;
    }
    // A second challenge replaces the first.
    cancel_challenge_job();
    // The worker frees the job after this lobby may be gone: it comes from the process's heap.
    Allocator &a = memory_globals::default_allocator();
    crypto::ChallengeJob *job = make_new<crypto::ChallengeJob>(a);
    job->allocator = &a;
    job->iterations = iterations;
    job->success = 0;
    // Password, salt and data are copied because the job runs after this call has returned and the
    // datagram's bytes are no longer available.
    job->password = crypto::copy_bytes(a, password_key.bytes);
    job->salt = crypto::copy_bytes(a, {const_cast<u8 *>(salt), salt_size});
    job->key = {nullptr, 0};
    job->challenge_data = crypto::copy_bytes(a, {const_cast<u8 *>(data), data_size});
    job->result = {nullptr, 0};
    steam_logf(LOG_INFO, LOBBY_CHANNEL, "Calculating result of challenge from %llx", llx(server_id));
    // The third argument is the function that releases the job, so nothing here frees it after
    // this point.
    challenge_job = worker->submit(crypto::compute_challenge_result, job, crypto::free_challenge_job);
    challenge_job_pending = 1;
    go(COMPUTE_CHALLENGE);
}

// Only join answers count in this state; a challenge or reservation answer that arrives late falls
// to the default and is ignored.
void SteamGameServerLobby::handle_joining(const u8 *message, u32 size) {
    switch (message[0]) {
    case JOIN_ACCEPTED:
        handle_join_accepted(message + 1, size - 1);
        return;
    case JOIN_REJECTED:
        steam_logf(LOG_INFO, LOBBY_CHANNEL, "Game server %llx rejected the join request.", llx(server_id));
        fail(REJECTED);
        return;
    case SERVER_FULL:
        steam_logf(LOG_INFO, LOBBY_CHANNEL, "Game server %llx is full.", llx(server_id));
        fail(SERVER_IS_FULL);
        return;
    default:
        return;
    }
}

void SteamGameServerLobby::handle_join_accepted(const u8 *body, u32 size) {
    steam_logf(LOG_INFO, LOBBY_CHANNEL, "Game server join accepted by %llx", llx(server_id));
    ByteReader reader(body, size);
    // The three texts are fixed-size fields of 256, 64 and 32 bytes in this order, so a body under
    // 352 bytes is broken.
    read_text(reader, game_description, sizeof game_description);
    read_text(reader, server_name, sizeof server_name);
    read_text(reader, server_version, sizeof server_version);
    if (reader.error) {
        steam_logf(LOG_WARNING, LOBBY_CHANNEL, "Broken join accept message from %llx", llx(server_id));
        fail_broken(INVALID);
        return;
    }
    state = JOINED;
    go(FINISHED);
    P2PSessionState_t session = {};
    // The session knows the address and port really in use. Without it the address given at
    // construction stays and the connection port remains 0.
    if (transport->session_state(server_id, session)) {
        address = session.remote_ip;
        connection_port = session.remote_port;
    }
    ISteamMatchmaking *matchmaking = SteamMatchmaking();
    ISteamUtils *utils = SteamUtils();
    if (matchmaking && utils)
        matchmaking->AddFavoriteGame(utils->GetAppID(), address, connection_port, query_port,
                                     FAVORITE_FLAG_HISTORY, u32(time(nullptr)));
    // Asks at once, so that the first data does not wait for the 30 second countdown.
    if (auto_update_data) request_data();
}

void SteamGameServerLobby::handle_server_peers(const u8 *body, u32 size) {
    ByteReader reader(body, size);
    const u32 count = reader.read_u16_be();
    // Checked before the old list is touched: 3 ids need 24 bytes, so with 20 remaining the
    // message is refused and server_peers stays as it was.
    if (reader.error || u64(count) * 8 > reader.remaining()) {
        steam_logf(LOG_WARNING, LOBBY_CHANNEL, "Broken server list from %llx", llx(server_id));
        fail_broken(INVALID);
        return;
    }
    // Each message carries the whole list. The old one is kept only to tell which ids are new.
    Array<PeerId> previous(*allocator);
    previous = server_peers;
    server_peers.clear();
    for (u32 i = 0; i < count; ++i) {
        const PeerId id = reader.read_u64_be();
        bool seen = false;
        for (PeerId p : server_peers)
            seen |= p == id;
        // A repeated id keeps its first place and is added once.
        if (seen) continue;
        server_peers.push_back(id);
        bool known = false;
        for (PeerId p : previous)
            known |= p == id;
        if (known) continue;
        // The true asks for the name only, without the avatar, and the request is made only for
        // ids absent from the previous list.
        if (ISteamFriends *friends = SteamFriends()) friends->RequestUserInformation(id, true);
    }
}

} // namespace tarrowen
