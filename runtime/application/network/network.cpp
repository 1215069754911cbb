/*
 * Ties backend, connection manager, session and owned services together and runs their receive
 * step. Incoming data goes to the session when there is one; otherwise a pre-session walk
 * dispatches RPCs and steps over session messages. After the services have run, the peers still in
 * use are gathered so that the manager can collect the others. Shutdown takes the parts down
 * before the manager they rely on, after which start can be called again.
 */
#include "application/network/network.h"

#include "application/network/connection_manager.h"
#include "application/network/game_session.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

namespace {

const char *const NETWORK_CHANNEL = "Network";

} // namespace

Network::Network(Allocator &parent)
    : config(nullptr), allocator("network", parent), backend(nullptr), transport(nullptr), manager(nullptr),
      session(nullptr), jobs(nullptr), services(allocator), id_to_type(allocator), object_type_bits(0),
      explicit_connections(0), _pre_session_messages{nullptr, nullptr} {}

Network::~Network() {
    shutdown();
}

bool Network::start(NetworkBackend *backend_, const NetworkConfig &config_, JobManager *jobs_) {
    if (manager) return false; // started already; shut down first
    // The manager is made before any member is assigned, so a failure leaves the object as it was.
    // explicit_connections is read here; setting it later does not affect this manager.
    ConnectionManager *m = ConnectionManager::create(
        backend_->transport(), jobs_, config_.reliable_send_buffer_size, config_.reliable_receive_buffer_size,
        explicit_connections, config_.messages.begin(), config_.messages.size(), config_.message_id_bits);
    if (!m) return false;
    backend = backend_;
    // Only the address is kept: the configuration must outlive the session and every pre-session
    // read.
    config = &config_;
    jobs = jobs_;
    transport = &backend_->transport();
    manager = m;
    // The width comes from the highest type index, not the count: 8 types pass 7. With one type or
    // none no bits are needed, and the test keeps 0 - 1 from wrapping.
    object_type_bits = u8(config_.objects.size() > 1 ? bit_length(config_.objects.size() - 1) : 0);
    return true;
}

void Network::update(float dt, const MessageHandler &messages, const ObjectEventHandler &events) {
    if (backend) backend->update(dt, messages, events);
    if (session) {
        session->update_receive(dt, messages, events);
    } else if (manager) {
        // The stream callback carries only a context pointer, so the handler travels through this
        // member. It is cleared after receiving; an RPC walked outside that window finds no
        // handler and counts as broken.
        _pre_session_messages = messages;
        manager->update(dt);
        manager->receive(StreamHandler{&Network::on_pre_session_stream, this}, nullptr);
        _pre_session_messages = {nullptr, nullptr};
    }
    for (u32 i = 0; i < services.size(); ++i)
        services[i]->update(dt);
    if (!manager) return;
    TempAllocator512 scratch;
    // Every user of a peer must add it before collect_garbage runs, since a peer missing from this
    // set is taken as unused.
    PeerSet used(scratch);
    if (session) session->collect_peers(used);
    if (backend) backend->add_peers_in_use(used);
    for (OwnedNetworkService *s : services)
        s->add_peers_in_use(used);
    manager->collect_garbage(used);
}

// Calling this twice is harmless, which the destructor relies on: the services are cleared and the
// pointers null after the first pass.
void Network::shutdown() {
    for (OwnedNetworkService *s : services)
        make_delete(allocator, s);
    services.clear();
    // The session was built on a reference to the manager, so it must go first.
    shutdown_game_session();
    if (manager) {
        manager->flush();
        ConnectionManager::destroy(manager);
    }
    backend = nullptr;
    transport = nullptr;
    manager = nullptr;
    jobs = nullptr;
}

GameSession *Network::create_game_session() {
    if (!backend || !manager || !config) return nullptr;
    // A second call returns the existing session. The allocator here must match the one in
    // shutdown_game_session.
    if (!session)
        session = make_new<GameSession>(memory_globals::default_allocator(), *manager, jobs, *config,
                                        backend->peer_id(), id_to_type);
    return session;
}

void Network::shutdown_game_session() {
    if (session) make_delete(memory_globals::default_allocator(), session);
    session = nullptr;
}

void Network::add_service(OwnedNetworkService *service) {
    services.push_back(service);
}

bool Network::destroy_service(OwnedNetworkService *service) {
    for (u32 i = 0; i < services.size(); ++i) {
        // The pointer is only compared until a match is found, so one already destroyed and
        // removed is never dereferenced.
        if (services[i] != service) continue;
        services.erase(services.begin() + i);
        make_delete(allocator, service);
        return true;
    }
    return false;
}

void Network::on_pre_session_stream(void *context, PeerId peer, u32, const u8 *bytes, u32 size, float) {
    static_cast<Network *>(context)->receive_pre_session(peer, bytes, size);
}

// Messages carry no common length field, so each body must be parsed or skipped exactly to find
// the next type byte. Setting `broken` ends the walk and marks the sender's connection broken; a
// plain return drops the rest of the range without doing so.
void Network::receive_pre_session(PeerId sender, const u8 *data, u32 size) {
    const NetworkConfig &c = *config;
    BitReader reader(data, size);
    const char *broken = nullptr;
    while (reader.remaining() > 0 && !broken) {
        const u32 type = reader.read_bits(8);
        switch (type) {
        case GAME_SESSION_MESSAGE: {
            const MessageHandler &h = _pre_session_messages;
            const u8 *end = reader.start + reader.length;
            const u8 *next =
                h.function ? h.function(h.context, sender, reader.current, reader.remaining()) : nullptr;
            // The handler's result is checked against the range before use, as a position outside
            // it would send the reader into foreign memory.
            if (!next || next < reader.current || next > end) {
                broken = "Got broken RPC message from %llx";
                break;
            }
            reader.current = next;
            // The handler returns a byte position, so bits left over from the previous byte must
            // not leak into the next read.
            reader.bits_left = 0;
            break;
        }
        case GAME_SESSION_CREATE_GAME_OBJECT:
            if (!skip_create_game_object(reader, c, object_type_bits, &id_to_type))
                broken = "Got broken create game object message from %llx";
            break;
        case GAME_SESSION_DESTROY_GAME_OBJECT:
            if (!skip_destroy_game_object(reader))
                broken = "Got broken destroy game object message from %llx";
            break;
        case GAME_SESSION_UPDATE_GAME_OBJECT:
            if (!skip_update_game_object(reader, c, object_type_bits, nullptr, &id_to_type)) {
                // Not the sender's fault when the type of an id is not known here.
                logging::log(LOG_WARNING, NETWORK_CHANNEL,
                             temp_printf("Got broken update game object message from %llx",
                                         (unsigned long long)sender));
                // Without the object's type its length is unknown, so the following messages
                // cannot be located either.
                return;
            }
            break;
        case GAME_SESSION_MIGRATE_GAME_OBJECT:
            if (!skip_migrate_game_object(reader, c, object_type_bits))
                broken = "Got broken migrate game object message from %llx";
            break;
        case GAME_SESSION_PEERS:
            if (!skip_peers(reader)) broken = "Got broken peers message from %llx";
            break;
        case GAME_SESSION_KICKED_OUT:
        case GAME_SESSION_SHUTDOWN:
        case GAME_SESSION_LEAVE:
            // These kinds have nothing skipped after the type byte; the walk goes straight on to
            // the next message.
            break;
        case GAME_SESSION_PEER_CONNECTION_ERROR:
            if (!skip_peer_connection_error(reader)) broken = "Got broken connection error message from %llx";
            break;
        default:
            // Types from GAME_SESSION_INVALID upwards belong to the manager; unhandled ones below
            // it end the walk quietly.
            if (type < GAME_SESSION_INVALID) return;
            manager->handle_section(sender, type, reader, nullptr);
            if (reader.failed()) return; // the section reported it; the connection decides
        }
    }
    if (!broken) return;
    // `broken` serves as the format string, so each text assigned to it must contain exactly one
    // %llx.
    logging::log(LOG_WARNING, NETWORK_CHANNEL, temp_printf(broken, (unsigned long long)sender));
    manager->set_broken(sender);
}

} // namespace tarrowen
