#pragma once

#include "foundation/types.h"

struct ifaddrs;

namespace tarrowen::os {

// A network interface as the system report lists it: its name, and whether it has an IPv4 and an
// IPv6 address.
struct NetworkAdapter {
    char description[128]; // whole UTF-8 characters only
    u8 ipv4_enabled;
    u8 ipv6_enabled;
};

// The system's interfaces without loopback, in the system's order, at most `capacity` of them;
// returns how many were written. None when the system does not say.
u32 network_adapters(NetworkAdapter *out, u32 capacity);

// The same from an interface address list: the list names an interface once per address (and
// once for the link itself), and its entries are merged by name.
u32 network_adapters(const ifaddrs *list, NetworkAdapter *out, u32 capacity);

// The IPv4 broadcast addresses (host byte order) of the interfaces that are up and broadcast, in
// the system's order, each once, at most `capacity`; returns how many were written. A broadcast to
// 255.255.255.255 needs a default route; these reach each subnet without one.
u32 ipv4_broadcast_addresses(u32 *out, u32 capacity);
u32 ipv4_broadcast_addresses(const ifaddrs *list, u32 *out, u32 capacity);

} // namespace tarrowen::os
