/*
 * Broadcasts a one-byte discover and, while a refresh runs, gathers the lobbies that answer
 * together with their data. `refresh` empties the list and starts the clock; `update` reads at
 * most one datagram per call and passes it to `dispatch`. A discover reply adds a lobby, and data
 * chunks fill it and are acknowledged. Chunks from an address that is not listed are dropped, so
 * the reply has to arrive first. A process-wide count of socket users is kept here too.
 */
#include "application/network/lan_client.h"

#include "application/network/lan_lobby_data.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/page_allocator.h"
#include "foundation/os/network_adapters.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <atomic>
#include <cerrno>

namespace tarrowen {

using namespace lan_lobby;

namespace {

const float REFRESH_TIME = 3.0f;

// A function-local static is set up on first use, so a client built during static initialization
// elsewhere still finds a live counter.
std::atomic<u32> &users() {
    static std::atomic<u32> count{0};
    return count;
}

} // namespace

u32 socket_users() {
    return users().load();
}

LanLobbyBrowser::LanLobbyBrowser(u32 bind_address, const LanDatagramSink *sink, Allocator *parent)
    : allocator("lan_lobby_browser", parent ? *parent : memory_globals::default_allocator()),
      lobbies(allocator), refreshing(0), refresh_timer(0), refresh_port(0), send_failure_logged(0),
      _sink(sink ? *sink : LanDatagramSink{nullptr, nullptr}) {
    socket = Socket::create(Socket::DATAGRAM);
    // The browser stays usable without a socket: `send` and `update` check for one, and a refresh
    // still runs out on its timer.
    if (!socket.valid()) return;
    const os::Socket s = socket.descriptor();
    // Sending to a broadcast address fails on a socket without this option.
    os::set_socket_broadcast(s, true);
    // `update` polls, so a read with nothing waiting has to return at once.
    os::set_socket_blocking(s, false);
    if (bind_address != 0) os::bind_ipv4(s, bind_address, 0);
}

LanLobbyBrowser::~LanLobbyBrowser() {
    clear();
    Socket::close(socket);
}

void LanLobbyBrowser::clear() {
    for (Lobby *l : lobbies)
        make_delete(allocator, l);
    lobbies.clear();
}

void LanLobbyBrowser::send(const u8 *bytes, u32 size, const NetworkAddress &to) {
    if (_sink.function)
        _sink.function(_sink.context, bytes, size, to);
    else if (socket.valid() && Socket::send_to(socket, bytes, size, to) < 0 && !send_failure_logged) {
        send_failure_logged = 1;
        logging::log(LOG_WARNING, "LanLobby",
                     temp_printf("Cannot send to %s: %s", address_text(to), system_error_text(errno)));
    }
}

void LanLobbyBrowser::refresh(u16 port) {
    if (refreshing) return;
    clear();
    refreshing = 1;
    refresh_timer = REFRESH_TIME;
    refresh_port = port;
    const u8 discover = LAN_DISCOVER;
    send(&discover, 1, {0xFFFFFFFF, port});
    if (_sink.function || !socket.valid()) return;
    // 255.255.255.255 needs a default route: each subnet's own broadcast address reaches a LAN
    // without a gateway too. A lobby that hears both answers both; the browser lists it once.
    u32 broadcasts[16];
    const u32 n = os::ipv4_broadcast_addresses(broadcasts, 16);
    for (u32 i = 0; i < n; ++i)
        send(&discover, 1, {broadcasts[i], port});
}

void LanLobbyBrowser::update(float dt) {
    if (!refreshing) return;
    refresh_timer -= dt;
    // Written as a negation so that a timer that became NaN ends the refresh as well.
    if (!(refresh_timer > 0)) {
        refreshing = 0;
        return;
    }
    if (!socket.valid()) return;
    NetworkAddress source;
    const i64 n = Socket::receive_from(socket, buffer, sizeof(buffer), source);
    if (n > 0) dispatch(buffer, u32(n), source);
}

void LanLobbyBrowser::dispatch(const u8 *bytes, u32 size, const NetworkAddress &source) {
    // A lobby replies from the socket the discover reached: an answer from any other port is some
    // other program on that machine, and joining it would join no lobby.
    if (size == 0 || source.port != refresh_port) return;
    if (bytes[0] == LAN_DISCOVER_REPLY) {
        // One discover went out per broadcast address: a lobby that heard several answers each.
        for (Lobby *l : lobbies)
            if (l->address == source) return;
        lobbies.push_back(make_new<Lobby>(allocator, Lobby{source, Array<u8>(allocator)}));
        return;
    }
    if (bytes[0] != LAN_LOBBY_DATA) return;
    Lobby *found = nullptr;
    for (Lobby *l : lobbies)
        if (l->address == source) found = l;
    if (!found) return;
    if (!receive_chunk(found->data, bytes, size)) {
        logging::log(LOG_WARNING, "LanLobby", temp_printf("Got broken packet from %s", address_text(source)));
        return;
    }
    u8 ack[17];
    ack[0] = LAN_LOBBY_DATA_ACK;
    // A browser is no member, so it sends peer id 0; the lobby then finds it among its watchers by
    // address.
    write_u64(ack + 1, 0);
    // The hash covers the data as it stands after this chunk. The lobby stops resending once it
    // equals the hash of its own block.
    write_u64(ack + 9, hash(found->data));
    send(ack, sizeof(ack), source);
}

LanClient::SocketUse::SocketUse() {
    users().fetch_add(1);
}
LanClient::SocketUse::~SocketUse() {
    users().fetch_sub(1);
}

LanClient::LanClient(u32 bind_address, u16 port, PeerId peer_)
    : lan_transport(bind_address, port), browser(bind_address), peer(peer_) {}

} // namespace tarrowen
