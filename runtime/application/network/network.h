#pragma once

#include "application/network/game_session_common.h"
#include "application/network/network_backend.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class ConnectionManager;
class GameSession;
class JobManager;

// The application's network object: created empty at start-up, filled when the script starts
// networking (a backend with its transport, the configuration and a connection manager), and
// driven by the script's network update once a frame.
class Network {
public:
    explicit Network(Allocator &parent);
    ~Network();
    Network(const Network &) = delete;
    Network &operator=(const Network &) = delete;

    // Takes the backend (allocated from `allocator`) and makes the connection manager over its
    // transport. False, keeping nothing, when the manager cannot be made.
    bool start(NetworkBackend *backend, const NetworkConfig &config, JobManager *jobs);
    // The receive step of a frame.
    void update(float dt, const MessageHandler &messages, const ObjectEventHandler &events);
    // Releases the owned services, the session and the manager (flushed first). The backend is the
    // caller's to destroy afterwards.
    void shutdown();

    // Null without a backend.
    GameSession *create_game_session();
    void shutdown_game_session();

    // The service must come from `allocator`; the network object destroys it at shutdown.
    void add_service(OwnedNetworkService *service);
    // Destroys the service when it is still owned; false when it is not.
    bool destroy_service(OwnedNetworkService *service);

    // Walks one range while there is no session (players in a lobby exchange RPCs).
    void receive_pre_session(PeerId sender, const u8 *data, u32 size);

    const NetworkConfig *config;
    ChildAllocator allocator;
    NetworkBackend *backend;
    Transport *transport;
    ConnectionManager *manager;
    GameSession *session;
    JobManager *jobs;
    Array<OwnedNetworkService *> services;
    GameObjectIdTypeMap id_to_type;
    u8 object_type_bits;
    u8 explicit_connections;

private:
    static void on_pre_session_stream(void *context, PeerId peer, u32 packet_id, const u8 *bytes, u32 size,
                                      float delay);

    MessageHandler _pre_session_messages; // valid during `update` only
};

} // namespace tarrowen
