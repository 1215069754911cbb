/*
 * Turns the system's interface list into adapters and IPv4 broadcast addresses. Each query has a
 * form that works on a given list and one that fetches the list through from_system_list and
 * passes it to the first.
 */
#include "foundation/os/network_adapters.h"

#include "foundation/utility/format_bounded_utf8.h"

#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace tarrowen::os {

u32 network_adapters(const ifaddrs *list, NetworkAdapter *out, u32 capacity) {
    u32 count = 0;
    for (const ifaddrs *a = list; a; a = a->ifa_next) {
        if (!a->ifa_name || (a->ifa_flags & IFF_LOOPBACK)) continue;
        NetworkAdapter *adapter = nullptr;
        // Interface names are short (IFNAMSIZ), so the kept description is the whole name.
        for (u32 i = 0; i < count && !adapter; ++i)
            if (strcmp(out[i].description, a->ifa_name) == 0) adapter = &out[i];
        if (!adapter) {
            // Goes on instead of stopping: later entries may still add an address family to an
            // adapter already kept.
            if (count == capacity) continue;
            adapter = &out[count++];
            *adapter = {};
            format_bounded_utf8(adapter->description, sizeof adapter->description, "%s", a->ifa_name);
        }
        // The list has one entry per address, so eth0 with IPv4 and IPv6 sets both flags over two
        // entries. An entry may have no address at all.
        const int family = a->ifa_addr ? a->ifa_addr->sa_family : AF_UNSPEC;
        if (family == AF_INET) adapter->ipv4_enabled = 1;
        if (family == AF_INET6) adapter->ipv6_enabled = 1;
    }
    return count;
}

namespace {

// What `read` takes from the system's interface list; none when the system does not say.
template <typename Read> u32 from_system_list(Read read) {
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    // The list is freed right after this, so `read` must copy what it keeps.
    const u32 count = read(list);
    freeifaddrs(list);
    return count;
}

} // namespace

u32 network_adapters(NetworkAdapter *out, u32 capacity) {
    return from_system_list([&](const ifaddrs *list) { return network_adapters(list, out, capacity); });
}

u32 ipv4_broadcast_addresses(const ifaddrs *list, u32 *out, u32 capacity) {
    u32 count = 0;
    for (const ifaddrs *a = list; a && count < capacity; a = a->ifa_next) {
        const u32 wanted = IFF_UP | IFF_BROADCAST;
        // The broadcast address shares its storage with the point-to-point peer address;
        // IFF_BROADCAST tells which one it is.
        if ((a->ifa_flags & wanted) != wanted || !a->ifa_broadaddr || !a->ifa_addr ||
            a->ifa_addr->sa_family != AF_INET || a->ifa_broadaddr->sa_family != AF_INET)
            continue;
        sockaddr_in broadcast;
        memcpy(&broadcast, a->ifa_broadaddr, sizeof broadcast);
        const u32 address = ntohl(broadcast.sin_addr.s_addr);
        bool known = false;
        for (u32 i = 0; i < count; ++i)
            known = known || out[i] == address;
        if (!known && address != 0) out[count++] = address;
    }
    return count;
}

u32 ipv4_broadcast_addresses(u32 *out, u32 capacity) {
    return from_system_list(
        [&](const ifaddrs *list) { return ipv4_broadcast_addresses(list, out, capacity); });
}

} // namespace tarrowen::os
