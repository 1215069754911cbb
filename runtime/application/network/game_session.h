#pragma once

#include "application/network/connection.h"
#include "application/network/game_object_callback.h"
#include "application/network/game_object_state.h"
#include "application/network/game_session_common.h"
#include "application/network/network_backend.h"
#include "application/network/packet_data_provider.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/thread/mutex.h"

namespace tarrowen {

class ConnectionManager;
class JobManager;
struct JobKernel;
class PriorityBuffer;
class UnitSynchronizer;

struct GameSessionPeer {
    PeerId id;
    u32 index; // 0 to 63, unique within the session
    u8 wants_to_leave;
    u8 synchronizing;
    float last_report_time;       // session clock of own last report about this peer
    PriorityBuffer *unreliable;   // made at the first unreliable send
    GameObjectPeerState *objects; // one per replicated list position; none for own peer
};

struct ConnectionErrorReport {
    PeerId reporter;
    PeerId reported;
    float time;
};

// One peer's side of a multiplayer session: the peers with their host, the session messages that
// keep them in step, the replicated game objects, and the object updates and unreliable messages
// that connections pull into their datagrams.
//
// Everything runs on the main thread, except the provider calls, which connections make from
// transmit jobs, and the per-object replication cycle, both while the main thread waits.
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

    // Game objects. Ids carry the creating peer's index in bits 10 to 15 and a local id below.
    // GAME_OBJECT_INVALID_ID, with an error, when the type's messages would not fit the message
    // buffer, no local id is free, or the replicated list is full.
    u32 create_game_object(u32 type, const void *values);
    // Callers pass ids of the object table only.
    void *game_object_data(u32 id, u32 &type);
    bool game_object_exists(u32 id) const { return _object_table.find(id) != HASH_MAP_END; }
    bool set_game_object_field(u32 id, u32 field, const void *value);
    void destroy_game_object(u32 id);
    void migrate_game_object(u32 id, PeerId new_owner, const ObjectEventHandler &handler);
    void set_game_object_priority(u32 id, PeerId peer, float multiplier);
    void objects_owned_by(PeerId peer, Array<u32> &out) const;
    bool game_object_owned(u32 id) const { return game_object_owner(id) == _own; }
    PeerId game_object_owner(u32 id) const;
    void set_interpolation_lag_compensation(float seconds) { _lag_compensation = seconds; }
    float interpolation_lag_compensation() const { return _lag_compensation; }
    // Not owned; raised in the order added, after the session's own unit synchronizer.
    void add_game_object_callback(GameObjectCallback *callback) { _callbacks.push_back(callback); }
    UnitSynchronizer *unit_synchronizer() const { return _unit_synchronizer; }

    // Walks one received range (the connection manager's stream handler).
    void receive_stream(PeerId sender, u32 packet_id, const u8 *data, u32 size, float transit_delay);
    // The stream-contents report the connection layer is handed.
    void log_stream_contents(PeerId sender, const u8 *data, u32 size);
    // Hands one RPC body to the message handler in force.
    const u8 *dispatch_message(PeerId sender, const u8 *body, u32 left);
    // The same with the session's address as the user word, for code that takes a plain routine.
    static const u8 *message_callback(void *session, PeerId sender, const u8 *body, u32 left);

    // PacketDataProvider: object updates and unreliable messages.
    PacketUpdateList *build_update_list(Allocator &temporary, PeerId peer) override;
    bool has_data(PacketUpdateList *list, PeerId peer) override;
    u32 write_packet_data(PeerId peer, PacketUpdateList *list, u32 packet_id, u8 *out, u32 capacity) override;
    void drop_unreliable(PeerId peer) override;

    // Replication state, for tests and tools.
    const GameObjectRecord *game_object(u32 id) const;
    const GameObjectPeerState *game_object_state(u32 id, PeerId peer) const;
    u32 replicated_count() const { return _replicated_count; }
    u32 replicated_object(u32 position) const { return _replicated[position]; }
    u32 free_local_id_count() const { return _free_id_count; }
    u32 free_local_id(u32 i) const { return _free_ids[(_free_id_head + i) % ID_RING_SIZE]; }
    const Array<u32> &interpolation_list() const { return _interpolation_list; }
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
    enum : u32 {
        RING_SIZE = MAX_PEER_INDICES + 1,
        ID_RING_SIZE = GAME_OBJECT_LOCAL_IDS + 1,
        NOT_FOUND = ~0u
    };
    struct EarlyMessages;
    // The object table as the stream skippers see it.
    struct ObjectTypes : GameObjectTypeTable {
        const GameSession *session;
        bool type_of(u32 id, u32 &type_index) const override;
    };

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

    // Game objects (game_session_objects.cpp; their messages in game_session_object_messages.cpp).
    bool sends_to(PeerId owner, PeerId peer) const;
    GameObjectRecord *find_object(u32 id);
    const GameObjectRecord *find_object(u32 id) const;
    // The object in the table's slot `slot` when that slot holds `id`, else found by its id.
    const GameObjectRecord *object_at(u32 slot, u32 id) const;
    u32 replicated_position(u32 id) const;
    GameObjectRecord &make_object(u32 id, u32 type, PeerId owner);
    void seed_interpolation(GameObjectRecord &record);
    void free_object(u32 id);
    void discard_object(u32 id); // without recording its type
    GameObjectRecord *read_new_object(u32 id, u32 type, PeerId owner, u16 revision, BitReader &reader);
    void newest_first(PeerId peer, bool owned_by_peer, Array<u32> &ids);
    void append_replicated(u32 id);
    void remove_replicated(u32 position, bool keep_order);
    void take_local_id(u32 local);
    void give_local_id(u32 id);
    void refill_free_ids();
    void raise_object(u32 id, u32 code, PeerId peer);
    void add_object_states(GameSessionPeer &p);
    bool creations_pending(const GameSessionPeer &p) const;
    void destroy_objects_of(PeerId owner);
    void destroy_remote_objects();
    void free_objects();
    void pack_object(const GameObjectRecord &record, u64 mask, BitWriter &writer) const;
    u32 write_create(u32 id, const GameObjectRecord &record);
    u32 write_migrate(u32 id, const GameObjectRecord &record, PeerId new_owner, u16 revision);
    void send_create(u32 position, GameSessionPeer &p);
    void send_create_if_room(u32 position, GameSessionPeer &p);
    void send_destroy(u32 id, const GameObjectRecord &record);
    void write_update(BitWriter &writer, const GameObjectRecord &record, u32 id,
                      const GameObjectPeerState &state) const;
    bool receive_create(PeerId sender, BitReader &reader);
    bool receive_destroy(PeerId sender, BitReader &reader);
    bool receive_update(PeerId sender, u32 packet_id, BitReader &reader, float transit_delay);
    bool receive_migrate(PeerId sender, BitReader &reader);
    bool receive_object_message(u32 type, PeerId sender, u32 packet_id, BitReader &reader, float delay);
    // Per frame (game_session_replication.cpp).
    void replication_step(float dt);
    void peer_cycle(u32 position);
    static void peer_cycle_job(JobKernel *job);
    void interpolation_pass(float dt);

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
    StreamReport _report;
    float _lag_compensation;
    HashMap<u32, GameObjectRecord> _object_table;
    Array<u32> _interpolation_list;
    u32 _replicated[GAME_OBJECT_LOCAL_IDS];
    u32 _replicated_count;
    HashMap<u32, u32> _replicated_index;
    u16 _free_ids[ID_RING_SIZE];
    u32 _free_id_head, _free_id_count;
    Mutex _lock; // creation sends from the replication jobs
    Array<GameObjectCallback *> _callbacks;
    ObjectTypes _object_types;
    UnitSynchronizer *_unit_synchronizer; // id 0, the first callback
};

} // namespace tarrowen
