// The voice stream with the joined rooms' members: capture into the ring, per-peer send windows
// with cumulative acknowledgements, receive windows and the sound thread's pull.
#include "application/network/bit_stream.h"
#include "foundation/utility/log.h"
#include "steam/network/steam_transport.h"
#include "steam/voip/steam_voip.h"
#include "steamlo/steam_entry_points.h"
#include "steamlo/steam_networking.h"
#include "steamlo/steam_user.h"

#include <cstdio>
#include <cstring>

namespace tarrowen {

namespace {

// With `any` false, being listed in some joined room is enough and `flag` is ignored; with it
// true, a room must also have the flag set for that peer. A client's own entry does not count, so
// no stream is kept with ourselves.
bool wants_peer(const Array<SteamVoipClient *> &joined, PeerId peer, u8 ClientMember::*flag, bool any) {
    for (const SteamVoipClient *client : joined)
        for (const ClientMember &m : client->members)
            if (m.peer == peer && m.peer != client->own_peer && (!any || m.*flag)) return true;
    return false;
}

void empty_slot(VoiceReceiveWindow::Slot &slot) {
    slot.size = 0;
    slot.read_offset = 0;
    slot.present = 0;
}

} // namespace

// The result goes out as a cumulative ack: begin 5 and end 8 with 5 and 7 present gives 6. Packets
// that begin has moved past count as acknowledged even if they never came, so the sender stops
// repeating them.
u32 voip_our_ack(const VoiceReceiveWindow &w) {
    for (u32 s = w.begin; s < w.end; ++s)
        if (!w.slots[s & 15].present) return s;
    return w.end;
}

VoipPeer *SteamVoip::find_peer(PeerId peer) {
    const u32 i = peers.find(peer);
    return i == HASH_MAP_END ? nullptr : peers.entries[i].value;
}

void SteamVoip::sync_peers() {
    // Records of peers no joined room lists any more go; a returning peer starts afresh.
    Array<PeerId> gone(allocator);
    // The keys are collected first, because removing an entry would disturb the walk over the map.
    for (auto &entry : peers)
        if (!wants_peer(joined_rooms, entry.key, &ClientMember::send_to, false)) gone.push_back(entry.key);
    for (PeerId peer : gone) {
        make_delete(allocator, find_peer(peer));
        peers.remove(peer);
    }
    for (const SteamVoipClient *client : joined_rooms)
        for (const ClientMember &m : client->members) {
            // One record serves a peer however many joined rooms list it, and an existing record
            // keeps its windows.
            if (m.peer == client->own_peer || find_peer(m.peer)) continue;
            VoipPeer *record = make_new<VoipPeer>(allocator);
            peers[m.peer] = record;
        }
    for (auto &entry : peers) {
        VoipPeer &p = *entry.value;
        const bool sending = wants_peer(joined_rooms, entry.key, &ClientMember::send_to, true);
        const bool receiving = wants_peer(joined_rooms, entry.key, &ClientMember::receive_from, true);
        // Tested before `enabled` is overwritten: on a switch from off to on, the zero makes
        // send_voice start again at the newest captured packet, not at speech recorded while
        // sending was off.
        if (!p.send.enabled && sending) p.send.last_queued = 0;
        p.send.enabled = sending;
        p.receive.enabled = receiving;
    }
}

void SteamVoip::capture() {
    ISteamUser *user = SteamUser();
    if (!user) return;
    VoiceCaptureRing &ring = capture_ring;
    VoiceCaptureRing::Slot &slot = ring.slots[ring.end & 15];
    u32 written = 0;
    const EVoiceResult result = user->GetVoice(true, slot.voice, VOIP_VOICE_BYTES, &written, false, nullptr,
                                               0, nullptr, VOIP_SAMPLE_RATE);
    // Without a good result neither end moves, so no sequence number is used up.
    if (result != k_EVoiceResultOK || written > VOIP_VOICE_BYTES) return;
    // A full ring gives up its oldest packet: with begin 1 and end 17, packet 17 takes slot 1 and
    // begin becomes 2.
    if (ring.end - ring.begin == VOIP_WINDOW) ring.begin += 1;
    slot.length = written;
    ring.end += 1;
}

namespace {

bool send_voice_data(SteamVoip &voip, PeerId peer, VoipPeer &p, u32 s) {
    VoiceCaptureRing &ring = voip.capture_ring;
    if (s < ring.begin || s >= ring.end || !voip.networking) return false;
    VoiceCaptureRing::Slot &slot = ring.slots[s & 15];
    // Nine bytes: one for the leading bit and the type, four for the ack, four for the sequence.
    // They are rewritten for each send because the ack differs by peer and over time.
    BitWriter w(slot.header, VOIP_DATA_HEADER);
    w.write_bits(1, 1);
    w.write_bits(VOIP_VOICE_DATA, 3);
    w.flush();
    w.write_u32(voip_our_ack(p.receive));
    w.write_u32(s);
    if (!voip.networking->SendP2PPacket(peer, slot.header, VOIP_DATA_HEADER + slot.length,
                                        k_EP2PSendUnreliableNoDelay, SteamTransport::CHANNEL_VOICE))
        return false;
    // Voice carries the ack too, so both timers restart. A failed send leaves them alone, and the
    // next send_voice tries again.
    p.send.resend_timers[s & 15] = 0.0f;
    p.send.ack_timer = 0.0f;
    return true;
}

} // namespace

void SteamVoip::send_voice(float dt) {
    for (auto &entry : peers) {
        const PeerId peer = entry.key;
        VoipPeer &p = *entry.value;
        VoiceSendWindow &w = p.send;
        if (w.enabled) {
            if (w.last_queued == 0) w.last_queued = w.begin = w.end = capture_ring.end - 1;
            while (capture_ring.end - 1 > w.last_queued) {
                if (w.end - w.begin == VOIP_WINDOW) w.begin += 1;
                // Negative marks a packet not sent yet, which goes out without waiting; a
                // successful send sets the timer to 0.
                w.resend_timers[w.end & 15] = -1.0f;
                w.end += 1;
                w.last_queued += 1;
            }
            for (u32 s = w.begin; s < w.end; ++s) {
                float &t = w.resend_timers[s & 15];
                if (t < 0.0f) {
                    send_voice_data(*this, peer, p, s);
                } else if (s >= p.receive.peer_ack) {
                    // Packets below the peer's ack are skipped; the others age. With dt 0.05 the
                    // timer reaches 0.15 on the third step, passes 0.12 and the packet is
                    // repeated.
                    t += dt;
                    if (t > 0.12f) send_voice_data(*this, peer, p, s);
                }
            }
        }
        // Runs even when sending is off, so a peer we only listen to still gets acks. While voice
        // flows, it keeps resetting this timer and no separate ack is needed.
        w.ack_timer += dt;
        if (w.ack_timer > 0.06f && networking) {
            u8 buffer[8];
            BitWriter m(buffer, sizeof buffer);
            m.write_bits(1, 1);
            m.write_bits(VOIP_VOICE_ACK, 3);
            m.flush();
            m.write_u32(voip_our_ack(p.receive));
            if (networking->SendP2PPacket(peer, buffer, m.size(), k_EP2PSendUnreliableNoDelay,
                                          SteamTransport::CHANNEL_VOICE))
                w.ack_timer = 0.0f;
        }
    }
}

void SteamVoip::on_voice_ack(PeerId sender, u32 ack) {
    VoipPeer *p = find_peer(sender);
    // Datagrams are unreliable and may arrive out of order, so a lower, older ack is ignored.
    if (p && ack > p->receive.peer_ack) p->receive.peer_ack = ack;
}

void SteamVoip::on_voice_data(PeerId sender, u32 ack, u32 s, const u8 *data, u32 size) {
    VoipPeer *p = find_peer(sender);
    if (!p) return;
    VoiceReceiveWindow &w = p->receive;
    if (ack > w.peer_ack) w.peer_ack = ack;
    // The window's end is one past the newest packet: the last sequence number would wrap it (and
    // the walk up to it would never end).
    if (s < w.begin || s == UINT32_MAX) return;
    // A far jump restarts the window instead of walking to it: with end 20, packet 37 gives begin
    // 37 and end 38, while 36 is still reached step by step. The sum is 64-bit so that it cannot
    // wrap.
    if (u64(s) > u64(w.end) + VOIP_WINDOW) {
        for (VoiceReceiveWindow::Slot &slot : w.slots)
            empty_slot(slot);
        w.begin = s;
        w.end = s + 1;
    } else {
        while (s >= w.end) {
            if (w.end - w.begin == VOIP_WINDOW) w.begin += 1;
            empty_slot(w.slots[w.end & 15]);
            w.end += 1;
        }
    }
    if (!w.enabled) return;
    VoiceReceiveWindow::Slot &slot = w.slots[s & 15];
    // A repeated packet may arrive twice; storing it again would reset read_offset and play its
    // start once more.
    if (slot.present) return;
    empty_slot(slot);
    if (size > VOIP_VOICE_BYTES) return;
    if (size) memcpy(slot.data, data, size);
    slot.size = size;
    slot.read_offset = 0;
    slot.present = 1;
}

namespace {

// The PCM left of packet s, up to `want` bytes; null when there is none.
const u8 *decoded_pcm(VoiceReceiveWindow &w, u32 s, u32 want, u32 &n) {
    n = 0;
    // Reading packet s gives up everything before it, which also moves our ack past packets that
    // never arrived.
    while (s > w.begin && s < w.end) {
        empty_slot(w.slots[w.begin & 15]);
        w.begin += 1;
    }
    if (s < w.begin || s >= w.end || !w.slots[s & 15].present) return nullptr;
    VoiceReceiveWindow::Slot &slot = w.slots[s & 15];
    // A packet is decoded once and handed out over several calls. Windows begin at 1 or above, so
    // the initial 0 matches no packet. The number is set before decoding, so a failed packet is
    // not tried again.
    if (w.decoded_sequence != s) {
        w.decoded_sequence = s;
        w.decoded_bytes = 0;
        ISteamUser *user = SteamUser();
        const EVoiceResult result = user ? user->DecompressVoice(slot.data, slot.size, w.pcm, VOIP_PCM_BYTES,
                                                                 &w.decoded_bytes, VOIP_SAMPLE_RATE)
                                         : k_EVoiceResultNotInitialized;
        if (result != k_EVoiceResultOK) {
            w.decoded_bytes = 0;
            char line[64];
            snprintf(line, sizeof line, "Failed to decompress voice: %d", int(result));
            logging::log_error("SteamVoip", line);
            return nullptr;
        }
    }
    if (slot.read_offset >= w.decoded_bytes) return nullptr;
    n = w.decoded_bytes - slot.read_offset;
    // With 1000 bytes decoded and 600 already read, a request for 512 gets the remaining 400; the
    // next call returns null and the reader moves on.
    if (n > want) n = want;
    const u8 *at = w.pcm + slot.read_offset;
    slot.read_offset += n;
    return at;
}

} // namespace

u32 SteamVoip::read_voice_samples(u32 playing_id, void *out, u32 capacity) {
    ClientMember *member = nullptr;
    VoipPeer *record = nullptr;
    for (SteamVoipClient *client : joined_rooms) {
        for (ClientMember &m : client->members)
            if (m.playing_id == playing_id && playing_id != 0 && (record = find_peer(m.peer))) {
                member = &m;
                break;
            }
        if (member) break;
    }
    if (!member) return 0;
    VoiceReceiveWindow &w = record->receive;
    // A reader the window has overtaken jumps to the first packet present. If there is none it
    // stays behind, and the loop below stops at once.
    if (member->read_sequence < w.begin)
        for (u32 s = w.begin; s < w.end; ++s)
            if (w.slots[s & 15].present) {
                member->read_sequence = s;
                break;
            }
    u8 *to = static_cast<u8 *>(out);
    u32 written = 0;
    while (written < capacity) {
        const u32 s = member->read_sequence;
        if (s < w.begin || s >= w.end) break;
        // A member that was idle too long must buffer again before it is heard. The pass that ends
        // buffering does not test idle_timer, and reading then resets it; otherwise the old idle
        // time would start the wait anew.
        if (member->buffering) {
            if (member->buffer_timer <= 0.0f) break;
            member->buffering = 0;
        } else if (member->idle_timer >= 1.0f) {
            member->buffering = 1;
            member->buffer_timer = 0.0f;
            break;
        }
        u32 n = 0;
        const u8 *pcm = decoded_pcm(w, s, capacity - written, n);
        if (!pcm) {
            // Missing, used up or undecodable: the next packet follows directly, with no silence
            // put in its place.
            member->read_sequence += 1;
        } else {
            memcpy(to + written, pcm, n);
            written += n;
        }
        member->idle_timer = 0.0f;
    }
    // May be less than `capacity`; the rest of `out` is not written.
    return written;
}

} // namespace tarrowen
