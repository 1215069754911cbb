#pragma once

#include "foundation/types.h"

namespace tarrowen {

// An IPv4 address and port, both in host byte order; only the low 16 bits of the port are used.
struct NetworkAddress {
    u32 address;
    u32 port;

    bool operator==(const NetworkAddress &o) const { return address == o.address && port == o.port; }
    bool operator!=(const NetworkAddress &o) const { return !(*this == o); }
};

} // namespace tarrowen
