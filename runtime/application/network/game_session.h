#pragma once

#include "application/network/connection.h"
#include "application/network/game_session_common.h"
#include "application/network/network_backend.h"
#include "application/network/packet_data_provider.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class ConnectionManager;
class JobManager;
class PriorityBuffer;

// Where replicated game objects join a session frame. The session runs without them: each hook
// does nothing, and there is no object left to create for a peer.
class GameSessionObjectHooks {
public:
    virtual ~GameSessionObjectHooks() {}
    // Before anything is received: owned objects step and due replication runs.
    virtual void before_receive(float /*dt*/) {}
    // After receiving: interpolation of remote objects.
    virtual void after_receive(float /*dt*/) {}
    // A peer joined the list: queue creation of what it should hold.
    virtual void peer_added(PeerId /*peer*/) {}
    // Whether the peer still lacks the creation of a replicated object.
    virtual bool creations_pending(PeerId /*peer*/) { return false; }
};

struct GameSessionPeer {
    PeerId id;
    u32 index; // 0 to 63, unique within the session
    u8 wants_to_leave;
    u8 synchronizing;
    float last_report_time;     // session clock of own last report about this peer
    PriorityBuffer *unreliable; // made at the first unreliable send
};

struct ConnectionErrorReport {
    PeerId reporter;
    PeerId reported;
    float time;
};

// One peer's side of a multiplayer session: the peers with their host, the session messages that
// keep them in step, and the unreliable messages that connections pull into their datagrams.
//
// Everything runs on the main thread, except the provider calls, which connections make from
// transmit jobs while the main thread waits.
class GameSession : public PacketDataProvider {
public:
    enum : u32 {
        MAX_PEER_INDICES = 64,
        MAX_PEERS = 63, // 6 bits of count in the peers message
        MESSAGE_BUFFER_SIZE = 1200,
        MAX_REPORTS = 64,
    };

    // `id_to_type` is the network object's; the session records into it and clears it on reset.
    // Allocators are children of `parent` (the default allocator when null).
    GameSession(ConnectionManager &manager, JobManager *jobs, const NetworkConfig &config, PeerId own,
                GameObjectIdTypeMap &id_to_type, Allocator *parent = nullptr);
    ~GameSession() override;
    GameSession(const GameSession &) = delete;
    GameSession &operator=(const GameSession &) = delete;

    const NetworkConfig &config() const { return *_config; }
    void make_game_session_host();
    void shutdown_game_session_host();
    bool host_error();
    void migrate_game_session_host();
    void disconnect_from_host() { _disconnect_requested = 1; }
    void add_peer(PeerId peer);
    void remove_peer(PeerId peer, const ObjectEventHandler &handler);
    void leave();
    PeerId own_peer_id() const { return _own; }
    u32 num_peers() const { return _peers.size(); }
    PeerId peer(u32 position) const { return _peers[position].id; }
    bool in_session(PeerId peer) const { return find_peer(peer) >= 0; }
    bool in_session() const { return _host != 0 && in_session(_own); }
    u32 game_session_id() const { return _session_id; }
    PeerId game_session_host() const { return _host; }
    bool is_synchronizing(PeerId peer) const;
    u32 broken_connection(PeerId *out, u32 capacity);
    u32 wants_to_leave(PeerId *out, u32 capacity) const;
    void collect_peers(PeerSet &set) const;
    void send_message(PeerId peer, const void *bytes, u32 size, bool reliable, float priority);
    void update_receive(float dt, const MessageHandler &messages, const ObjectEventHandler &events);
    void update_transmit();

    // Walks one received range (the connection manager's stream handler).
    void receive_stream(PeerId sender, u32 packet_id, const u8 *data, u32 size, float transit_delay);
    // The stream-contents report the connection layer is handed.
    void log_stream_contents(PeerId sender, const u8 *data, u32 size);
    // Hands one RPC body to the message handler in force.
    const u8 *dispatch_message(PeerId sender, const u8 *body, u32 left);
    // The same with the session's address as the user word, for code that takes a plain routine.
    static const u8 *message_callback(void *session, PeerId sender, const u8 *body, u32 left);

    // PacketDataProvider: no object updates yet, unreliable messages only.
    PacketUpdateList *build_update_list(Allocator &temporary, PeerId peer) override;
    bool has_data(PacketUpdateList *list, PeerId peer) override;
    u32 write_packet_data(PeerId peer, PacketUpdateList *list, u32 packet_id, u8 *out, u32 capacity) override;
    void drop_unreliable(PeerId peer) override;

    void set_object_hooks(GameSessionObjectHooks *hooks) { _objects = hooks ? hooks : &_no_objects; }
    bool active() const { return _active != 0; }
    float clock() const { return _clock; }
    u32 own_peer_index() const { return _own_index; }
    u32 free_peer_index_count() const { return _free_count; }
    u32 free_peer_index(u32 i) const { return _free_indices[(_free_head + i) % RING_SIZE]; }
    u32 report_count() const { return _report_count; }
    // For the object layer.
    JobManager *jobs() const { return _jobs; }
    Allocator &objects_allocator() { return _objects_allocator; }
    u32 object_type_bits() const { return _object_type_bits; }

    // The id generator is shared by every session of the process; tests start it afresh.
    static void reset_id_generator();

private:
    enum : u32 { RING_SIZE = MAX_PEER_INDICES + 1, NOT_FOUND = ~0u };
    struct EarlyMessages;

    i32 find_peer(PeerId peer) const;
    bool is_host() const { return _host == _own; }
    void push_free_index(u32 index);
    u32 pop_free_index();
    void refill_free_indices();
    void send_reliable(PeerId peer, const u8 *bytes, u32 size);
    void send_type_byte(PeerId peer, u8 type);
    void send_peers_message(PeerId except);
    void free_peer(GameSessionPeer &p);
    void raise(u32 object_id, u32 event, PeerId peer);
    void end_locally();
    void reset();
    void report_broken_connections();
    void sync_check();

    // The stream walk and its parts (game_session_stream.cpp).
    bool receive_peers(PeerId sender, BitReader &reader);
    bool receive_connection_error(PeerId sender, BitReader &reader);
    void hold_early_message(PeerId sender, u32 packet_id, const u8 *bytes, u32 size);
    void replay_early_messages(PeerId sender);
    void expire_early_messages();
    EarlyMessages *find_early(PeerId sender);
    void drop_early(u32 position);
    static void on_stream(void *context, PeerId peer, u32 packet_id, const u8 *bytes, u32 size, float delay);
    static void on_report(void *context, PeerId peer, const u8 *bytes, u32 size);

    ConnectionManager *_manager;
    const NetworkConfig *_config;
    PeerId _own;
    ChildAllocator _allocator;
    ChildAllocator _objects_allocator;
    u8 _active;
    u8 _disconnect_requested;
    u8 _provider_registered;
    PeerId _host;
    Array<GameSessionPeer> _peers;
    u32 _own_index;
    u8 _message[MESSAGE_BUFFER_SIZE];
    u64 _last_reading;
    float _clock;
    Array<MessageHandler> _message_handlers;
    Array<ObjectEventHandler> _event_handlers;
    GameObjectIdTypeMap *_id_to_type;
    JobManager *_jobs;
    u8 _free_indices[RING_SIZE];
    u32 _free_head, _free_count;
    u32 _object_type_bits;
    u32 _report_count;
    ConnectionErrorReport _reports[MAX_REPORTS];
    u32 _session_id;
    // Senders not yet in the list, in order of their first message.
    Array<EarlyMessages *> _early;
    GameSessionObjectHooks _no_objects;
    GameSessionObjectHooks *_objects;
    StreamReport _report;
};

} // namespace tarrowen
