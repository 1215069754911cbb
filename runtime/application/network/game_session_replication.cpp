// The per-frame side of replication: the owned-object step and per-object peer cycle before
// receiving, the interpolation pass after it, and the object updates connections pull into their
// datagrams.
#include "application/network/connection_manager.h"
#include "application/network/game_session.h"
#include "application/network/interpolation.h"
#include "foundation/thread/job_manager.h"
#include "foundation/utility/priority_buffer.h"

#include <algorithm>
#include <cstring>

namespace tarrowen {

namespace {

// Keeps the order of the rest: dropping 2 from a, b, c, d leaves c, d. n must not exceed the size,
// and the elements are moved as raw bytes, so T must be trivially copyable.
template <typename T> void drop_front(Array<T> &a, u32 n) {
    if (n == 0) return;
    memmove(a.data(), a.data() + n, (a.size() - n) * sizeof(T));
    a.resize(a.size() - n);
}

} // namespace

void GameSession::replication_step(float dt) {
    for (u32 i = 0; i < _callbacks.size(); ++i)
        _callbacks[i]->update_owned(i, dt);
    // Tested after the callbacks, since update_owned may create or destroy objects.
    if (_replicated_count == 0) return;
    if (!_jobs) {
        for (u32 i = 0; i < _replicated_count; ++i)
            peer_cycle(i);
        return;
    }
    // The jobs' create sends must not make endpoints while other jobs look theirs up.
    for (const GameSessionPeer &p : _peers)
        if (p.objects && (_config->topology == NETWORK_TOPOLOGY_MESH || is_host() || p.id == _host))
            _manager->ensure_endpoint(p.id);
    // One item per replicated position. The wait keeps this call from returning while jobs still
    // read the list and the object table.
    JobKernel kernel;
    kernel.item_count = _replicated_count;
    kernel.user_data = u64(reinterpret_cast<uintptr_t>(this));
    kernel.function = &GameSession::peer_cycle_job;
    kernel.name = "server_object_update";
    _jobs->wait(_jobs->run_kernel(kernel, {0, 64, 1}));
}

// A job handles a run of positions: first_item 128 with item_count 64 covers 128 to 191.
void GameSession::peer_cycle_job(JobKernel *job) {
    GameSession *session = reinterpret_cast<GameSession *>(uintptr_t(job->user_data));
    for (u32 i = 0; i < job->item_count; ++i)
        session->peer_cycle(job->first_item + i);
}

// Touches only this position's states, except the create send, which shares the message buffer.
void GameSession::peer_cycle(u32 position) {
    const GameObjectRecord *r = find_object(_replicated[position]);
    if (!r) return;
    for (GameSessionPeer &p : _peers) {
        if (!p.objects || !sends_to(r->owner, p.id)) continue;
        GameObjectPeerState &s = p.objects[position];
        // As long as the status stays at not created, each step tries again. The lock is needed
        // because jobs for other positions may be sending creates at the same time.
        if (s.status == GAME_OBJECT_NOT_CREATED) {
            ScopedLock lock(_lock);
            send_create_if_room(position, p);
            continue;
        }
        if (s.status != GAME_OBJECT_LIVE) {
            const u32 message =
                s.status == GAME_OBJECT_CREATE_SENT ? s.creation_message : s.migration_message;
            // Updates are held back until the message is delivered, as build_update_list takes
            // only live objects.
            if (_manager->message_status(p.id, message) != MESSAGE_DELIVERED) continue;
            s.status = GAME_OBJECT_LIVE;
        }
        for (u32 k = 0; k < GAME_OBJECT_IN_FLIGHT; ++k) {
            if (s.packet_ids[k] == GAME_OBJECT_FREE_SLOT) continue;
            const u32 status = _manager->packet_status(p.id, s.packet_ids[k]);
            if (status == PACKET_ACKNOWLEDGED) {
                // With counters 5 and 7 in flight, an acknowledgement of 7 frees both slots and
                // sets acknowledged to 7, while one of 5 leaves the slot with 7 waiting.
                const u32 counter = s.packet_counters[k];
                s.packet_ids[k] = GAME_OBJECT_FREE_SLOT;
                // Older packets carry nothing the peer lacks now.
                for (u32 j = 0; j < GAME_OBJECT_IN_FLIGHT; ++j)
                    if (s.packet_ids[j] != GAME_OBJECT_FREE_SLOT && s.packet_counters[j] < counter)
                        s.packet_ids[j] = GAME_OBJECT_FREE_SLOT;
                if (counter > s.acknowledged) s.acknowledged = counter;
            } else if (status == PACKET_LOST || status == PACKET_OUT_OF_WINDOW) {
                // Once the slot is free, the lost counter no longer counts as in flight, so
                // build_update_list can list the object again.
                s.packet_ids[k] = GAME_OBJECT_FREE_SLOT;
            }
        }
    }
}

// First drops ids whose object or interpolation is gone, which is what lets the second loop use
// both without a test. Then it evaluates the rest into their fields and hands the list to the
// callbacks.
void GameSession::interpolation_pass(float dt) {
    u32 kept = 0;
    for (u32 id : _interpolation_list) {
        GameObjectRecord *r = find_object(id);
        if (!r) continue;
        if (!r->interpolation) {
            // Cleared with the removal so that the flag keeps matching the list.
            r->in_interpolation_list = 0;
            continue;
        }
        _interpolation_list[kept++] = id;
    }
    _interpolation_list.resize(kept);
    u32 finished = 0;
    for (u32 i = 0; i < _interpolation_list.size(); ++i) {
        GameObjectRecord *r = find_object(_interpolation_list[i]);
        if (!r->interpolation->evaluate(r->fields, _clock, dt)) continue;
        r->in_interpolation_list = 0;
        // Finished ids gather at the front: if only c of a, b, c finishes, the list becomes c, b,
        // a, and dropping one leaves b, a. The order of the list therefore carries no meaning.
        std::swap(_interpolation_list[i], _interpolation_list[finished++]);
    }
    // Finished objects are still in the list here, so callbacks also see their last values; only
    // afterwards are they dropped.
    for (GameObjectCallback *c : _callbacks)
        c->apply_interpolated(_interpolation_list.data(), _interpolation_list.size(), dt);
    drop_front(_interpolation_list, finished);
}

// Lists the live objects whose latest change the peer neither has nor is about to get, most urgent
// first. The list comes from the temporary allocator and is empty, not null, for an unknown peer.
PacketUpdateList *GameSession::build_update_list(Allocator &temporary, PeerId peer) {
    PacketUpdateList *list = make_new<PacketUpdateList>(temporary, temporary);
    list->reserve(GAME_OBJECT_LOCAL_IDS);
    const i32 at = find_peer(peer);
    if (at < 0 || !_peers[u32(at)].objects) return list;
    const GameObjectPeerState *states = _peers[u32(at)].objects;
    for (u32 i = 0; i < _replicated_count; ++i) {
        const u32 slot = _object_table.find(_replicated[i]);
        const GameObjectRecord *r = slot == HASH_MAP_END ? nullptr : &_object_table.entries[slot].value;
        const GameObjectPeerState &s = states[i];
        if (!r || !sends_to(r->owner, peer) || s.status != GAME_OBJECT_LIVE ||
            r->change_counter == s.acknowledged)
            continue;
        // With a change counter of 7 and a packet carrying 7 in flight, the object is skipped
        // until that packet is settled. If the counter reaches 8 meanwhile, it is listed at once.
        bool in_flight = false;
        u32 newest = 0;
        for (u32 k = 0; k < GAME_OBJECT_IN_FLIGHT; ++k) {
            if (s.packet_ids[k] == GAME_OBJECT_FREE_SLOT) continue;
            if (!in_flight || s.packet_counters[k] > newest) newest = s.packet_counters[k];
            in_flight = true;
        }
        if (in_flight && newest == r->change_counter) continue;
        const NetworkObjectDef &object = _config->objects[r->type];
        // Priority grows with the waiting time measured in update_rate units: 0.5 waited at a rate
        // of 0.1 gives 5, times both priority factors. A rate of 0 or less gives priority 0, so
        // the object goes last but is still sent if there is room.
        const float priority = object.update_rate > 0 ? (_clock - s.stale_since) / object.update_rate *
                                                            object.priority * s.priority_multiplier
                                                      : 0.0f;
        PacketUpdateEntry &entry = list->append();
        entry.priority = priority;
        entry.position = i;
        entry.hint = slot;
    }
    std::sort(list->begin(), list->end(),
              [](const PacketUpdateEntry &a, const PacketUpdateEntry &b) { return a.priority > b.priority; });
    return list;
}

// The list may be null, in which case only waiting unreliable messages count.
bool GameSession::has_data(PacketUpdateList *list, PeerId peer) {
    const i32 at = find_peer(peer);
    if (at < 0) return false;
    if (list && !list->empty()) return true;
    const PriorityBuffer *b = _peers[u32(at)].unreliable;
    return b && b->count > 0;
}

// Fills one packet and returns the bytes used. Whatever does not fit stays in the list or the
// message buffer, so the function can be called again with the same list for the next packet.
u32 GameSession::write_packet_data(PeerId peer, PacketUpdateList *list, u32 packet_id, u8 *out,
                                   u32 capacity) {
    const i32 at = find_peer(peer);
    if (at < 0) return 0;
    GameSessionPeer &p = _peers[u32(at)];
    PriorityBuffer *b = p.unreliable;
    u32 written = 0;
    for (u32 k = 0; list && k < list->size(); ++k) {
        const PacketUpdateEntry &e = (*list)[k];
        const PriorityEntry *m = b ? b->highest() : nullptr;
        // At most one message goes ahead of each object, and only with a strictly higher priority.
        // One too large for the remaining space stays in the buffer and does not hold up the
        // object.
        if (m && m->priority > e.priority && m->size <= capacity - written) {
            memcpy(out + written, b->data(*m), m->size);
            written += m->size;
            b->drop_highest();
        }
        if (!p.objects || e.position >= _replicated_count) continue;
        GameObjectPeerState &s = p.objects[e.position];
        // Nothing changes the object table during a transmit, so the slot found when listing holds.
        const GameObjectRecord *r = object_at(e.hint, _replicated[e.position]);
        if (!r || s.status != GAME_OBJECT_LIVE) continue;
        BitWriter w(out + written, capacity - written);
        write_update(w, *r, _replicated[e.position], s);
        // Nothing is recorded for the failed update, and written still marks the end of the last
        // complete item, so the partial bytes are not counted.
        if (w.failed()) {
            // This one leads the next packet.
            drop_front(*list, k);
            return written;
        }
        written += w.size();
        // The waiting time restarts with the send, so an object sent just now ranks behind those
        // still waiting.
        s.stale_since = _clock;
        u32 slot = 0;
        while (slot < GAME_OBJECT_IN_FLIGHT && s.packet_ids[slot] != GAME_OBJECT_FREE_SLOT)
            ++slot;
        // When all slots are taken, the first is reused and the packet it tracked can no longer
        // raise acknowledged.
        if (slot == GAME_OBJECT_IN_FLIGHT) slot = 0;
        s.packet_ids[slot] = packet_id;
        // Stores the counter as it was when sent; peer_cycle takes it over as acknowledged once
        // the packet arrives.
        s.packet_counters[slot] = r->change_counter;
    }
    if (list) list->clear();
    // Leftover space goes to messages strictly by priority: the first that does not fit ends the
    // loop, even if a smaller one waits behind it.
    while (b && b->highest() && b->highest()->size <= capacity - written) {
        const PriorityEntry &e = *b->highest();
        memcpy(out + written, b->data(e), e.size);
        written += e.size;
        b->drop_highest();
    }
    return written;
}

// Discards the waiting messages but keeps the buffer itself; an unknown peer is ignored.
void GameSession::drop_unreliable(PeerId peer) {
    const i32 at = find_peer(peer);
    if (at >= 0 && _peers[u32(at)].unreliable) _peers[u32(at)].unreliable->clear();
}

} // namespace tarrowen
