#pragma once

#include "application/network/network_backend.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/network/socket.h"

namespace tarrowen {

class ConnectionManager;
class LanTransport;

// Where a lobby's datagrams go; by default its own socket. Tests and the fuzz target catch them.
struct LanDatagramSink {
    void (*function)(void *context, const u8 *bytes, u32 size, const NetworkAddress &to);
    void *context;
};

// Players of a local-network game gathered before and while a session runs. One machine hosts, the
// others join by address; the host pushes the member list and the lobby data, every member pushes
// its own member data, and each block is sent again every second until every receiver
// acknowledges the same hash. Members are registered with the LAN transport, so that a session can
// reach them.
class LanLobby : public OwnedNetworkService {
public:
    enum State : i32 { CREATING = 0, JOINING = 1, JOINED = 2, FAILED = 3 };
    // The most member entries one members datagram holds.
    enum : u32 { MAX_MEMBERS = 74, MAX_WATCHERS = 32, MAX_JOINERS = 32, JOIN_RETRIES = 10 };
    // Joiners that have not answered yet from one IPv4 address, at most.
    enum : u32 { MAX_JOINERS_PER_ADDRESS = 4 };
    // Junk read past in one update, at most, before the next update reads on.
    enum : u32 { MAX_DROPPED_PER_UPDATE = 4096 };
    // 255.255.255.255 and the subnets' broadcast addresses.
    enum : u32 { MAX_DISCOVERY_SOCKETS = 5 };

    struct Member {
        PeerId id;
        NetworkAddress lobby;
        u16 transport_port;
        Array<u8> data;
        u64 acked_members, acked_lobby_data, acked_member_data;
    };
    // Asked to join and offered the member list; a member only once it acknowledges that list,
    // so that a request alone (anyone's, from any address) takes no place in the lobby.
    struct Joiner {
        PeerId id;
        NetworkAddress lobby;
        u16 transport_port;
        u64 offered;  // the hash of the members datagram it was sent
        float timer;  // left to answer in
        float resend; // until the member list goes to it again
    };
    struct Watcher {
        NetworkAddress address;
        u64 acked;
        u32 sends;
        float timer; // until the lobby data may go to it again
    };
    struct Channel {
        float timer;
        u8 dirty;
        u8 all_acknowledged;
    };

    // Hosts a lobby on the address and port. The "lan_lobby" allocator is a child of `parent` (the
    // default allocator when null).
    LanLobby(PeerId own, ConnectionManager *manager, LanTransport &transport, u32 bind_address, u16 port,
             u32 max_members, const LanDatagramSink *sink = nullptr, Allocator *parent = nullptr);
    // Joins the lobby at `lobby`.
    LanLobby(PeerId own, ConnectionManager *manager, LanTransport &transport, u32 bind_address,
             u16 local_port, const NetworkAddress &lobby, const LanDatagramSink *sink = nullptr,
             Allocator *parent = nullptr);
    // Leaves: a member tells the host, a host hands the lobby to the next member.
    ~LanLobby() override;
    LanLobby(const LanLobby &) = delete;
    LanLobby &operator=(const LanLobby &) = delete;

    void update(float dt) override;
    void add_peers_in_use(PeerSet &peers) override;

    // One received datagram; the socket read of `update` ends here. False when it does not read as a
    // lobby message for this lobby (junk, broken, or from a sender the kind does not accept).
    bool dispatch(const u8 *bytes, u32 size, const NetworkAddress &source);

    bool is_host() const { return members.size() > 0 && members[0]->id == own; }
    const char *lobby_data(const char *key) const;
    void set_lobby_data(const char *key, const char *value);
    const char *own_data(const char *key) const;
    void set_member_data(const char *key, const char *value);
    // Empty text for a peer that is not a member; null for a missing key.
    const char *member_data(PeerId peer, const char *key) const;
    void set_game_session_host(PeerId peer);
    PeerId lobby_host() const { return members.size() ? members[0]->id : 0; }
    bool set_max_members(u32 n);
    void kick(PeerId peer);
    i32 state_code() const { return state; }
    u16 lobby_port() const { return bound_port; }

    PeerId own;
    ConnectionManager *manager;
    LanTransport *transport;
    ChildAllocator allocator;
    Socket socket;
    // A host bound to one address hears no broadcast on that socket: these hear the discovers.
    Socket discovery_sockets[MAX_DISCOVERY_SOCKETS];
    u32 max_members;
    i32 state;
    PeerId game_session_host;
    Array<u8> data;
    Array<u8> own_member_data;
    u8 buffer[1200];
    float join_timer;
    u32 join_retries;
    NetworkAddress lobby_address;
    Array<Member *> members;
    Array<Joiner> joiners;
    Array<Watcher> watchers;
    Channel member_list_channel, lobby_data_channel, member_data_channel;
    u16 bound_port;

private:
    void open(u32 bind_address, u16 port);
    void open_discovery();
    void receive_discovers(Socket &s);
    bool is_join_request(const u8 *bytes, u32 size) const;
    void send(const u8 *bytes, u32 size, const NetworkAddress &to);
    void send_request_join();
    Member *find_member(PeerId peer) const;
    Member *add_member(PeerId peer, const NetworkAddress &lobby, u16 transport_port);
    void remove_member(PeerId peer);
    u32 write_members(u8 *out) const;
    void send_members();
    void receive_join_request(PeerId peer, u16 transport_port, const NetworkAddress &source);
    void refuse(PeerId peer, const NetworkAddress &source, const char *why);
    bool receive_members_ack(PeerId peer, u64 h, const NetworkAddress &source);
    void offer(Joiner &j);
    void update_joiners(float dt);
    void send_lobby_data();
    void send_lobby_data_to_watchers(float dt);
    void send_member_data();
    u32 send_block(u8 kind, const Array<u8> &block, const NetworkAddress &to);
    bool from_host(const NetworkAddress &source) const;
    // Logs it; returns whether the lobby failed of it.
    bool broken(const NetworkAddress &source, bool fail);
    bool receive_members(const u8 *bytes, u32 size, const NetworkAddress &source);
    void send_ack(u8 kind, u64 hash, const NetworkAddress &to);

    LanDatagramSink _sink;
};

} // namespace tarrowen
