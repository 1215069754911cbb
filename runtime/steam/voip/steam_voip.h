#pragma once

#include "application/network/transport.h"
#include "foundation/collection/array.h"
#include "foundation/collection/hash_map.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/os/critical_section.h"

class ISteamUser;
class ISteamNetworking;

namespace tarrowen {

class SteamTransport;
class SteamVoip;

// The 3-bit type of every voice datagram (channel 3); 5 to 7 are never sent and are ignored.
enum VoipMessageType : u32 {
    VOIP_MEMBER_LIST = 0,
    VOIP_HOST_KEEPALIVE = 1,
    VOIP_MEMBER_REPORT = 2,
    VOIP_VOICE_ACK = 3,
    VOIP_VOICE_DATA = 4,
};

enum : u32 {
    VOIP_MESSAGE_SIZE = 1200,
    VOIP_MAX_ROOM_MEMBERS = 127, // the list's count has 7 bits
    VOIP_WINDOW = 16,
    VOIP_VOICE_BYTES = 1150,
    VOIP_DATA_HEADER = 9,
    VOIP_PCM_BYTES = 22528,
    VOIP_SAMPLE_RATE = 11025,
};

struct RoomMember {
    PeerId peer;
    u64 reported_hash;
    float list_timer;
    float keepalive_timer;
    float silence;
    u8 alive;
};

// A room this machine hosts; main thread only, not locked.
struct SteamVoipRoom {
    explicit SteamVoipRoom(Allocator &a) : members(a) {}
    SteamVoip *owner = nullptr;
    u64 id = 0;
    Array<RoomMember> members; // ascending by peer
    u64 list_hash = 0;
};

struct ClientMember {
    PeerId peer;
    u32 playing_id;
    u32 read_sequence;
    float buffer_timer;
    float idle_timer;
    u8 buffering;
    u8 send_to;
    u8 receive_from;
};

// This machine's membership in a room some peer hosts.
struct SteamVoipClient {
    explicit SteamVoipClient(Allocator &a) : members(a) {}
    SteamVoip *owner = nullptr;
    u32 *recording_refs = nullptr;
    PeerId host = 0;
    PeerId own_peer = 0;
    u64 room_id = 0;
    Array<ClientMember> members; // ascending by peer; may hold the local peer
    u64 list_hash = 0;
    float report_timer = 0.0f;
    float host_silence = 0.0f;
    u8 host_alive = 1;
    u8 holds_recording = 0;
};

struct VoipEvent {
    enum : u32 { MEMBER_ADDED = 0, MEMBER_REMOVED = 1 };
    u32 kind;
    u64 peer;
    u64 room_id;
    u32 result; // the playing id the callback gives for an added member
};

struct VoipCallback {
    void (*function)(void *context, VoipEvent &event);
    void *context;
};

// The last 16 captured packets; packet s in slot s & 15, its header room in front of the voice so
// that a slot goes out without a copy.
struct VoiceCaptureRing {
    struct Slot {
        u32 length;
        u8 header[VOIP_DATA_HEADER];
        u8 voice[VOIP_VOICE_BYTES];
    };
    u32 begin = 1;
    u32 end = 1;
    Slot slots[VOIP_WINDOW];
};

struct VoiceSendWindow {
    u32 last_queued = 0; // 0: not started
    u32 begin = 1;
    u32 end = 1;
    float ack_timer = 0.0f;
    u8 enabled = 1;
    float resend_timers[VOIP_WINDOW] = {};
};

struct VoiceReceiveWindow {
    struct Slot {
        u32 size;
        u32 read_offset;
        u8 data[VOIP_VOICE_BYTES];
        u8 present;
    };
    u32 begin = 1;
    u32 end = 1;
    u32 peer_ack = 1;
    u8 enabled = 1;
    Slot slots[VOIP_WINDOW] = {};
    u32 decoded_sequence = 0;
    u32 decoded_bytes = 0;
    u8 pcm[VOIP_PCM_BYTES];
};

// The voice stream with one remote member of the joined rooms.
struct VoipPeer {
    VoiceSendWindow send;
    VoiceReceiveWindow receive;
};

// The voice chat service: hosted rooms, joined rooms and the voice stream with their members. One
// per process, made by the Steam layer. The lock is held through `update` (script callbacks
// included) and by the sound thread around `read_voice_samples`.
class SteamVoip {
public:
    // `backing` (the default allocator when null) backs the "voip" allocator.
    explicit SteamVoip(Allocator *backing = nullptr);
    ~SteamVoip();
    SteamVoip(const SteamVoip &) = delete;
    SteamVoip &operator=(const SteamVoip &) = delete;

    u64 create_room();
    void destroy_room(u64 id);
    SteamVoipRoom *find_room(u64 id);
    // False, with an error line, when the room holds the most the wire can carry.
    bool add_member(SteamVoipRoom &room, PeerId peer);
    void remove_member(SteamVoipRoom &room, PeerId peer);

    SteamVoipClient *join_room(PeerId host, PeerId own_peer, u64 room_id);
    void leave_room(SteamVoipClient *client);
    bool is_joined(SteamVoipClient *client);
    void select_out(SteamVoipClient &client, bool on);
    void select_out(SteamVoipClient &client, bool on, PeerId peer);
    void select_in(SteamVoipClient &client, bool on);
    void select_in(SteamVoipClient &client, bool on, PeerId peer);

    // The frame's step; nothing is received or sent without a transport.
    void update(SteamTransport *transport, const VoipCallback &callback);

    // The sound thread's pull, under the lock (`lock_handle`): PCM bytes written.
    u32 read_voice_samples(u32 playing_id, void *out, u32 capacity);
    // What plug-ins lock: its first member is the recursive pthread mutex.
    void *lock_handle() { return &lock; }
    void enter() { os::enter_critical_section(lock); }
    void leave() { os::leave_critical_section(lock); }

    // Steps of `update`, public for the stream's file and the tests.
    void sync_peers();
    void capture();
    void send_voice(float dt);
    void on_voice_ack(PeerId sender, u32 ack);
    void on_voice_data(PeerId sender, u32 ack, u32 sequence, const u8 *data, u32 size);
    void receive(const VoipCallback &callback);
    // One received datagram (outside input): dispatched by its header, or dropped.
    void handle_datagram(PeerId sender, const u8 *bytes, u32 size, const VoipCallback &callback);
    void host_tick(float dt);
    void joined_tick(float dt);
    void apply_member_list(SteamVoipClient &client, const u8 *data, u32 size, const VoipCallback &callback);
    void take_recording(SteamVoipClient &client);
    void release_recording(SteamVoipClient &client);
    VoipPeer *find_peer(PeerId peer);

    ChildAllocator allocator;
    Array<SteamVoipRoom *> rooms;
    Array<SteamVoipClient *> joined_rooms;
    HashMap<PeerId, VoipPeer *> peers;
    os::CriticalSection lock;
    u64 last_counter;
    u32 recording_refs;
    VoiceCaptureRing capture_ring;
    // Set for the length of `update`.
    ISteamNetworking *networking;
};

// The member-list hash: MurmurHash64A over each peer id's eight bytes, seeded by the previous value.
u64 voip_list_hash(const PeerId *peers, u32 count, u32 stride);
// The first sequence of the window whose slot is missing, or its end.
u32 voip_our_ack(const VoiceReceiveWindow &window);

} // namespace tarrowen
