/*
 * Measures round trips to a list of peers on a dedicated thread. Its loop alternates a sending
 * pass, which notes the pending sequence and send time of each due peer, with a receiving pass,
 * which answers incoming pings and turns a matching pong into a sample. Callers on other threads
 * add and remove peers and ask for the best sample, so one mutex guards the peer list. Destruction
 * clears the running flag and waits for the loop to end before the members go away.
 */
#include "steam/network/steam_ping_thread.h"

#include "foundation/memory/memory_globals.h"
#include "foundation/os/clock.h"
#include "foundation/os/event.h"
#include "foundation/os/process.h"
#include "foundation/thread/thread_manager.h"
#include "steam/network/steam_transport.h"
#include "steamlo/steam_networking.h"

#include <cstring>

namespace tarrowen {

namespace {

// Shifts from the oldest end so that no sample is overwritten before it is copied; the oldest one
// drops out.
void push_sample(SteamPingThread::PingPeer &p, float sample) {
    for (u32 i = SteamPingThread::SAMPLES - 1; i > 0; --i)
        p.round_trips[i] = p.round_trips[i - 1];
    p.round_trips[0] = sample;
}

// Lowest byte first whatever the host's byte order: 258 becomes 2, 1, 0, 0.
void put_u32(u8 *at, u32 v) {
    for (u32 i = 0; i < 4; ++i)
        at[i] = u8(v >> (8 * i));
}

u32 get_u32(const u8 *at) {
    return u32(at[0]) | u32(at[1]) << 8 | u32(at[2]) << 16 | u32(at[3]) << 24;
}

// Thread time in seconds since `start`, from the performance counter.
double elapsed(u64 start) {
    return double(os::performance_counter() - start) / double(os::performance_frequency());
}

} // namespace

SteamPingThread::SteamPingThread(ThreadManager &threads, ISteamNetworking *networking)
    : allocator("ping_thread", memory_globals::default_allocator()), peers(allocator),
      thread_manager(&threads), thread(nullptr), running(1), networking(networking), thread_id(0), passes(0) {
    // Started in the body, once the initializer list has set every member the loop reads.
    thread_id = threads.start_thread("ping_thread", run, this, -1, NO_AFFINITY);
    thread = thread_id ? threads.thread_handle(thread_id) : nullptr;
    if (thread == os::INVALID_THREAD_HANDLE) thread = nullptr;
}

SteamPingThread::~SteamPingThread() {
    running.store(0);
    if (thread) {
        os::wait_for_thread(thread, os::WAIT_INFINITE);
        os::close_thread_handle(thread);
    } else if (thread_id) {
        thread_manager->join(thread_id);
    }
}

void SteamPingThread::add_peer(PeerId peer) {
    ScopedLock guard(lock);
    for (const PingPeer &p : peers)
        if (p.peer == peer) return;
    // A zero next_ping_time makes the new peer due on the very next pass.
    PingPeer p = {};
    p.peer = peer;
    // Sequences start at 1 because a pending_sequence of 0 means that no ping is outstanding.
    p.next_sequence = 1;
    peers.push_back(p);
}

void SteamPingThread::remove_peer(PeerId peer) {
    ScopedLock guard(lock);
    for (u32 i = 0; i < peers.size(); ++i)
        if (peers[i].peer == peer) {
            // The order of peers carries no meaning, so the last one fills the gap.
            peers[i] = peers[peers.size() - 1];
            peers.pop_back();
            return;
        }
}

float SteamPingThread::ping(PeerId peer) {
    ScopedLock guard(lock);
    for (const PingPeer &p : peers) {
        if (p.peer != peer) continue;
        float best = 0.0f;
        // Zeros are skipped, so lost pings don't win as the minimum: {0, 0.08, 0.05, 0, 0} gives
        // 0.05.
        for (float s : p.round_trips)
            if (s != 0.0f && (best == 0.0f || s < best)) best = s;
        return best;
    }
    return 0.0f;
}

void SteamPingThread::send_message(PeerId peer, u32 type, u32 sequence) {
    if (!networking) return;
    u8 message[MESSAGE_SIZE];
    put_u32(message, type);
    put_u32(message + 4, sequence);
    networking->SendP2PPacket(peer, message, MESSAGE_SIZE, k_EP2PSendUnreliable,
                              SteamTransport::CHANNEL_PING);
}

void SteamPingThread::send_pass(double t) {
    ScopedLock guard(lock);
    for (PingPeer &p : peers) {
        if (p.next_ping_time > t) continue;
        if (p.pending_sequence) { // still unanswered: lost
            push_sample(p, 0.0f);
            p.pending_sequence = 0;
        }
        p.send_time = t;
        p.pending_sequence = p.next_sequence++;
        send_message(p.peer, TYPE_PING, p.pending_sequence);
        p.next_ping_time = t + INTERVAL;
    }
}

void SteamPingThread::receive_pass(double t) {
    if (!networking) return;
    ScopedLock guard(lock);
    u8 message[MESSAGE_SIZE];
    u32 size = 0;
    u64 sender = 0;
    while (networking->ReadP2PPacket(message, MESSAGE_SIZE, &size, &sender, SteamTransport::CHANNEL_PING)) {
        if (size < MESSAGE_SIZE) continue; // nothing to read a sequence from
        // The low byte of the type is enough, as put_u32 stores it first and both types fit in it.
        const u8 type = message[0];
        const u32 sequence = get_u32(message + 4);
        if (type == TYPE_PING) {
            send_message(sender, TYPE_PONG, sequence);
        } else if (type == TYPE_PONG) {
            for (PingPeer &p : peers)
                if (p.peer == sender && p.pending_sequence != 0 && p.pending_sequence == sequence) {
                    // Both times come from this thread's clock, so the peer's clock plays no part:
                    // sent at 4.00 and answered at 4.08 gives 0.08.
                    push_sample(p, float(t - p.send_time));
                    // With nothing pending, a duplicate pong is ignored and the next send pass
                    // doesn't count this ping as lost.
                    p.pending_sequence = 0;
                }
        }
    }
}

void SteamPingThread::run(void *self) {
    SteamPingThread &s = *static_cast<SteamPingThread *>(self);
    const u64 start = os::performance_counter();
    while (s.running.load()) {
        s.send_pass(elapsed(start));
        s.receive_pass(elapsed(start));
        s.passes.fetch_add(1);
        os::sleep_milliseconds(1);
    }
}

} // namespace tarrowen
