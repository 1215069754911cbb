#pragma once

#include "application/network/transport.h"
#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/os/thread.h"
#include "foundation/thread/mutex.h"

#include <atomic>

class ISteamNetworking;

namespace tarrowen {

class ThreadManager;

// What the script's ping objects offer; the slot order is part of the interface.
class PingInterface {
public:
    virtual ~PingInterface() {}
    virtual void add_peer(PeerId peer) = 0;
    virtual void remove_peer(PeerId peer) = 0;
    // The best recent round trip in seconds; 0 without one.
    virtual float ping(PeerId peer) = 0;
};

// Round trips to a set of peers, measured on a thread of its own over channel 4: every peer gets an
// 8-byte ping {u32 type 0, u32 sequence} every 2 seconds, pings from anyone are answered with a pong
// {1, sequence}, and a pong for the pending sequence becomes a sample. The networking interface is
// the one current at construction.
class SteamPingThread : public PingInterface {
public:
    enum : u32 { SAMPLES = 5, MESSAGE_SIZE = 8, TYPE_PING = 0, TYPE_PONG = 1 };
    static constexpr double INTERVAL = 2.0;

    struct PingPeer {
        PeerId peer;
        double next_ping_time;
        u32 next_sequence;
        double send_time;
        u32 pending_sequence;
        float round_trips[SAMPLES]; // newest first; 0 is a lost ping or no sample
    };

    SteamPingThread(ThreadManager &threads, ISteamNetworking *networking);
    ~SteamPingThread() override;
    SteamPingThread(const SteamPingThread &) = delete;
    SteamPingThread &operator=(const SteamPingThread &) = delete;

    void add_peer(PeerId peer) override;
    void remove_peer(PeerId peer) override;
    float ping(PeerId peer) override;

    // One pass each, at thread time `t`; the thread's loop, open for tests that step time by hand.
    void send_pass(double t);
    void receive_pass(double t);

    ChildAllocator allocator;
    Array<PingPeer> peers;
    Mutex lock;
    ThreadManager *thread_manager;
    os::ThreadHandle thread;
    std::atomic<u8> running;
    ISteamNetworking *networking;
    u32 thread_id;
    std::atomic<u32> passes; // loops run, for whoever waits for one after a change

private:
    static void run(void *self);
    void send_message(PeerId peer, u32 type, u32 sequence);
};

} // namespace tarrowen
