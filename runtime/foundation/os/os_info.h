#pragma once

#include "foundation/types.h"

namespace tarrowen::os {

// The running system as the system report describes it: the kernel's version as major, minor and
// build, the distribution's name as the product name and the kernel's build description as the
// service-pack text. There are no service packs here; platform and service-pack numbers stay 0.
struct OsInfo {
    u32 major, minor, build, platform;
    u32 service_pack_major, service_pack_minor;
    char product_name[32];  // whole UTF-8 characters only
    char service_pack[128]; // whole UTF-8 characters only
    u8 is_64_bit;           // the engine runs as a 64-bit process
};

// From uname and /etc/os-release (/usr/lib/os-release when that is missing); what cannot be read
// stays 0 or empty.
OsInfo os_info();

// "6.1.0-18-amd64" gives 6, 1 and 0; numbers that are missing stay 0.
void parse_kernel_release(const char *release, u32 &major, u32 &minor, u32 &build);

// The PRETTY_NAME of an os-release text, else its NAME, unquoted and cut to `capacity` bytes with
// its terminator; false when the text has neither.
bool os_release_name(const char *text, char *out, u32 capacity);

} // namespace tarrowen::os
