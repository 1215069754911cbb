#pragma once

#include "application/network/transport.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tarrowen::test {

// An in-memory network: one transport per peer id, datagrams delivered in order and at once. It
// keeps the transport contract strictly, so that a caller that breaks it fails here: a received
// datagram's bytes are freed by the next receive (AddressSanitizer reports a late read), sends
// above the MTU and to peers that are not on the network fail.
class SimNetwork {
public:
    struct Datagram {
        PeerId from;
        std::vector<u8> bytes;
    };

    class Endpoint : public Transport {
    public:
        Endpoint(SimNetwork &network, PeerId self) : network(network), self(self) {}

        bool can_talk_to(PeerId peer) override { return network.has(peer); }
        bool send(PeerId peer, const u8 *bytes, u32 size) override {
            return network.deliver(self, peer, bytes, size, false);
        }
        bool receive(const u8 *&bytes, u32 &size, PeerId &peer) override {
            return take(inbox, current, bytes, size, peer);
        }
        void open_peer(PeerId peer) override { opened.push_back(peer); }
        void remove_peer(PeerId peer) override { removed.push_back(peer); }
        PacketAuthenticator *create_packet_authenticator(Allocator &allocator, PeerId peer) override {
            return make_authenticator ? make_authenticator(allocator, peer) : nullptr;
        }
        bool send_direct(PeerId peer, const u8 *bytes, u32 size) override {
            return network.deliver(self, peer, bytes, size, true);
        }
        bool receive_direct(const u8 *&bytes, u32 &size, PeerId &peer) override {
            return take(direct_inbox, current_direct, bytes, size, peer);
        }
        void set_send_buffer_size(u32 bytes) override { send_buffer_sizes.push_back(bytes); }
        u32 mtu() override { return network.mtu; }

        SimNetwork &network;
        const PeerId self;
        std::deque<Datagram> inbox, direct_inbox;
        // What the connection layer asked of the transport, in call order.
        std::vector<PeerId> opened, removed;
        std::vector<u32> send_buffer_sizes;
        std::function<PacketAuthenticator *(Allocator &, PeerId)> make_authenticator;
        u64 sent = 0, received = 0;
        bool online = true;

    private:
        bool take(std::deque<Datagram> &queue, std::unique_ptr<u8[]> &held, const u8 *&bytes, u32 &size,
                  PeerId &peer) {
            held.reset();
            if (queue.empty()) return false;
            const Datagram &d = queue.front();
            held.reset(new u8[d.bytes.size() + 1]); // + 1: an empty datagram still gets its own block
            std::copy(d.bytes.begin(), d.bytes.end(), held.get());
            bytes = held.get();
            size = u32(d.bytes.size());
            peer = d.from;
            queue.pop_front();
            ++received;
            return true;
        }

        std::unique_ptr<u8[]> current, current_direct;
    };

    explicit SimNetwork(u32 mtu = 1200) : mtu(mtu) {}

    // The peer's transport, made when first asked for; it lives as long as the network.
    Endpoint &transport(PeerId peer) {
        std::unique_ptr<Endpoint> &e = endpoints[peer];
        if (!e) e = std::make_unique<Endpoint>(*this, peer);
        return *e;
    }
    bool has(PeerId peer) const {
        auto it = endpoints.find(peer);
        return it != endpoints.end() && it->second->online;
    }
    // The peer leaves: sends to it fail from now on. Its transport stays valid.
    void remove(PeerId peer) {
        if (has(peer)) endpoints[peer]->online = false;
    }

    u32 mtu;

private:
    bool deliver(PeerId from, PeerId to, const u8 *bytes, u32 size, bool direct) {
        auto it = endpoints.find(to);
        if (!has(to) || size > mtu) return false;
        (direct ? it->second->direct_inbox : it->second->inbox)
            .push_back({from, std::vector<u8>(bytes, bytes + size)});
        ++transport(from).sent;
        return true;
    }

    std::map<PeerId, std::unique_ptr<Endpoint>> endpoints;
};

} // namespace tarrowen::test
